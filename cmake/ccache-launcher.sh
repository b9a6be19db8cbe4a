#!/bin/sh
# Compiler launcher: ccache keyed on paths relative to the source tree, so that a fresh clone
# in another folder (CI) reuses the cache of earlier builds.
CCACHE_BASEDIR=$(cd "$(dirname "$0")/.." && pwd)
CCACHE_NOHASHDIR=1
export CCACHE_BASEDIR CCACHE_NOHASHDIR
exec ccache "$@"
