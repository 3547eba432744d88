#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A sound card for machines without one: a JACK dummy server, paced in real
# time, whose default ALSA output is looped back into the default ALSA input.
#
#   jack-loopback.sh start DIR NAME RATE   start server NAME at RATE samples/s
#   jack-loopback.sh stop DIR [NAME]       stop every server started in DIR, or only NAME
#
# ALSA also offers the named devices kemro_radio_a and kemro_radio_b, on the
# loop's first and second channel. Programs reach the loop with
#   ALSA_CONFIG_PATH=DIR/asound.conf JACK_DEFAULT_SERVER=NAME JACK_NO_START_SERVER=1
# The ALSA JACK plugin makes the connections itself when a stream starts:
# playback goes into the client "kemro-loop" (jack_thru), whose output is
# what capture records. Nothing of the machine's own audio set-up is used.
set -euo pipefail
export JACK_NO_START_SERVER=1

# Whether pid runs; an exited child that nobody has reaped yet does not.
alive() {
  local state
  { read -r _ _ state _ <"/proc/$1/stat"; } 2>/dev/null || return 1
  [ "$state" != Z ]
}

# Ends the processes listed in one pid file, the last started first (the
# server goes quickest once its clients are gone), then forgets them.
stop_pids() {
  local f=$1 pid
  [ -e "$f" ] || return 0
  for pid in $(tac "$f"); do
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do alive "$pid" || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -f "$f"
}

stop_all() {
  local f
  for f in "$1"/*.pids; do [ -e "$f" ] && stop_pids "$f" & done
  wait
}

# Says why a server did not come up, with the end of its log, and ends
# what was started of it.
fail() {
  local dir=$1 name=$2
  echo "jack-loopback: server $name did not come up:" >&2
  tail -n 5 "$dir/$name.log" | sed 's/^/  /' >&2
  stop_pids "$dir/$name.pids"
  exit 1
}

start() {
  local dir=$1 name=$2 rate=$3
  mkdir -p "$dir"
  stop_pids "$dir/$name.pids"  # left over from an interrupted run
  cat >"$dir/asound.conf" <<'EOF'
# Default device: the JACK server named by JACK_DEFAULT_SERVER, one channel
# each way, looped back through the client kemro-loop.
pcm.!default {
  type jack
  playback_ports { 0 kemro-loop:input_1 }
  capture_ports { 0 kemro-loop:output_1 }
}
# Two named devices, as a station with two sound cards has: A loops back
# through the loop's first channel (the default's), B through its second.
pcm.kemro_radio_a {
  type jack
  playback_ports { 0 kemro-loop:input_1 }
  capture_ports { 0 kemro-loop:output_1 }
}
pcm.kemro_radio_b {
  type jack
  playback_ports { 0 kemro-loop:input_2 }
  capture_ports { 0 kemro-loop:output_2 }
}
EOF
  # Periods of 64 ms or a little more (512 frames at 8000 samples/s, a power
  # of two): without real-time scheduling, on a busy machine, shorter ones
  # let clients miss their turn.
  local period=512
  while [ $((period * 8000)) -lt $((512 * rate)) ]; do period=$((period * 2)); done
  # JACK registers servers in shared memory, 8 at most, and reclaims a dead
  # server's entry only for a server of the same name: servers that were
  # killed (by a test, a crash, a machine's session ending) fill it until no
  # server starts ("Too many servers already active"). With no server of
  # ours running, every entry is such a dead one: the registry starts afresh.
  # One start at a time, so that no server registers between look and removal.
  exec 9>"/dev/shm/kemro-jack-$(id -u).lock"
  flock 9
  pgrep -u "$(id -u)" -x jackd >/dev/null || rm -f /dev/shm/jack-shm-registry
  setsid jackd --no-realtime -n "$name" -d dummy -r "$rate" -p "$period" </dev/null >"$dir/$name.log" 2>&1 9>&- &
  echo $! >"$dir/$name.pids"
  jack_wait -s "$name" -w -t 10 >/dev/null 2>&1 || fail "$dir" "$name"
  flock -u 9
  JACK_DEFAULT_SERVER=$name setsid jack_thru kemro-loop </dev/null >>"$dir/$name.log" 2>&1 9>&- &
  echo $! >>"$dir/$name.pids"
  for _ in $(seq 100); do
    jack_lsp -s "$name" 2>/dev/null | grep -qx 'kemro-loop:output_1' && break
    sleep 0.1
  done
  # jack_thru also listens to the dummy card's silent inputs: only the loop counts.
  for p in 1 2; do jack_disconnect -s "$name" "system:capture_$p" "kemro-loop:input_$p" 2>/dev/null || true; done
  jack_lsp -s "$name" 2>/dev/null | grep -qx 'kemro-loop:output_1' || fail "$dir" "$name"
}

case "${1:-}" in
  start) [ $# -eq 4 ] || { echo "usage: $0 start DIR NAME RATE" >&2; exit 2; }; start "$2" "$3" "$4" ;;
  stop)
    case $# in
      2) stop_all "$2" ;;
      3) stop_pids "$2/$3.pids" ;;
      *) echo "usage: $0 stop DIR [NAME]" >&2; exit 2 ;;
    esac ;;
  *) echo "usage: $0 start DIR NAME RATE | stop DIR [NAME]" >&2; exit 2 ;;
esac
