#!/usr/bin/env bash
# What jalv, Debian's LV2 host, is told about Kavoline's parameters: jalv.gtk3 (its generic
# controls, on a private X display) runs the plug-in on a private JACK server with its dummy
# driver, once as it starts and once with a preset that carries the plug-in's own state, and
# dumps what the plug-in sends it. The dumps go to OUT_DIR/start.ttl and OUT_DIR/preset.ttl.
# (Not the console jalv 1.6.6: its "controls" lists every control with the value of the port at
# the control's port index, and a property has none, so each lists port 0, an audio port: 0 for
# all, even for the values jalv itself set with -c; and without a plug-in UI it passes nothing
# from the plug-in on.)
#
#   jalv-reports.sh LV2_BUNDLE PRESET_BUNDLE PRESET_URI OUT_DIR
set -u
bundle=${1:?usage: $0 LV2_BUNDLE PRESET_BUNDLE PRESET_URI OUT_DIR}
preset_bundle=${2:?} preset_uri=${3:?} out=${4:?}
for tool in Xvfb jackd jack_wait jack_lsp jalv.gtk3 stdbuf; do
    command -v "$tool" > /dev/null || { echo "missing $tool (packages xvfb, jackd2, jalv)"; exit 1; }
done

JACK_DEFAULT_SERVER="kavoline-jalv-reports-$$"
work=$(mktemp -d "${TMPDIR:-/tmp}/kavoline-jalv.XXXXXX") || exit 1
mkdir -p "$work/home" "$out"
pids=()
stop() { # pid: given time to end
    kill -TERM "$1" 2>/dev/null || return 0
    for _ in $(seq 1 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
    kill -KILL "$1" 2>/dev/null
}
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; --i)); do stop "${pids[i]}"; done
    rm -f /dev/shm/jack_"$JACK_DEFAULT_SERVER"_* /dev/shm/jack_sem.*_"$JACK_DEFAULT_SERVER"_*
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; for log in "$work"/*.log; do echo "--- $log"; tail -n 15 "$log"; done; exit 1; }

# The preset's bundle in a folder of its own: LV2_PATH names folders of bundles.
mkdir -p "$work/presets" && cp -r "$preset_bundle" "$work/presets/" || fail "cannot copy $preset_bundle"
export HOME="$work/home" JACK_DEFAULT_SERVER
export LV2_PATH="$(dirname "$(realpath "$bundle")"):$work/presets"

Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5> "$work/display" > "$work/xvfb.log" 2>&1 & pids+=($!)
for _ in $(seq 1 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"

jackd --no-realtime -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 & pids+=($!)
jack_wait -w -t 10 > /dev/null 2>&1 || fail "jackd did not start"

# One run: jalv's dump once the plug-in has sent every parameter, and what answers jalv's request
# for all of them has had time to arrive.
report() {
    local name=$1; shift
    stdbuf -o0 jalv.gtk3 -g -d -x --jack-name "kavoline-$name" "$@" urn:brelamon:kavoline > "$work/$name.log" 2>&1 &
    local pid=$!
    pids+=($pid)
    for _ in $(seq 1 300); do
        [ "$(grep -c 'patch:property <urn:brelamon:kavoline:' "$work/$name.log")" -ge 175 ] && break
        kill -0 $pid 2>/dev/null || break
        sleep 0.1
    done
    sleep 1
    stop $pid
    cp "$work/$name.log" "$out/$name.ttl"
}

report start
report preset -p "$preset_uri"
echo "jalv: dumps in $out"
