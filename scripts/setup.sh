#!/usr/bin/env bash
# Installs the Debian packages Zantrix needs to build, test and run, when they are missing.
# Safe to run again; works as root or through sudo.
set -euo pipefail

packages=(
  # build: compiler, CMake with Ninja, pkg-config for SDL2, ccache between checkouts
  build-essential cmake ninja-build pkg-config ccache
  # libraries: the program (SDL2, libpng, libedit for the monitor), the tests (GoogleTest, Zydis, Xlib's header)
  libsdl2-dev libpng-dev libgtest-dev libzydis-dev libx11-dev libedit-dev
  # window tests: private X server, keys and window queries, screenshots (import), window manager
  xvfb xdotool imagemagick evilwm x11-utils
  # the installation test renders the manual page
  man-db
  # peer tools the tests compare against or make fixtures with (cpp comes with build-essential)
  cc1541 cc65 64tass tcc mcpp
  # tools/sid_compare and tools/tune_compare render through reSID
  sidplayfp
  # scripts/fuzz.sh (clang with libFuzzer) and scripts/check_format.sh
  clang libclang-rt-14-dev clang-format
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=sudo
fi
echo "setup: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
