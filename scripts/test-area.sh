#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The tests' own temporary folder and home (CTest points TMPDIR, HOME and the
# XDG folders at them, so that no test writes in the real ones).
#   start: both made afresh, empty
#   check: fails, naming them, when files are left in the temporary folder;
#          then both are emptied for the next run
# usage: scripts/test-area.sh start|check TMP HOME
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 start|check TMP HOME" >&2; exit 2; }
what=$1 tmp=$2 home=$3
case $what in
  start)
    rm -rf "$tmp" "$home"
    mkdir -p "$tmp" "$home/.config" "$home/.cache" "$home/.local/share" "$home/.local/state"
    mkdir -m 700 "$home/.runtime"
    ;;
  check)
    left=$(find "$tmp" -mindepth 1 -maxdepth 1 2>/dev/null | sort)
    rm -rf "$tmp" "$home"
    if [ -n "$left" ]; then
      echo "left in the tests' temporary folder $tmp:"
      printf '  %s\n' $left
      exit 1
    fi
    echo "nothing left in $tmp"
    ;;
  *) echo "usage: $0 start|check TMP HOME" >&2; exit 2 ;;
esac
