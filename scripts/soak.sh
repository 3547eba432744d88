#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The soak on the JACK loop (no sound card needed), an hour at the default:
#   listen for MINUTES at speed 2 while send plays a known message over and
#   over into the loop, with white Gaussian noise (sigma 1500, about 22 dB SNR
#   in 2500 Hz against the two 15000-peak tones) mixed in by aplay. Every
#   message must be heard whole: a lost or repeated capture block breaks
#   the symbols it falls in. Reported: messages sent and heard whole, the
#   listener's resident memory at the start and the end, its CPU each minute,
#   and any device message.
#   then send for MINUTES (kemro_bench's BM_SendSoak, speed 1): underruns.
# usage: scripts/soak.sh BUILD_DIR [MINUTES]   (a build with -DKEMRO_BENCH=ON)
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [MINUTES]}
minutes=${2:-30}
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
name="kemro-soak-$$"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  "$here/jack-loopback.sh" stop "$dir"
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
"$here/jack-loopback.sh" start "$dir" "$name" 8000
export ALSA_CONFIG_PATH="$dir/asound.conf" JACK_DEFAULT_SERVER="$name" JACK_NO_START_SERVER=1

ticks() { read -r -a f <"/proc/$1/stat"; echo $((f[13] + f[14])); }  # utime + stime
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status"; }           # kB
hz=$(getconf CLK_TCK)

# Endless noise, fixed seed, 16-bit at 8000 samples/s (Box-Muller), through
# ALSA's plug converter: the JACK plugin takes floats only.
{ cat "$dir/asound.conf"; echo 'pcm.noise { type plug slave.pcm "default" }'; } >"$dir/noise.conf"
perl -e 'srand(2024); $| = 1; while (1) { my $b = "";
  for (1 .. 800) { my $u = 1 - rand(); my $v = rand();
    my $x = 1500 * sqrt(-2 * log($u)) * cos(6.283185307179586 * $v);
    $x = 32767 if $x > 32767; $x = -32768 if $x < -32768; $b .= pack("s<", int($x)); }
  print $b; }' | ALSA_CONFIG_PATH="$dir/noise.conf" aplay -q -D noise -t raw -f S16_LE -r 8000 -c 1 2>"$dir/aplay.err" &
pids+=($!)

message="CQ CQ DE QQ0QQ QQ0QQ THE QUICK BROWN FOX 0123456789 K"
"$build/kemro-cli" listen --speed 2 >"$dir/heard.txt" 2>"$dir/listen.err" &
listen=$!
pids+=("$listen")
sleep 5
rss0=$(rss "$listen")
start=$(date +%s)
end=$((start + minutes * 60))
next=$((start + 60))
last=$(ticks "$listen")
sent=0
while [ "$(date +%s)" -lt "$end" ]; do
  "$build/kemro-cli" send --speed 2 --text " $message " >/dev/null
  sent=$((sent + 1))
  now=$(date +%s)
  if [ "$now" -ge "$next" ]; then
    t=$(ticks "$listen")
    awk -v m=$(((now - start) / 60)) -v c=$((t - last)) -v hz="$hz" -v s=$((now - next + 60)) -v r="$(rss "$listen")" \
      'BEGIN { printf "listen minute %d: %.2f%% of one core, RSS %d kB\n", m, 100 * c / hz / s, r }'
    last=$t
    next=$((now + 60))
  fi
done
sleep 1
rss1=$(rss "$listen")
kill -INT "$listen"
wait "$listen" && status=0 || status=$?
heard=$(grep -o "$message" "$dir/heard.txt" | wc -l)
echo "listen: $sent messages sent, $heard heard whole; RSS $rss0 kB at the start, $rss1 kB at the end; exit status $status"
echo "listen's messages: $(tr '\n' ' ' <"$dir/listen.err")"

KEMRO_SOAK_SECONDS=$((minutes * 60)) "$build/kemro_bench" --benchmark_filter=BM_SendSoak
