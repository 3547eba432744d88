#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source file, script and build file the project tracks says its
# licence in its first lines; prints each one that does not, exit status 1.
# usage: scripts/check-licence.sh [TOP]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
missing=$(git ls-files -- '*.cpp' '*.h' '*.c' '*.sh' '*.cmake' '*.py' 'CMakeLists.txt' Makefile .ci/run debian/rules |
  while IFS= read -r f; do head -n 3 "$f" | grep -q 'SPDX-License-Identifier: ' || echo "$f"; done)
if [ -n "$missing" ]; then
  echo "no SPDX-License-Identifier line in:"; printf '  %s\n' $missing
  exit 1
fi
echo "every source file names its licence"
