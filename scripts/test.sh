#!/usr/bin/env bash
# Sets everything up, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and runs the
# whole test suite, then replays the fuzz programs' seeds and regression files (a clang build of its
# own). QZ_SANITIZE=OFF builds the suite without the sanitizers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/fixtures.sh"
export QZ_BUILD_DIR=${QZ_BUILD_DIR:-$root/build-test}
bash "$root/scripts/build.sh" -DQZ_SANITIZE="${QZ_SANITIZE:-ON}"
export QUAVERLARK_AUDIO=null
(cd "$QZ_BUILD_DIR" && ctest --output-on-failure -j "$(nproc)")
bash "$root/scripts/fuzz.sh" replay
