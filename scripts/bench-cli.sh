#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Peak memory and speed of whole kemro-cli runs, measured with /usr/bin/time.
# Usage: scripts/bench-cli.sh path/to/kemro-cli
set -euo pipefail
cli=${1:?usage: $0 path/to/kemro-cli}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 1000 characters of a typical exchange.
line='CQ CQ DE G4ABC RST 599 NAME IS JO QTH LONDON 73 AND GL? '
text=""
while [ ${#text} -lt 1000 ]; do text+=$line; done
printf '%s' "${text:0:1000}" > "$work/text.txt"
echo "kemro-cli encode, 1000 characters:"
for speed in 1 2 4; do
  /usr/bin/time -f '%e %M' -o "$work/time.txt" "$cli" encode --speed "$speed" --text-file "$work/text.txt" -o "$work/out.wav"
  read -r secs rss < "$work/time.txt"
  bytes=$(stat -c %s "$work/out.wav")
  awk -v speed="$speed" -v secs="$secs" -v rss="$rss" -v bytes="$bytes" 'BEGIN {
    audio = (bytes - 44) / 2 / 8000
    ratio = secs > 0 ? sprintf("%.0fx", audio / secs) : "too fast to time"
    printf "  speed %s: %.0f s of audio in %.2f s (%s real time), peak RSS %.1f MB\n", speed, audio, secs, ratio, rss / 1024
  }'
done
