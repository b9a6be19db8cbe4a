#!/usr/bin/env bash
# The release packages on a machine that has never built Kavoline: a minimal Debian 12 root with
# nothing but what apt pulls in for the package. In a throwaway overlay of that root:
#   1. the .deb installed with apt, which must bring no development package and no compiler
#      (nor would it with the recommended packages that apt's defaults add);
#      the Standalone's editor shows its page (judged from a screenshot: the step grid is there),
#      lv2ls finds the LV2, our host renders through /usr/lib/vst3/Kavoline.vst3 and the audio
#      is gated, both formats describe themselves and save their state as the built ones do;
#      the .deb purged again leaves the system folders as they were and the user's
#      presets untouched;
#   2. the tarball installed for one user with its install.sh: the same checks with ~/.local/bin,
#      ~/.lv2 and ~/.vst3; its uninstall.sh removes it and keeps the presets.
# Needs root (debootstrap, mounts, chroot). The roots are cached outside the clone, in
# ~/.cache/kavoline (KAVOLINE_CACHE_DIR): the bare debootstrap (keyed on the mirror) and, on top
# of it, the runtime libraries the package depends on (keyed on its Depends line, made from the
# downloaded packages kept in apt-archives there), so a warm run downloads nothing. Screenshots,
# renders and logs go to build/artifacts/clean-machine.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${KAVOLINE_BUILD:-$repo/build}"

KAVOLINE_SETUP=functions source "$repo/tools/setup.sh" # debian_mirror
log() { printf '[clean-machine %3ds] %s\n' "$SECONDS" "$*" >&2; }
fail() { log "FAILED: $*"; exit 1; }

[ "$(id -u)" -eq 0 ] || { echo "test-clean-machine: needs root (debootstrap, mounts, chroot)" >&2; exit 1; }

# Every mount below is made in a mount namespace of our own with private propagation: none of
# them reaches the machine's tree, and all go when the script ends, however it ends.
if [ -z "${KAVOLINE_CLEAN_MACHINE_NS:-}" ]; then
    KAVOLINE_CLEAN_MACHINE_NS=1 exec unshare --mount --propagation private "$0" "$@"
fi

for tool in debootstrap Xvfb import; do
    command -v "$tool" > /dev/null || fail "$tool is missing (KAVOLINE_SETUP=test source tools/setup.sh)"
done

"$repo/tools/package.sh" --no-build
# shellcheck source=/dev/null
source "$build/release.env"
host=$KAVOLINE_HOST
[ -x "$host" ] || fail "our host is not built: $host"
deb="$build/packages/kavoline_${KAVOLINE_VERSION}_amd64.deb"
tarball="$build/packages/kavoline-${KAVOLINE_VERSION}-linux-x86_64.tar.gz"
artifacts="$build/artifacts/clean-machine"
rm -rf "$artifacts" && mkdir -p "$artifacts"

mirror=$(debian_mirror) || true
[ -n "$mirror" ] || fail "no Debian mirror in this machine's apt sources"

cache="${KAVOLINE_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kavoline}"
mkdir -p "$cache"
recipe=1 runtime_recipe=2 # raise when the way the roots are made changes
base_key=$(printf 'bookworm minbase %s %s' "$mirror" "$recipe" | sha256sum | cut -c1-12)
base="$cache/clean-root-bookworm-$base_key"
depends=$(dpkg-deb -f "$deb" Depends)
test_tools="lilv-utils" # lv2ls, the LV2 host the test asks
runtime_key=$(printf '%s\n%s\n%s\n%s' "$base_key" "$runtime_recipe" "$depends" "$test_tools" | sha256sum | cut -c1-12)
runtime="$cache/clean-runtime-$runtime_key"

# Mount points below a folder, deepest first.
mounts_below() { awk -v p="$1/" 'index($2, p) == 1 { print $2 }' /proc/self/mounts | sort -r; }
unmount_below() { local m; for m in $(mounts_below "$1"); do umount -l "$m" 2>/dev/null || true; done; }
# Removes a folder of ours once nothing is mounted in it, never crossing into another file system.
remove_tree() { unmount_below "$1"; rm -rf --one-file-system "$1"; }

# What a root needs to run programs: /proc, /sys, the devices, name resolution.
mount_system() {
    mount -t proc proc "$1/proc"
    mount -t sysfs -o ro sysfs "$1/sys"
    mount --rbind /dev "$1/dev"
    cp -L /etc/resolv.conf "$1/etc/resolv.conf"
}

in_root() { # ROOT COMMAND...: as root inside ROOT
    local root=$1; shift
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}

building="" run="" xvfb="" app=""
stop_app() {
    kill -TERM -- "-$app" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 -- "-$app" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    app=""
}
stop_run() {
    [ -n "$app" ] && stop_app
    [ -n "$xvfb" ] && { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true; xvfb=""; }
    [ -n "$run" ] && [ -d "$run" ] && remove_tree "$run"
    run=""
}
on_exit() {
    local status=$?
    [ -n "$building" ] && remove_tree "$building"
    stop_run
    exit $status
}
trap on_exit EXIT
trap 'exit 143' INT TERM

#------------------------------------------------------------------------------------------------
# The cached roots (and what crashed runs of the last days left: their mounts went with them)
find "$cache" -maxdepth 1 \( -name '.run.*' -o -name '.building.*' \) -mmin +180 | while read -r stale; do
    remove_tree "$stale"
done
made=""
if [ ! -f "$base/.complete" ]; then
    log "debootstrap --variant=minbase bookworm from $mirror (cached in $base)"
    building=$(mktemp -d "$cache/.building.XXXXXX")
    start=$SECONDS
    debootstrap --variant=minbase bookworm "$building/root" "$mirror" > "$building/debootstrap.log" 2>&1 \
        || { tail -n 30 "$building/debootstrap.log" >&2; fail "debootstrap"; }
    unmount_below "$building"
    in_root "$building/root" apt-get clean
    date -u +%FT%TZ > "$building/.complete"
    for old in "$cache"/clean-root-bookworm-*; do [ "$old" = "$base" ] || remove_tree "$old"; done
    rm -rf "$base" && mv "$building" "$base" && building=""
    made="$made debootstrap $((SECONDS - start))s"
fi

if [ ! -f "$runtime/.complete" ]; then
    log "runtime layer: apt-get satisfy \"$depends\" and $test_tools (cached in $runtime)"
    building=$(mktemp -d "$cache/.building.XXXXXX")
    start=$SECONDS
    mkdir "$building/upper" "$building/work" "$building/root"
    mount -t overlay overlay -o "lowerdir=$base/root,upperdir=$building/upper,workdir=$building/work" "$building/root"
    mount_system "$building/root"
    # The downloaded packages are kept apart, so a changed Depends line downloads only what is new.
    mkdir -p "$cache/apt-archives/partial"
    mount --bind "$cache/apt-archives" "$building/root/var/cache/apt/archives"
    {
        # What apt's defaults would install (recommended packages too), kept for the check below;
        # the layer itself holds only what the package depends on.
        in_root "$building/root" apt-get -q update \
            && in_root "$building/root" apt-get -s satisfy "$depends" > "$building/with-recommends.txt" \
            && in_root "$building/root" apt-get -q -y --no-install-recommends satisfy "$depends" \
            && in_root "$building/root" apt-get -q -y --no-install-recommends install $test_tools \
            && in_root "$building/root" apt-get -q autoclean
    } > "$building/apt.log" 2>&1 || { tail -n 30 "$building/apt.log" >&2; fail "installing the runtime packages"; }
    unmount_below "$building/root" && umount "$building/root"
    rm -rf "$building/work" "$building/root"
    date -u +%FT%TZ > "$building/.complete"
    for old in "$cache"/clean-runtime-*; do [ "$old" = "$runtime" ] || remove_tree "$old"; done
    rm -rf "$runtime" && mv "$building" "$runtime" && building=""
    made="$made runtime-layer $((SECONDS - start))s"
fi
log "roots ready (${made:-both cached})"

#------------------------------------------------------------------------------------------------
# The throwaway root and a display
run=$(mktemp -d "$cache/.run.XXXXXX")
root="$run/root"
mkdir "$run/upper" "$run/work" "$root"
mount -t overlay overlay -o "lowerdir=$runtime/upper:$base/root,upperdir=$run/upper,workdir=$run/work" "$root"
mount_system "$root"

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -br 3> "$run/display" 2> "$run/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$run/display" ] && break; sleep 0.1; done
[ -s "$run/display" ] || fail "Xvfb did not start: $(cat "$run/xvfb.log")"
display=":$(head -1 "$run/display")"
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"

uid=4242
in_root "$root" useradd --create-home --uid "$uid" --user-group --shell /bin/sh musician
user_home="/home/musician"
as_user() { # COMMAND...: as the user, in the root, on the display
    chroot --userspec="$uid:$uid" "$root" /usr/bin/env -i HOME="$user_home" USER=musician LANG=C.UTF-8 \
        PATH="$user_home/.local/bin:/usr/local/bin:/usr/bin:/bin" DISPLAY="$display" \
        XDG_RUNTIME_DIR="/tmp/runtime-musician" "$@"
}
install -d -o "$uid" -g "$uid" -m 700 "$root/tmp/runtime-musician"
install -d -o "$uid" -g "$uid" -m 755 "$root/opt/kavoline-test"
install -m 755 "$host" "$root/opt/kavoline-test/kavoline-host"

screenshot() { DISPLAY=$display import -window root "$1"; }
verdict() { DISPLAY=$display "$host" shows-page "$1"; }

# The Standalone's editor shows its page: the verdict says no grid on the empty screen first (so
# it can fail), then the program starts and a screenshot must show the grid within a minute.
check_editor() { # PROGRAM LABEL
    local shot="$artifacts/$2.png"
    screenshot "$shot"
    verdict "$shot" > /dev/null && fail "the page verdict saw a step grid on an empty screen"
    setsid chroot --userspec="$uid:$uid" "$root" /usr/bin/env -i HOME="$user_home" USER=musician \
        LANG=C.UTF-8 PATH=/usr/bin:/bin DISPLAY="$display" XDG_RUNTIME_DIR=/tmp/runtime-musician "$1" \
        > "$artifacts/$2.log" 2>&1 &
    app=$!
    local deadline=$((SECONDS + 60)) shown=""
    while [ $SECONDS -lt $deadline ]; do
        sleep 2
        kill -0 "$app" 2>/dev/null || { cat "$artifacts/$2.log" >&2; fail "$1 ended before showing its page"; }
        screenshot "$shot"
        if verdict "$shot" > "$artifacts/$2.verdict"; then shown=yes; break; fi
    done
    stop_app
    [ -n "$shown" ] || { cat "$artifacts/$2.log" >&2; fail "$1: no step grid on the screen after 60 s (see $shot)"; }
    log "$2: the editor shows the page ($shot)"
}

check_lv2ls() { # EXPECTATION (listed|absent) LABEL
    local listed
    listed=$(as_user lv2ls 2>&1) || true
    if [ "$1" = listed ]; then
        grep -qx 'urn:brelamon:kavoline' <<< "$listed" || fail "$2: lv2ls does not list urn:brelamon:kavoline: $listed"
    else
        ! grep -q 'urn:brelamon:kavoline' <<< "$listed" || fail "$2: lv2ls still lists urn:brelamon:kavoline"
    fi
    log "$2: lv2ls: Kavoline $1"
}

# A render through the installed VST3 is gated: its gain against the same preset rendered dry
# (mix 0) moves with the steps.
check_render() { # VST3 LABEL
    local kind
    for kind in gated dry; do
        local options=(--preset "Trance Gate 16th" --bpm 124 --seconds 3)
        [ $kind = dry ] && options+=(--param mix=0)
        rm -f "$root/tmp/$kind.wav"
        as_user /opt/kavoline-test/kavoline-host render --plugin "$1" "${options[@]}" "/tmp/$kind.wav" \
            > "$artifacts/$2-render-$kind.log" 2>&1 \
            || { cat "$artifacts/$2-render-$kind.log" >&2; fail "$2: render through $1"; }
        cp "$root/tmp/$kind.wav" "$artifacts/$2-$kind.wav"
    done
    "$host" gating "$artifacts/$2-gated.wav" "$artifacts/$2-dry.wav" > "$artifacts/$2-gating.txt" 2>&1 \
        || { cat "$artifacts/$2-gating.txt" >&2; fail "$2: the render through $1 is not gated"; }
    log "$2: render through $1: $(cat "$artifacts/$2-gating.txt")"
}

# The installed plug-in is the built one: the same identity, parameters and programs in our host,
# and the same state, in both formats.
expected="$run/expected"
mkdir -p "$expected/home"
for format in VST3/Kavoline.vst3 LV2/Kavoline.lv2; do
    kind=${format%%/*}
    HOME="$expected/home" "$host" describe "$KAVOLINE_ARTEFACTS/$format" > "$expected/$kind.json" 2> /dev/null
    HOME="$expected/home" "$host" state --plugin "$KAVOLINE_ARTEFACTS/$format" --save "$expected/$kind.state" > /dev/null 2>&1
    [ -s "$expected/$kind.json" ] && [ -s "$expected/$kind.state" ] || fail "our host could not describe the built $kind"
done
# A description with its program names in name order: an LV2 host lists presets in its own order.
comparable() {
    local json; json=$(tr -d '\r')
    sed '/"programs": \[/,/\]/d' <<< "$json"
    sed -n '/"programs": \[/,/\]/p' <<< "$json" | sed -e 's/,$//' -e 's/^ *//' | LC_ALL=C sort
}
check_identity() { # VST3 LV2 LABEL
    local kind installed
    for kind in VST3 LV2; do
        [ $kind = VST3 ] && installed=$1 || installed=$2
        as_user /opt/kavoline-test/kavoline-host describe "$installed" > "$artifacts/$3-$kind.json" 2> /dev/null \
            || fail "$3: our host could not describe $installed"
        diff -u <(comparable < "$expected/$kind.json") <(comparable < "$artifacts/$3-$kind.json") >&2 \
            || fail "$3: $installed is not the plug-in that was built"
        as_user /opt/kavoline-test/kavoline-host state --plugin "$installed" --save /tmp/state.bin > /dev/null 2>&1 \
            || fail "$3: no state from $installed"
        cmp "$expected/$kind.state" "$root/tmp/state.bin" || fail "$3: the state of $installed differs from the built one's"
    done
    log "$3: $1 and $2 describe themselves and save their state as the built plug-in does"
}

# The system folders a package may write to (dpkg's and apt's own records aside).
system_listing() {
    (cd "$root" && find usr etc opt srv var/lib -xdev \
        -not -path 'var/lib/dpkg*' -not -path 'var/lib/apt*' -not -path 'var/lib/systemd/deb-systemd*' -print \
        | LC_ALL=C sort)
}
presets_listing() { (cd "$root$user_home" && find Library -type f -exec md5sum {} + 2>/dev/null | LC_ALL=C sort) || true; }

#------------------------------------------------------------------------------------------------
# 1. The .deb
system_listing > "$run/system-before"
cp "$deb" "$root/tmp/"
in_root "$root" apt-get -o APT::Sandbox::User=root -y install "/tmp/$(basename "$deb")" > "$artifacts/apt-install.log" 2>&1 \
    || { cat "$artifacts/apt-install.log" >&2; fail "apt-get install of the .deb"; }
new=$(sed -n '/^The following NEW packages will be installed:/,/^[^ ]/{/^ /p}' "$artifacts/apt-install.log" | xargs)
log ".deb installed with apt; new packages: ${new:-none}"
in_root "$root" dpkg-query -W -f '${Package}\n' > "$artifacts/packages.txt"
awk '/^Inst / { print $2 }' "$runtime/with-recommends.txt" > "$artifacts/packages-with-recommends.txt"
for list in packages packages-with-recommends; do
    forbidden=$(grep -E -e '-dev$' -e '^(gcc|g\+\+|cpp|clang|llvm)(-[0-9.]+)?$' "$artifacts/$list.txt" || true)
    [ -z "$forbidden" ] || fail "development packages or compilers in $list.txt: $(echo $forbidden)"
done
log "$(wc -l < "$artifacts/packages.txt") packages in the root, and the $(wc -l < "$artifacts/packages-with-recommends.txt") apt's defaults (recommended packages too) would install: none -dev, no compiler"

for path in usr/bin/kavoline usr/lib/vst3/Kavoline.vst3/Contents/x86_64-linux/Kavoline.so \
            usr/lib/lv2/Kavoline.lv2/manifest.ttl usr/share/applications/kavoline.desktop \
            usr/share/doc/kavoline/copyright usr/share/doc/kavoline/changelog.gz; do
    [ -e "$root/$path" ] || fail "the .deb did not install /$path"
done

check_editor /usr/bin/kavoline deb-standalone
check_lv2ls listed deb
check_render /usr/lib/vst3/Kavoline.vst3 deb
check_identity /usr/lib/vst3/Kavoline.vst3 /usr/lib/lv2/Kavoline.lv2 deb

# The user's own preset beside the factory ones: no install or removal may touch either.
[ -n "$(ls "$root$user_home/Library/Kavoline/Presets/Factory" 2>/dev/null)" ] || fail "no factory presets in the user's home"
install -d -o "$uid" -g "$uid" "$root$user_home/Library/Kavoline/Presets/User"
echo '{"name":"Mine"}' > "$root$user_home/Library/Kavoline/Presets/User/Mine.json"
chown "$uid:$uid" "$root$user_home/Library/Kavoline/Presets/User/Mine.json"
presets_listing > "$run/presets-before"

in_root "$root" apt-get -y purge kavoline > "$artifacts/apt-purge.log" 2>&1 \
    || { cat "$artifacts/apt-purge.log" >&2; fail "apt-get purge kavoline"; }
system_listing > "$run/system-after"
diff -u "$run/system-before" "$run/system-after" > "$artifacts/system-left.diff" \
    || { cat "$artifacts/system-left.diff" >&2; fail "the purged .deb left the system folders changed"; }
presets_listing | diff -u "$run/presets-before" - >&2 || fail "removing the .deb changed the user's presets"
check_lv2ls absent deb-purged
log ".deb purged: system folders as before, presets untouched"

#------------------------------------------------------------------------------------------------
# 2. The tarball, for one user
install -d -o "$uid" -g "$uid" "$root$user_home/Downloads"
cp "$tarball" "$root$user_home/Downloads/" && chown "$uid:$uid" "$root$user_home/Downloads/$(basename "$tarball")"
unpacked="$user_home/Downloads/kavoline-${KAVOLINE_VERSION}-linux-x86_64"
as_user sh -c "cd ~/Downloads && tar -xzf '$(basename "$tarball")' && '$unpacked/install.sh'" > "$artifacts/tarball-install.log" 2>&1 \
    || { cat "$artifacts/tarball-install.log" >&2; fail "the tarball's install.sh"; }
for path in .vst3/Kavoline.vst3/Contents/x86_64-linux/Kavoline.so .lv2/Kavoline.lv2/manifest.ttl \
            .local/bin/kavoline .local/share/applications/kavoline.desktop; do
    [ -e "$root$user_home/$path" ] || fail "install.sh did not install ~/$path"
done
grep -qx "Exec=$user_home/.local/bin/kavoline" "$root$user_home/.local/share/applications/kavoline.desktop" \
    || fail "the desktop entry does not start ~/.local/bin/kavoline"
system_listing | diff -u "$run/system-before" - >&2 || fail "install.sh wrote into system folders"

check_editor "$user_home/.local/bin/kavoline" tarball-standalone
check_lv2ls listed tarball
check_render "$user_home/.vst3/Kavoline.vst3" tarball
check_identity "$user_home/.vst3/Kavoline.vst3" "$user_home/.lv2/Kavoline.lv2" tarball

presets_listing > "$run/presets-before"
as_user "$unpacked/uninstall.sh" > "$artifacts/tarball-uninstall.log" 2>&1 \
    || { cat "$artifacts/tarball-uninstall.log" >&2; fail "the tarball's uninstall.sh"; }
left=$(cd "$root$user_home" && find .vst3 .lv2 .local/bin .local/share/applications .local/share/icons \
    -iname '*kavoline*' 2>/dev/null || true)
[ -z "$left" ] || fail "uninstall.sh left: $left"
# What running the program wrote for the user (the web view's data, say) is the user's, as presets are.
kept=$(cd "$root$user_home" && find . -path ./Downloads -prune -o -iname '*kavoline*' -prune -print | tr '\n' ' ')
log "the user's own data kept: ${kept}"
presets_listing | diff -u "$run/presets-before" - >&2 || fail "uninstall.sh changed the user's presets"
check_lv2ls absent tarball-removed
log "tarball uninstalled: nothing left, presets untouched"

log "passed"
