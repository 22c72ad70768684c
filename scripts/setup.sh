#!/usr/bin/env bash
# Shared set-up for play.sh and test.sh: install missing Debian packages,
# then configure and build everything (game, generated assets, tests, benchmarks).
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libglew-dev libopenal-dev libimgui-dev libstb-dev nlohmann-json3-dev
  libgtest-dev libbenchmark-dev libcairo2-dev libvorbis-dev libebur128-dev
  fonts-liberation fonts-dejavu-core libgl1-mesa-dri
  xvfb xauth x11-utils xdotool imagemagick tiled clang libclang-rt-14-dev desktop-file-utils ccache
  appstream lintian
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The compile cache keys on paths relative to the checkout, so a fresh clone
# reuses what an earlier one compiled.
export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=true
BUILD_TYPE=${BREWFEN_BUILD_TYPE:-RelWithDebInfo}
cmake -S . -B build -DCMAKE_BUILD_TYPE="$BUILD_TYPE" \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build build -j"$(nproc)"
