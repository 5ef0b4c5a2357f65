#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
# Idempotent: asks apt only for what is missing; uses sudo when not root.
set -euo pipefail

packages=(
  g++ cmake ninja-build lld pkg-config make python3 python3-pil
  libexpected-dev libsimdjson-dev libdraco-dev libmeshoptimizer-dev
  libpng-dev zlib1g-dev libturbojpeg0-dev libwebp-dev libzstd-dev libplist-dev
  libssl-dev libsqlite3-dev libicu-dev
  libepoxy-dev libegl-dev libgl-dev libegl-mesa0 libglx-mesa0 libgl1-mesa-dri
  qt6-base-dev libqt6opengl6-dev qt6-svg-dev libx11-dev libxcb1-dev libxtst-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  xvfb xauth fonts-dejavu-core fonts-wqy-microhei shared-mime-info
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
