"""Wraps a raw 6502 binary (no load address) into a PSID version 2 file."""
import struct, sys

binary, out, load, init, play = sys.argv[1], sys.argv[2], *(int(a, 0) for a in sys.argv[3:6])
data = open(binary, "rb").read()
header = struct.pack(">4sHHHHHHHI32s32s32sHBBH", b"PSID", 2, 124, load, init, play, 1, 1, 0,
                     b"TINY TUNE", b"ZANTRIX TESTS", b"2026", 0x0014, 0, 0, 0)
open(out, "wb").write(header + data)
