#!/usr/bin/env bash
# What jalv, Debian's LV2 host, shows for Kavoline's parameters: its "controls" listing once the
# plug-in runs, and again after jalv has loaded a preset that carries the plug-in's own state.
# Runs jalv on a private JACK server with its dummy driver and writes the two listings to
# OUT_DIR/start.txt and OUT_DIR/preset.txt (one "symbol = value" line per control).
#
#   jalv-controls.sh LV2_BUNDLE PRESET_BUNDLE PRESET_URI OUT_DIR
set -u
bundle=${1:?usage: $0 LV2_BUNDLE PRESET_BUNDLE PRESET_URI OUT_DIR}
preset_bundle=${2:?} preset_uri=${3:?} out=${4:?}
for tool in jackd jack_wait jack_lsp jalv; do
    command -v "$tool" > /dev/null || { echo "missing $tool (packages jackd2, jalv)"; exit 1; }
done

JACK_DEFAULT_SERVER="kavoline-jalv-controls-$$"
work=$(mktemp -d "${TMPDIR:-/tmp}/kavoline-jalv.XXXXXX") || exit 1
mkdir -p "$work/home" "$out"
pids=()
cleanup() {
    exec 3>&- 2>/dev/null # end of input ends jalv
    for ((i = ${#pids[@]} - 1; i >= 0; --i)); do
        kill -TERM "${pids[i]}" 2>/dev/null || continue
        for _ in $(seq 1 50); do kill -0 "${pids[i]}" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "${pids[i]}" 2>/dev/null
    done
    rm -f /dev/shm/jack_"$JACK_DEFAULT_SERVER"_* /dev/shm/jack_sem.*_"$JACK_DEFAULT_SERVER"_*
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; for log in "$work"/*.log; do echo "--- $log"; tail -n 15 "$log"; done; exit 1; }

export HOME="$work/home" JACK_DEFAULT_SERVER
export LV2_PATH="$(dirname "$(realpath "$bundle")"):$(realpath "$preset_bundle")"
unset DISPLAY

jackd --no-realtime -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 & pids+=($!)
jack_wait -w -t 10 > /dev/null 2>&1 || fail "jackd did not start"

mkfifo "$work/input" && exec 3<> "$work/input"
# jalv writes its listings through stdio: unbuffered, each one is whole in the log when printed.
stdbuf -o0 jalv -x -n kavoline urn:brelamon:kavoline < "$work/input" > "$work/jalv.log" 2>&1 & pids+=($!)
for _ in $(seq 1 150); do
    [[ $(jack_lsp 2>/dev/null) == *kavoline:audio_out_1* ]] && break
    sleep 0.2
done
[[ $(jack_lsp 2>/dev/null) == *kavoline:audio_out_1* ]] || fail "jalv did not start the plug-in"

# One listing: the lines that jalv prints for the command, once all of the parameters are there.
listing() {
    local name=$1 from
    from=$(stat -c %s "$work/jalv.log")
    echo "controls" >&3
    for _ in $(seq 1 100); do
        sleep 0.1
        tail -c +"$((from + 1))" "$work/jalv.log" | grep -c '^brelamon_kavoline_' > "$work/count" || true
        [ "$(cat "$work/count")" -ge 175 ] && break
    done
    sleep 0.3
    tail -c +"$((from + 1))" "$work/jalv.log" | grep -E '^[A-Za-z0-9_]+ = ' > "$out/$name.txt" \
        || fail "no controls listed"
}

sleep 1 # some cycles run: the plug-in has had the chance to tell jalv its values
listing start
echo "preset $preset_uri" >&3
sleep 1
listing preset
echo "jalv: listings in $out"
