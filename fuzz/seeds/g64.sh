#!/usr/bin/env bash
# Seed images: 84 half-tracks with tracks 1 and 18 present (short rings of sync, gap and GCR bytes),
# and one of 4 half-tracks with a track longer than its space.
set -euo pipefail
out=$1
command -v python3 >/dev/null || exit 0
python3 - "$out" <<'PY'
import struct, sys
def image(count, space, tracks, name):
    head = b"GCR-1541" + bytes([0, count]) + struct.pack("<H", space)
    offsets, speeds, body = [0] * count, [0] * count, b""
    base = 12 + 8 * count
    for index, (data, length) in tracks.items():
        offsets[index] = base + len(body)
        speeds[index] = 3
        body += struct.pack("<H", length) + data.ljust(space, b"\0")
    tables = b"".join(struct.pack("<I", o) for o in offsets) + b"".join(struct.pack("<I", s) for s in speeds)
    open(sys.argv[1] + "/" + name, "wb").write(head + tables + body)
ring = (b"\xff" * 5 + b"\x52\x54\xb5\x29\x4b\x9a\xa6\xa5\x52\x94" + b"\x55" * 9 + b"\xff" * 5 + b"\x55\xd4" * 40) * 2
image(84, 600, {0: (ring, len(ring)), 34: (ring[::-1], len(ring))}, "two.g64")
image(4, 64, {1: (b"\xff\xff\x52" * 10, 200)}, "long.g64")
PY
