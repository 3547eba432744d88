#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The manual pages are current: each lists every option its program's --help
# shows, every option the hand-written sections (docs/PROGRAM.h2m) name is one
# the program takes, and man formats the page without a warning.
# usage: scripts/check-manpages.sh SOURCE_DIR MAN_DIR KEMRO KEMRO_CLI
set -euo pipefail
src=${1:?usage: $0 SOURCE_DIR MAN_DIR KEMRO KEMRO_CLI}
man=${2:?} kemro=${3:?} cli=${4:?}
fail=0
options() { grep -oE -- '--[a-z][a-z-]*' | sort -u; }
check() {  # check NAME HELP_TEXT
  local name=$1 help=$2 page="$man/$1.1"
  [ -f "$page" ] || { echo "$name: no manual page $page"; fail=1; return; }
  local text
  text=$(MANWIDTH=200 man -l "$page" 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g; s/.\x08//g')
  for o in $(options <<<"$help"); do
    grep -qF -- "$o" <<<"$text" || { echo "$name: $o is not in the manual page"; fail=1; }
  done
  for o in $(sed 's/\\-/-/g' "$src/docs/$name.h2m" | options); do
    grep -qF -- "$o" <<<"$help" || { echo "$name: docs/$name.h2m names $o, which the program does not take"; fail=1; }
  done
  for section in FILES ENVIRONMENT EXAMPLES; do
    grep -q "^$section" <<<"$text" || { echo "$name: no $section section"; fail=1; }
  done
  local warnings
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$name: man warns:"; echo "$warnings"; fail=1; }
}
check kemro "$("$kemro" --help)"
cli_help=$("$cli" --help)
for c in encode decode selftest send listen devices; do cli_help+=$'\n'$("$cli" "$c" --help); done
check kemro-cli "$cli_help"
[ $fail -eq 0 ] && echo "manual pages: current"
exit $fail
