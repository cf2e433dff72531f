#!/bin/sh
# The Wine prefix of the Wine scenarios, made on the host (the machine uses
# it through its overlay): wineboot, and windows that close without Wine's
# 2 s stall. Exits 77 without Wine.
#   wine_prefix.sh PREFIX
set -eu
command -v wine >/dev/null || { echo "wine_prefix: no wine (install wine)"; exit 77; }
export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i
fi
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
wineserver -w
echo "wine_prefix: $WINEPREFIX ready"
