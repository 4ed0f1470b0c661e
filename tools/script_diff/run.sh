#!/usr/bin/env bash
# Runs one kept program of the script differential test (ZANTRIX_DIFF_KEEP, seed_N.qs and seed_N.c):
# the script through the engine, and the C program beside it through tcc, printing both.
# Usage: tools/script_diff/run.sh SCRIPT.qs [PROGRAM.c]   (BUILD_DIR in the environment, default build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
g++ -O2 -std=c++20 -I"$root/src" -I"$root/tests" "$root/tools/script_diff/run_one.cpp" "$build/libzantrix_lib.a" \
    $(pkg-config --libs sdl2) -lpng -o "$out/run_one"
"$out/run_one" "$@"
