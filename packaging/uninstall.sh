#!/bin/sh
# Removes what install.sh installed for the current user. Presets in ~/Library/Kavoline stay.
set -eu
home=${HOME:?HOME is not set}
data=${XDG_DATA_HOME:-$home/.local/share}
rm -rf "$home/.vst3/Kavoline.vst3" "$home/.lv2/Kavoline.lv2" "$home/.local/bin/kavoline" \
       "$data/applications/kavoline.desktop" \
       "$data/icons/hicolor/scalable/apps/kavoline.svg" "$data/icons/hicolor/256x256/apps/kavoline.png"
command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database -q "$data/applications" || true
echo "Removed Kavoline for $(id -un); your presets in $home/Library/Kavoline are kept."
