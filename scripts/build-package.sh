#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages from a copy of the tree in OUT/kemro-VERSION:
# the source package (OUT/kemro_VERSION.dsc, .tar.xz) and the binary ones
# (OUT/kemro_VERSION_ARCH.deb and its -dbgsym), with dpkg-buildpackage.
# --binary: the binary packages only, reusing the copy's previous build
# (the package test, which rebuilds only what changed).
# usage: scripts/build-package.sh [--binary] SOURCE_DIR OUT
set -euo pipefail
binary=0
[ "${1:-}" = --binary ] && { binary=1; shift; }
src=${1:?usage: $0 [--binary] SOURCE_DIR OUT}
out=${2:?usage: $0 [--binary] SOURCE_DIR OUT}
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
mkdir -p "$out"
out=$(cd "$out" && pwd)
tree="$out/kemro-$version"
mkdir -p "$tree"
# The tree without builds and version control; debian/copyright is a link.
tar -C "$src" --exclude='./build*' --exclude=./.git --exclude='./obj-*' -cf - . |
  tar -C "$tree" -xf -
export DEB_BUILD_OPTIONS="parallel=${JOBS:-$(nproc)}"
cd "$tree"
if [ $binary = 1 ]; then
  # debhelper's stamps would skip the build; the build tree makes it short.
  rm -rf debian/.debhelper debian/debhelper-build-stamp debian/*.debhelper.log debian/kemro debian/kemro-dbgsym
  dpkg-buildpackage -us -uc -b -nc >"$out/build.log" 2>&1 || { tail -40 "$out/build.log" >&2; exit 1; }
else
  rm -rf obj-* debian/.debhelper
  dpkg-buildpackage -us -uc >"$out/build.log" 2>&1 || { tail -40 "$out/build.log" >&2; exit 1; }
fi
ls "$out"/kemro_"$version"*
