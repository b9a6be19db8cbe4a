#!/usr/bin/env bash
# Builds everything and runs every test: the C++ suites under CTest (unit, host-level and the
# end-to-end editor tests under Xvfb), then the page's browser tests in headless Chromium.
set -uo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${KAVOLINE_BUILD:-$repo/build}"

source "$repo/tools/setup.sh" || exit 1

status=0
step() { echo; echo "=== $*"; }
fail() { echo "FAILED: $*"; status=1; }

step "configure and build ($build)"
mkdir -p "$build"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DJUCE_DIR="$JUCE_DIR" > "$build/configure.log" 2>&1 \
    || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" || exit 1

step "C++ tests"
export KAVOLINE_EUCLIDEAN_TABLE="$build/euclidean-table.txt"
ctest --test-dir "$build" --output-on-failure --timeout 600 || fail "ctest"

step "page tests in headless Chromium"
(cd "$repo" && npm ci --no-audit --no-fund --loglevel=error && node --test tests/web/) || fail "page tests"

exit $status
