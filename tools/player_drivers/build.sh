#!/usr/bin/env bash
# Rebuilds the two player drivers as o65 images and writes them into
# src/media/player_driver_images.cpp. Needs Debian's cc65 (ca65, ld65) and python3.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for d in a b; do
  ca65 "$here/driver_$d.s" -o "$tmp/driver_$d.o"
  ld65 -C "$here/driver.cfg" "$tmp/driver_$d.o" -o "$tmp/driver_$d.o65"
done
python3 "$here/embed.py" "$tmp/driver_a.o65" "$tmp/driver_b.o65" > "$root/src/media/player_driver_images.cpp"
echo "wrote src/media/player_driver_images.cpp"
