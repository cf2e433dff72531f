#!/usr/bin/env bash
# Installs what is missing, builds Kivrel and checks the key table it loads.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVREL_TESTS=OFF >/dev/null
cmake --build build
exec build/tools/kivrel-check/kivrel-check data/KeyTable2.ini
