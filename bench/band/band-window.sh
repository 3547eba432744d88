#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The CPU the window uses receiving six signals at once on the JACK loop
# under Xvfb (kemro_band_bench's cost recording played in), over 60 s, in %
# of one core (utime + stime from /proc/PID/stat): with the band view open,
# and for comparison closed. With PICTURE, the screen at the end of the band
# view's minute goes there (PNG).
# usage: bench/band/band-window.sh BUILD_DIR [PICTURE]   (a Release build with -DKEMRO_BENCH=ON)
set -euo pipefail
build=$(realpath "${1:?usage: $0 BUILD_DIR [PICTURE]}")
picture=${2:+$(realpath "$2")}
top=$(cd "$(dirname "$0")/../.." && pwd)
. "$top/scripts/window-lib.sh"

work=$(mktemp -d)
display=:$((160 + RANDOM % 40))
trap 'end_window_run "${play:-}" "${app:-}" "${xvfb:-}"' EXIT

"$build/kemro_band_bench" six "$work/six.wav"
"$top/scripts/jack-loopback.sh" start "$work/jack" "kemro-band-$$" 8000
export ALSA_CONFIG_PATH="$work/jack/asound.conf" JACK_DEFAULT_SERVER="kemro-band-$$" JACK_NO_START_SERVER=1
mkdir -p "$work/station"
printf 'G4ABC NONE NONE' >"$work/station/QUORIVEN.INI"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1

seconds() { date +%s.%N; }
ticks() { read -r -a f <"/proc/$1/stat"; echo $((f[13] + f[14])); }  # utime + stime
hz=$(getconf CLK_TCK)
echo "window receiving six signals at once, 60 s (% of one core):"
for view in on off; do
  echo "band-view = $view" >"$work/station/kemro.conf"
  (cd "$work/station" && DISPLAY=$display exec "$build/kemro") &
  app=$!
  window_id "$display" band-window >/dev/null
  sleep 2
  aplay -q "$work/six.wav" &
  play=$!
  sleep 5  # the signals found, their receivers started
  t0=$(ticks "$app"); s0=$(seconds)
  sleep 60
  t1=$(ticks "$app"); s1=$(seconds)
  [ $view = on ] && [ -n "$picture" ] && DISPLAY=$display import -window root "$picture"
  wait "$play" 2>/dev/null || true; play=""
  kill "$app"; wait "$app" 2>/dev/null || true; app=""
  awk -v v="$view" -v c=$((t1 - t0)) -v hz="$hz" -v a="$s0" -v b="$s1" \
    'BEGIN { printf "  band view %-3s %.2f%% of one core over %.1f s\n", v, 100 * c / hz / (b - a), b - a }'
done
