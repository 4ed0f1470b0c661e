#!/usr/bin/env bash
# Seed tunes: a PSID v2 tune at $1000 with two songs, the same as RSID, and a version 1 header.
set -euo pipefail
out=$1
# magic, version, data offset, load 0 (from data), init $1000, play $1003, 2 songs, start 1, speed 0
header() {
  printf '%s\000\%s\000\%s\000\000\020\000\020\003\000\002\000\001\000\000\000\000' "$1" "$2" "$3"
  printf 'SEED TUNE%023s' '' | tr ' ' '\0'
  printf '%032s' '' | tr ' ' '\0'
  printf '%032s' '' | tr ' ' '\0'
  [ "$2" = 002 ] && printf '\000\000\000\000\000\000'
  return 0
}
code='\000\020\251\000\215\030\324\140\356\040\320\140'
{ header PSID 002 174; printf "$code"; } >"$out/psid2.sid"
{ header RSID 002 174; printf "$code"; } >"$out/rsid2.sid"
{ header PSID 001 166; printf "$code"; } >"$out/psid1.sid"
