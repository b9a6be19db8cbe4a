#!/usr/bin/env bash
# What Kavoline's LV2 reports to Ardour (Debian's ardour package, its Lua session tool ardour7-lua,
# headless on Ardour's dummy audio backend), as Ardour takes it in: the values after the plug-in
# is added and after Ardour loads a preset that carries the plug-in's state go to OUT_DIR/added.txt
# and OUT_DIR/preset.txt; a change Ardour makes must not come back. A probe library preloaded into
# Ardour records what Ardour receives: its property controls cannot show it (in Ardour 7.3 they
# follow the host's own changes only), so their readings are printed, not judged. Exits 77
# (skipped) where ardour7-lua is not installed.
#
#   ardour-properties.sh LV2_BUNDLE PROBE_LIBRARY PRESET_BUNDLE PRESET_LABEL OUT_DIR
set -u
usage="usage: $0 LV2_BUNDLE PROBE_LIBRARY PRESET_BUNDLE PRESET_LABEL OUT_DIR"
[ $# -eq 5 ] || { echo "$usage"; exit 2; }
command -v ardour7-lua > /dev/null || { echo "skipped: no ardour7-lua (package ardour)"; exit 77; }
mkdir -p "$5" || exit 1
bundle=$(realpath "$1") && probe=$(realpath "$2") && preset_bundle=$(realpath "$3") && out_dir=$(realpath "$5") || exit 1
preset=$4
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kavoline-ardour.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
# The preset's bundle in a folder of its own: LV2_PATH names folders of bundles.
mkdir -p "$work/home" "$work/presets" && cp -r "$preset_bundle" "$work/presets/" || exit 1

output=$(cd "$work" && HOME="$work/home" LV2_PATH="$(dirname "$bundle"):$work/presets" SESSION_DIR="$work/session" \
         PRESET="$preset" OUT_DIR="$out_dir" PROPERTY_LOG="$work/properties.log" KAVOLINE_PROPERTY_LOG="$work/properties.log" \
         LD_PRELOAD="$probe" timeout 120 ardour7-lua "$here/ardour-properties.lua" 2>&1)
grep -E '^(READING|FAILED)' <<< "$output"
if ! grep -qE '^RESULT[[:space:]]+0[[:space:]]*$' <<< "$output"; then
    echo "FAILED: $(grep '^RESULT' <<< "$output" || echo 'no result')"
    tail -n 20 <<< "$output"
    exit 1
fi
echo "Ardour received $(wc -l < "$work/properties.log") reports"
