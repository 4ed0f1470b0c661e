#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs each for a bounded time:
#   scripts/fuzz.sh [--jobs N] [seconds-per-target] [target-name...]
# --jobs N runs N targets at once (default 1: one after the other); each prints its report when done.
# Seeds: fuzz/seeds/NAME.sh (if present) fills the corpus folder given as its argument; the files
# under fuzz/seeds/NAME/ are copied in as they are. fuzz/NAME.dict is passed as a dictionary.
# fuzz/NAME.options holds further libFuzzer flags, one per line (for example -max_len=200000).
# Findings (crash, leak, timeout, out-of-memory inputs) land in build-fuzz/findings/NAME/.
# Targets that run the machine use the ROM images of ZANTRIX_ROMS (default ../shared/roms beside the checkout).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=1
if [ "${1:-}" = --jobs ]; then jobs=${2:?--jobs needs a number}; shift 2; fi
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
run_target() { # run_target NAME: fuzzes one target; its report goes to standard output at the end
  local name=$1 corpus="$build/corpus/$1" findings="$build/findings/$1" dict=() report
  mkdir -p "$corpus" "$findings"
  [ -d "$root/fuzz/seeds/$name" ] && cp -r "$root/fuzz/seeds/$name/." "$corpus/"
  [ -x "$root/fuzz/seeds/$name.sh" ] && "$root/fuzz/seeds/$name.sh" "$corpus"
  [ -f "$root/fuzz/$name.dict" ] && dict=(-dict="$root/fuzz/$name.dict")
  [ -f "$root/fuzz/$name.options" ] && mapfile -t -O ${#dict[@]} dict < <(grep -v '^\s*$' "$root/fuzz/$name.options")
  report="== fuzz_$name for $seconds s"$'\n'
  # The target's own options come last, so they win over these.
  if ! "$build/fuzz_$name" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$findings/" -print_final_stats=1 "${dict[@]}" 2>"$build/fuzz_$name.log"; then
    report+="fuzz_$name: FAILED (see $build/fuzz_$name.log and $findings)"$'\n'
    echo "$name" >>"$build/failed"
  fi
  report+=$(grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)|cov: " "$build/fuzz_$name.log" | tail -3 || true)
  echo "$report"
}

rm -f "$build/failed"
running=0
for name in "${targets[@]}"; do
  if [ "$jobs" -le 1 ]; then run_target "$name"; continue; fi
  run_target "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
done
wait
[ ! -s "$build/failed" ]
