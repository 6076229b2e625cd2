#!/usr/bin/env bash
# Builds the fuzz targets in BUILD (default build-fuzz) and runs each one for
# FUZZ_SECONDS (default 60), starting from its seed corpus and the inputs that
# earlier runs in the same build directory kept.  Exits non-zero when a target
# found a crash, a sanitizer report, a failed harness check or a hang; the
# input is saved under BUILD/artifacts and printed in hex for the log.  Once the
# fault is understood, the input goes to tests/fuzz/regressions/TARGET/ under a
# name that says what it does; ctest replays every file there (fuzz_replay_*).
set -uo pipefail
cd "$(dirname "$0")/../.."

BUILD=${BUILD:-build-fuzz}
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
JOBS=${JOBS:-$(nproc)}
CXX_FUZZ=${CXX_FUZZ:-clang++-14}
TARGETS=${TARGETS:-uci fen personality book network records}

test -f "$BUILD/CMakeCache.txt" ||
    cmake -S tests/fuzz -B "$BUILD" -DCMAKE_CXX_COMPILER="$CXX_FUZZ" -DCMAKE_BUILD_TYPE=RelWithDebInfo ||
    exit 1
cmake --build "$BUILD" -j "$JOBS" || exit 1

status=0
passed=0
failed=0
for t in $TARGETS; do
    work="$BUILD/work/$t"
    artifacts="$BUILD/artifacts/$t"
    mkdir -p "$work" "$artifacts"
    log="$BUILD/fuzz_$t.log"
    start=$(date +%s)
    # -close_fd_mask=3 silences the engine's own output; sanitizer and fuzzer
    # reports still reach the log.
    "$BUILD/fuzz_$t" -max_total_time="$FUZZ_SECONDS" -timeout=20 -rss_limit_mb=4096 \
        -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$artifacts/" \
        "$work" "tests/fuzz/corpus/$t" >"$log" 2>&1
    rc=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz_$t: ${runs:-0} executions in $(($(date +%s) - start)) s, exit status $rc"
    if [ $rc -eq 0 ]; then
        passed=$((passed + 1))
    else
        status=1
        failed=$((failed + 1))
        grep -E "ERROR|runtime error|harness check|SUMMARY" "$log" | head -20
        find "$artifacts" -type f -newermt "@$start" | while read -r f; do
            echo "input $f:"
            od -A d -t x1z -v "$f" | head -40
        done
    fi
done
echo "fuzz: $passed passed, $failed failed"
exit $status
