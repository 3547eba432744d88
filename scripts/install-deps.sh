#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, skipping what
# is already installed; uses sudo only when not root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsndfile1-dev libsamplerate0-dev libpng-dev
  time
  qt6-base-dev libgl-dev
  xvfb dbus at-spi2-core
  portaudio19-dev libasound2-dev libasound2-plugins jackd2
  libhamlib-dev libhamlib-utils
  alsa-utils  # aplay: the soak's noise into the JACK loop
  lintian
  # scripts/cross-golden.sh: the golden cases built for Windows, 32-bit x86 and arm64
  g++-mingw-w64-x86-64-posix wine wine64 g++-i686-linux-gnu g++-aarch64-linux-gnu qemu-user-static
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
