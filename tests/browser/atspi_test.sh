#!/bin/sh
# A screen reader over the real accessibility bus: a private session bus, the accessibility bus
# and its registry, the program under a private X server, and a client that asks the description
# pane for every kind of boundary at the end of its text. The program must answer every question
# and still end on SIGTERM. Run as: atspi_test.sh PROGRAM SAMPLE_FOLDER CLIENT
set -u
program=$1 sample=$2 client=$3
for tool in Xvfb dbus-daemon /usr/libexec/at-spi-bus-launcher /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 1; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "python3-pyatspi is not installed"; exit 1; }
tmp=$(mktemp -d)
chmod 700 "$tmp"
xvfb_pid= bus_pid= launcher_pid= app_pid=
cleanup() {
    [ -z "$app_pid" ] || kill -KILL "$app_pid" 2>/dev/null
    [ -z "$launcher_pid" ] || kill "$launcher_pid" 2>/dev/null
    [ -z "$bus_pid" ] || kill "$bus_pid" 2>/dev/null
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

# Waits up to 30 s for a shell condition.
wait_for() {
    tries=0
    until eval "$1"; do
        tries=$((tries + 1))
        [ "$tries" -le 600 ] || return 1
        sleep 0.05
    done
}

Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
wait_for '[ -s "$tmp/display" ]' || { echo "Xvfb did not start:"; cat "$tmp/xvfb.log"; exit 1; }
display=:$(cat "$tmp/display")

dbus-daemon --session --nofork --print-address=5 5>"$tmp/bus" 2>"$tmp/bus.log" &
bus_pid=$!
wait_for '[ -s "$tmp/bus" ]' || { echo "the session bus did not start:"; cat "$tmp/bus.log"; exit 1; }
bus=$(head -n 1 "$tmp/bus")

# Runs a command in the test's environment in place of the shell that runs it: started in the
# background, its process id is the command's own.
run() {
    exec env -i PATH="$PATH" HOME="$tmp" XDG_RUNTIME_DIR="$tmp" DISPLAY="$display" LC_ALL=C.UTF-8 \
        DBUS_SESSION_BUS_ADDRESS="$bus" NO_AT_BRIDGE=0 "$@"
}
run /usr/libexec/at-spi-bus-launcher --launch-immediately >"$tmp/launcher.log" 2>&1 &
launcher_pid=$!

cd "$sample"
run QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} \
    "$program" >/dev/null 2>"$tmp/program.log" &
app_pid=$!
# Ready once its handler for the end of the session is in place.
wait_for '[ $((0x$(sed -n "s/^SigCgt:[[:space:]]*//p" /proc/$app_pid/status 2>/dev/null || echo 0) & 0x4000)) -ne 0 ] || ! kill -0 $app_pid 2>/dev/null'
kill -0 "$app_pid" 2>/dev/null || { echo "the program ended:"; cat "$tmp/program.log"; exit 1; }

failures=0
# Every answer comes at once; a search that never ends is cut off by the bound.
if ! (run timeout 120 /usr/bin/python3 "$client"); then
    echo "FAIL: the client did not get every answer"
    failures=$((failures + 1))
fi

kill -TERM "$app_pid"
if ! wait_for '! kill -0 $app_pid 2>/dev/null || grep -q "^State:[[:space:]]*Z" /proc/$app_pid/status'; then
    echo "FAIL: the program did not end on SIGTERM"
    failures=$((failures + 1))
else
    wait "$app_pid"
    rc=$?
    app_pid=
    [ "$rc" -eq 0 ] || { echo "FAIL: the program ended with $rc on SIGTERM"; failures=$((failures + 1)); }
fi

[ "$failures" -eq 0 ] || exit 1
echo "atspi: every boundary answered at the end of the description"
