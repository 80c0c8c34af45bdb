#!/usr/bin/env bash
# scripts/exchange never removes a data folder it did not make: a missing tool is an error
# that names the tool, and a folder it cannot use is refused, not replaced.
#   data_survives_test.sh <source dir>
set -uo pipefail
ROOT=$1
WORK=$(mktemp -d /tmp/exchange-scripts-test.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# A folder standing for a live cluster: what the exchange's data would be.
make_data() { # dir
    mkdir -p "$1/global" "$1/base"
    echo 15 >"$1/PG_VERSION"
    echo "every order and deal" >"$1/orders"
}

survived() { # dir
    [[ "$(cat "$1/orders" 2>/dev/null)" == "every order and deal" ]]
}

# Runs scripts/exchange with the environment given before the subcommand; prints its
# errors, returns its status.
exchange() { # env... -- subcommand...
    local env=()
    while [[ $1 != -- ]]; do env+=("$1"); shift; done
    shift
    env "${env[@]}" "$ROOT/scripts/exchange" "$@" 2>&1 >/dev/null
}

# Root under cron's PATH, where runuser (in /usr/sbin) is not found. Root is played by an
# `id` that says 0, so the case runs for any user.
if [[ -x /usr/bin/runuser || -x /bin/runuser ]]; then
    echo "runuser is on cron's PATH here; the missing-tool case cannot be played" >&2
else
    mkdir -p "$WORK/bin"
    printf '#!/bin/sh\n[ "$1" = -u ] && { echo 0; exit 0; }\nexec /usr/bin/id "$@"\n' >"$WORK/bin/id"
    chmod 755 "$WORK/bin/id"
    for sub in start stop reset psql opentrade closetrade; do
        data="$WORK/cron-$sub/var/exchange"
        make_data "$data"
        out=$(exchange "PATH=$WORK/bin:/usr/bin:/bin" "EXCHANGE_DATA=$data" EXCHANGE_PORT=1 -- "$sub")
        status=$?
        survived "$data" || fail "$sub without runuser removed the data"
        [[ $status -ne 0 ]] || fail "$sub without runuser succeeded"
        [[ $out == *runuser* ]] || fail "$sub without runuser did not name it: $out"
    done
fi

# A folder that is not a cluster is never reset away.
data="$WORK/open/not-a-cluster"
mkdir -p "$data"
chmod 755 "$WORK" "$WORK/open"
echo "every order and deal" >"$data/orders"
out=$(exchange "EXCHANGE_DATA=$data" EXCHANGE_PORT=1 -- reset)
survived "$data" || fail "reset removed a folder that is not a cluster"
[[ $out == *"not the exchange's cluster folder"* ]] || fail "reset of a foreign folder: $out"

# As root, a cluster folder under a parent postgres may not enter is refused, not replaced
# by a link to an empty one.
if [[ $(id -u) -eq 0 ]] && id postgres >/dev/null 2>&1 && command -v runuser >/dev/null; then
    data="$WORK/closed/var/exchange"
    make_data "$data"
    chmod 700 "$WORK/closed/var"
    out=$(exchange "EXCHANGE_DATA=$data" EXCHANGE_PORT=1 -- psql -c 'SELECT 1')
    survived "$data" || fail "a folder postgres cannot enter was replaced"
    [[ ! -L "$data" ]] || fail "the data folder became a link"
    [[ $out == *"postgres cannot enter"* ]] || fail "refusal does not say why: $out"
fi

[[ $failures -eq 0 ]] && echo "data kept in every case"
exit $((failures > 0))
