#!/bin/sh
# Prepares the X server's keymap for Wine's layout lookup (VkKeyScanA).
#
# The evdev keymap of Xvfb puts "(" and ")" also on two keypad keys (I187,
# I188) that Wine maps to no virtual key; Wine finds those first, so it
# answers -1 for "(" and ")" and a key table that types them fails to
# load. Dropping the two keypad keys leaves Shift+9 / Shift+0 (or the keys
# of the layout in use) as the only ones. Does nothing without DISPLAY.
set -eu
if [ -z "${DISPLAY:-}" ]; then
  echo "xkeymap: no DISPLAY, nothing to do"
  exit 0
fi
command -v xkbcomp >/dev/null || { echo "xkeymap: xkbcomp is missing (x11-xkb-utils)" >&2; exit 1; }
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
xkbcomp -w0 "$DISPLAY" - 2>/dev/null | sed '/key <I187>/d; /key <I188>/d' >"$tmp"
xkbcomp -w0 "$tmp" "$DISPLAY" 2>/dev/null
echo "xkeymap: keypad parentheses removed on $DISPLAY"
