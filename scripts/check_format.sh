#!/usr/bin/env bash
# Checks that the C++ files changed on this branch are formatted as .clang-format says:
#   scripts/check_format.sh [BASE]
# BASE defaults to ZANTRIX_FORMAT_BASE, else the merge base with main, else the last commit (so on
# main itself the files of the newest commit are checked). Uncommitted changes count too.
# Without clang-format the check is skipped, unless ZANTRIX_REQUIRE_TOOLS=1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

formatter=${CLANG_FORMAT:-clang-format}
if ! command -v "$formatter" >/dev/null; then
  if [ "${ZANTRIX_REQUIRE_TOOLS:-}" = 1 ]; then
    echo "format: $formatter is missing (scripts/setup.sh installs it)" >&2
    exit 1
  fi
  echo "format: $formatter is missing: check skipped"
  exit 0
fi
if ! git rev-parse --git-dir >/dev/null 2>&1; then
  echo "format: not a git checkout: check skipped"
  exit 0
fi

base=${1:-${ZANTRIX_FORMAT_BASE:-}}
if [ -z "$base" ]; then
  if git rev-parse --verify -q main >/dev/null && [ "$(git rev-parse HEAD)" != "$(git rev-parse main)" ]; then
    base=$(git merge-base HEAD main)
  elif git rev-parse --verify -q HEAD~1 >/dev/null; then
    base=HEAD~1
  else
    echo "format: no earlier commit to compare with: check skipped"
    exit 0
  fi
fi

mapfile -t files < <(git diff --name-only --diff-filter=ACMR "$base" -- \
  'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' \
  'tools/*.cpp' 'tools/*.h' ':!tests/fixtures/*')
if [ ${#files[@]} -eq 0 ]; then
  echo "format: no C++ file changed since $(git rev-parse --short "$base")"
  exit 0
fi
bad=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  "$formatter" --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -ne 0 ]; then
  echo "format: not formatted as .clang-format says (fix: $formatter -i FILE...):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "format: ${#files[@]} changed files formatted"
