#!/usr/bin/env bash
# Runs a GUI test program on its own virtual display, in its own process group, with a private
# HOME and TMPDIR (JUCE writes its web-view helper into TMPDIR and leaves it there when a host
# crashes). Ends the group by its process id on timeout and removes everything it left behind.
#
#   run-isolated.sh [--timeout SECONDS] -- PROGRAM [ARGS...]
set -u

timeout_s=120
if [[ ${1:-} == --timeout ]]; then timeout_s=$2; shift 2; fi
if [[ ${1:-} == -- ]]; then shift; fi
if [[ $# -eq 0 ]]; then echo "usage: $0 [--timeout SECONDS] -- PROGRAM [ARGS...]" >&2; exit 2; fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kavoline-gui-test.XXXXXX") || exit 2
mkdir -p "$scratch/tmp" "$scratch/home" "$scratch/run"
chmod 700 "$scratch/run"

group=""
cleanup() {
    if [[ -n $group ]]; then
        kill -TERM -- "-$group" 2>/dev/null && sleep 1
        kill -KILL -- "-$group" 2>/dev/null
    fi
    local left
    left=$(find "$scratch/tmp" -name '*juce_linux_subprocess*' 2>/dev/null)
    [[ -n $left ]] && echo "run-isolated: removing web-view helper left behind: $left" >&2
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 143' INT TERM

# setsid makes the program (and xvfb-run's X server) a process group of its own, led by $group.
setsid env HOME="$scratch/home" TMPDIR="$scratch/tmp" XDG_RUNTIME_DIR="$scratch/run" \
    xvfb-run -a -s "-screen 0 1920x1200x24 -nolisten tcp" "$@" &
group=$!

deadline=$((SECONDS + timeout_s))
while kill -0 "$group" 2>/dev/null && ((SECONDS < deadline)); do
    sleep 0.2
done

if kill -0 "$group" 2>/dev/null; then
    echo "run-isolated: timed out after ${timeout_s}s, ending process group $group" >&2
    exit 124
fi

wait "$group"
status=$?
exit "$status"
