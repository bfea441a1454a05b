#!/usr/bin/env bash
# Sets everything up, builds, and starts the player. Arguments go to the player (files to add).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
exec "${QZ_BUILD_DIR:-$root/build}/bin/quaverlark" "$@"
