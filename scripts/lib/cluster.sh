# Shared by scripts/exchange and scripts/test: a private PostgreSQL 15 cluster holding
# the exchange database. PostgreSQL refuses to run as root, so as root the server and its
# tools run as the postgres system user.

PG_BIN=/usr/lib/postgresql/15/bin
ROOT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
EXCHANGE_DB=${EXCHANGE_DB:-BIRJADB}
EXCHANGE_ADMIN=postgres

# A tool the scripts cannot do without. Missing, it is an error that names it, never a
# reason to take another path: read as "postgres cannot enter the folder", a runuser left out
# of cron's PATH once cost a running exchange its data.
require_tool() { # name
    command -v "$1" >/dev/null 2>&1 && return 0
    echo "exchange: $1 not found in PATH ($PATH)" >&2
    return 1
}

as_server_user() {
    if [[ $(id -u) -eq 0 ]]; then
        require_tool runuser || return 1
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

# As root the server runs as postgres, which may not be let into the checkout (a home folder
# of mode 700, say). The cluster then lives in postgres's own home and the wanted path is a
# link to it. Prints the folder to use. Only a wanted path that is missing or an empty folder
# is replaced by the link: a folder with anything in it is left alone and refused.
placed_data_dir() { # wanted-path
    local want=$1 real
    mkdir -p "$(dirname "$want")" || return 1
    if [[ $(id -u) -ne 0 ]]; then
        echo "$want"
        return
    fi
    require_tool runuser || return 1
    if runuser -u postgres -- test -x "$(dirname "$want")"; then
        echo "$want"
        return
    fi
    if [[ ! -L "$want" ]]; then
        if [[ -e "$want" ]] && ! rmdir "$want" 2>/dev/null; then
            echo "exchange: postgres cannot enter $(dirname "$want"), and $want is not empty;" \
                "move the data where postgres may enter, or set EXCHANGE_DATA" >&2
            return 1
        fi
        real=/var/lib/postgresql/exchange-$(printf '%s' "$want" | md5sum | cut -c1-12)
        ln -s "$real" "$want" || return 1
    fi
    readlink -f "$want"
}

# A PostgreSQL cluster's folder, as initdb makes it: the only kind of folder the scripts
# ever remove whole.
is_cluster_dir() { # dir
    [[ -d "$1" && -f "$1/PG_VERSION" && -d "$1/global" && -d "$1/base" ]]
}

cluster_running() { # data-dir
    [[ -f "$1/postmaster.pid" ]] && as_server_user "$PG_BIN/pg_ctl" -D "$1" status >/dev/null 2>&1
}

cluster_init() { # data-dir
    local data=$1
    mkdir -p "$data"
    [[ $(id -u) -eq 0 ]] && chown postgres:postgres "$data"
    chmod 700 "$data"
    as_server_user "$PG_BIN/initdb" -D "$data" -U "$EXCHANGE_ADMIN" -E UTF8 --locale=C.UTF-8 \
        --auth-local=trust --auth-host=scram-sha-256 >"$data.initdb.log" 2>&1 ||
        { cat "$data.initdb.log" >&2; return 1; }
    rm -f "$data.initdb.log"
    cat >>"$data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
unix_socket_directories = '$data'
timezone = 'Asia/Tashkent'
log_timezone = 'Asia/Tashkent'
orafce.timezone = 'Asia/Tashkent'
password_encryption = 'scram-sha-256'
# Terminals log in as roles of their own participant, each with a connection limit, and
# the limits together stay within max_connections less the superusers' reserve (checked by
# exchange_admin.terminal_login_role): no participant can take another's connections.
max_connections = 650
superuser_reserved_connections = 10
shared_buffers = 256MB
# Short statements only: compiling one costs more than it saves, and a routine that turns
# sequential scans off makes any scan it cannot avoid look expensive enough to be compiled.
jit = off
CONF
}

# The exchange's server module (server/module: the role guard, the readers' memo, the changes' teller): built
# into the cluster's own folder, which the server user can always read wherever the checkout
# lies, and loaded at every start, so that a cluster made before the module existed gets it too. A new build
# replaces the file by renaming, never in place: running backends have the old one mapped.
role_guard_install() { # data-dir
    local data=$1 lib=$1/exchange_role_guard.so include src newer=
    local sources=("$ROOT_DIR"/server/module/*.c)
    for src in "$ROOT_DIR"/server/module/*; do [[ "$src" -nt "$lib" ]] && newer=1; done
    if [[ ! -f "$lib" || -n "$newer" ]]; then
        command -v gcc >/dev/null ||
            { echo "exchange: gcc is missing: the role guard cannot be built (scripts/setup-deps)" >&2; return 1; }
        include=$("$PG_BIN/pg_config" --includedir-server 2>/dev/null) && [[ -f "$include/postgres.h" ]] ||
            { echo "exchange: postgresql-server-dev-15 is missing: the role guard cannot be built" >&2; return 1; }
        gcc -shared -fPIC -O2 -Wall -Wno-declaration-after-statement -I"$include" -o "$lib.new" "${sources[@]}" || return 1
        [[ $(id -u) -eq 0 ]] && chown postgres:postgres "$lib.new"
        mv -f "$lib.new" "$lib"
    fi
    local line="shared_preload_libraries = '${lib//\'/\'\'}'"
    grep -qxF "$line" "$data/postgresql.conf" || echo "$line" >>"$data/postgresql.conf"
}

cluster_start() { # data-dir port
    role_guard_install "$1" || return 1
    as_server_user "$PG_BIN/pg_ctl" -D "$1" -l "$1/server.log" -o "-p $2" -w -t 60 start >/dev/null ||
        { tail -20 "$1/server.log" >&2; return 1; }
    watchdog_start "$1" "$2"
}

cluster_stop() { # data-dir
    watchdog_stop "$1"
    cluster_running "$1" && as_server_user "$PG_BIN/pg_ctl" -D "$1" -m fast -w stop >/dev/null
    return 0
}

# The terminals' watchdog (server/cluster/watchdog.sql) needs a session that keeps calling
# it. This one runs detached for as long as the cluster's folder exists, connecting again
# after a restart (or, on a new cluster, until the watchdog is loaded).
watchdog_start() { # data-dir port
    watchdog_stop "$1"
    setsid bash -c 'while [[ -f "$0/PG_VERSION" ]]; do
            psql -X -q -h "$0" -p "$1" -U "$2" -d postgres -c "CALL exchange_watch.watch_terminals(3600)"
            sleep 1
        done' "$1" "$2" "$EXCHANGE_ADMIN" </dev/null >/dev/null 2>&1 &
    echo $! >"$1/watchdog.pid"
}

# After a reboot the recorded number may belong to another process by now.
watchdog_running() { # data-dir
    local pid
    pid=$(cat "$1/watchdog.pid" 2>/dev/null) && grep -q watch_terminals "/proc/$pid/cmdline" 2>/dev/null
}

watchdog_stop() { # data-dir
    if watchdog_running "$1"; then
        kill -- "-$(cat "$1/watchdog.pid")" 2>/dev/null || true
    fi
    rm -f "$1/watchdog.pid"
}

admin_psql() { # data-dir port [psql args...]
    local data=$1 port=$2
    shift 2
    as_server_user psql -X -q -h "$data" -p "$port" -U "$EXCHANGE_ADMIN" -v ON_ERROR_STOP=1 "$@"
}

# Creates the exchange database and loads server/*.sql in name order into it, then
# server/cluster/*.sql, which serve every exchange database of the cluster, into postgres.
load_exchange() { # data-dir port
    local data=$1 port=$2 f
    admin_psql "$data" "$port" -d postgres -c "CREATE DATABASE \"$EXCHANGE_DB\"" >/dev/null
    for f in "$ROOT_DIR"/server/*.sql; do
        [[ -e "$f" ]] || continue
        admin_psql "$data" "$port" -d "$EXCHANGE_DB" -f - <"$f" >/dev/null ||
            { echo "exchange: loading $(basename "$f") failed" >&2; return 1; }
    done
    for f in "$ROOT_DIR"/server/cluster/*.sql; do
        [[ -e "$f" ]] || continue
        admin_psql "$data" "$port" -d postgres -f - <"$f" >/dev/null ||
            { echo "exchange: loading cluster/$(basename "$f") failed" >&2; return 1; }
    done
}

free_port() {
    local p
    for _ in $(seq 1 200); do
        p=$((20000 + RANDOM % 30000))
        (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return 0; }
    done
    return 1
}
