#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The link rule of the layers: a layer's library needs no symbol that only a
# library it may not reach defines (an arrow up or across). Weak definitions
# (inline functions, templates) belong to every library that uses them and
# are not counted. Prints each such symbol with its user; exit status 1 when
# there is one.
# usage: scripts/check-links.sh LAYER.a [OTHER.a...]
set -euo pipefail
layer=$1
shift
[ $# -gt 0 ] || exit 0
needed=$(mktemp)
trap 'rm -f "$needed" "$needed.others"' EXIT
nm -g -P -u "$layer" 2>/dev/null | awk '$2 == "U" { print $1 }' | sort -u >"$needed"
nm -g -P --defined-only "$@" 2>/dev/null | awk '$2 ~ /^[TDBR]$/ { print $1 }' | sort -u >"$needed.others"
wrong=$(comm -12 "$needed" "$needed.others")
[ -z "$wrong" ] && exit 0
echo "$(basename "$layer") calls up or across:"
for sym in $wrong; do
  printf '  %s\n' "$(c++filt "$sym")"
done
exit 1
