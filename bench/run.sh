#!/usr/bin/env bash
# Builds one benchmark, runs it against a throw-away exchange cluster and stops the cluster on
# exit. Further arguments go to the benchmark.
#
#   bench/run.sh board_reread                       board re-read timings and memory
#   bench/run.sh board_refresh                      the board's refresh and model updates, memory
#   bench/run.sh matching_load [seconds-per-run]    matching load, 10 seconds a run by default
#   bench/run.sh order_save [orders]                "Сохранить" to the order on the board, 200 orders
#   bench/run.sh load_terminals [seconds] [terminals[,terminals...]] [traders] [orders/s] [push|poll]
#                                                   many terminals listening (or polling) and trading,
#                                                   60 s of 200/20/20
#   bench/run.sh crash_restart [rounds] [sessions]  immediate stops in an order storm, 3 rounds of 8
#   bench/run.sh archive_bench                      the archive's reads, grid load and Excel export
#                                                   over a year of archived deals
#   bench/run.sh market_views                       the board's and the archive's reads, views vs tables
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/cluster.sh

declare -A PROGRAMS=(
    [board_reread]=bench/board_reread
    [board_refresh]=bench/board_refresh
    [matching_load]=bench/matching/matching_load
    [order_save]=bench/order/order_save
    [load_terminals]=bench/load/load_terminals
    [crash_restart]=bench/load/crash_restart
    [archive_bench]=bench/archive/archive_bench
    [market_views]=bench/market/market_views
)
TARGET=${1:-}
if [[ -z "$TARGET" || -z "${PROGRAMS[$TARGET]:-}" ]]; then
    echo "usage: bench/run.sh {$(echo "${!PROGRAMS[@]}" | tr ' ' '|')} [arguments]" >&2
    exit 2
fi
shift

BUILD=${BUILD_DIR:-build}
if [[ ! -f "$BUILD/build.ninja" ]]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" --target "$TARGET" -j2

DATA=$(mktemp -d /tmp/exchange-bench.XXXXXX)
[[ $(id -u) -eq 0 ]] && chmod 755 "$DATA"
DATA=$DATA/data
PORT=$(free_port)
trap 'cluster_stop "$DATA"; rm -rf "$(dirname "$DATA")"' EXIT
cluster_init "$DATA"
cluster_start "$DATA" "$PORT"
load_exchange "$DATA" "$PORT"

export EXCHANGE_HOST=127.0.0.1 EXCHANGE_PORT=$PORT EXCHANGE_SOCKET=$DATA EXCHANGE_ADMIN EXCHANGE_DB
"$BUILD/${PROGRAMS[$TARGET]}" "$@"
