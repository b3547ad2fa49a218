#!/bin/sh
# What the session shows of the installed program under a window manager: the window that the
# window manager lists carries the title derived from the program's file name, «Странарий», and the
# window class that the desktop entry names in StartupWMClass; so does the error box at start.
# Needs the X display with openbox that the test command names in STRANARIUM_TEST_DISPLAY; skips
# (exit code 77) without it. Run as: title_test.sh BUILD_DIR DESKTOP_FILE
set -u
build=$1 entry=$2
[ -n "${STRANARIUM_TEST_DISPLAY:-}" ] || { echo "STRANARIUM_TEST_DISPLAY is not set: skipped"; exit 77; }
export DISPLAY="$STRANARIUM_TEST_DISPLAY"
title=Странарий
tmp=$(mktemp -d)
app_pid=
cleanup() {
    [ -z "$app_pid" ] || kill -KILL "$app_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
prefix=$tmp/usr
cmake --install "$build" --prefix "$prefix" >/dev/null || exit 1
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Waits up to 60 s for a shell condition.
wait_for() {
    tries=0
    until eval "$1"; do
        tries=$((tries + 1))
        [ "$tries" -le 1200 ] || return 1
        sleep 0.05
    done
}

# The windows of the program that the window manager lists.
listed() {
    for window in $(xprop -root _NET_CLIENT_LIST | sed -n 's/.*# //p' | tr ',' ' '); do
        [ "$(xprop -id "$window" _NET_WM_PID 2>/dev/null | sed -n 's/.* = //p')" = "$app_pid" ] &&
            echo "$window"
    done
}

# One value of a window's text property: xprop writes the bytes beyond ASCII of a STRING as octal
# escapes, which printf takes back.
property() { # window, property, [number of the value, from 1]
    value=$(xprop -notype -id "$1" "$2" | sed -n 's/^[^=]*= //p' |
        awk -v n="${3:-1}" -F '", "' '{ v = $n; sub(/^"/, "", v); sub(/"$/, "", v); print v }' |
        sed 's/\\\([0-7][0-7][0-7]\)/\\0\1/g')
    printf '%b\n' "$value"
}

# The installed command, as the desktop entry starts it, on the user's copy of the sample.
env -i PATH="$PATH" DISPLAY="$DISPLAY" HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp" LC_ALL=C.UTF-8 \
    ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} "$prefix/bin/stranarium" >"$tmp/log" 2>&1 &
app_pid=$!
if wait_for '[ -n "$(listed)" ] || ! kill -0 $app_pid 2>/dev/null' && [ -n "$(listed)" ]; then
    windows=$(listed)
    [ "$(echo "$windows" | wc -l)" -eq 1 ] || fail "main window: the window manager lists $(echo "$windows" | wc -l) windows"
    window=$(echo "$windows" | head -n 1)
    [ "$(property "$window" _NET_WM_NAME)" = "$title" ] ||
        fail "main window: title \"$(property "$window" _NET_WM_NAME)\", expected \"$title\""
    [ "$(property "$window" WM_CLASS 2)" = "$wm_class" ] ||
        fail "main window: class \"$(property "$window" WM_CLASS 2)\", the desktop entry's StartupWMClass \"$wm_class\""
else
    fail "main window: not listed by the window manager"; cat "$tmp/log"
fi
kill -KILL "$app_pid" 2>/dev/null
wait "$app_pid" 2>/dev/null
app_pid=

# In a folder without a database the catalogue is missing: an error box at start, under the title.
mkdir "$tmp/empty"
cd "$tmp/empty"
env -i PATH="$PATH" DISPLAY="$DISPLAY" HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp" LC_ALL=C.UTF-8 \
    ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} "$prefix/libexec/stranarium/$title" >"$tmp/log" 2>&1 &
app_pid=$!
dialog() {
    for window in $(listed); do
        xprop -id "$window" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG && echo "$window"
    done
}
if wait_for '[ -n "$(dialog)" ] || ! kill -0 $app_pid 2>/dev/null' && [ -n "$(dialog)" ]; then
    box=$(dialog | head -n 1)
    [ "$(property "$box" _NET_WM_NAME)" = "$title" ] ||
        fail "error box: title \"$(property "$box" _NET_WM_NAME)\", expected \"$title\""
    [ "$(property "$box" WM_CLASS 2)" = "$wm_class" ] ||
        fail "error box: class \"$(property "$box" WM_CLASS 2)\", the desktop entry's StartupWMClass \"$wm_class\""
else
    fail "error box: not listed by the window manager"; cat "$tmp/log"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "title: «$title» and class «$wm_class» on the main window and the error box"
