#!/usr/bin/env bash
# Seed programs: a BASIC program, machine code at $C000, the same in a P00 container, and a tune.
set -euo pipefail
out=$1
printf '\001\010\013\010\012\000\231\042HI\042\000\000\000' >"$out/basic.prg"
printf '\000\300\251\001\215\040\320\140' >"$out/code.prg"
{ printf 'C64File\000CODE\000\000\000\000\000\000\000\000\000\000\000\000\000\000'; cat "$out/code.prg"; } >"$out/code.p00"
