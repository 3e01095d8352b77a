#!/usr/bin/env bash
# Installs every Debian package the engine, its tools and its tests need.
# Non-interactive and idempotent: packages already present are left alone.
#
#   scripts/setup.sh          what building, playing and testing need
#   scripts/setup.sh --cross  also the aarch64 cross compiler (scripts/check-aarch64.sh)
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ninja-build clang libclang-rt-14-dev
  libsdl2-dev libx11-dev libpng-dev
  libfreetype-dev libfontconfig-dev fontconfig fonts-ipafont-gothic fonts-ipafont-mincho
  libogg-dev libvorbis-dev vorbis-tools
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev ffmpeg
  libimgui-dev libpixman-1-dev
  xvfb xauth x11-utils xdotool xfonts-base
  libgtest-dev libgmock-dev libbenchmark-dev
  imagemagick python3 python3-pil
  help2man dpkg-dev desktop-file-utils
)
if [ "${1:-}" = "--cross" ]; then
  PACKAGES+=(g++-aarch64-linux-gnu)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "setup: installing ${#missing[@]} package(s): ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
