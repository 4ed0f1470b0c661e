#!/usr/bin/env bash
# Seed archives: two programs, the second with the end address C64S wrote ($C3C6).
set -euo pipefail
out=$1
command -v python3 >/dev/null || exit 0
python3 - "$out/two.t64" <<'PY'
import struct, sys
progs = [(0x0801, None, b"\x0b\x08\x0a\x00\x9e2061\x00\x00\x00\x60"), (0xC000, 0xC3C6, b"\xea" * 40)]
head = b"C64S tape image file".ljust(32, b"\0") + struct.pack("<HHHH", 0x101, 4, 2, 0) + b"TAPE".ljust(24, b" ")
directory, data, offset = b"", b"", 64 + 32 * 4
for start, end, body in progs:
    directory += struct.pack("<BBHHHI4x", 1, 0x82, start, end or start + len(body), 0, offset + len(data))
    directory += b"PROGRAM".ljust(16, b" ")
    data += body
open(sys.argv[1], "wb").write(head + directory.ljust(32 * 4, b"\0") + data)
PY
