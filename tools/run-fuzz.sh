#!/usr/bin/env bash
# The libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer, in the sanitizer
# build folder). Fails on any crash, sanitizer report or failed check.
#
#   tools/run-fuzz.sh            the test run: every committed seed and regression input once,
#                                then a bounded run with a fixed seed (same inputs every time)
#   tools/run-fuzz.sh --long     open-ended fuzzing until FUZZ_RUNS inputs per target (default
#                                one million) or FUZZ_SECONDS; what it finds lands in
#                                build-asan/fuzz-run/<target>/artifacts: add those to
#                                fuzz/corpus/<target> as regression-*.{json,bin} once fixed
#
#   FUZZ_RUNS=N       inputs of the bounded or long run (default 20000 / 1000000)
#   FUZZ_SECONDS=S    time limit of the long run (default none)
set -uo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
long=0
[[ ${1:-} == --long ]] && long=1

source "$repo/tools/setup.sh" || exit 1
source "$repo/tools/sanitizer-builds.sh"
set +e # this script counts failures itself

targets=(KavolineStateFuzzer:state KavolinePresetFuzzer:preset)
configure_asan && cmake --build "$asan_build" --target "${targets[@]%%:*}" || exit 1

# Undefined behaviour must stop a run like a crash does.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export ASAN_OPTIONS="detect_leaks=1"

findings() { grep -qE "runtime error:|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|Kavoline fuzz check failed" "$1"; }
stat() { grep -oE "stat::$1: *[0-9]+" "$2" | grep -oE "[0-9]+$" || echo "?"; }

# Runs the current target with the common options into a log; a run that fails or reports a
# finding puts its log on the list of those to show.
run() { # log arguments...
    local log=$1; shift
    "$fuzzer" "${common[@]}" "$@" > "$log" 2>&1 && ! findings "$log" || failed_logs+=("$log")
}

status=0
for entry in "${targets[@]}"; do
    target=${entry%%:*}
    seeds="$repo/fuzz/corpus/${entry##*:}"
    fuzzer="$asan_build/fuzz/$target"
    work="$asan_build/fuzz-run/$target"
    rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts"
    common=(-timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/artifacts/")
    start=$(date +%s) failed_logs=()
    if ((long)); then
        echo "== $target: long run, ${FUZZ_RUNS:-1000000} inputs${FUZZ_SECONDS:+ or ${FUZZ_SECONDS}s}"
        run "$work/long.log" -runs="${FUZZ_RUNS:-1000000}" ${FUZZ_SECONDS:+-max_total_time=$FUZZ_SECONDS} \
            "$work/corpus" "$seeds"
        log="$work/long.log"
    else
        # Every committed input once, each file on its own (libFuzzer replays files it is given).
        mapfile -t inputs < <(find "$seeds" -type f | sort)
        run "$work/replay.log" "${inputs[@]}"
        echo "== $target: replayed ${#inputs[@]} committed inputs"

        # Then fixed-seed fuzzing from the seeds: the same inputs on every machine and every run.
        run "$work/bounded.log" -seed=20261215 -runs="${FUZZ_RUNS:-20000}" "$work/corpus" "$seeds"
        log="$work/bounded.log"
    fi

    echo "   executions: $(stat number_of_executed_units "$log") ($(stat average_exec_per_sec "$log")/s)," \
         "time: $(( $(date +%s) - start ))s, new inputs: $(find "$work/corpus" -type f | wc -l)"
    if [ -n "$(ls -A "$work/artifacts")" ] || ((${#failed_logs[@]})); then
        echo "   FAILED: failing inputs are in $work/artifacts"
        for failed_log in "${failed_logs[@]}"; do
            echo "   --- last lines of $failed_log"
            tail -n 40 "$failed_log"
        done
        status=1
    fi
done
exit $status
