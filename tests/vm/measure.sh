#!/bin/bash
# Measures the real kivrel in the test machine (not a test: the figures go
# into the notes): pad event written -> key press at the client, median and
# p99 over KIVREL_VM_COMMITS (120) commits, through XTest into xev on Xvfb and
# through uinput into wev on sway; then kivrel's CPU over 20 s with the pad
# plugged in and still. The guest is emulated (QEMU TCG), so the figures are
# upper bounds of what a real machine shows.
#   tests/vm/measure.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
work="$build/tests/vm"
mkdir -p "$work"
for path in xtest uinput; do
  out=$("$here/vm.py" --timeout 400 --work "$work" "$work/measure_$path" "$here/guest.py" \
        "measure_$path" "$build" "$(dirname "$(dirname "$here")")" 2>&1) || { printf '%s\n' "$out"; exit 1; }
  echo "$path: $(grep '^RESULT' <<<"$out" | cut -d' ' -f2-)"
done
