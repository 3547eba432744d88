#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs kemro-cli over the cases of cases.txt and compares what each prints and
# writes (standard output, standard error, then OUT.png or OUT.wav) with the
# SHA-256 recorded there (an exit status other than 0 is part of what is
# compared). With --record it prints the table with fresh sums.
# usage: check.sh [--record] KEMRO-CLI
set -euo pipefail
shopt -s nullglob
record=0
if [ "${1:-}" = --record ]; then record=1; shift; fi
cli=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
while IFS= read -r line; do
  IFS='|' read -r name sum args <<<"$line"
  case "$name" in ''|'#'*) [ $record = 1 ] && printf '%s\n' "$line"; continue ;; esac
  rm -f "$work"/OUT.*
  # The arguments are shell words (quotes allowed); OUT names the output file.
  eval "set -- ${args//OUT/$work/OUT}"
  (cd "$here" && "$cli" "$@" >"$work/stdout" 2>"$work/stderr") || echo "exit $?" >>"$work/stderr"
  got=$(cat "$work/stdout" "$work/stderr" "$work"/OUT.* 2>/dev/null | sha256sum | cut -c1-64)
  if [ $record = 1 ]; then
    printf '%s|%s|%s\n' "$name" "$got" "$args"
  elif [ "$got" != "$sum" ]; then
    echo "FAIL $name: kemro-cli $args"
    head -c 300 "$work/stderr"
    failed=1
  else
    echo "ok   $name"
  fi
done <"$here/cases.txt"
exit $failed
