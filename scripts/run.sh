#!/usr/bin/env bash
# Sets everything up, builds, and starts the player.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
echo "built the engine library and its tests in build/; the player program is not part of this build yet"
