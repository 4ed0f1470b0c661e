#!/usr/bin/env bash
# Configures and builds one build folder: build.sh DIR [cmake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
# Let ccache share objects between checkouts in different folders (CI clones afresh).
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
# Configure quietly, but show everything CMake said when it fails: the cause ("No package 'sdl2'
# found") is a status line on standard output, not part of the error on standard error.
mkdir -p "$dir"
if ! cmake -S "$root" -B "$dir" -G Ninja "$@" >"$dir/configure.log" 2>&1; then
  cat "$dir/configure.log" >&2
  echo "build: configuring $dir failed (log: $dir/configure.log)" >&2
  exit 1
fi
cmake --build "$dir" --parallel "$(nproc)"
