#!/usr/bin/env bash
# Kavoline's LV2 in Ardour (Debian's ardour package, its Lua session tool ardour7-lua, headless on
# Ardour's dummy audio backend): automation of the "mix" property that steps at a given sample
# takes effect there, within the mixer's first few samples of glide. Ardour splits its cycles at
# automation points and stamps each change it sends with the last frame of the (part of the)
# cycle. Exits 77 (skipped) where ardour7-lua is not installed.
#
#   ardour-automation.sh LV2_BUNDLE
set -u
bundle=${1:?usage: $0 LV2_BUNDLE}
command -v ardour7-lua > /dev/null || { echo "skipped: no ardour7-lua (package ardour)"; exit 77; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kavoline-ardour.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

# Two Lua processors of the test, found by name among the user's scripts: a signal made from the
# transport position (the same on both tracks) and a probe that keeps the samples around the step.
scripts="$work/home/.config/ardour7/scripts"
mkdir -p "$scripts"
cat > "$scripts/kavoline_test_signal.lua" <<'LUA'
ardour { ["type"] = "dsp", name = "kavoline-test-signal" }
function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end
function dsp_run (ins, outs, n)
  local pos = Session:transport_sample ()
  for c = 1, 2 do
    local o = outs[c]:array ()
    for i = 1, n do
      local t = (pos + i - 1) / 48000
      o[i] = 0.3 * math.sin (2 * math.pi * 440 * t) + 0.1 * math.sin (2 * math.pi * 3000 * t)
    end
  end
end
LUA
cat > "$scripts/kavoline_test_probe.lua" <<'LUA'
ardour { ["type"] = "dsp", name = "kavoline-test-probe" }
function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end
function dsp_init (rate) self:shmem ():allocate (8192) self:shmem ():clear () end
function dsp_run (ins, outs, n)
  local pos = Session:transport_sample ()
  local start = self:shmem ():to_int (0):array ()[1]
  local kept = self:shmem ():to_float (1):array ()
  local a = ins[1]:array ()
  for i = 1, n do
    local k = pos + i - 1 - start
    if k >= 0 and k < 8190 then kept[k + 1] = a[i] end
  end
  for c = 1, 2 do
    if ins[c] ~= outs[c] then ARDOUR.DSP.copy_vector (outs[c], ins[c], n) end
  end
end
LUA

failed=0
# At one second (the cycles are 1024 samples), inside a cycle, and on a cycle's last sample.
for step in 48000 48500 49151; do
    out=$(cd "$work" && HOME="$work/home" LV2_PATH="$(dirname "$(realpath "$bundle")")" SESSION_DIR="$work/session-$step" \
          STEP=$step timeout 120 ardour7-lua "$here/ardour-automation.lua" 2>&1)
    result=$(grep '^RESULT' <<< "$out")
    read -r _ _ at block <<< "$result"
    if [[ -z $result || $at -lt $step || $at -gt $((step + 8)) ]]; then
        echo "FAILED: step at $step took effect at ${at:-?} (block ${block:-?})"
        tail -n 20 <<< "$out"
        failed=1
    else
        echo "step at $step took effect at $at (Ardour's cycles: $block samples)"
    fi
done
exit $failed
