#!/usr/bin/env bash
# Renders the tiny tune through zantrix and through sidplayfp (reSID) and compares pitch
# and note timing. Usage: tools/tune_compare/compare.sh [zantrix-binary]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
zantrix=${1:-$here/../../build/zantrix}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

ca65 "$here/tiny_tune.s" -o "$tmp/tiny.o"
ld65 -t none -S 0x1000 -o "$tmp/tiny.bin" "$tmp/tiny.o"
python3 "$here/make_psid.py" "$tmp/tiny.bin" "$tmp/tiny.sid" 0x1000 0x1000 0x1003
sidplayfp -q -t5 -m -w"$tmp/resid.wav" --resid "$tmp/tiny.sid" >/dev/null 2>&1
"$zantrix" --headless --autostart "$tmp/tiny.sid" --wav "$tmp/zantrix.wav" --frames 400 >/dev/null
python3 "$here/analyse.py" "$tmp/resid.wav" "$tmp/zantrix.wav"
