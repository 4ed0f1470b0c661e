#!/usr/bin/env bash
# Sets up, builds and runs the emulator: scripts/run.sh [zantrix options...]
# Builds the program only; scripts/test.sh builds the tests and benchmarks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
# Let ccache share objects between checkouts in different folders.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
mkdir -p "$root/build"
if ! cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >"$root/build/configure.log" 2>&1; then
  cat "$root/build/configure.log" >&2
  echo "run: configuring $root/build failed" >&2
  exit 1
fi
cmake --build "$root/build" --target zantrix --parallel "$(nproc)"
roms=()
if [ -z "${ZANTRIX_ROMS:-}" ] && [ -d "$root/../shared/roms" ]; then roms=(--roms "$root/../shared/roms"); fi
exec "$root/build/zantrix" "${roms[@]}" "$@"
