#!/usr/bin/env bash
# Draws the cheat sheet of the shipped key table and the picture the README
# shows, and prints the cost report on both corpora.
#   tools/keytable/make_sheet.sh [BUILD_DIR]     (default: build)
# Needs kivrel-check built in BUILD_DIR and rsvg-convert (librsvg2-bin).
set -euo pipefail

top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$top/build}"
check="$build/tools/kivrel-check/kivrel-check"
table="$top/data/KeyTable2.ini"

"$check" --sheet "$top/docs/keytable-sheet.svg" "$table"
rsvg-convert --dpi-x 110 --dpi-y 110 --background-color white \
  -o "$top/docs/keytable-sheet.png" "$top/docs/keytable-sheet.svg"

for corpus in ja-kana en-prose; do
  "$check" --cost "$top/tests/corpora/$corpus.txt" "$table" | sed -n '1,8p'
  echo
done
