#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Paired timings of this build against the baseline commit 85acd1a (before the
# receiver became an object), both built here and run in the same session:
#   decode: kemro-cli decode of 3600 s of signal at each speed, in times real
#           time (the best of three runs, baseline and this build alternating);
#   window: the CPU the window uses while receiving a signal on the JACK loop
#           under Xvfb, over 60 s at each speed, in % of one core
#           (utime + stime from /proc/PID/stat); this build also with the
#           deep receiver switched on.
# usage: scripts/bench-paired.sh BUILD_DIR [decode|window]   (a Release build
# of this tree; both parts unless one is named)
set -euo pipefail
build=$(realpath "${1:?usage: $0 BUILD_DIR [decode|window]}")
part=${2:-all}
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/window-lib.sh"
baseline=85acd1a
base="$build/baseline-$baseline"

need=()
for p in xvfb xdotool imagemagick; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

if [ ! -x "$base/build/kemro" ] || [ ! -x "$base/build/kemro-cli" ]; then
  rm -rf "$base" && mkdir -p "$base/src"
  git -C "$top" archive "$baseline" | tar -x -C "$base/src"
  cmake -S "$base/src" -B "$base/build" -DCMAKE_BUILD_TYPE=Release -DKEMRO_TESTS=OFF >/dev/null
  cmake --build "$base/build" -j "${JOBS:-8}" >/dev/null
fi

work=$(mktemp -d)
display=:$((110 + RANDOM % 50))
trap 'end_window_run "${send:-}" "${app:-}" "${xvfb:-}"' EXIT

seconds() { date +%s.%N; }
ticks() { read -r -a f <"/proc/$1/stat"; echo $((f[13] + f[14])); }  # utime + stime
hz=$(getconf CLK_TCK)
text_for() {  # enough text for $2 seconds at speed $1
  local t=""
  while [ ${#t} -lt $(($2 * $1 + 8)) ]; do t+="CQ CQ DE QQ0QQ "; done
  printf '%s' "$t"
}

[ "$part" = window ] || echo "decode, 3600 s of signal (times real time; best of 3):"
for speed in 1 2 4; do
  [ "$part" = window ] && break
  "$build/kemro-cli" encode --speed "$speed" --text "$(text_for "$speed" 3600)" -o "$work/in.wav"
  len=$(($(stat -c %s "$work/in.wav") / 16000))  # s: 8000 16-bit samples per second after the header
  best_old=999 best_new=999
  for _ in 1 2 3; do
    for who in old new; do
      cli="$build/kemro-cli"; [ $who = old ] && cli="$base/build/kemro-cli"
      a=$(seconds); "$cli" decode --speed "$speed" "$work/in.wav" >/dev/null; b=$(seconds)
      t=$(awk -v a="$a" -v b="$b" 'BEGIN { print b - a }')
      if [ $who = old ]; then best_old=$(awk -v x="$t" -v y="$best_old" 'BEGIN { print x < y ? x : y }')
      else best_new=$(awk -v x="$t" -v y="$best_new" 'BEGIN { print x < y ? x : y }'); fi
    done
  done
  awk -v s="$speed" -v n="$len" -v o="$best_old" -v w="$best_new" \
    'BEGIN { printf "  speed %d: baseline %.0fx, this build %.0fx real time (%.3f s / %.3f s for %d s)\n", s, n / o, n / w, o, w, n }'
done

[ "$part" = decode ] && exit 0
"$top/scripts/jack-loopback.sh" start "$work/jack" "kemro-paired-$$" 8000
export ALSA_CONFIG_PATH="$work/jack/asound.conf" JACK_DEFAULT_SERVER="kemro-paired-$$" JACK_NO_START_SERVER=1
mkdir -p "$work/station"
printf 'G4ABC NONE NONE' >"$work/station/QUORIVEN.INI"
Xvfb "$display" -screen 0 640x520x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1

echo "window receiving, 60 s (% of one core):"
for speed in 1 2 4; do
  line="  speed $speed:"
  for who in old new deep; do
    kemro="$build/kemro"; [ $who = old ] && kemro="$base/build/kemro"
    rm -f "$work/station/kemro.conf"
    [ $who = deep ] && echo "deep-receiver = on" >"$work/station/kemro.conf"
    (cd "$work/station" && DISPLAY=$display exec "$kemro") &
    app=$!
    wid=$(window_id "$display" bench-paired)
    sleep 2
    # The speed selector's items sit 15 pixels apart from (222, 87) in the layout.
    menu=$(layout_top "$display" "$wid" "$work/window.png" bench-paired)
    item=$((speed == 1 ? 0 : speed == 2 ? 1 : 2))
    DISPLAY=$display xdotool mousemove --window "$wid" 222 $((87 + 15 * item + menu)) click 1
    DISPLAY=$display xdotool mousemove --window "$wid" 600 500  # off the window: no pointer readout
    "$build/kemro-cli" send --speed "$speed" --text "$(text_for "$speed" 70)" >/dev/null 2>&1 &
    send=$!
    sleep 3
    t0=$(ticks "$app"); s0=$(seconds)
    sleep 60
    t1=$(ticks "$app"); s1=$(seconds)
    kill "$send" 2>/dev/null || true; wait "$send" 2>/dev/null || true; send=""
    kill "$app"; wait "$app" 2>/dev/null || true; app=""
    line+=$(awk -v w=$who -v c=$((t1 - t0)) -v hz="$hz" -v a="$s0" -v b="$s1" \
      'BEGIN { printf " %s %.2f%%", w == "old" ? "baseline" : w == "new" ? "this build" : "with the deep receiver", 100 * c / hz / (b - a) }')
  done
  echo "$line"
done
