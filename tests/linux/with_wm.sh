#!/usr/bin/env bash
# Runs a command on a display of its own managed by a window manager, as on
# a desktop: a private Xvfb with openbox. Exits 77 (skipped) when either is
# missing.
#   with_wm.sh COMMAND [ARG...]
set -euo pipefail
for tool in Xvfb openbox xprop setxkbmap; do
  command -v "$tool" >/dev/null || { echo "with_wm.sh: $tool is not installed"; exit 77; }
done

home="$(mktemp -d)"
xvfb=""; wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

# Xvfb takes a free display number itself (its lock file decides), so
# that scripts started at the same moment never share one; it writes the
# number once it accepts connections.
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$home/display" >"$home/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 1 100); do [ -s "$home/display" ] && break; sleep 0.1; done
[ -s "$home/display" ] || { echo "with_wm.sh: Xvfb did not start"; cat "$home/xvfb.log"; exit 1; }
disp=":$(tr -dc 0-9 <"$home/display")"
export DISPLAY="$disp"
HOME="$home" openbox >"$home/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { cat "$home/openbox.log"; exit 1; }

# Tests may change this display's keymap and focus as they like.
export KIVREL_PRIVATE_DISPLAY=1
"$@"
