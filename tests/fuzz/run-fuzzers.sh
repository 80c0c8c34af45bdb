#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers) in a
# build folder of their own and runs each for a bounded time. A crash leaves its input as
# crash-* in the corpus folder; add it to the random-input tests as a fixed case.
#
#   tests/fuzz/run-fuzzers.sh [seconds-per-target]     60 seconds each by default
set -euo pipefail
cd "$(dirname "$0")/../.."
SECONDS_EACH=${1:-60}
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
CORPUS=${FUZZ_CORPUS_DIR:-$BUILD/corpus}

if [[ ! -f "$BUILD/build.ninja" ]]; then
    CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DDERIVATIVES_FUZZ=ON -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" >/dev/null
fi
TARGETS=(fuzz_numbertext fuzz_displayformat fuzz_settingsfile fuzz_dialect)
cmake --build "$BUILD" -j2 --target "${TARGETS[@]}"

status=0
for target in "${TARGETS[@]}"; do
    mkdir -p "$CORPUS/$target"
    echo "== $target, $SECONDS_EACH s"
    # -timeout: one input taking longer than a second is a hang; -rss_limit_mb: a runaway allocation.
    "$BUILD/tests/fuzz/$target" "$CORPUS/$target" -max_total_time="$SECONDS_EACH" -timeout=1 \
        -rss_limit_mb=2048 -max_len=4096 -artifact_prefix="$CORPUS/$target/" -print_final_stats=1 \
        2>&1 | grep -E '^(#[0-9]+ +DONE|==|SUMMARY|stat::number_of_executed_units|.*(crash|timeout|leak|oom)-)' || true
    [[ ${PIPESTATUS[0]} -eq 0 ]] || status=1
done
exit $status
