#!/bin/bash
# The test machine itself: one command on a real kernel, its output and its
# exit code (3 here) handed back. Exits 77 where the machine cannot run.
#   bed_test.sh WORK_DIR BUILD_DIR SOURCE_DIR
here=$(dirname "$0")
out=$("$here/vm.py" --timeout 120 --work "$1" "$1/bed" "$here/guest.py" bed "$2" "$3")
rc=$?
printf '%s\n' "$out"
[ "$rc" = 77 ] && exit 77
[ "$rc" = 3 ] || { echo "bed_test: exit code $rc handed back, 3 expected"; exit 1; }
grep -q '^kernel [0-9]' <<<"$out" || { echo "bed_test: the command's output did not come back"; exit 1; }
echo "bed_test: passed"
