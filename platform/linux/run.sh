#!/usr/bin/env bash
# Builds Kivrel for this Linux desktop and starts it from the repository
# root, where it finds data/KeyTable2.ini. Installs what is missing first.
#   platform/linux/run.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${KIVREL_BUILD_DIR:-$root/build}"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no desktop session here (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "        Start it from a terminal of your desktop, or set DISPLAY (e.g. DISPLAY=:0)." >&2
  exit 1
fi

"$root/tools/install-deps.sh" run
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVREL_TESTS=OFF -DKIVREL_PLATFORM=ON >/dev/null
cmake --build "$build" --target kivrel

cd "$root"
exec "$build/platform/linux/kivrel"
