#!/usr/bin/env bash
# Seed sources: the assembler fixtures of the tests and a few small programs using every kind
# of statement.
set -euo pipefail
out=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
for f in "$root"/tests/fixtures/assembler/*.asm; do cp "$f" "$out/"; done
printf '.START $C000\n.CODE\nstart: LDA #<table\n LDX #>table\n JSR sub\n BNE start\n RTS\nsub: NOP\n RTS\ntable: DB 1,2,3\n DW start\n' >"$out/code.asm"
printf '.START $1000\n.CODE\nI = 0\nWHILE I < 8\nDB I\nI = I + 1\nENDWHILE\nIF I == 8\nNOP\nELSE\nBRK\nENDIF\nORG $2000\n' >"$out/loop.asm"
printf '.BASIC\n10 PRINT "HI"\n20 SYS {start}\n.CODE\nstart: INC $D020\n JMP start\n' >"$out/basic.asm"
printf '.START $C000\n.CODE\ntwice MACRO x\n DB x\n DB x\nENDMACRO\ntwice 5\nmsg EQU "HI"\nDB msg\n' >"$out/macro.asm"
