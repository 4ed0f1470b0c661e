#!/usr/bin/env bash
# Seed images made by cc1541, in the target's order (track 18 first): empty, a few files of each
# type, more files than one directory block holds, and the same kinds with the files kept on the
# directory track, where cc1541 starts them on track 1: track 18 and tracks 1-2 hold everything.
set -euo pipefail
out=$1
command -v cc1541 >/dev/null || { echo "d64 seeds: cc1541 is missing" >&2; exit 0; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
head -c 3000 /dev/zero | tr '\0' 'A' >"$tmp/big"
printf '\001\010\013\010\012\000\231\042HI\042\000\000\000' >"$tmp/basic"
printf 'HELLO\r' >"$tmp/seq"
many=()
for i in $(seq 1 20); do many+=(-f "file$i" -w "$tmp/seq"); done
# Track 18 (19 blocks from block 357), then tracks 1-17, then the rest.
reorder() {
  dd if="$1" bs=256 skip=357 count=19 status=none
  dd if="$1" bs=256 count=357 status=none
  dd if="$1" bs=256 skip=376 status=none
}
make() {
  local name=$1; shift
  cc1541 -q "$@" "$tmp/$name.d64" >/dev/null
  reorder "$tmp/$name.d64" >"$out/seed-$name"
  cc1541 -q -t -u 0 "$@" "$tmp/$name-t18.d64" >/dev/null
  reorder "$tmp/$name-t18.d64" >"$tmp/$name-t18.seed"
  head -c 15616 "$tmp/$name-t18.seed" >"$out/seed-$name-t18"
}
make empty -n empty -i 'e1 2a'
make files -n files -i 'f1 2a' -f program -w "$tmp/basic" -T SEQ -f notes -w "$tmp/seq" \
  -T USR -f blob -w "$tmp/big" -T DEL -f gone -w "$tmp/seq"
make many -n many -i 'm1 2a' "${many[@]}"
