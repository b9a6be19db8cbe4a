#!/usr/bin/env bash
# A host that is killed (or crashes) with the editor open must not leave its web-view child
# running: starts PROGRAM (an application whose editor is on screen at start, such as the
# Standalone), waits for its web-view child, kills PROGRAM and expects the child to end.
#
#   orphaned-web-view.sh PROGRAM
set -u
program=$1

"$program" >/dev/null 2>&1 &
host=$!

child=""
for _ in $(seq 1 300); do
    child=$(pgrep -P "$host" -f -- '--juce-gtkwebkitfork-child' | head -1)
    [[ -n $child ]] && break
    sleep 0.1
done
if [[ -z $child ]]; then
    echo "no web-view child of $program within 30 s"
    kill -KILL "$host" 2>/dev/null
    exit 1
fi

sleep 2 # let the page load: the child is busy now, as in a host
kill -KILL "$host"
wait "$host" 2>/dev/null

for _ in $(seq 1 50); do
    if ! kill -0 "$child" 2>/dev/null; then
        echo "web-view child $child ended after its host was killed"
        exit 0
    fi
    sleep 0.1
done

echo "web-view child $child still running 5 s after its host was killed"
kill -KILL "$child" 2>/dev/null
exit 1
