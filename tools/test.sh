#!/usr/bin/env bash
# Builds everything and runs every test: the C++ suites under CTest (unit, host-level, the
# end-to-end editor tests, the concurrency and host torture runs under Xvfb), the page's browser
# tests in headless Chromium, the release packages on a clean Debian root, the suites under
# sanitizers, and the fuzzing replay.
# Prints the wall time of every stage and the total.
set -uo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${KAVOLINE_BUILD:-$repo/build}"

status=0 passed=0 failed=0 begin=$SECONDS times=()
# Runs one stage: its name, then the command; records its wall time and result.
stage() {
    local name=$1 start=$SECONDS; shift
    echo; echo "=== $name"
    if "$@"; then passed=$((passed + 1)); result=ok; else failed=$((failed + 1)); status=1; result=FAILED; fi
    local took=$((SECONDS - start))
    times+=("$(printf '%-34s %3dm%02ds  %s' "$name" $((took / 60)) $((took % 60)) "$result")")
    echo "--- $name: $result after ${took}s"
    [ "$result" = ok ]
}

build_release() {
    mkdir -p "$build"
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DJUCE_DIR="$JUCE_DIR" -DJUCE_INSTALL="$JUCE_INSTALL" > "$build/configure.log" 2>&1 \
        || { cat "$build/configure.log"; return 1; }
    cmake --build "$build"
}

cpp_tests() {
    KAVOLINE_EUCLIDEAN_TABLE="$build/euclidean-table.txt" \
        ctest --test-dir "$build" --output-on-failure --timeout 600
}

page_tests() {
    (cd "$repo" && npm ci --no-audit --no-fund --loglevel=error \
        && KAVOLINE_EUCLIDEAN_TABLE="$build/euclidean-table.txt" KAVOLINE_PAGE_DATA="$build/page-data.json" \
            npm run --silent test:web)
}

export KAVOLINE_SETUP=test
stage "setup (packages, JUCE)" source "$repo/tools/setup.sh" || exit 1
set +e # this script counts failures itself
stage "build (Release)" build_release || { echo "build failed"; exit 1; }
stage "C++ tests" cpp_tests
stage "page tests in headless Chromium" page_tests
stage "packages on a clean Debian 12" "$repo/tools/test-clean-machine.sh"
stage "AddressSanitizer + UBSan" "$repo/tools/test-sanitizers.sh" asan
stage "fuzzing replay" "$repo/tools/run-fuzz.sh"
stage "ThreadSanitizer" "$repo/tools/test-sanitizers.sh" tsan

echo
printf '%s\n' "${times[@]}"
total=$((SECONDS - begin))
printf '%-34s %3dm%02ds\n' "total" $((total / 60)) $((total % 60))
echo "stages: $passed passed, $failed failed"
exit $status
