#!/usr/bin/env bash
# Sets up, builds and runs the emulator: scripts/run.sh [zantrix options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release
roms=()
if [ -z "${ZANTRIX_ROMS:-}" ] && [ -d "$root/../shared/roms" ]; then roms=(--roms "$root/../shared/roms"); fi
exec "$root/build/zantrix" "${roms[@]}" "$@"
