#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that everything a
# desktop needs landed where it looks for it.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"; source="$2"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

fail=0
expect() { if ! eval "$1"; then echo "FAIL: $2"; fail=1; fi; }
for f in bin/kivrel bin/kivrel-check; do
  expect "[ -x '$prefix/$f' ]" "$f installed and executable"
done
for f in share/applications/kivrel.desktop share/icons/hicolor/scalable/apps/kivrel.svg \
         share/icons/hicolor/48x48/apps/kivrel.png share/icons/hicolor/256x256/apps/kivrel.png \
         share/man/man1/kivrel.1.gz share/man/man1/kivrel-check.1.gz share/doc/kivrel/copyright; do
  expect "[ -s '$prefix/$f' ]" "$f installed"
done
rule="$prefix/lib/udev/rules.d/70-kivrel-uinput.rules"
expect "grep -q 'KERNEL==\"uinput\".*TAG+=\"uaccess\".*static_node=uinput' '$rule'" \
  "the udev rule for /dev/uinput installed under lib/udev/rules.d"
expect "! grep -v '^#' '$rule' | grep -Eq 'GROUP|MODE'" "the rule gives the node to the seat user alone"
expect "cmp -s '$source/data/KeyTable2.ini' '$prefix/share/kivrel/data/KeyTable2.ini'" \
  "the default key table installed as share/kivrel/data/KeyTable2.ini"
expect "cmp -s '$source/data/en/KeyTable2.ini' '$prefix/share/kivrel/en/data/KeyTable2.ini'" \
  "the English key table installed as share/kivrel/en/data/KeyTable2.ini"

entry="$prefix/share/applications/kivrel.desktop"
start="$prefix/libexec/kivrel/kivrel-desktop"
expect "grep -qx 'Exec=$start' '$entry'" "Exec names the installed start-up"
expect "[ -x '$start' ]" "the start-up installed and executable"
expect "grep -q 'exec \"$prefix/bin/kivrel\"' '$start'" "the start-up runs the installed program"
expect "grep -q 'cd -- \"$prefix/share/kivrel\"' '$start'" "the start-up falls back to the shipped table's folder"
# The folder it starts Kivrel in (the program replaced by pwd): a relative
# XDG_CONFIG_HOME is ignored, and CDPATH leads nowhere else.
home="$prefix/home"; mkdir -p "$home/.config/kivrel/data" "$prefix/rel/cfg/kivrel/data" "$prefix/cdp/cfg/kivrel"
touch "$home/.config/kivrel/data/KeyTable2.ini" "$prefix/rel/cfg/kivrel/data/KeyTable2.ini"
sed 's|^exec .*|pwd|' "$start" >"$prefix/start-pwd"
started() { (cd "$prefix/rel" && env HOME="$home" CDPATH="$prefix/cdp" "$@" sh "$prefix/start-pwd"); }
expect "[ \"\$(started XDG_CONFIG_HOME=cfg)\" = '$home/.config/kivrel' ]" "a relative XDG_CONFIG_HOME is ignored"
expect "[ \"\$(started XDG_CONFIG_HOME='$prefix/rel/cfg')\" = '$prefix/rel/cfg/kivrel' ]" "an absolute XDG_CONFIG_HOME is used"
# Without a table of the user's own, the locale chooses the shipped one.
nohome="$prefix/nohome"; mkdir -p "$nohome"
shipped() { env -u LC_ALL -u LC_MESSAGES -u LANG -u XDG_CONFIG_HOME HOME="$nohome" "$@" sh "$prefix/start-pwd"; }
expect "[ \"\$(shipped LANG=ja_JP.UTF-8)\" = '$prefix/share/kivrel' ]" "a Japanese locale starts with the Japanese table"
expect "[ \"\$(shipped LANG=ja_JP.UTF-8 LC_ALL=en_GB.UTF-8)\" = '$prefix/share/kivrel/en' ]" \
  "LC_ALL comes before LANG"
expect "[ \"\$(shipped LANG=en_US.UTF-8 LC_MESSAGES=ja_JP.UTF-8)\" = '$prefix/share/kivrel' ]" \
  "LC_MESSAGES comes before LANG"
for other in en_US.UTF-8 de_DE.UTF-8 C.UTF-8 ''; do
  expect "[ \"\$(shipped LANG='$other')\" = '$prefix/share/kivrel/en' ]" "LANG='$other' starts with the English table"
done
expect "grep -qx 'Path=$prefix/share/kivrel' '$entry'" "Path is the folder holding data/KeyTable2.ini"
expect "grep -qx 'Icon=kivrel' '$entry'" "Icon names the themed icon"
expect "grep -qx 'Type=Application' '$entry'" "a desktop application"
if command -v desktop-file-validate >/dev/null; then
  expect "desktop-file-validate '$entry'" "the entry validates"
fi
exit $fail
