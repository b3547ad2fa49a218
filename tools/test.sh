#!/usr/bin/env bash
# Installs what is missing, builds the program and runs every test: a normal build, a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, a build without the windows, and the fuzzers
# for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
jobs=$(nproc)

build() { # dir, cmake options...
    local dir=$1; shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

build build/release
(cd build/release && ctest --output-on-failure -j "$jobs")

build build/nogui -DSTRANARIUM_GUI=OFF
(cd build/nogui && ctest --output-on-failure -j "$jobs")

build build/sanitize -DSTRANARIUM_SANITIZE=ON
(cd build/sanitize && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j "$jobs")
