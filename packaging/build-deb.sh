#!/usr/bin/env bash
# Builds the Debian package kivrel_<version>_<arch>.deb in BUILD_DIR
# (default build-deb): a Release build with Debian's hardening flags, the
# programs only, packed by CPack from the install rules. Prints its path.
#   packaging/build-deb.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(mkdir -p "${1:-$root/build-deb}" && cd "${1:-$root/build-deb}" && pwd)"

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVREL_TESTS=OFF \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >"$build/configure.log"
cmake --build "$build" -j "${KIVREL_JOBS:-8}" >"$build/build.log" || { tail -50 "$build/build.log"; exit 1; }
(cd "$build" && cpack -G DEB >"$build/cpack.log") || { cat "$build/cpack.log"; exit 1; }
ls "$build"/kivrel_*_"$(dpkg --print-architecture)".deb
