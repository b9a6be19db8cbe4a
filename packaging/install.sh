#!/bin/sh
# Installs Kavoline for the current user: the VST3 into ~/.vst3, the LV2 into ~/.lv2, the
# standalone program into ~/.local/bin and its menu entry into ~/.local/share/applications.
# Run it again to update; uninstall.sh removes exactly these files. Presets are never touched.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
home=${HOME:?HOME is not set}
data=${XDG_DATA_HOME:-$home/.local/share}

# The libraries the programs link, and the ones they open while running (the editor's web view).
ldconfig=$(command -v ldconfig || echo /sbin/ldconfig)
missing=$(ldd "$here/bin/kavoline" 2>/dev/null | awk '/not found/ { printf " %s", $1 }')
for lib in libwebkit2gtk-4.1.so.0 libjavascriptcoregtk-4.1.so.0 libsoup-3.0.so.0 libgtk-3.so.0; do
    "$ldconfig" -p 2>/dev/null | grep -q "	$lib " || missing="$missing $lib"
done
if [ -n "$missing" ]; then
    echo "Note: not found on this system:$missing"
    echo "      On Debian 12: sudo apt install libwebkit2gtk-4.1-0 libgtk-3-0 libasound2 libjpeg62-turbo"
    echo "      (runtime libraries only; the editor needs WebKitGTK 4.1 and GTK 3)"
fi

replace() { # replace SOURCE TARGET: copies a file or folder over an older copy
    mkdir -p "$(dirname "$2")"
    rm -rf "$2.new"
    cp -R "$1" "$2.new"
    rm -rf "$2"
    mv "$2.new" "$2"
}

replace "$here/Kavoline.vst3" "$home/.vst3/Kavoline.vst3"
replace "$here/Kavoline.lv2" "$home/.lv2/Kavoline.lv2"
replace "$here/bin/kavoline" "$home/.local/bin/kavoline"
replace "$here/share/kavoline.svg" "$data/icons/hicolor/scalable/apps/kavoline.svg"
replace "$here/share/kavoline.png" "$data/icons/hicolor/256x256/apps/kavoline.png"
mkdir -p "$data/applications"
sed "s|^Exec=.*|Exec=$home/.local/bin/kavoline|" "$here/share/kavoline.desktop" > "$data/applications/kavoline.desktop"
command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database -q "$data/applications" || true

echo "Installed Kavoline @VERSION@ for $(id -un):"
echo "  VST3        $home/.vst3/Kavoline.vst3"
echo "  LV2         $home/.lv2/Kavoline.lv2 (urn:brelamon:kavoline)"
echo "  Standalone  $home/.local/bin/kavoline, in the menu as Kavoline"
case ":${PATH:-}:" in *":$home/.local/bin:"*) ;; *) echo "  ($home/.local/bin is not on your PATH: start it from the menu or by its full path)";; esac
