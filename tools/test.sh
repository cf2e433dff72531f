#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test:
#   native (Debug), AddressSanitizer + UndefinedBehaviorSanitizer + LeakSanitizer,
#   and the Windows build (mingw-w64, i686 and x86-64) under Wine.
# One Xvfb and one Wine prefix serve the whole run.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=$(nproc)

tools/install-deps.sh test

OUT=${KIVREL_BUILD_ROOT:-$ROOT/build-test}
mkdir -p "$OUT"
export LC_ALL=ja_JP.UTF-8 LANG=ja_JP.UTF-8

# --- a display for the end-to-end tests -------------------------------------
XVFB_PID=""
cleanup() {
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
  if command -v wineserver >/dev/null; then WINEPREFIX="$OUT/wine" wineserver -k 2>/dev/null || true; fi
}
trap cleanup EXIT
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then DISP=":$n"; break; fi
done
Xvfb "$DISP" -noreset -screen 0 1280x1024x24 -nolisten tcp >"$OUT/xvfb.log" 2>&1 &
XVFB_PID=$!
for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X${DISP#:}" ] && break
  sleep 0.1
done
export DISPLAY="$DISP"

# --- Wine: one prefix for the run, windows closing without the 2 s stall ----
# The Windows tests read Kivrel's labels from their own process through
# oleacc (AccessibleObjectFromWindow, the IAccessible proxy): the prefix
# wineboot makes has it registered; the reading thread enters a COM
# apartment itself.
export WINEPREFIX="$OUT/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >"$OUT/wineboot.log" 2>&1 || true
fi
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
wineserver -w || true

results=()
run_config() {  # name, cmake args...
  local name=$1; shift
  local dir="$OUT/$name"
  echo "=== $name ==="
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j "$JOBS"
  ctest --test-dir "$dir" --output-on-failure -j "$JOBS" --timeout 900
  results+=("$name")
}

run_config native -DCMAKE_BUILD_TYPE=Debug

# --- building as the README tells a user -------------------------------------
# A plain configure, build and install works without GoogleTest (hidden from
# CMake here); asked for with KIVREL_TESTS=ON, the tests stop the configure
# when it is missing; a missing library of the Linux program stops it too,
# naming the Debian package (Qt hidden from CMake, SDL2 from pkg-config).
configure_expect() {  # folder, ok|fail, text the output holds, cmake arguments...
  local dir=$1 want=$2 text=$3 rc=0
  shift 3
  rm -rf "$dir"
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 || rc=$?
  if { [ "$want" = ok ] && [ "$rc" -ne 0 ]; } || { [ "$want" = fail ] && [ "$rc" -eq 0 ]; } ||
     ! grep -qF -- "$text" "$dir.configure.log"; then
    cat "$dir.configure.log"
    echo "configure of $(basename "$dir"): expected $want, saying \"$text\"" >&2
    return 1
  fi
}
user_build() {
  local dir="$OUT/user" pc="$OUT/user-pkgconfig" f
  echo "=== user build ==="
  configure_expect "$dir" ok "GoogleTest not found, the tests are not built" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
  [ ! -e "$dir/CTestTestfile.cmake" ] || { echo "tests configured without GoogleTest" >&2; return 1; }
  cmake --build "$dir" -j "$JOBS" >"$dir.build.log" 2>&1 || { cat "$dir.build.log"; return 1; }
  cmake --install "$dir" --prefix "$dir/prefix" >"$dir.install.log" 2>&1 || { cat "$dir.install.log"; return 1; }
  for f in bin/kivrel bin/kivrel-check share/kivrel/data/KeyTable2.ini share/applications/kivrel.desktop; do
    [ -e "$dir/prefix/$f" ] || { echo "not installed: $f" >&2; return 1; }
  done
  "$dir/prefix/bin/kivrel-check" "$dir/prefix/share/kivrel/data/KeyTable2.ini" | grep -q ": 5 roots, "

  configure_expect "$dir-gtest-required" fail "libgtest-dev" -DKIVREL_TESTS=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
  configure_expect "$dir-no-qt" fail "Qt 6 Widgets: qt6-base-dev" -DKIVREL_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON
  configure_expect "$dir-no-yaml" fail "libyaml-cpp-dev" -DKIVREL_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_yaml-cpp=ON
  rm -rf "$pc" && mkdir -p "$pc"
  local IFS=:
  for f in $(pkg-config --variable pc_path pkg-config); do
    [ -d "$f" ] && find "$f" -maxdepth 1 -name '*.pc' ! -name sdl2.pc -exec ln -sf {} "$pc/" \;
  done
  unset IFS
  PKG_CONFIG_LIBDIR="$pc" configure_expect "$dir-no-sdl2" fail "sdl2: libsdl2-dev" -DKIVREL_TESTS=OFF
  ! grep -q "libx11-dev" "$dir-no-sdl2.configure.log" || { echo "named a package that is there" >&2; return 1; }
  results+=("user")
}
user_build

# --- the Debian package: built, checked by lintian, installed into a
# scratch root, installed in throw-away layers and started from its desktop
# entry on the Xvfb display ---
echo "=== deb ==="
DEB=$(packaging/build-deb.sh "$OUT/deb")
python3 tests/linux/package_test.py "$DEB" "$OUT/native/tests/linux/libkivrel_test_pad.so"
results+=(deb)
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_config sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKIVREL_SANITIZE=address,undefined
run_config win32 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake"
run_config win64 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-x86_64.cmake"

echo "All configurations passed: ${results[*]}"
