#!/usr/bin/env bash
# Kavoline's LV2 in jalv, Debian's LV2 host (a host we did not write), on a private JACK server
# with its dummy driver: a click goes through two instances, "dry" with "mix" at 0 (an LV2
# parameter, set by the symbol that jalv derives from its URI) and "plain" at the defaults, and
# jack_rec records the click and both outputs in the same cycles. "dry" must pass the click
# unchanged, sample for sample; "plain" (every band gated shut) must not.
#
#   jalv-mix-zero.sh LV2_BUNDLE
set -u
bundle=${1:?usage: $0 LV2_BUNDLE}
for tool in jackd jack_wait jack_metro jack_connect jack_lsp jack_rec jalv /usr/bin/python3; do
    command -v "$tool" > /dev/null || { echo "missing $tool (packages jackd2, jalv)"; exit 1; }
done

JACK_DEFAULT_SERVER="kavoline-jalv-$$"
work=$(mktemp -d "${TMPDIR:-/tmp}/kavoline-jalv.XXXXXX") || exit 1
mkdir -p "$work/home"
pids=()
cleanup() {
    exec 3>&- 2>/dev/null # end of input ends jalv
    # The clients first, the server (the first started) last; each is given time to end.
    for ((i = ${#pids[@]} - 1; i >= 0; --i)); do
        kill -TERM "${pids[i]}" 2>/dev/null || continue
        for _ in $(seq 1 50); do kill -0 "${pids[i]}" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "${pids[i]}" 2>/dev/null
    done
    # What the server leaves in /dev/shm under its (this run's) name.
    rm -f /dev/shm/jack_"$JACK_DEFAULT_SERVER"_* /dev/shm/jack_sem.*_"$JACK_DEFAULT_SERVER"_*
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; for log in "$work"/*.log; do echo "--- $log"; tail -n 15 "$log"; done; exit 1; }

export HOME="$work/home" JACK_DEFAULT_SERVER LV2_PATH="$(dirname "$(realpath "$bundle")")"
unset DISPLAY

jackd --no-realtime -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 & pids+=($!)
jack_wait -w -t 10 > /dev/null 2>&1 || fail "jackd did not start"
jack_metro -n click -b 240 -f 880 -D 100 > "$work/click.log" 2>&1 & pids+=($!)

# jalv runs while its standard input is open: a FIFO held by this script. -s lets it pass
# parameter changes to the plug-in (without a display no UI is shown).
mkfifo "$work/input" && exec 3<> "$work/input"
jalv -s -x -n dry -c brelamon_kavoline_mix=0 urn:brelamon:kavoline < "$work/input" > "$work/dry.log" 2>&1 & pids+=($!)
jalv -s -x -n plain urn:brelamon:kavoline < "$work/input" > "$work/plain.log" 2>&1 & pids+=($!)

for _ in $(seq 1 150); do
    ports=$(jack_lsp 2>/dev/null)
    [[ $ports == *click:* && $ports == *dry:audio_out_2* && $ports == *plain:audio_out_1* ]] && break
    sleep 0.2
done
[[ $ports == *dry:audio_out_2* && $ports == *plain:audio_out_1* ]] || fail "jalv did not start the plug-in"
for input in dry:audio_in_1 dry:audio_in_2 plain:audio_in_1 plain:audio_in_2; do
    jack_connect click:240_bpm "$input" || fail "cannot connect $input"
done

timeout 60 jack_rec -f "$work/recording.wav" -d 2 -b 32 \
    click:240_bpm dry:audio_out_1 dry:audio_out_2 plain:audio_out_1 > "$work/rec.log" 2>&1 \
    || fail "jack_rec"

# Cycle by cycle. On a busy machine the server may miss a client's cycle (it comes out silent, or
# late): a few such cycles are allowed. A plug-in that changed the click in any way would pass
# none of them unchanged.
/usr/bin/python3 - "$work/recording.wav" <<'PY' || fail "the recording"
import array, struct, sys
data = open(sys.argv[1], "rb").read()
fmt = data.find(b"fmt ")
channels, bits = struct.unpack("<H", data[fmt + 10:fmt + 12])[0], struct.unpack("<H", data[fmt + 22:fmt + 24])[0]
at = data.find(b"data")
size = struct.unpack("<I", data[at + 4:at + 8])[0]
samples = array.array("i")
samples.frombytes(data[at + 8:at + 8 + size])
assert channels == 4 and bits == 32, (channels, bits)
click, left, right, plain = (samples[c::4] for c in range(4))
compared = passed = plain_passed = 0
for start in range(0, len(click) - 511, 512):
    cycle = slice(start, start + 512)
    if not any(click[cycle]):
        continue
    compared += 1
    passed += left[cycle] == click[cycle] and right[cycle] == click[cycle]
    plain_passed += plain[cycle] == click[cycle]
print(f"cycles with the click: {compared}; passed unchanged by mix 0: {passed}; "
      f"passed at the defaults: {plain_passed}")
ok = compared >= 40 and passed >= compared * 9 // 10 and plain_passed == 0
sys.exit(0 if ok else 1)
PY
echo "jalv: with mix at 0 the click passed unchanged"
