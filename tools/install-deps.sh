#!/usr/bin/env bash
# Installs what building and testing Kivrel needs on Debian 12, and nothing
# when it is all there already. Run as root, or with sudo available.
#   tools/install-deps.sh [run|test]
#     run   the Linux program and kivrel-check
#     test  everything the test suite uses (also Wine, mingw-w64 and the
#           virtual machine of tests/vm: QEMU, a kernel, the desktops in it)
set -euo pipefail

want="${1:-test}"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

run_pkgs=(build-essential cmake ninja-build pkg-config
  nlohmann-json3-dev libyaml-cpp-dev libcli11-dev libutfcpp-dev
  qt6-base-dev libsdl2-dev libx11-dev libxtst-dev libxcb1-dev libxkbcommon-dev libxkbcommon-x11-dev libwayland-dev
  fonts-noto-cjk fonts-liberation fontconfig)

test_pkgs=("${run_pkgs[@]}"
  googletest libgtest-dev libgmock-dev libbenchmark-dev libxml2-dev
  clang libclang-rt-14-dev
  xvfb xterm x11-utils x11-xkb-utils xdotool imagemagick librsvg2-bin openbox locales
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64 zip
  python3 python3-pyatspi gir1.2-atspi-2.0 at-spi2-core
  wine wine64 wine32:i386 fonts-wine
  kakasi manpages-ja
  dpkg-dev lintian desktop-file-utils nsis
  qemu-system-x86 linux-image-amd64 busybox-static kmod udev acl
  xserver-xorg-core xserver-xorg-video-dummy xserver-xorg-input-libinput
  sway seatd wev qt6-wayland xwayland
  dbus-bin dbus-daemon fcitx5 fcitx5-mozc)

case "$want" in
  run) pkgs=("${run_pkgs[@]}") ;;
  test) pkgs=("${test_pkgs[@]}") ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
      $SUDO dpkg --add-architecture i386
    fi
  fi
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ "$want" = test ]; then
  # The Windows program under Wine needs the Japanese code page.
  if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf8$'; then
    $SUDO sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null
  fi
fi
