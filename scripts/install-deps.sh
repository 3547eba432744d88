#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages of the groups asked for (scripts/packages.sh:
# run, test, bench, package; default run), skipping what is already installed;
# uses sudo only when not root. Without apt it checks what the build finds
# and says what to install when something is missing.
# usage: scripts/install-deps.sh [GROUP...]
set -euo pipefail
here=$(dirname "$0")
groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(run)
mapfile -t packages < <("$here/packages.sh" "${groups[@]}")

if ! command -v apt-get >/dev/null || ! command -v dpkg-query >/dev/null; then
  missing=()
  for m in $("$here/packages.sh" --pkg-config "${groups[@]}"); do
    pkg-config --exists "$m" 2>/dev/null || missing+=("pkg-config module $m")
  done
  for t in $("$here/packages.sh" --tools "${groups[@]}"); do
    command -v "$t" >/dev/null || missing+=("program $t")
  done
  [ ${#missing[@]} -eq 0 ] && exit 0
  {
    echo "install-deps: no apt here; install these with the system's own package manager:"
    printf '  %s\n' "${missing[@]}"
    echo "(their Debian names: ${packages[*]})"
  } >&2
  exit 1
fi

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
