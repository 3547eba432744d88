#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Regenerates docs/window.png: the window under Xvfb, on the JACK loopback,
# receiving its own test signal with the waterfall moving.
# Usage: scripts/screenshot.sh path/to/kemro
set -euo pipefail
kemro=$(realpath "${1:?usage: $0 path/to/kemro}")
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/window-lib.sh"

need=()
for p in xvfb xauth xdotool imagemagick; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

work=$(mktemp -d)
display=:$((90 + RANDOM % 9))
trap 'end_window_run "${app:-}" "${xvfb:-}"' EXIT

"$top/scripts/jack-loopback.sh" start "$work/jack" "kemro-shot-$$" 8000
mkdir -p "$work/station"
printf 'G4ABC NONE NONE' > "$work/station/QUORIVEN.INI"
cp "$top/docs/kemro26.htm" "$work/station/"

Xvfb "$display" -screen 0 640x520x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
(cd "$work/station" && DISPLAY=$display ALSA_CONFIG_PATH="$work/jack/asound.conf" \
  JACK_DEFAULT_SERVER="kemro-shot-$$" JACK_NO_START_SERVER=1 exec "$kemro") &
app=$!
wid=$(window_id "$display" screenshot)
sleep 2
menu=$(layout_top "$display" "$wid" "$work/first.png" screenshot)
click() { DISPLAY=$display xdotool mousemove --window "$wid" "$1" $(($2 + menu)) click 1; sleep 0.3; }
click 101 50   # tune the waterfall to 900 Hz, where the test signal sits
click 132 332  # Test On
click 10 140   # widen the main receive pane
DISPLAY=$display xdotool mousemove --window "$wid" 200 $((50 + menu))  # show the pointed frequency
sleep 12
mkdir -p "$top/docs"
DISPLAY=$display import -window "$wid" "$top/docs/window.png"
echo "wrote docs/window.png"
