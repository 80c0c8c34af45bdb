#!/usr/bin/env bash
# Builds the matching load driver, runs it against a throw-away exchange cluster and stops
# the cluster on exit. Argument: seconds per run (default 10).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/cluster.sh

BUILD=${BUILD_DIR:-build}
if [[ ! -f "$BUILD/build.ninja" ]]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" --target matching_load -j2

DATA=$(mktemp -d /tmp/exchange-bench.XXXXXX)
[[ $(id -u) -eq 0 ]] && chmod 755 "$DATA"
DATA=$DATA/data
PORT=$(free_port)
trap 'cluster_stop "$DATA"; rm -rf "$(dirname "$DATA")"' EXIT
cluster_init "$DATA"
cluster_start "$DATA" "$PORT"
load_exchange "$DATA" "$PORT"

export EXCHANGE_HOST=127.0.0.1 EXCHANGE_PORT=$PORT EXCHANGE_SOCKET=$DATA EXCHANGE_ADMIN EXCHANGE_DB
"$BUILD/bench/matching/matching_load" "${1:-10}"
