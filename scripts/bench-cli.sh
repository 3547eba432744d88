#!/usr/bin/env bash
# Peak memory and speed of whole kemro-cli runs, measured with /usr/bin/time.
# Usage: scripts/bench-cli.sh path/to/kemro-cli
set -euo pipefail
cli=${1:?usage: $0 path/to/kemro-cli}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

text=$(python3 -c "print(('CQ CQ DE G4ABC RST 599 NAME IS JO QTH LONDON 73 AND GL? ' * 40)[:1000], end='')")
printf '%s' "$text" > "$work/text.txt"
echo "kemro-cli encode, 1000 characters:"
for speed in 1 2 4; do
  /usr/bin/time -v "$cli" encode --speed "$speed" --text-file "$work/text.txt" -o "$work/out.wav" 2> "$work/time.txt"
  wall=$(grep 'Elapsed (wall clock)' "$work/time.txt" | awk '{print $NF}')
  rss=$(grep 'Maximum resident set size' "$work/time.txt" | awk '{print $NF}')
  bytes=$(stat -c %s "$work/out.wav")
  python3 - "$speed" "$wall" "$rss" "$bytes" <<'PY'
import sys
speed, wall, rss, size = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
parts = [float(p) for p in wall.split(':')]
secs = parts[-1] + (parts[-2] * 60 if len(parts) > 1 else 0) + (parts[-3] * 3600 if len(parts) > 2 else 0)
audio = (size - 44) / 2 / 8000
ratio = audio / secs if secs > 0 else float('inf')
print(f"  speed {speed}: {audio:.0f} s of audio in {secs:.2f} s ({ratio:.0f}x real time), peak RSS {rss / 1024:.1f} MB")
PY
done
