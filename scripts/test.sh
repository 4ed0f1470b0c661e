#!/usr/bin/env bash
# Sets up, builds and runs every test: once optimised with warnings as errors, once under
# AddressSanitizer and UndefinedBehaviorSanitizer. scripts/test.sh --quick skips the second run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
if [ -z "${ZANTRIX_ROMS:-}" ] && [ -d "$root/../shared/roms" ]; then export ZANTRIX_ROMS="$root/../shared/roms"; fi
jobs=$(nproc)

"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release -DZANTRIX_WERROR=ON
(cd "$root/build" && ctest --output-on-failure -j "$jobs")

if [ "${1:-}" != "--quick" ]; then
  "$root/scripts/build.sh" "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DZANTRIX_WERROR=ON -DZANTRIX_SANITIZE=ON
  (cd "$root/build-sanitize" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
     ctest --output-on-failure -j "$jobs")
fi
