#!/usr/bin/env bash
# kivrel --help, --version and an unknown option, with no display at all.
#   command_line_test.sh KIVREL VERSION
set -uo pipefail
kivrel=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() {  # WHAT CONDITION...
  local what=$1; shift
  if ! "$@"; then echo "FAIL: $what"; fail=1; fi
}
run() {  # ARGS...: stdout to out, stderr to err, exit code to code
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME=/conf \
    "$kivrel" "$@" >"$work/out" 2>"$work/err")
  code=$?
}

run --help
check "--help exits 0 (got $code)" test "$code" = 0
for part in "Usage: kivrel" "--version" "$work/data/KeyTable2.ini" "/conf/kivrel/kivrel.conf" \
            "button 1" "button 2" "button 3" "-platform"; do
  check "--help names $part" grep -qF -- "$part" "$work/out"
done
check "--help writes nothing on stderr" test ! -s "$work/err"

run -h
check "-h exits 0 with the usage" test "$code" = 0 -a "$(head -c 13 "$work/out")" = "Usage: kivrel"

run --version
check "--version exits 0 (got $code)" test "$code" = 0
check "--version prints Kivrel $version" test "$(cat "$work/out")" = "Kivrel $version"

run --bogus
check "an unknown option exits 2 (got $code)" test "$code" = 2
check "it names the option" grep -qF "kivrel: unknown option --bogus" "$work/err"
check "it prints the usage on stderr" grep -qF "Usage: kivrel" "$work/err"
check "nothing on stdout" test ! -s "$work/out"

run
check "without a display and options it still says so (exit 1, got $code)" test "$code" = 1
check "no desktop named" grep -qF "no desktop" "$work/err"
exit $fail
