#!/usr/bin/env bash
# Release packages of the Release build, written into build/packages/:
#   kavoline_<version>_amd64.deb             the VST3 in /usr/lib/vst3, the LV2 in /usr/lib/lv2, the
#                                            Standalone as /usr/bin/kavoline with a menu entry and icons
#   kavoline-<version>-linux-x86_64.tar.gz   the same three programs with install.sh/uninstall.sh
#                                            for one user (~/.vst3, ~/.lv2, ~/.local)
# Builds the three formats first, as tools/build.sh does (--no-build packs what is built).
# The version, maker and website come from the build (build/release.env, written by CMake).
# When lintian is installed, the .deb is checked and any error fails the run.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${KAVOLINE_BUILD:-$repo/build}"

if [ "${1:-}" != --no-build ]; then
    source "$repo/tools/setup.sh"
    mkdir -p "$build"
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DJUCE_DIR="$JUCE_DIR" \
        -DJUCE_INSTALL="$JUCE_INSTALL" > "$build/configure.log" 2>&1 \
        || { cat "$build/configure.log"; exit 1; }
    cmake --build "$build" --target Kavoline_VST3 Kavoline_LV2 Kavoline_Standalone
fi
log() { printf '[package] %s\n' "$*" >&2; }
# shellcheck source=/dev/null
source "$build/release.env"
version=$KAVOLINE_VERSION
for artefact in VST3/Kavoline.vst3 LV2/Kavoline.lv2 Standalone/Kavoline; do
    [ -e "$KAVOLINE_ARTEFACTS/$artefact" ] || { log "missing $KAVOLINE_ARTEFACTS/$artefact: build first"; exit 1; }
done

out="$build/packages"
work="$out/.work"
rm -rf "$work" && mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

# Reproducible: every date is the last commit's, not the time of packing.
epoch=$(git -C "$repo" log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH=$epoch
day=$(date -u -d "@$epoch" +%Y-%m-%d)
pkgdir="$repo/packaging"

# Fills in the build's facts in one of our text files.
fill() {
    sed -e "s|@VERSION@|$version|g" -e "s|@COMPANY@|$KAVOLINE_COMPANY|g" -e "s|@WEBSITE@|$KAVOLINE_WEBSITE|g" \
        -e "s|@EMAIL@|$KAVOLINE_EMAIL|g" -e "s|@DATE@|$day|g" -e "s|@EXEC@|${2:-kavoline}|g" "$1"
}

# The three programs, stripped, with plain permissions: folders and programs 755, the rest 644
# (plug-in modules are loaded, never run).
programs() {
    local to=$1
    mkdir -p "$to/vst3" "$to/lv2" "$to/bin"
    cp -R "$KAVOLINE_ARTEFACTS/VST3/Kavoline.vst3" "$to/vst3/"
    cp -R "$KAVOLINE_ARTEFACTS/LV2/Kavoline.lv2" "$to/lv2/"
    cp "$KAVOLINE_ARTEFACTS/Standalone/Kavoline" "$to/bin/kavoline"
    find "$to" -type d -exec chmod 755 {} + && find "$to" -type f -exec chmod 644 {} +
    chmod 755 "$to/bin/kavoline"
    local module
    while IFS= read -r module; do
        strip --strip-unneeded --remove-section=.comment --remove-section=.note "$module"
    done < <(find "$to" -name '*.so' -type f)
    strip --remove-section=.comment --remove-section=.note "$to/bin/kavoline"
}

normalise_times() { find "$1" -exec touch -h -d "@$epoch" {} +; }

programs "$work/programs"

#------------------------------------------------------------------------------------------------
# The .deb
root="$work/deb"
install -d -m 755 "$root/DEBIAN" "$root/usr/lib" "$root/usr/bin" "$root/usr/share/applications" \
    "$root/usr/share/metainfo" "$root/usr/share/icons/hicolor/scalable/apps" \
    "$root/usr/share/icons/hicolor/256x256/apps" "$root/usr/share/doc/kavoline" "$root/usr/share/man/man1"
cp -R "$work/programs/vst3" "$work/programs/lv2" "$root/usr/lib/"
cp -p "$work/programs/bin/kavoline" "$root/usr/bin/kavoline"
fill "$pkgdir/kavoline.desktop" > "$root/usr/share/applications/kavoline.desktop"
fill "$pkgdir/kavoline.metainfo.xml" > "$root/usr/share/metainfo/audio.brelamon.Kavoline.metainfo.xml"
cp "$pkgdir/kavoline.svg" "$root/usr/share/icons/hicolor/scalable/apps/kavoline.svg"
cp "$pkgdir/kavoline.png" "$root/usr/share/icons/hicolor/256x256/apps/kavoline.png"
fill "$pkgdir/copyright" > "$root/usr/share/doc/kavoline/copyright"
fill "$pkgdir/kavoline.1" | gzip -9n > "$root/usr/share/man/man1/kavoline.1.gz"
{
    printf 'kavoline (%s) stable; urgency=medium\n\n' "$version"
    printf '  * Release %s: the VST3 and LV2 plug-ins and the standalone program.\n\n' "$version"
    printf ' -- %s <%s>  %s\n' "$KAVOLINE_COMPANY" "$KAVOLINE_EMAIL" "$(date -u -R -d "@$epoch")"
} | gzip -9n > "$root/usr/share/doc/kavoline/changelog.gz"
find "$root/usr/share" -type f -exec chmod 644 {} +

# Depends: the libraries the binaries link, as dpkg-shlibdeps finds them, and the ones JUCE opens
# while running (the web view's WebKitGTK, JavaScriptCore and libsoup; GTK and GLib; the X11
# libraries of its windowing code).
mkdir -p "$work/shlibs/debian"
printf 'Source: kavoline\n\nPackage: kavoline\nArchitecture: amd64\n' > "$work/shlibs/debian/control"
mapfile -t binaries < <(find "$root/usr" -type f \( -name '*.so' -o -path '*/usr/bin/*' \))
linked=$(cd "$work/shlibs" && dpkg-shlibdeps -O "${binaries[@]/#/-e}" 2> "$work/shlibs.log") \
    || { cat "$work/shlibs.log" >&2; exit 1; }
linked=${linked#shlibs:Depends=}
depends=$linked
for opened in libwebkit2gtk-4.1-0 libjavascriptcoregtk-4.1-0 libsoup-3.0-0 libgtk-3-0 libglib2.0-0 \
              libx11-6 libxext6 libxcursor1 libxinerama1 libxrandr2 libxrender1; do
    grep -qE "(^|, )$opened( |,|$)" <<< "$depends" || depends="$depends, $opened"
done
if grep -qE '(^|[ ,|])[^ ,|]*-dev([ ,(]|$)' <<< "$depends"; then
    log "a development package among the dependencies: $depends"; exit 1
fi

installed_kb=$(du -sk --apparent-size --exclude=DEBIAN "$root" | cut -f1)
cat > "$root/DEBIAN/control" <<EOF
Package: kavoline
Version: $version
Architecture: amd64
Maintainer: $KAVOLINE_COMPANY <$KAVOLINE_EMAIL>
Installed-Size: $installed_kb
Depends: $depends
Provides: lv2-plugin, vst3-plugin
Section: sound
Priority: optional
Homepage: $KAVOLINE_WEBSITE
Description: frequency-band step sequencer (VST3, LV2 and standalone)
 Kavoline splits stereo audio into four bands (SUB, LOW, MID, HIGH) with three
 Linkwitz-Riley crossovers and gates each band with its own tempo-synced step
 sequencer: step levels, depth, rate, step count, phase, Euclidean patterns,
 swing, attack/release and dry/wet. The editor is a web page shown with
 WebKitGTK.
 .
 This package holds the VST3 plug-in, the LV2 plug-in (URI
 urn:brelamon:kavoline) and the standalone program "kavoline".
EOF
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
normalise_times "$root"

deb="$out/kavoline_${version}_amd64.deb"
rm -f "$out"/kavoline_*_amd64.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" > /dev/null
log "$deb ($(du -k "$deb" | cut -f1) kB, installed $installed_kb kB)"
log "Depends: $depends"

if command -v lintian > /dev/null; then
    # Errors fail; errors and warnings are shown, every tag is kept in lintian.txt.
    status=0
    lintian --fail-on error --display-info "$deb" > "$out/lintian.txt" 2>&1 || status=$?
    grep -E '^(E|W):' "$out/lintian.txt" >&2 || true
    log "lintian: $(grep -c '^E:' "$out/lintian.txt") errors, $(grep -c '^W:' "$out/lintian.txt") warnings, $(grep -c '^I:' "$out/lintian.txt") informational tags ($out/lintian.txt)"
    [ $status -eq 0 ] || { log "lintian found errors"; exit 1; }
fi

#------------------------------------------------------------------------------------------------
# The tarball
name="kavoline-$version-linux-x86_64"
tree="$work/tar/$name"
mkdir -p "$tree/bin" "$tree/share"
cp -R "$work/programs/vst3/Kavoline.vst3" "$work/programs/lv2/Kavoline.lv2" "$tree/"
cp -p "$work/programs/bin/kavoline" "$tree/bin/"
fill "$pkgdir/kavoline.desktop" > "$tree/share/kavoline.desktop"
cp "$pkgdir/kavoline.svg" "$pkgdir/kavoline.png" "$tree/share/"
fill "$pkgdir/README.tarball" > "$tree/README"
fill "$pkgdir/copyright" > "$tree/COPYRIGHT"
for script in install.sh uninstall.sh; do fill "$pkgdir/$script" > "$tree/$script"; done
find "$tree" -type d -exec chmod 755 {} + && chmod 644 "$tree/share"/* "$tree/README" "$tree/COPYRIGHT"
chmod 755 "$tree/install.sh" "$tree/uninstall.sh" "$tree/bin/kavoline"
normalise_times "$tree"

tarball="$out/$name.tar.gz"
rm -f "$out"/kavoline-*-linux-x86_64.tar.gz
tar -C "$work/tar" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" -cf - "$name" \
    | gzip -9n > "$tarball"
log "$tarball ($(du -k "$tarball" | cut -f1) kB)"
