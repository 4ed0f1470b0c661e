#!/usr/bin/env bash
# Renders one register sequence through our SID and through the reSID engine of sidplayfp
# (Debian's sidplayfp, used only here for comparison) and prints both side by side.
# Usage: tools/sid_compare/compare.sh [BUILD_DIR]   (BUILD_DIR holds libzantrix_lib.a; default build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
g++ -O2 -std=c++20 -I"$root/src" "$root/tools/sid_compare/sid_compare.cpp" "$build/libzantrix_lib.a" \
    $(pkg-config --libs sdl2) -lpng -o "$out/sid_compare"
"$out/sid_compare" write "$out"
sidplayfp --resid -mof -vpf -t8 -q -w"$out/peer.wav" "$out/sequence.sid" >/dev/null 2>&1 || true
"$out/sid_compare" compare "$out/ours.wav" "$out/peer.wav"
