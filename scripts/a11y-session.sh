#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command where Qt's accessibility is live, as under a screen reader:
# an X server of its own (Xvfb), a private D-Bus session with the AT-SPI bus,
# and Qt on xcb with its AT-SPI bridge always on.
# Usage: scripts/a11y-session.sh COMMAND [ARG...]; exits with COMMAND's status.
set -euo pipefail
display=:$((100 + RANDOM % 400))
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY=$display QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# The bus launcher ends with the session; the command waits for the bridge.
dbus-run-session -- sh -c '/usr/libexec/at-spi-bus-launcher --launch-immediately & "$@"' sh "$@" 2> >(grep -v 'fd limit' >&2)
