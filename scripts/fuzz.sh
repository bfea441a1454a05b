#!/usr/bin/env bash
# Builds the fuzz programs (fuzz/) with clang into build-fuzz/ (or $QZ_FUZZ_BUILD_DIR), then:
#   fuzz.sh replay                runs each program over its seed corpus and regression files, without
#                                 fuzzing (what CI runs).
#   fuzz.sh run SECONDS [NAME...] fuzzes the named programs (all of them by default) side by side for
#                                 SECONDS each. New inputs go to <build>/work/corpus/NAME, faults to
#                                 <build>/work/faults/NAME-*, each program's log to <build>/work/NAME.log.
#                                 A fault does not stop the run; move its input into
#                                 fuzz/regressions/NAME once it is fixed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QZ_FUZZ_BUILD_DIR:-$root/build-fuzz}
mode=${1:-}
if [ "$mode" != replay ] && { [ "$mode" != run ] || [ -z "${2:-}" ]; }; then
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
fi

if command -v ccache >/dev/null; then
    export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
    export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
fi
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DQZ_FUZZ=ON -DQZ_TESTS=OFF -DQZ_BENCH=OFF \
    >/dev/null
cmake --build "$build" --target qz_fuzz

if [ "$mode" = replay ]; then
    cd "$build"
    exec ctest --output-on-failure -j "$(nproc)"
fi

seconds=$2
shift 2
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    for program in "$build"/fuzz/fuzz_*; do
        names+=("${program##*/fuzz_}")
    done
fi
work=$build/work
export LSAN_OPTIONS=suppressions=$root/fuzz/lsan.supp
mkdir -p "$work/faults"
for name in "${names[@]}"; do
    mkdir -p "$work/corpus/$name"
    seeds=()
    for kind in corpus regressions; do
        [ -d "$root/fuzz/$kind/$name" ] && seeds+=("$root/fuzz/$kind/$name")
    done
    "$build/fuzz/fuzz_$name" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=65536 \
        -artifact_prefix="$work/faults/$name-" "$work/corpus/$name" "${seeds[@]}" >"$work/$name.log" 2>&1 &
done
wait
found=$(find "$work/faults" -type f | wc -l)
echo "fuzzed ${names[*]} for $seconds s each; $found fault inputs in $work/faults"
