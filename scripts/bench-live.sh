#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The live faces on the JACK loop (no sound card needed):
#   CPU used by kemro-cli listen at each speed over 60 s of received signal,
#   as a percentage of one core; then kemro_bench's refill waits and
#   underruns (BM_LiveRefill: 60 s at each speed, 600 s at speed 4).
# usage: scripts/bench-live.sh BUILD_DIR   (a build with -DKEMRO_BENCH=ON)
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
name="kemro-bench-$$"
trap '"$here/jack-loopback.sh" stop "$dir"; rm -rf "$dir"' EXIT
"$here/jack-loopback.sh" start "$dir" "$name" 8000
export ALSA_CONFIG_PATH="$dir/asound.conf" JACK_DEFAULT_SERVER="$name" JACK_NO_START_SERVER=1

ticks() { read -r -a f <"/proc/$1/stat"; echo $((f[13] + f[14])); }  # utime + stime
hz=$(getconf CLK_TCK)
for speed in 1 2 4; do
  text=""
  while [ ${#text} -lt $((60 * speed + 8)) ]; do text+="CQ CQ DE QQ0QQ "; done
  "$build/kemro-cli" listen --speed "$speed" >"$dir/heard.txt" 2>/dev/null &
  listen=$!
  sleep 1.5
  t0=$(ticks "$listen"); s0=$(date +%s.%N)
  "$build/kemro-cli" send --speed "$speed" --text "$text"
  t1=$(ticks "$listen"); s1=$(date +%s.%N)
  kill -INT "$listen"; wait "$listen"
  awk -v s="$speed" -v c=$((t1 - t0)) -v hz="$hz" -v a="$s0" -v b="$s1" -v n="$(wc -c <"$dir/heard.txt")" \
    'BEGIN { printf "listen speed %d: %.2f%% of one core over %.1f s, %d characters heard\n", s, 100 * c / hz / (b - a), b - a, n }'
done
"$build/kemro_bench" --benchmark_filter=BM_LiveRefill
