#!/bin/sh
# The program over the real accessibility bus: a private X display, session bus and registry,
# and a reader of the bus that checks the names and states a screen reader is told (the main
# window, About, the search window, and the error box of a missing description); then a screen reader's client asks
# the description pane for every kind of boundary at the end of its text, and the program must
# answer every question and still end on SIGTERM; then keys pressed in the description pane and
# in the articles window's name editor must each bring the caret's move, and questions of a
# range's extents reaching outside the text must be answered at once; and Orca, the screen reader,
# must say the pane's next line after Down.
# Run as: atspi_test.sh PROGRAM SAMPLE_FOLDER CHECKER CLIENT
set -u
program=$1 sample=$2 checker=$3 client=$4
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdotool orca dbus-daemon /usr/libexec/at-spi-bus-launcher /usr/libexec/at-spi2-registryd; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (tools/deps.sh installs it)"; exit 1; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "python3-pyatspi is not installed (tools/deps.sh installs it)"; exit 1; }
tmp=$(mktemp -d)
pids=
app_pid=
cleanup() {
    [ -z "$app_pid" ] || kill -KILL "$app_pid" 2>/dev/null
    for pid in $pids; do kill "$pid" 2>/dev/null; done
    [ -z "${bus_pid:-}" ] || kill "$bus_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null &
pids="$pids $!"
tries=0
until [ -s "$tmp/display" ]; do
    tries=$((tries + 1)); [ "$tries" -le 600 ] || { echo "Xvfb did not start"; exit 1; }
    sleep 0.05
done
# The program runs on this display whatever platform the caller's environment names (a Qt test
# suite is often run with QT_QPA_PLATFORM=offscreen, which reaches no accessibility bus).
export DISPLAY=":$(head -n 1 "$tmp/display")" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$tmp/bus"
DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p "$tmp/bus")
bus_pid=$(sed -n 2p "$tmp/bus")
export DBUS_SESSION_BUS_ADDRESS
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids="$pids $!"
/usr/libexec/at-spi2-registryd >/dev/null 2>&1 &
pids="$pids $!"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 HOME="$tmp" XDG_RUNTIME_DIR="$tmp" LC_ALL=C.UTF-8

. "$(dirname "$0")/../support/waitfor.sh"

failures=0
cd "$sample"
first=$(head -n 1 database/countries.dat | tr -d '\r' | iconv -f CP1251 -t UTF-8)
"$program" >"$tmp/app.log" 2>&1 &
app_pid=$!
/usr/bin/python3 "$checker" browse "$first" || failures=$((failures + 1))
kill "$app_pid"; wait "$app_pid" 2>/dev/null; app_pid=

# Every boundary at the end of the description is answered at once; a search that never ends is
# cut off by the bound. The program is ready once its handler for the end of the session is in
# place, and it must still obey SIGTERM.
${ASAN_OPTIONS:+env ASAN_OPTIONS=$ASAN_OPTIONS} "$program" >"$tmp/app.log" 2>&1 &
app_pid=$!
wait_for '[ $((0x$(sed -n "s/^SigCgt:[[:space:]]*//p" /proc/$app_pid/status 2>/dev/null || echo 0) & 0x4000)) -ne 0 ] || ! kill -0 $app_pid 2>/dev/null'
timeout 120 /usr/bin/python3 "$client" || { echo "FAIL: the client did not get every answer"; failures=$((failures + 1)); }
kill -TERM "$app_pid"
if ! wait_for '! kill -0 $app_pid 2>/dev/null || grep -q "^State:[[:space:]]*Z" /proc/$app_pid/status'; then
    echo "FAIL: the program did not end on SIGTERM"
    failures=$((failures + 1))
else
    wait "$app_pid"
    rc=$?
    [ "$rc" -eq 0 ] || { echo "FAIL: the program ended with $rc on SIGTERM"; failures=$((failures + 1)); }
fi
app_pid=

# The search window: its field, its list, the count and every row as a screen reader reads them.
"$program" >"$tmp/app.log" 2>&1 &
app_pid=$!
/usr/bin/python3 "$checker" search || failures=$((failures + 1))
kill "$app_pid"; wait "$app_pid" 2>/dev/null; app_pid=

# The caret over the bus: the main window given the keyboard (no window manager gives it here).
"$program" >"$tmp/app.log" 2>&1 &
app_pid=$!
wait_for '[ -n "$(xdotool search --onlyvisible --name "^Странарий\$" 2>/dev/null)" ]'
xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^Странарий$' | tail -n 1)"
timeout 120 /usr/bin/python3 "$here/atspi_caret.py" || { echo "FAIL: the caret's moves"; failures=$((failures + 1)); }
kill "$app_pid"; wait "$app_pid" 2>/dev/null; app_pid=

# A screen reader itself: Orca says the pane's next line after Down.
"$program" >"$tmp/app.log" 2>&1 &
app_pid=$!
wait_for '[ -n "$(xdotool search --onlyvisible --name "^Странарий\$" 2>/dev/null)" ]'
xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^Странарий$' | tail -n 1)"
mkdir "$tmp/orca"
timeout 150 /usr/bin/python3 "$here/atspi_orca.py" "$tmp/orca" || { echo "FAIL: Orca and the pane"; failures=$((failures + 1)); }
kill "$app_pid"; wait "$app_pid" 2>/dev/null; app_pid=

# The first country's description gone: the error box comes up at start.
cp -r "$sample/database" "$tmp/database"
rm -f "$tmp/database/страны/$first.txt"
cd "$tmp"
"$program" >"$tmp/app.log" 2>&1 &
app_pid=$!
/usr/bin/python3 "$checker" failure || failures=$((failures + 1))

[ "$failures" -eq 0 ] || { echo "$failures of 6 runs failed"; cat "$tmp/app.log"; exit 1; }
echo "the names and states arrive, every boundary at the end of the description is answered, the caret's moves are told and Orca reads the line"
