#!/usr/bin/env bash
# The test suite under sanitizers, each in its own build folder, building only what it runs:
#   asan  AddressSanitizer + UndefinedBehaviorSanitizer (clang, build-asan): the unit, state,
#         host-level and editor suites (everything CTest runs except the long GUI runs). The
#         libFuzzer targets share this folder (tools/run-fuzz.sh).
#   tsan  ThreadSanitizer (build-tsan): the concurrency run: processBlock without pause,
#         automation from another thread, presets, state and the editor on the message thread.
# Fails on any sanitizer report.
#
#   tools/test-sanitizers.sh [asan|tsan]...   (default: both)
set -uo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$repo/tools/setup.sh" || exit 1
source "$repo/tools/sanitizer-builds.sh"
set +e # this script counts failures itself

status=0
run_asan() {
    echo "=== AddressSanitizer + UndefinedBehaviorSanitizer ($asan_build)"
    configure_asan && cmake --build "$asan_build" --target KavolineSuites \
        && ctest --test-dir "$asan_build" --output-on-failure --timeout 900 -LE gui -j2 || status=1
}

run_tsan() {
    echo "=== ThreadSanitizer ($tsan_build)"
    configure_tsan && cmake --build "$tsan_build" --target KavolineConcurrency \
        && "$repo/tests/e2e/run-isolated.sh" --timeout 600 -- \
            "$tsan_build/tests/KavolineConcurrency_artefacts/RelWithDebInfo/kavoline-concurrency" 20 || status=1
}

for which in "${@:-asan tsan}"; do
    for w in $which; do "run_$w"; done
done
exit $status
