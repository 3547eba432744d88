#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The packages Kemro needs, by purpose, for Debian 12 and for systems without apt.
#   run      building and running the two programs
#   test     the tests (make test), on top of run
#   bench    the benchmarks (make bench), on top of run
#   package  the Debian package (make package), on top of run
# usage: scripts/packages.sh [--pkg-config | --tools] [GROUP...]   (default: run)
#   without a flag: the Debian package names of the groups, one a line
#   --pkg-config:   the pkg-config modules the build looks for (the libraries'
#                   development files, under whatever names the system packages them)
#   --tools:        the programs the groups run, to be found on PATH
set -euo pipefail

declare -A debian pkgconfig tools
debian[run]="build-essential cmake pkg-config qt6-base-dev libgl-dev portaudio19-dev libasound2-dev libasound2-plugins
  libhamlib-dev libsndfile1-dev libsamplerate0-dev libpng-dev"
pkgconfig[run]="Qt6Widgets portaudio-2.0 alsa hamlib sndfile samplerate libpng"
tools[run]="c++ cmake pkg-config make"

# dbus, at-spi2-core and xvfb: the accessibility test's session; jackd2: the
# real-time device tests' loopback (procps: pgrep, whether a server runs);
# libhamlib-utils: rigctld; time: peak memory; help2man: the manual pages; the package tools: the package test; the cross
# compilers, wine and qemu-user: the golden cases on Windows, 32-bit x86 and
# arm64 (scripts/cross-golden.sh, which skips a target whose tools are missing,
# so they are not among the tools below).
debian[test]="googletest libgtest-dev libgmock-dev time xvfb dbus at-spi2-core jackd2 procps libhamlib-utils help2man
  debhelper dpkg-dev lintian appstream
  g++-mingw-w64-x86-64-posix wine wine64 g++-i686-linux-gnu g++-aarch64-linux-gnu qemu-user-static"
pkgconfig[test]="gtest gmock"
tools[test]="jackd pgrep rigctld Xvfb dbus-daemon help2man dpkg-buildpackage lintian appstreamcli"

# alsa-utils: aplay feeds the soak's noise; xdotool, imagemagick: the window's benchmark and picture.
debian[bench]="libbenchmark-dev time jackd2 procps libhamlib-utils alsa-utils xvfb xdotool imagemagick"
pkgconfig[bench]="benchmark"
tools[bench]="jackd pgrep rigctld aplay Xvfb xdotool convert"

debian[package]="help2man debhelper dpkg-dev lintian appstream"
pkgconfig[package]=""
tools[package]="help2man dpkg-buildpackage lintian appstreamcli"

mode=debian
case "${1:-}" in
  --pkg-config) mode=pkgconfig; shift ;;
  --tools) mode=tools; shift ;;
  -h|--help) sed -n '3,13s/^# \{0,1\}//p' "$0"; exit 0 ;;
esac
groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(run)
for g in "${groups[@]}"; do
  [ -n "${debian[$g]+set}" ] || { echo "packages.sh: unknown group '$g' (run, test, bench or package)" >&2; exit 2; }
  [ "$g" = run ] || groups+=(run)
done
declare -n table=$mode
for g in $(printf '%s\n' "${groups[@]}" | sort -u); do
  for p in ${table[$g]}; do echo "$p"; done
done | sort -u
