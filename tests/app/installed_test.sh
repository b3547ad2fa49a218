#!/bin/sh
# The installed program as an ordinary user meets it under a window manager. Started from the
# desktop entry's command, the window that the window manager lists carries the title derived from
# the program's file name, «Странарий», and the window class that the desktop entry names in
# StartupWMClass, and the articles window renames and deletes in the user's copy of the sample; the
# error box at start carries the same title and class.
# Needs the X display with openbox that the test command names in STRANARIUM_TEST_DISPLAY; skips
# (exit code 77) without it. As root, the user is nobody. Run as: installed_test.sh BUILD_DIR DESKTOP_FILE
set -u
build=$1 entry=$2
[ -n "${STRANARIUM_TEST_DISPLAY:-}" ] || { echo "STRANARIUM_TEST_DISPLAY is not set: skipped"; exit 77; }
export DISPLAY="$STRANARIUM_TEST_DISPLAY"
title=Странарий
tmp=$(mktemp -d)
# The ordinary user must reach the installed program.
chmod 755 "$tmp"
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
sample=$prefix/share/stranarium/database
articles_before=$(ls -A "$sample/статьи")
mkdir "$tmp/home"
user=
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
    user="setpriv --reuid=$(id -u nobody) --regid=$(id -g nobody) --clear-groups"
    chown nobody "$tmp/home"
fi
own=$tmp/home/.local/share/stranarium/database
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

. "$(dirname "$0")/../support/waitfor.sh"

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
# shellcheck disable=SC2086
$user env -i PATH="$PATH" DISPLAY="$DISPLAY" HOME="$tmp/home" LC_ALL=C.UTF-8 \
    ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} "$prefix/bin/stranarium" >"$tmp/log" 2>&1 &
app_pid=$!
if wait_for '[ -n "$(listed)" ] || ! kill -0 $app_pid 2>/dev/null' 600 && [ -n "$(listed)" ]; then
    windows=$(listed)
    [ "$(echo "$windows" | wc -l)" -eq 1 ] || fail "main window: the window manager lists $(echo "$windows" | wc -l) windows"
    window=$(echo "$windows" | head -n 1)
    [ "$(property "$window" _NET_WM_NAME)" = "$title" ] ||
        fail "main window: title \"$(property "$window" _NET_WM_NAME)\", expected \"$title\""
    [ "$(property "$window" WM_CLASS 2)" = "$wm_class" ] ||
        fail "main window: class \"$(property "$window" WM_CLASS 2)\", the desktop entry's StartupWMClass \"$wm_class\""

    # «Статьи», then F2 on the first article under the folder, a new name, and the desktop's
    # «Удалить» from the context menu: the user's copy changes, and the article is in the trash.
    visible() { xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | wc -l; }
    xdotool mousemove 743 470 click 1
    if wait_for '[ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = Статьи ]' 600; then
        xdotool key Down F2 ctrl+a r e n a m e d Return
        wait_for '[ -e "$own/статьи/renamed" ]' 600 || fail "rename: no \"renamed\" in $(ls -A "$own/статьи" | tr '\n' ' ')"
        [ "$(ls -A "$own/статьи" | grep -cvx renamed)" -eq $(($(echo "$articles_before" | wc -l) - 1)) ] ||
            fail "rename: not one article renamed: $(ls -A "$own/статьи" | tr '\n' ' ')"
        shown=$(visible)
        xdotool key Menu
        if wait_for '[ "$(visible)" -gt "$shown" ]' 600; then
            # Открыть, Вырезать, Копировать, Удалить.
            xdotool key Down Down Down Down Return
            wait_for '[ ! -e "$own/статьи/renamed" ]' 600 || fail "delete: \"renamed\" is still there"
            [ -e "$tmp/home/.local/share/Trash/files/renamed" ] || fail "delete: \"renamed\" is not in the trash"
        else
            fail "delete: no context menu"
        fi
    else
        fail "«Статьи» did not open the articles window"
    fi
    [ "$(ls -A "$sample/статьи")" = "$articles_before" ] || fail "the installed sample changed"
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
if wait_for '[ -n "$(dialog)" ] || ! kill -0 $app_pid 2>/dev/null' 600 && [ -n "$(dialog)" ]; then
    box=$(dialog | head -n 1)
    [ "$(property "$box" _NET_WM_NAME)" = "$title" ] ||
        fail "error box: title \"$(property "$box" _NET_WM_NAME)\", expected \"$title\""
    [ "$(property "$box" WM_CLASS 2)" = "$wm_class" ] ||
        fail "error box: class \"$(property "$box" WM_CLASS 2)\", the desktop entry's StartupWMClass \"$wm_class\""
else
    fail "error box: not listed by the window manager"; cat "$tmp/log"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "installed: title «$title» and class «$wm_class» on the main window and the error box; rename and delete in the copy"
