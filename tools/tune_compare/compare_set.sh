#!/usr/bin/env bash
# Renders the comparison set (tunes.py) through zantrix and through sidplayfp's reSID engine and
# prints, per tune, our level against reSID's, the pitch difference and the spectral similarity.
# Usage: tools/tune_compare/compare_set.sh [zantrix-binary]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
zantrix=${1:-$here/../../build/zantrix}
# The ROM images: ZANTRIX_ROMS, else the shared folder beside the checkout.
export ZANTRIX_ROMS=${ZANTRIX_ROMS:-$here/../../../shared/roms}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

python3 "$here/tunes.py" "$tmp" > "$tmp/names"
printf '%-24s %10s %14s %8s\n' tune level pitch spectrum
while read -r name; do
    sidplayfp -q -t20 -m -w"$tmp/$name.resid.wav" --resid "$tmp/$name.sid" >/dev/null 2>&1
    if ! "$zantrix" --headless --autostart "$tmp/$name.sid" --wav "$tmp/$name.ours.wav" --frames 1250 \
        >"$tmp/$name.log" 2>&1; then
        echo "$name: zantrix failed:" >&2
        cat "$tmp/$name.log" >&2
        continue
    fi
    python3 "$here/analyse_set.py" "$name" "$tmp/$name.resid.wav" "$tmp/$name.ours.wav" &
done < "$tmp/names"
wait
