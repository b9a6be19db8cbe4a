#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build folder and runs each one for a
# bounded time on a copy of the seed corpus in fuzz/corpus. Fails on any crash, sanitizer
# report or failed check. Prints executions, time and corpus size per target.
#
#   tools/run-fuzz.sh                 # 60 s per target
#   FUZZ_SECONDS=10 tools/run-fuzz.sh
#   FUZZ_JOBS=1 tools/run-fuzz.sh     # build parallelism (default 2)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"
jobs="${FUZZ_JOBS:-2}"

if [ ! -f "$build/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DKAVOLINE_FUZZ=ON -DKAVOLINE_BUILD_TESTS=OFF \
        "-DKAVOLINE_SANITIZE=address,undefined,fuzzer-no-link"
fi

targets=(KavolineStateFuzzer:state KavolinePresetFuzzer:preset)
ninja -C "$build" -j "$jobs" "${targets[@]%%:*}"

# Undefined behaviour must stop the run like a crash does.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"

status=0
for entry in "${targets[@]}"; do
    target=${entry%%:*}
    seeds="$root/fuzz/corpus/${entry##*:}"
    work="$build/fuzz-run/$target"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/artifacts"
    log="$work/fuzz.log"
    failed=0

    echo "== $target: ${seconds}s, seeds from ${seeds#$root/}"
    start=$(date +%s)
    if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
            "$work/corpus" "$seeds" >"$log" 2>&1; then
        failed=1
    fi
    elapsed=$(( $(date +%s) - start ))

    if grep -qE "runtime error:|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|Kavoline fuzz check failed" "$log"; then
        failed=1
    fi

    executions=$(grep -oE "stat::number_of_executed_units: *[0-9]+" "$log" | grep -oE "[0-9]+$" || echo "?")
    per_second=$(grep -oE "stat::average_exec_per_sec: *[0-9]+" "$log" | grep -oE "[0-9]+$" || echo "?")
    corpus=$(find "$work/corpus" -type f | wc -l)
    echo "   executions: $executions ($per_second/s), time: ${elapsed}s, corpus: $corpus new inputs + $(find "$seeds" -type f | wc -l) seeds"

    if [ -n "$(ls -A "$work/artifacts")" ] || [ "$failed" -ne 0 ]; then
        echo "   FAILED: see $log; inputs that failed are in $work/artifacts (add them to ${seeds#$root/} and a test once fixed)"
        tail -n 40 "$log"
        status=1
    fi
done

exit $status
