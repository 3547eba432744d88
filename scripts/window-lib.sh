# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the scripts that drive the window under Xvfb with xdotool and
# ImageMagick; sourced, not run.

# Prints the window's X id on display $1 once it is shown; fails after 20 s,
# saying so for the script named $2.
window_id() {
  local wid=""
  for _ in $(seq 100); do
    wid=$(DISPLAY=$1 xdotool search --onlyvisible --name '^Kemro 2000' 2>/dev/null | head -1) && [ -n "$wid" ] && break
    sleep 0.2
  done
  [ -n "$wid" ] || { echo "$2: the window did not appear" >&2; return 1; }
  echo "$wid"
}

# Prints how far below the top of window $2 on display $1 the described
# layout starts (the menu bar's height: without a window manager there is no
# frame). The waterfall's aqua centre marker ends on its newest row, layout
# row 59; nothing else left of column 270 is aqua while the pointer is away.
# $3: a scratch file for the picture; $4: the script's name for the message.
layout_top() {
  DISPLAY=$1 import -window "$2" "$3"
  local marker
  marker=$(convert "$3" -crop 270x200+0+0 +repage txt:- |
    awk -F'[,:]' '/#00FFFF/ {if ($2 > y) y = $2} END {print y + 0}')
  [ "$marker" -gt 59 ] || { echo "$4: no waterfall marker found" >&2; return 1; }
  echo $((marker - 59))
}

# The EXIT trap of these scripts: ends each process named (an empty id is
# skipped) in the order given, then the JACK loop in $work/jack and $work.
end_window_run() {
  for pid in "$@"; do
    [ -n "$pid" ] && { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; } || true
  done
  "$top/scripts/jack-loopback.sh" stop "$work/jack" || true
  rm -rf "$work"
}
