#!/usr/bin/env bash
# The test suite under sanitizers, each in its own build folder:
#   address,undefined  the unit, state, host-level and editor tests (everything CTest runs
#                      except the long GUI stress runs);
#   thread             the concurrency run: processBlock without pause, automation from another
#                      thread, presets, state and the editor on the message thread.
# Fails on any sanitizer report.
#
#   tools/test-sanitizers.sh [asan|tsan]...   (default: both)
set -uo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$repo/tools/setup.sh" || exit 1
set +e # this script counts failures itself

configure() { # folder sanitizers
    cmake -S "$repo" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJUCE_DIR="$JUCE_DIR" \
        -DKAVOLINE_SANITIZE="$2" > "$1.configure.log" 2>&1 || { cat "$1.configure.log"; return 1; }
}

export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$repo/tools/sanitizers/ubsan.supp"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:suppressions=$repo/tools/sanitizers/asan.supp"
export LSAN_OPTIONS="suppressions=$repo/tools/sanitizers/lsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$repo/tools/sanitizers/tsan.supp"

status=0
run_asan() {
    local build="$repo/build-asan"
    echo "=== AddressSanitizer + UndefinedBehaviorSanitizer ($build)"
    configure "$build" address,undefined && cmake --build "$build" \
        && ctest --test-dir "$build" --output-on-failure --timeout 900 -LE gui || status=1
}

run_tsan() {
    local build="$repo/build-tsan"
    echo "=== ThreadSanitizer ($build)"
    configure "$build" thread && cmake --build "$build" --target KavolineConcurrency \
        && "$repo/tests/e2e/run-isolated.sh" --timeout 600 -- \
            "$build/tests/KavolineConcurrency_artefacts/RelWithDebInfo/kavoline-concurrency" 20 || status=1
}

for which in "${@:-asan tsan}"; do
    for w in $which; do "run_$w"; done
done
exit $status
