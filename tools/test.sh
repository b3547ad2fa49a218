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

# The desktop entry and the AppStream metainfo validate.
desktop-file-validate resources/desktop/ru.stranarium.Stranarium.desktop
appstreamcli validate --no-net --pedantic resources/desktop/ru.stranarium.Stranarium.metainfo.xml

build build/release
(cd build/release && ctest --output-on-failure -j "$jobs")

build build/nogui -DSTRANARIUM_GUI=OFF
(cd build/nogui && ctest --output-on-failure -j "$jobs")

build build/sanitize -DSTRANARIUM_SANITIZE=ON
(cd build/sanitize && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j "$jobs")

# Fuzzers, each for a bounded time, in parallel, under AddressSanitizer and UBSan.
if command -v clang++ >/dev/null; then
    cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        -DSTRANARIUM_GUI=OFF -DSTRANARIUM_TESTS=OFF -DSTRANARIUM_FUZZ=ON -DSTRANARIUM_SANITIZE=ON >/dev/null
    cmake --build build/fuzz -j "$jobs"
    pids=()
    fuzz() { # target, seconds, seed folders...
        local target=$1 seconds=$2; shift 2
        local bin=build/fuzz/fuzz/$target
        [ -x "$bin" ] || return 0
        local work=build/fuzz/corpus-$target; mkdir -p "$work"
        local seeds=(); for s in "$@"; do [ -d "$s" ] && seeds+=("$s"); done
        "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
            "$work" "${seeds[@]}" >"build/fuzz/$target.log" 2>&1 &
        pids+=($!)
    }
    fuzz fuzz_textfile 30 tests/data
    fuzz fuzz_bitmap 60 ../shared/corpus/bmpsuite/g ../shared/corpus/bmpsuite/q ../shared/corpus/bmpsuite/b
    fuzz fuzz_midi 30 ../shared/corpus/midi/jazz-soft
    failed=0
    for p in "${pids[@]}"; do wait "$p" || failed=1; done
    for log in build/fuzz/*.log; do [ -e "$log" ] || continue; echo "== $log"; tail -n 3 "$log"; done
    [ "$failed" -eq 0 ] || { echo "a fuzzer found a failure"; exit 1; }
fi
