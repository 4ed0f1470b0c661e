#!/usr/bin/env bash
# Seed operation sequences for the dos target (operation byte: low 3 bits the operation, the next
# 4 the channel; texts are a length byte and the bytes).
set -euo pipefail
out=$1
op() { printf "\\$(printf '%03o' $(( $1 | ($2 << 3) )))"; }
text() { printf "\\$(printf '%03o' ${#1})%s" "$1"; }
{ op 0 1; text "DATA"; op 2 1; text "A"; op 4 15; text "S:DATA"; b=$(head -c 200 /dev/zero | tr '\0' B); op 2 1; text "$b"; op 2 1; text "$b"; op 2 1; text "$b"; op 1 1; } >"$out/scratch-open"
{ op 0 2; text "PROGRAM"; op 3 2; printf '\377'; op 1 2; } >"$out/read"
{ op 0 0; text "\$"; op 3 0; printf '\100'; op 6 0; } >"$out/listing"
{ op 4 15; text "R:NEW=NOTES"; op 4 15; text "S:EMPTY"; op 4 15; text "V"; op 6 0; } >"$out/commands"
{ op 0 1; text "@0:PROGRAM"; op 2 1; text "REPLACED"; op 1 1; } >"$out/replace"
{ op 7 0; text "LONG,S"; printf '\377'; op 4 15; text "U1:2,0,18,0"; op 0 2; text "#"; op 3 2; printf '\100'; } >"$out/block"
{ op 0 3; text "LOG,S,W"; op 2 3; text "FIRST LINE"; op 1 3; op 0 4; text "LOG,A"; op 2 4; text "MORE"; op 1 4; op 0 5; text "NOTES,S,A"; op 2 5; text "X"; op 1 5; } >"$out/data-files"
{ op 0 2; text "GAME,U,W"; op 0 3; text "GAME,S,W"; op 2 2; text "SAVED"; op 4 15; text "R:GAME=NOTES"; op 1 2; op 6 0; } >"$out/two-writers"
{ op 0 1; text "BIG"; op 6 3; b=$(head -c 250 /dev/zero | tr '\0' B); op 2 1; text "$b"; op 2 1; text "$b"; op 1 1; } >"$out/stopped-save"
