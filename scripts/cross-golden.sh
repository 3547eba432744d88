#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the engine alone for other systems and processors with the toolchain
# files under cmake/: the golden runner (kemro_golden_runner) and kemro-cli
# over files (encode, decode, selftest; no sound, rig or image library). Runs
# them there: 64-bit Windows under wine, 32-bit x86 Linux on this machine,
# 64-bit ARM Linux under qemu-user. The runner runs tests/golden in one
# process; kemro-cli runs those of its cases that write no waterfall (a PNG
# needs libpng) through tests/golden/check.sh, one program a case. Each must
# give x86-64's outputs bit for bit. A target whose compiler or runner is
# missing is skipped with a message; exit status 77 when every target was
# skipped, 1 when one failed.
# usage: scripts/cross-golden.sh BUILD_DIR [windows] [i686] [arm64]   (default: all three)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { sed -n '3,13s/^# \{0,1\}//p' "$0" >&2; exit 2; }
build=$(mkdir -p "$1" && cd "$1" && pwd)
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(windows i686 arm64)

# The first of the commands found on PATH, or nothing.
first_found() {
  for c in "$@"; do
    if command -v "$c" >/dev/null; then echo "$c"; return; fi
  done
}

ran=0
failed=0
for target in "${targets[@]}"; do
  case $target in
    windows) toolchain=mingw-w64 compiler=x86_64-w64-mingw32-g++-posix runner=$(first_found wine wine64)
             package="g++-mingw-w64-x86-64-posix, wine" exe=kemro_golden_runner.exe cli=kemro-cli.exe ;;
    i686)    toolchain=i686-linux compiler=i686-linux-gnu-g++ runner=env
             package=g++-i686-linux-gnu exe=kemro_golden_runner cli=kemro-cli ;;
    arm64)   toolchain=aarch64-linux compiler=aarch64-linux-gnu-g++
             runner=$(first_found qemu-aarch64-static qemu-aarch64)
             package="g++-aarch64-linux-gnu, qemu-user-static" exe=kemro_golden_runner cli=kemro-cli ;;
    *) echo "cross-golden.sh: unknown target '$target' (windows, i686 or arm64)" >&2; exit 2 ;;
  esac
  if ! command -v "$compiler" >/dev/null || [ -z "$runner" ]; then
    echo "skip $target: needs $compiler and a runner (Debian: $package; scripts/install-deps.sh installs them)"
    continue
  fi
  dir=$build/$target
  echo "== $target: $compiler, run by $runner"
  start=$SECONDS
  if ! { cmake -S "$here" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-$toolchain.cmake" \
           -DCMAKE_BUILD_TYPE=Release -DKEMRO_ENGINE_ONLY=ON -DKEMRO_TESTS=OFF &&
         cmake --build "$dir" -j "${CROSS_JOBS:-2}" --target kemro_golden_runner kemro-cli; } >"$dir.log" 2>&1; then
    echo "FAIL $target: the build failed; the last lines of $dir.log:"
    tail -n 20 "$dir.log"
    failed=1
    continue
  fi
  built=$SECONDS
  # wine keeps its Windows folders in this build, not under $HOME, and its
  # temporary files (the runner's too) in a folder removed afterwards.
  mkdir -p "$build/tmp"
  export TMPDIR=$build/tmp WINEPREFIX=$build/wine WINEDEBUG=-all
  if "$runner" "$dir/$exe" "$here/tests/golden" 2>"$dir.stderr"; then
    echo "== $target: the runner bit-identical to x86-64 (built in $((built - start)) s, ran in $((SECONDS - built)) s)"
  else
    grep -v '^wine: ' "$dir.stderr" | head -n 20 || true
    echo "FAIL $target: the runner's outputs differ from x86-64's"
    failed=1
  fi
  # kemro-cli by check.sh, on a copy of the cases without the waterfall ones,
  # and each encode again to standard output ("-o -"), whose bytes are the
  # file's: the same sum. Then a decode from standard input.
  golden=$dir/golden
  rm -rf "$golden"
  mkdir -p "$golden"
  ln -s "$here"/tests/golden/*.wav "$golden"/
  cp "$here/tests/golden/check.sh" "$golden"/
  grep -v -e '--waterfall' "$here/tests/golden/cases.txt" >"$golden/cases.txt"
  sed -n 's/^\(encode-[^|]*\)\(|.*\) -o OUT\.wav$/\1-stdout\2 -o -/p' "$here/tests/golden/cases.txt" >>"$golden/cases.txt"
  printf '#!/bin/sh\nexec %s %s "$@"\n' "$runner" "$dir/$cli" >"$dir/kemro-cli-run"
  chmod +x "$dir/kemro-cli-run"
  ran_at=$SECONDS
  "$dir/kemro-cli-run" decode --speed 2 --trace - <"$here/tests/golden/speed1.wav" >"$dir.piped" 2>"$dir.piped-err" ||
    echo "exit $?" >>"$dir.piped-err"
  piped=$(cat "$dir.piped" "$dir.piped-err" | sha256sum | cut -c1-64)
  if [ "$piped" = "$(sed -n 's/^decode-1-as2|\([^|]*\)|.*/\1/p' "$here/tests/golden/cases.txt")" ]; then
    echo "ok   decode-1-as2 from standard input"
  else
    echo "FAIL decode-1-as2 from standard input"
    failed=1
  fi
  if "$golden/check.sh" "$dir/kemro-cli-run"; then
    echo "== $target: kemro-cli bit-identical to x86-64 (ran in $((SECONDS - ran_at)) s)"
  else
    echo "FAIL $target: kemro-cli's outputs differ from x86-64's"
    failed=1
  fi
  unset TMPDIR WINEPREFIX WINEDEBUG
  ran=1
  rm -rf "$build/tmp"
done
[ $failed = 0 ] || exit 1
[ $ran = 1 ] || exit 77
