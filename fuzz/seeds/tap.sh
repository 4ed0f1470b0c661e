#!/usr/bin/env bash
# Seed images: pulses of each version, with a pause of each kind.
set -euo pipefail
out=$1
for version in 0 1 2; do
  printf 'C64-TAPE-RAW\x0'"$version"'\x00\x00\x00\x0c\x00\x00\x00\x30\x30\x42\x42\x56\x00\x40\x42\x0f\x30\x56\x30' >"$out/v$version.tap"
done
