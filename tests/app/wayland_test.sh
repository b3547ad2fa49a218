#!/bin/sh
# On a Wayland compositor (weston, headless) the toolkit picks Wayland by itself, the main window
# asks to cover the screen, and every window carries the desktop entry's name as its app id, which
# ties it to the menu entry. Run as: wayland_test.sh PROGRAM SAMPLE_FOLDER DESKTOP_FILE
set -u
program=$1 sample=$2 entry=$3
command -v weston >/dev/null || { echo "weston is not installed"; exit 1; }
tmp=$(mktemp -d)
chmod 700 "$tmp"
weston_pid=
app_pid=
cleanup() {
    [ -z "$app_pid" ] || kill -KILL "$app_pid" 2>/dev/null
    [ -z "$weston_pid" ] || kill "$weston_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

. "$(dirname "$0")/../support/waitfor.sh"

XDG_RUNTIME_DIR=$tmp weston --backend=headless-backend.so --use-pixman --width=1024 --height=768 \
    --socket=wayland-test --idle-time=0 --no-config >"$tmp/weston.log" 2>&1 &
weston_pid=$!
wait_for '[ -S "$tmp/wayland-test" ]' || { echo "weston did not start:"; cat "$tmp/weston.log"; exit 1; }

cd "$sample"
env -i PATH="$PATH" HOME="$tmp" XDG_RUNTIME_DIR="$tmp" WAYLAND_DISPLAY=wayland-test WAYLAND_DEBUG=client \
    LC_ALL=C.UTF-8 ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} "$program" >/dev/null 2>"$tmp/client.log" &
app_pid=$!
if ! wait_for 'grep -q "xdg_toplevel@[0-9]*\.set_fullscreen" "$tmp/client.log" || ! kill -0 $app_pid 2>/dev/null'; then
    echo "the main window did not ask to cover the screen"; exit 1
fi
kill -0 "$app_pid" 2>/dev/null || { echo "the program ended:"; grep -v '^\[' "$tmp/client.log"; exit 1; }

failures=0
app_id=$(basename "$entry" .desktop)
ids=$(sed -n 's/.*xdg_toplevel@[0-9]*\.set_app_id("\([^"]*\)").*/\1/p' "$tmp/client.log" | sort -u)
if [ "$ids" != "$app_id" ]; then
    echo "FAIL: app ids \"$ids\", expected \"$app_id\" (the desktop entry's name)"
    failures=$((failures + 1))
fi

# A logout ends it normally, once its handler for the end of the session is in place.
wait_for '[ $((0x$(sed -n "s/^SigCgt:[[:space:]]*//p" /proc/$app_pid/status) & 0x4000)) -ne 0 ]'
kill -TERM "$app_pid"
wait "$app_pid"
rc=$?
app_pid=
if [ "$rc" -ne 0 ]; then
    echo "FAIL: the program ended with $rc on SIGTERM"
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || exit 1
echo "wayland: fullscreen main window, app id $app_id"
