#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The include rule of src/: arrows point down only, and no circle.
#   rank 0  modem, ui          tables, the shared record; the contracts
#   rank 1  audio, platform    devices and operating-system edges
#   rank 2  rx, tx             the receiver and the transmitter
#   rank 3  station            operations that drive several subsystems
#   rank 4  cli, window/qt     the faces' own code (the Qt adapters)
#   rank 5  window             the window
# A file may include its own folder, the folders of its layer of the same
# rank (rx and rx/deep), and folders of a lower rank. Within a folder, no two
# units (a .h with its .cpp) may include each other, directly or around a
# circle. A system's own headers (POSIX's, Windows') appear only
# in the files meant for them: platform/*_posix.cpp, platform/*_win.cpp and
# audio/sound_system_posix.cpp; everything else reaches the system through
# platform/ or the standard library. getopt.h is the one exception, for the
# option parsers (cli/options.cpp, window/app.cpp): getopt_long is no POSIX
# call, and glibc and mingw-w64 both ship it. Prints every broken rule; exit
# status 1 when there is one.
# usage: scripts/check-layers.sh [SRC_DIR]
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/../src" && pwd)}
declare -A rank=([modem]=0 [ui]=0 [audio]=1 [platform]=1 [rx]=2 [rx/deep]=2 [tx]=2 [station]=3 [cli]=4 [window/qt]=4 [window]=5)
# <csignal> too: SIGHUP, SIGQUIT and SIGPIPE, which it brings, are POSIX's.
system_headers='unistd\.h|fcntl\.h|sys/.*|termios\.h|termio\.h|poll\.h|signal\.h|csignal|dirent\.h|spawn\.h|pthread\.h|semaphore\.h|sched\.h|dlfcn\.h|pwd\.h|grp\.h|netdb\.h|netinet/.*|arpa/.*|syslog\.h|glob\.h|fnmatch\.h|libgen\.h|wordexp\.h|utime\.h|getopt\.h|windows\.h|winsock2\.h|ws2tcpip\.h|io\.h|direct\.h|process\.h'

failed=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
while IFS= read -r file; do
  rel=${file#"$src"/}
  dir=$(dirname "$rel")
  [ -n "${rank[$dir]:-}" ] || { echo "unknown folder: $rel"; failed=1; continue; }
  unit=${rel%.*}
  while IFS= read -r inc; do
    [ -e "$src/$inc" ] || continue  # a system or library header
    idir=$(dirname "$inc")
    same_layer=$([ "${idir%%/*}" = "${dir%%/*}" ] && [ "${rank[$idir]:-9}" = "${rank[$dir]}" ] && echo 1 || true)
    if [ "$idir" != "$dir" ] && [ -z "$same_layer" ] && [ "${rank[$idir]:-9}" -ge "${rank[$dir]}" ]; then
      echo "arrow up or across: $rel includes $inc"
      failed=1
    fi
    [ "${inc%.*}" != "$unit" ] && echo "$unit ${inc%.*}" >>"$edges"
  done < <(sed -n 's/^#include "\(.*\)"/\1/p' "$file")
  case $rel in platform/*_posix.cpp | platform/*_win.cpp | audio/sound_system_posix.cpp) continue ;; esac
  while IFS= read -r header; do
    [[ $header =~ ^($system_headers)$ ]] || continue
    [ "$header" = getopt.h ] && [[ $rel == cli/options.cpp || $rel == window/app.cpp ]] && continue
    echo "system header outside platform/: $rel includes <$header>"
    failed=1
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<\([^>]*\)>.*/\1/p' "$file")
done < <(find "$src" -name '*.h' -o -name '*.cpp' | sort)

# tsort names the units of a circle on standard error.
if ! tsort "$edges" >/dev/null 2>"$edges.loop"; then
  echo "include circle:"; sed 's/^tsort: /  /' "$edges.loop"
  failed=1
fi
rm -f "$edges.loop"
[ $failed = 0 ] && echo "layers: every include points down; no circle; system headers only in platform/"
exit $failed
