#!/usr/bin/env bash
# Installs what is missing, builds the program and runs every test: the fuzzers for a bounded
# time, then a normal build, a build without the windows and a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, each with all its tests; last what passed, what was skipped and why,
# and what failed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh test
jobs=$(nproc)

build() { # preset (CMakePresets.json): builds into build/<preset>, warnings as errors
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1" -j "$jobs"
}

# Every include keeps to its layer.
bash tools/checklayers.sh

# Every window layout is a valid designer file: the toolkit's own layout compiler reads each one
# without a complaint.
uic=/usr/lib/qt6/libexec/uic
for layout in resources/layouts/*.ui; do
    complaint=$("$uic" "$layout" -o /dev/null 2>&1) || complaint="${complaint:-uic failed}"
    [ -z "$complaint" ] || { echo "$layout: $complaint"; exit 1; }
done

# Every C++ source is in the house format (.clang-format).
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

# The desktop entry and the AppStream metainfo validate.
desktop-file-validate resources/desktop/ru.stranarium.Stranarium.desktop
appstreamcli validate --no-net --pedantic resources/desktop/ru.stranarium.Stranarium.metainfo.xml

# Fuzzers, each for a bounded time, in parallel, under AddressSanitizer and UBSan.
if command -v clang++ >/dev/null; then
    build fuzz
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
    fuzz fuzz_bitmap 60 tests/corpus/bmpsuite/g tests/corpus/bmpsuite/q tests/corpus/bmpsuite/b
    fuzz fuzz_midi 30 tests/corpus/midi/jazz-soft sample/database/гимны
    fuzz fuzz_mediaservice 30 tests/corpus/midi/jazz-soft sample/database/гимны
    fuzz fuzz_dbpath 30 fuzz/seeds/dbpath
    fuzz fuzz_sourcetext 30 tests/data
    fuzz fuzz_clipboard 30 fuzz/seeds/clipboard
    fuzz fuzz_workingname 30 fuzz/seeds/workingname
    fuzz fuzz_hidden 30 fuzz/seeds/hidden
    fuzz_failed=0
    for p in "${pids[@]}"; do wait "$p" || fuzz_failed=1; done
    lines=3; [ "$fuzz_failed" -eq 0 ] || lines=60
    for log in build/fuzz/*.log; do [ -e "$log" ] || continue; echo "== $log"; tail -n "$lines" "$log"; done
    [ "$fuzz_failed" -eq 0 ] || { echo "a fuzzer found a failure"; exit 1; }
fi

# A desktop for the tests that drive the program under a window manager: Xvfb on a display
# that is free, openbox on it; both stopped when the tests end.
desktop_pids=()
stop_desktop() { for p in "${desktop_pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap stop_desktop EXIT
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
desktop_pids+=($!)
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
export STRANARIUM_TEST_DISPLAY=":$(head -n 1 "$display_file")"
rm -f "$display_file"
DISPLAY=$STRANARIUM_TEST_DISPLAY openbox >/dev/null 2>&1 &
desktop_pids+=($!)

# Each build's tests report to a JUnit file of ctest's; tools/testsummary.py counts what passed,
# what was skipped (with the reason each gave, also for the cases a passing program skipped) and
# what failed, apart.
reports=()
run_tests() { # build dir, then environment assignments for ctest
    local dir=$1; shift
    local report="$PWD/$dir/ctest-junit.xml" rc=0
    rm -f "$report"
    (cd "$dir" && env "$@" ctest --output-on-failure -j "$jobs" --test-output-size-passed 1000000 \
        --test-output-size-failed 1000000 --output-junit "$report") 2>&1 | tee "$dir/ctest.log" || rc=1
    [ -s "$report" ] || { echo "no test report in $dir"; exit 1; }
    reports+=("$report")
    [ "$rc" -eq 0 ] || { echo "tests failed in $dir"; python3 tools/testsummary.py "${reports[@]}" || true; exit 1; }
}

build release
run_tests build/release

# The Debian package builds, and lintian finds no error in it.
rm -f build/release/stranarium_*.deb
(cd build/release && cpack -G DEB >/dev/null)
lintian --fail-on error --tag-display-limit 0 build/release/stranarium_*.deb

build nogui
run_tests build/nogui

build sanitize
# Leaks are not checked: the toolkit keeps caches of its own until the process ends.
run_tests build/sanitize ASAN_OPTIONS=detect_leaks=0

python3 tools/testsummary.py "${reports[@]}"

