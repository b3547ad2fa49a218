#!/bin/sh
# Started without any display, the program says in one line that it needs a graphical session
# and exits with code 1, whichever window system the toolkit tried. Run as: nodisplay_test.sh PROGRAM
set -u
program=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

check() { # case name, environment assignments...
    name=$1; shift
    env -i PATH="$PATH" HOME="$tmp" XDG_RUNTIME_DIR="$tmp" ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} "$@" \
        "$program" >"$tmp/out" 2>"$tmp/err" </dev/null
    rc=$?
    lines=$(wc -l <"$tmp/err")
    if [ "$rc" -ne 1 ] || [ "$lines" -ne 1 ] || [ -s "$tmp/out" ] ||
        ! grep -q "нужен графический сеанс" "$tmp/err" || ! grep -q "needs a graphical session" "$tmp/err"; then
        echo "FAIL: $name: exit code $rc, standard error:"; cat "$tmp/err"
        failures=$((failures + 1))
    fi
}

check "no display at all"
check "a display that is not there" DISPLAY=:9999
check "a Wayland display that is not there" WAYLAND_DISPLAY=stranarium-test-none XDG_SESSION_TYPE=wayland
check "both not there" DISPLAY=:9999 WAYLAND_DISPLAY=stranarium-test-none

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "no display: all cases passed"
