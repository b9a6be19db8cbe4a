#!/usr/bin/env bash
# Builds everything and runs every test: the C++ suites under CTest (unit, host-level, the
# end-to-end editor tests, the concurrency and host torture runs under Xvfb), the page's browser
# tests in headless Chromium, the suites under sanitizers, and a bounded fuzzing run.
set -uo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${KAVOLINE_BUILD:-$repo/build}"

source "$repo/tools/setup.sh" || exit 1
set +e # this script counts failures itself

status=0 passed=0 failed=0
step() { echo; echo "=== $*"; }
pass() { passed=$((passed + 1)); }
fail() { echo "FAILED: $*"; status=1; failed=$((failed + 1)); }

step "configure and build ($build)"
mkdir -p "$build"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DJUCE_DIR="$JUCE_DIR" > "$build/configure.log" 2>&1 \
    || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" || exit 1

step "C++ tests"
export KAVOLINE_EUCLIDEAN_TABLE="$build/euclidean-table.txt"
ctest --test-dir "$build" --output-on-failure --timeout 600 && pass || fail "ctest"

step "page tests in headless Chromium"
(cd "$repo" && npm ci --no-audit --no-fund --loglevel=error && node --test tests/web/) && pass || fail "page tests"

step "sanitizers"
"$repo/tools/test-sanitizers.sh" && pass || fail "sanitizers"

step "fuzzing"
"$repo/tools/run-fuzz.sh" && pass || fail "fuzzing"

echo
echo "stages: $passed passed, $failed failed"
exit $status
