#!/usr/bin/env bash
# Seed images: the relocation fixture of the media tests linked as o65 by ld65, with new bases.
set -euo pipefail
out=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
command -v ld65 >/dev/null || { echo "o65 seeds: cc65 is missing" >&2; exit 0; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fixtures="$root/tests/fixtures/media"
ca65 "$fixtures/reloc.s" -o "$tmp/reloc.o"
ld65 -C "$fixtures/reloc_o65.cfg" "$tmp/reloc.o" -o "$tmp/reloc.o65"
{ printf '\000\300'; cat "$tmp/reloc.o65"; } >"$out/reloc-c000"
{ printf '\000\020'; cat "$tmp/reloc.o65"; } >"$out/reloc-same"
