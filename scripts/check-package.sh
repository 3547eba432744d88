#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages from a copy of the tree (binary only, reusing
# the copy's previous build), then checks the install tree, the package's
# files, fields and dependencies, the debugging-symbols package, the AppStream
# metainfo, and lintian's verdict on the source and binary packages: no
# error, no warning, no hardening tag.
# Usage: scripts/check-package.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=${1:?usage: $0 SOURCE_DIR BUILD_DIR}
build=${2:?usage: $0 SOURCE_DIR BUILD_DIR}
JOBS=${JOBS:-6} "$src/scripts/build-package.sh" --binary "$src" "$build" >/dev/null

fail=0
expect() {  # expect LIST PATH...: each PATH is a line of LIST
  local list=$1; shift
  for p in "$@"; do
    grep -qxF "$p" <<<"$list" || { echo "missing: $p"; fail=1; }
  done
}
files=(bin/kemro bin/kemro-cli libexec/kemro/kemro-ptt-guard share/kemro/kemro26.htm share/applications/kemro.desktop
  share/icons/hicolor/scalable/apps/kemro.svg share/metainfo/example.c_seed_a3070f41.kemro.metainfo.xml)

# cmake --install of the package's own build tree into a staging prefix.
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
stage="$build/stage"
rm -rf "$stage"
cmake --install "$build"/kemro-"$version"/obj-* --prefix "$stage" >/dev/null
expect "$(cd "$stage" && find . -type f | sed 's|^\./||')" "${files[@]}" share/man/man1/kemro.1 share/man/man1/kemro-cli.1
grep -qx 'Exec=kemro --station' "$stage/share/applications/kemro.desktop" || { echo "desktop: Exec"; fail=1; }
grep -q '^Categories=.*;HamRadio;' "$stage/share/applications/kemro.desktop" || { echo "desktop: HamRadio"; fail=1; }
appstreamcli validate --no-net --explain "$src/data/kemro.metainfo.xml" >/dev/null || { echo "metainfo: not valid"; fail=1; }
cmp -s "$src/data/copyright" "$src/debian/copyright" || { echo "debian/copyright differs from data/copyright"; fail=1; }

arch=$(dpkg --print-architecture)
deb="$build/kemro_${version}_${arch}.deb" dbgsym="$build/kemro-dbgsym_${version}_${arch}.deb"
echo "package: $deb"
expect "$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./usr/||')" "${files[@]}" \
  share/man/man1/kemro.1.gz share/man/man1/kemro-cli.1.gz share/doc/kemro/copyright share/doc/kemro/changelog.gz
[ -f "$dbgsym" ] || { echo "missing: $dbgsym"; fail=1; }
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for d in libqt6widgets6 libportaudio2 libsndfile1 libsamplerate0 libhamlib4 qt6-qpa-plugins; do
  grep -q "\b$d\b" <<<"$depends" || { echo "missing dependency: $d"; fail=1; }
done
[ "$(dpkg-deb -f "$deb" Section)" = hamradio ] || { echo "section is not hamradio"; fail=1; }
[ "$(dpkg-deb -f "$deb" Suggests)" = libhamlib-utils ] || { echo "Suggests is not libhamlib-utils"; fail=1; }
dpkg-deb -f "$deb" Homepage | grep -q '^https://' || { echo "no Homepage"; fail=1; }
# Stripped: no debugging sections left in the programs.
dpkg-deb -x "$deb" "$build/unpacked"
for p in bin/kemro bin/kemro-cli libexec/kemro/kemro-ptt-guard; do
  readelf -S "$build/unpacked/usr/$p" | grep -q '\.debug_info' && { echo "not stripped: $p"; fail=1; }
done
rm -rf "$build/unpacked"

# The source package of the same copy, without what the build left in it.
dsc="$build/kemro_${version}.dsc"
rm -f "$dsc" "$build/kemro_${version}.tar.xz"
(cd "$build" && dpkg-source -I -I'obj-*' -I'debian/kemro' -I'debian/kemro-dbgsym' -I'debian/.debhelper' \
  -I'debian/debhelper-build-stamp' -I'debian/files' -I'debian/*.substvars' -I'debian/*.debhelper.log' \
  -b "kemro-$version" >/dev/null)

# lintian on the source and binary packages; errors, warnings and hardening
# tags fail. Its own temporary folder: lintian leaves some work files behind.
mkdir -p "$build/lintian-tmp"
report=$(TMPDIR="$build/lintian-tmp" lintian -I --tag-display-limit 0 "$dsc" "$deb" "$dbgsym" 2>&1 |
  grep -v '^running with root privileges' || true)
rm -rf "$build/lintian-tmp"
[ -n "$report" ] && echo "$report"
grep -qE '^[EW]: |hardening-' <<<"$report" && { echo "lintian: errors, warnings or hardening tags"; fail=1; }
[ $fail -eq 0 ] && echo "package checks passed"
exit $fail
