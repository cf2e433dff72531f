#!/usr/bin/env bash
# Installs what is missing, builds Kivrel for this desktop and starts it from
# the repository root, where it finds data/KeyTable2.ini.
set -euo pipefail
exec "$(dirname "$0")/../platform/linux/run.sh" "$@"
