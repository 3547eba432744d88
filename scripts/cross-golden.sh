#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the golden runner (the engine alone, kemro_golden_runner) for other
# systems and processors with the toolchain files under cmake/, and runs it
# on tests/golden there: 64-bit Windows under wine, 32-bit x86 Linux on this
# machine, 64-bit ARM Linux under qemu-user. Each must give x86-64's outputs
# bit for bit. A target whose compiler or runner is missing is skipped with a
# message; exit status 77 when every target was skipped, 1 when one failed.
# usage: scripts/cross-golden.sh BUILD_DIR [windows] [i686] [arm64]   (default: all three)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { sed -n '3,9s/^# \{0,1\}//p' "$0" >&2; exit 2; }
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
             package="g++-mingw-w64-x86-64-posix, wine" exe=kemro_golden_runner.exe ;;
    i686)    toolchain=i686-linux compiler=i686-linux-gnu-g++ runner=env
             package=g++-i686-linux-gnu exe=kemro_golden_runner ;;
    arm64)   toolchain=aarch64-linux compiler=aarch64-linux-gnu-g++
             runner=$(first_found qemu-aarch64-static qemu-aarch64)
             package="g++-aarch64-linux-gnu, qemu-user-static" exe=kemro_golden_runner ;;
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
         cmake --build "$dir" -j "${CROSS_JOBS:-2}" --target kemro_golden_runner; } >"$dir.log" 2>&1; then
    echo "FAIL $target: the build failed; the last lines of $dir.log:"
    tail -n 20 "$dir.log"
    failed=1
    continue
  fi
  built=$SECONDS
  # wine keeps its Windows folders in this build, not under $HOME, and its
  # temporary files (the runner's too) in a folder removed afterwards.
  mkdir -p "$build/tmp"
  if TMPDIR=$build/tmp WINEPREFIX=$build/wine WINEDEBUG=-all "$runner" "$dir/$exe" "$here/tests/golden" 2>"$dir.stderr"; then
    echo "== $target: bit-identical to x86-64 (built in $((built - start)) s, ran in $((SECONDS - built)) s)"
  else
    grep -v '^wine: ' "$dir.stderr" | head -n 20 || true
    echo "FAIL $target: outputs differ from x86-64's"
    failed=1
  fi
  ran=1
  rm -rf "$build/tmp"
done
[ $failed = 0 ] || exit 1
[ $ran = 1 ] || exit 77
