#!/usr/bin/env bash
# A plug-in's web view where programs may not run from the temporary folder: with TMPDIR on a
# tmpfs mounted noexec, and then with the user's runtime and home folders noexec as well, the
# built VST3's editor in our host must still draw its page. Needs root to mount (in a mount
# namespace of its own, so nothing outlives the test); skips (77) with a message otherwise.
#
#   noexec-temp.sh HOST VST3_BUNDLE
set -u
host=$1 bundle=$2

if [[ $(id -u) -ne 0 ]] || ! unshare -m true 2>/dev/null; then
    echo "SKIP: mounting a noexec tmpfs needs root (and mount namespaces); not run"
    exit 77
fi

# Runs inside the private mount namespace.
inside() {
    set -u
    local base=$1 host=$2 bundle=$3 status=0
    mount --make-rprivate / 2>/dev/null
    for case in temp all; do
        local root="$base/$case"
        mkdir -p "$root/tmp" "$root/run" "$root/home"
        mount -t tmpfs -o noexec,mode=1777 tmpfs "$root/tmp" || return 1
        if [[ $case == all ]]; then
            mount -t tmpfs -o noexec,mode=700 tmpfs "$root/run" || return 1
            mount -t tmpfs -o noexec,mode=755 tmpfs "$root/home" || return 1
        fi
        # The mount really refuses programs.
        cp /bin/true "$root/tmp/probe" && chmod +x "$root/tmp/probe"
        if "$root/tmp/probe" 2>/dev/null; then echo "FAIL $case: the tmpfs runs programs: not noexec"; return 1; fi
        rm -f "$root/tmp/probe"

        local what="TMPDIR noexec"
        [[ $case == all ]] && what="TMPDIR, XDG_RUNTIME_DIR and HOME noexec"
        if TMPDIR="$root/tmp" XDG_RUNTIME_DIR="$root/run" HOME="$root/home" \
            "$host" screenshot "$bundle" "$base/$case.png"; then
            echo "PASS $what: the editor draws its page"
        else
            echo "FAIL $what: the editor did not draw its page"; status=1
        fi
        local left
        left=$(find "$root" -name '*_juce_linux_subprocess' -type f 2>/dev/null)
        if [[ -n $left ]]; then echo "FAIL $what: helper program left behind: $left"; status=1; fi
        umount "$root/tmp" "$root/run" "$root/home" 2>/dev/null
    done
    return $status
}

base=$(mktemp -d "${TMPDIR:-/tmp}/kavoline-noexec.XXXXXX")
trap 'rm -rf "$base"' EXIT
export -f inside
unshare -m bash -c 'inside "$@"' _ "$base" "$host" "$bundle"
