#!/usr/bin/env bash
# The main job: builds the Kavoline VST3, LV2 and Standalone, installs the VST3 into ~/.vst3 and
# the LV2 into ~/.lv2, and renders a short demo through the installed VST3.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${KAVOLINE_BUILD:-$repo/build}"

source "$repo/tools/setup.sh"

mkdir -p "$build"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DJUCE_DIR="$JUCE_DIR" -DJUCE_INSTALL="$JUCE_INSTALL" \
    > "$build/configure.log" 2>&1 \
    || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --target Kavoline_VST3 Kavoline_LV2 Kavoline_Standalone KavolineHost

bundle="$build/plugin/Kavoline_artefacts/Release/VST3/Kavoline.vst3"
target="$HOME/.vst3/Kavoline.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$target"
cp -R "$bundle" "$target"
echo "Installed VST3: $target"

lv2_bundle="$build/plugin/Kavoline_artefacts/Release/LV2/Kavoline.lv2"
lv2_target="$HOME/.lv2/Kavoline.lv2"
mkdir -p "$HOME/.lv2"
rm -rf "$lv2_target"
cp -R "$lv2_bundle" "$lv2_target"
echo "Installed LV2:  $lv2_target (urn:brelamon:kavoline)"
echo "Standalone:     $build/plugin/Kavoline_artefacts/Release/Standalone/Kavoline"

demo="$build/demo/kavoline-demo.wav"
mkdir -p "$(dirname "$demo")"
"$build/tools/KavolineHost_artefacts/Release/kavoline-host" render --plugin "$target" \
    --preset "Trance Gate 16th" --bpm 124 --seconds 8 "$demo"
echo "Demo render:    $demo"
