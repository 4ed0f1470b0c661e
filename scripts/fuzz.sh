#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs each for a bounded time:
#   scripts/fuzz.sh [seconds-per-target] [target-name...]
# Seeds: fuzz/seeds/NAME.sh (if present) fills the corpus folder given as its argument; the files
# under fuzz/seeds/NAME/ are copied in as they are. fuzz/NAME.dict is passed as a dictionary.
# fuzz/NAME.options holds further libFuzzer flags, one per line (for example -max_len=200000).
# Findings (crash, leak, timeout, out-of-memory inputs) land in build-fuzz/findings/NAME/.
# Targets that run the machine use the ROM images of ZANTRIX_ROMS (default ../shared/roms beside the checkout).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
"$root/scripts/setup.sh"
command -v clang++ >/dev/null || { echo "fuzz: clang++ is missing (apt-get install clang)" >&2; exit 1; }
build="$root/build-fuzz"
CC=clang CXX=clang++ "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZANTRIX_FUZZ=ON

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$root"/fuzz/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
# The machine targets boot on real ROM images when there are any.
if [ -z "${ZANTRIX_ROMS:-}" ] && [ -d "$root/../shared/roms" ]; then export ZANTRIX_ROMS="$root/../shared/roms"; fi
status=0
for name in "${targets[@]}"; do
  corpus="$build/corpus/$name" findings="$build/findings/$name"
  mkdir -p "$corpus" "$findings"
  [ -d "$root/fuzz/seeds/$name" ] && cp -r "$root/fuzz/seeds/$name/." "$corpus/"
  [ -x "$root/fuzz/seeds/$name.sh" ] && "$root/fuzz/seeds/$name.sh" "$corpus"
  dict=()
  [ -f "$root/fuzz/$name.dict" ] && dict=(-dict="$root/fuzz/$name.dict")
  [ -f "$root/fuzz/$name.options" ] && mapfile -t -O ${#dict[@]} dict < <(grep -v '^\s*$' "$root/fuzz/$name.options")
  echo "== fuzz_$name for $seconds s"
  # The target's own options come last, so they win over these.
  if ! "$build/fuzz_$name" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$findings/" -print_final_stats=1 "${dict[@]}" 2>"$build/fuzz_$name.log"; then
    echo "fuzz_$name: FAILED (see $build/fuzz_$name.log and $findings)"; status=1
  fi
  grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)|cov: " "$build/fuzz_$name.log" | tail -3 || true
done
exit $status
