#!/usr/bin/env bash
# Prepares a machine for building Kavoline: system packages and a JUCE 8 source tree.
# Idempotent; prints nothing but progress. Sourced variables: JUCE_DIR (the source tree) and
# JUCE_INSTALL (JUCE built and installed once per machine: juceaide and the manifest helpers, which
# every build folder then finds through find_package instead of building them again).
#
# JUCE comes from, in this order: $JUCE_DIR; the cache in .deps/JUCE; Debian's source
# package "juce" of suite trixie (fetched through a private apt configuration that reuses
# the mirror this machine's apt already uses); JUCE's official 8.0.12 release tag.
# That tree stays as fetched: our fixes to JUCE (patches/juce/<version>/*.patch, in name order)
# are applied to a copy of it in .deps/JUCE-patched, made anew whenever the patches change, so
# each applies exactly once; a patch that does not apply exactly stops the set-up.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache="$repo/.deps/JUCE"

# What building needs, and what only the tests need (tools/test.sh sets KAVOLINE_SETUP=test).
packages=(libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxcomposite-dev
  libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev libwebkit2gtk-4.1-dev
  libgtk-3-dev zlib1g-dev libpng-dev libjpeg-dev pkg-config ninja-build ccache cmake g++ git
  xz-utils libgtest-dev libbenchmark-dev lld dpkg-dev)
test_packages=(xvfb xauth x11-utils imagemagick fonts-dejavu-core clang libclang-rt-14-dev
  chromium nodejs npm lilv-utils jalv jackd2 procps ardour lintian debootstrap)
[ "${KAVOLINE_SETUP:-}" = test ] && packages+=("${test_packages[@]}")

log() { printf '[setup] %s\n' "$*" >&2; }

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  # node and npm may come from outside Debian's archive; only ask apt for them when absent.
  if command -v node >/dev/null && command -v npm >/dev/null; then
    local kept=()
    for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || kept+=("$p"); done
    missing=("${kept[@]+"${kept[@]}"}")
  fi
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing: ${missing[*]}"
  local sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

juce_major() { sed -n 's/^project(JUCE VERSION \([0-9]*\)\..*/\1/p' "$1/CMakeLists.txt" 2>/dev/null | head -1; }
juce_version() { sed -n 's/^project(JUCE VERSION \([0-9.]*\).*/\1/p' "$1/CMakeLists.txt" 2>/dev/null | head -1; }

# The first Debian mirror URI written in the machine's own apt sources (never the security archive).
debian_mirror() {
  { grep -h '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{for (i = 2; i <= NF; ++i) print $i}'
    grep -h '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
      | sed 's/\[[^]]*\]//' | awk '{print $2}'
  } | grep -v -e security -e '^$' | head -1
}

fetch_from_debian() {
  local mirror; mirror=$(debian_mirror) || true
  [ -n "$mirror" ] || return 1
  local tmp; tmp=$(mktemp -d)
  fetch_into "$tmp" "$mirror"; local status=$?
  rm -rf "$tmp"
  return $status
}

fetch_into() {
  local tmp=$1 mirror=$2
  mkdir -p "$tmp/lists/partial" "$tmp/cache/archives/partial" "$tmp/src"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main" > "$tmp/sources.list"
  local opts=(-o "Dir::Etc::SourceList=$tmp/sources.list" -o Dir::Etc::SourceParts=/dev/null
              -o "Dir::State::Lists=$tmp/lists" -o "Dir::Cache=$tmp/cache" -o APT::Sandbox::User=root)
  log "fetching Debian's juce source package (suite trixie)"
  apt-get "${opts[@]}" -q update >&2 || return 1
  (cd "$tmp/src" && apt-get "${opts[@]}" -q source --download-only juce >&2) || return 1
  local orig; orig=$(ls "$tmp"/src/juce_*.orig.tar.* 2>/dev/null | head -1)
  [ -n "$orig" ] || return 1
  mkdir -p "$tmp/x" && tar -xf "$orig" -C "$tmp/x"
  local top; top=$(find "$tmp/x" -mindepth 1 -maxdepth 1 -type d | head -1)
  [ -f "$top/CMakeLists.txt" ] || return 1
  rm -rf "$cache" && mkdir -p "$(dirname "$cache")" && mv "$top" "$cache"
}

fetch_from_git() {
  log "fetching JUCE 8.0.12 from JUCE's public repository"
  rm -rf "$cache" && mkdir -p "$(dirname "$cache")"
  git clone -q --depth 1 --branch 8.0.12 https://github.com/juce-framework/JUCE.git "$cache"
}

find_juce() {
  # Sourced again by a later script: start from the tree the patched copy was made of.
  [ "${JUCE_DIR:-}" = "$repo/.deps/JUCE-patched" ] && JUCE_DIR=${JUCE_SOURCE_DIR:-}
  if [ -n "${JUCE_DIR:-}" ]; then
    [ "$(juce_major "$JUCE_DIR")" = 8 ] || { log "JUCE_DIR=$JUCE_DIR is not a JUCE 8 tree"; exit 1; }
    return
  fi
  if [ "$(juce_major "$cache")" != 8 ]; then
    fetch_from_debian || fetch_from_git || { log "could not get JUCE 8"; exit 1; }
  fi
  [ "$(juce_major "$cache")" = 8 ] || { log "refusing JUCE $(juce_version "$cache"): major version must be 8"; exit 1; }
  JUCE_DIR="$cache"
}

# Debian's tarball carries no bundled zlib/png/jpeg: juceaide links the system's libraries.
juce_tool_flags() {
  CXXFLAGS="-DJUCE_INCLUDE_ZLIB_CODE=0 -DJUCE_INCLUDE_PNGLIB_CODE=0 -DJUCE_INCLUDE_JPEGLIB_CODE=0" \
  LDFLAGS="-Wl,--no-as-needed -lz -lpng -ljpeg" "$@"
}

# The patches for this JUCE version and a fingerprint of them (empty when there are none).
juce_patches() { ls "$repo/patches/juce/$(juce_version "$JUCE_DIR")"/*.patch 2>/dev/null || true; }
patches_fingerprint() { local p; p=$(juce_patches); [ -z "$p" ] || cat $p | sha256sum | cut -c1-16; }

patch_juce() {
  local patches; patches=$(juce_patches)
  if [ -z "$patches" ] && [ -d "$repo/patches/juce" ]; then
    log "no patches for JUCE $(juce_version "$JUCE_DIR") in patches/juce (have: $(ls "$repo/patches/juce" | tr '\n' ' '))"
    log "port them to this JUCE or use the one tools/setup.sh fetches"; exit 1
  fi
  local patched="$repo/.deps/JUCE-patched" want; want="$JUCE_DIR $(juce_version "$JUCE_DIR") $(patches_fingerprint)"
  if [ "$(cat "$patched/.kavoline-patches" 2>/dev/null)" != "$want" ]; then
    log "applying our JUCE patches to a copy of $JUCE_DIR"
    rm -rf "$patched" && mkdir -p "$patched" && cp -a "$JUCE_DIR/." "$patched/"
    local p
    for p in $patches; do
      (cd "$patched" && git apply --check -p1 "$p" && git apply -p1 "$p") \
        || { rm -rf "$patched"; log "patch $(basename "$p") does not apply to JUCE $(juce_version "$JUCE_DIR") at $JUCE_DIR"; exit 1; }
    done
    echo "$want" > "$patched/.kavoline-patches"
  fi
  JUCE_SOURCE_DIR=$JUCE_DIR JUCE_DIR="$patched"
}

install_juce() {
  JUCE_INSTALL="$repo/.deps/juce-install"
  local stamp="$JUCE_INSTALL/.source" want; want="$(cat "$JUCE_DIR/.kavoline-patches")"
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && return 0
  log "building JUCE's tools once into $JUCE_INSTALL"
  local work="$repo/.deps/juce-build" launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER="$repo/cmake/ccache-launcher.sh"
                                            -DCMAKE_C_COMPILER_LAUNCHER="$repo/cmake/ccache-launcher.sh")
  rm -rf "$work" "$JUCE_INSTALL"
  juce_tool_flags cmake -S "$JUCE_DIR" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$JUCE_INSTALL" "${launcher[@]}" > "$repo/.deps/juce-build.log" 2>&1 \
    && juce_tool_flags cmake --build "$work" >> "$repo/.deps/juce-build.log" 2>&1 \
    && cmake --install "$work" >> "$repo/.deps/juce-build.log" 2>&1 \
    || { tail -n 40 "$repo/.deps/juce-build.log" >&2; log "could not build JUCE's tools"; exit 1; }
  rm -rf "$work"
  echo "$want" > "$stamp"
}

# KAVOLINE_SETUP=functions: only define the functions above (other scripts use debian_mirror).
[ "${KAVOLINE_SETUP:-}" = functions ] && return 0

install_packages
find_juce
patch_juce
install_juce
export JUCE_DIR JUCE_SOURCE_DIR JUCE_INSTALL
log "JUCE $(juce_version "$JUCE_DIR") at $JUCE_DIR, tools in $JUCE_INSTALL"
