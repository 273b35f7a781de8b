#!/usr/bin/env bash
# Installs the Debian packages Halvex builds and tests with, when any is missing.
set -euo pipefail

packages=(
  # build
  cmake ninja-build pkg-config g++ clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libminizip-dev libpng-dev libjpeg-dev libsdl2-dev libmpg123-dev
  libgl-dev libgl1-mesa-dri
  # tests; ffmpeg encodes and decodes the reference films, ImageMagick the reference pictures,
  # and the input tests type through the X server's test extension
  xvfb xauth zip unzip ffmpeg imagemagick libxtst-dev
  # tests and benchmarks: lame encodes the reference MP3s, mpg123 decodes them, sox writes reference WAVs
  lame mpg123 sox
  # benchmarks: the peers of the collision traces and of the picture readers
  libbullet-dev libstb-dev
  # the demo base: FreeType renders its readable console and menu glyphs from the DejaVu faces
  libfreetype-dev fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
