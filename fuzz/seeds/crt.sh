#!/usr/bin/env bash
# Seed images: an 8K cartridge, an EasyFlash with two banks and the freezers and Simons' BASIC
# (Action Replay, Final Cartridge III, Retro Replay), small chips to keep inputs short.
set -euo pipefail
out=$1
command -v python3 >/dev/null || exit 0
python3 - "$out" <<'PY'
import struct, sys
def crt(kind, exrom, game, chips):
    head = b"C64 CARTRIDGE   " + struct.pack(">IHHBB", 0x40, 0x100, kind, exrom, game) + bytes(6)
    head += b"SEED".ljust(32, b"\0")
    for bank, load, data in chips:
        head += b"CHIP" + struct.pack(">IHHHH", 16 + len(data), 0, bank, load, len(data)) + data
    return head
open(sys.argv[1] + "/normal.crt", "wb").write(crt(0, 0, 1, [(0, 0x8000, bytes(range(256)) * 4)]))
open(sys.argv[1] + "/easyflash.crt", "wb").write(
    crt(32, 1, 0, [(0, 0x8000, b"\xe0" * 512), (0, 0xe000, b"\xea" * 512), (1, 0x8000, b"\xe1" * 512)]))
for kind, name in ((1, "action_replay"), (3, "final3"), (4, "simons"), (36, "retro_replay")):
    open(sys.argv[1] + "/" + name + ".crt", "wb").write(
        crt(kind, 0, 0, [(0, 0x8000, b"\x1f" * 512), (3, 0x8000, b"\x5f" * 512)]))
PY
