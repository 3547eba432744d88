#!/usr/bin/env bash
# Builds the release tree and its Debian package, then checks the install
# tree, the package's files and dependencies, and lintian's verdict (no
# errors). Usage: scripts/check-package.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=${1:?usage: $0 SOURCE_DIR BUILD_DIR}
build=${2:?usage: $0 SOURCE_DIR BUILD_DIR}

cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKEMRO_TESTS=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-8}" --target package >/dev/null

fail=0
expect() {  # expect LIST PATH...: each PATH is a line of LIST
  local list=$1; shift
  for p in "$@"; do
    grep -qxF "$p" <<<"$list" || { echo "missing: $p"; fail=1; }
  done
}
files=(bin/kemro bin/kemro-cli share/kemro/kemro26.htm share/applications/kemro.desktop
  share/icons/hicolor/scalable/apps/kemro.svg share/man/man1/kemro.1.gz share/man/man1/kemro-cli.1.gz
  share/doc/kemro/copyright share/doc/kemro/changelog.gz)

# cmake --install into a staging prefix.
stage="$build/stage"
rm -rf "$stage"
cmake --install "$build" --prefix "$stage" >/dev/null
expect "$(cd "$stage" && find . -type f | sed 's|^\./||')" "${files[@]}"
grep -qx 'Exec=kemro --station' "$stage/share/applications/kemro.desktop" || { echo "desktop: Exec"; fail=1; }
grep -q '^Categories=.*;HamRadio;' "$stage/share/applications/kemro.desktop" || { echo "desktop: HamRadio"; fail=1; }

deb=$(ls -t "$build"/kemro_*.deb | head -1)
echo "package: $deb"
expect "$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./usr/||')" "${files[@]}"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for d in libqt6widgets6 libportaudio2 libsndfile1 libsamplerate0 qt6-qpa-plugins; do
  grep -q "\b$d\b" <<<"$depends" || { echo "missing dependency: $d"; fail=1; }
done
[ "$(dpkg-deb -f "$deb" Section)" = hamradio ] || { echo "section is not hamradio"; fail=1; }

# Errors fail; warnings are shown for the record.
lintian --fail-on error --tag-display-limit 0 "$deb" || { echo "lintian reported errors"; fail=1; }
[ $fail -eq 0 ] && echo "package checks passed"
exit $fail
