#!/usr/bin/env bash
# Sets up, builds and runs every test: once optimised with warnings as errors, once under
# AddressSanitizer and UndefinedBehaviorSanitizer. scripts/test.sh --quick skips the second run.
# Without a display, the tests run inside a private Xvfb server (xvfb-run), so window tests work.
# Tests that need a peer tool or an X server skip without one, or fail with ZANTRIX_REQUIRE_TOOLS=1.
# First the C++ files changed on this branch are checked against .clang-format.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
if [ -z "${ZANTRIX_ROMS:-}" ] && [ -d "$root/../shared/roms" ]; then export ZANTRIX_ROMS="$root/../shared/roms"; fi
jobs=$(nproc)

display=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  display=(xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp")
fi

phase() { # phase NAME COMMAND...: runs a step and reports how long it took
  local name=$1 start=$SECONDS; shift
  echo "== $name"
  "$@"
  echo "== $name: $((SECONDS - start)) s"
}

run_tests() { # run_tests BUILD-DIR [VAR=VALUE...]
  local dir=$1; shift
  (cd "$dir" && env "$@" "${display[@]}" ctest --output-on-failure --no-tests=error -j "$jobs")
}

phase "format check" "$root/scripts/check_format.sh"
phase "release build" "$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release -DZANTRIX_WERROR=ON
phase "release tests" run_tests "$root/build"

if [ "${1:-}" != "--quick" ]; then
  phase "sanitizer build" "$root/scripts/build.sh" "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug \
    -DZANTRIX_WERROR=ON -DZANTRIX_SANITIZE=ON
  phase "sanitizer tests" run_tests "$root/build-sanitize" ASAN_OPTIONS=detect_leaks=1 \
    LSAN_OPTIONS=suppressions="$root/tests/lsan_suppressions.txt" UBSAN_OPTIONS=print_stacktrace=1
fi
