#!/usr/bin/env bash
# The main job: builds the Kavoline VST3 and Standalone, installs the VST3 into ~/.vst3 and
# renders a short demo through the installed plug-in.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${KAVOLINE_BUILD:-$repo/build}"

source "$repo/tools/setup.sh"

mkdir -p "$build"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DJUCE_DIR="$JUCE_DIR" -DJUCE_INSTALL="$JUCE_INSTALL" \
    > "$build/configure.log" 2>&1 \
    || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --target Kavoline_VST3 Kavoline_Standalone KavolineHost

bundle="$build/plugin/Kavoline_artefacts/Release/VST3/Kavoline.vst3"
target="$HOME/.vst3/Kavoline.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$target"
cp -R "$bundle" "$target"
echo "Installed VST3: $target"
echo "Standalone:     $build/plugin/Kavoline_artefacts/Release/Standalone/Kavoline"

demo="$build/demo/kavoline-demo.wav"
mkdir -p "$(dirname "$demo")"
"$build/tools/KavolineHost_artefacts/Release/kavoline-host" render --plugin "$target" \
    --preset "Trance Gate 16th" --bpm 124 --seconds 8 "$demo"
echo "Demo render:    $demo"
