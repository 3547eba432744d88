#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/check-layers.sh on one-file trees: a system header passes only in
# the files meant for it, and a refusal names the file and the header.
# usage: tests/scripts/check_layers_test.sh
set -euo pipefail
check=$(cd "$(dirname "$0")/../../scripts" && pwd)/check-layers.sh
root=$(mktemp -d "${TMPDIR:-/tmp}/kemro-layers-XXXXXX")
trap 'rm -rf "$root"' EXIT

# file | its include line | pass or fail
cases=(
  "cli/output_file.cpp|#include <unistd.h>|fail"
  "platform/descriptor_io.h|#include <sys/types.h>|fail"
  "platform/regular_file.cpp|#include <fcntl.h>|fail"
  "platform/descriptor_io_posix.cpp|#include <unistd.h>|pass"
  "platform/serial_port_win.cpp|#include <windows.h>|pass"
  "audio/sound_system_posix.cpp|#include <semaphore.h>|pass"
  "audio/portaudio_backend.cpp|#include <semaphore.h>|fail"
  "station/station_dir.cpp|#  include <sys/stat.h>|fail"
  "window/qt/stop_signals.cpp|#include <csignal>|fail"
  "tx/ptt.cpp|#include <windows.h>|fail"
  "cli/options.cpp|#include <getopt.h>|pass"
  "window/app.cpp|#include <getopt.h>|pass"
  "cli/decode.cpp|#include <getopt.h>|fail"
  "cli/decode.cpp|#include <system_error>|pass"
  "rx/receiver.cpp|#include <cmath>|pass"
)
failures=0
for c in "${cases[@]}"; do
  IFS='|' read -r file line want <<<"$c"
  src=$root/src
  rm -rf "$src"
  mkdir -p "$src/$(dirname "$file")"
  printf '%s\n' "$line" >"$src/$file"
  if out=$("$check" "$src"); then got=pass; else got=fail; fi
  header=${line#*<}
  header=${header%>*}
  if [ "$got" != "$want" ]; then
    echo "FAIL $file with '$line': $got, expected $want"; echo "$out" | sed 's/^/    /'
    failures=$((failures + 1))
  elif [ "$got" = fail ] && ! grep -qF "$file includes <$header>" <<<"$out"; then
    echo "FAIL $file with '$line': refused without naming it:"; echo "$out" | sed 's/^/    /'
    failures=$((failures + 1))
  fi
done
echo "$((${#cases[@]} - failures)) of ${#cases[@]} cases as expected"
[ $failures = 0 ]
