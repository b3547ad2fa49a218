#!/bin/sh
# The program against a sound server that stops answering (SIGSTOP) while an anthem plays: a
# country switch is answered and the window goes on taking input, and a logout (SIGTERM), a
# closed terminal (SIGHUP) or the close button ends the program at once with code 0; with the
# server answering, a logout ends it as quickly.
# Runs on a private X display and a private PulseAudio with a null sink; the server is always
# resumed and ended. Run as: soundserver_test.sh PROGRAM SAMPLE_FOLDER
set -u
program=$1 sample=$2
for tool in Xvfb xdotool pulseaudio pactl; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (tools/deps.sh installs it)"; exit 1; }
done
tmp=$(mktemp -d)
chmod 700 "$tmp"
xvfb_pid= pulse_pid= app_pid=
cleanup() {
    [ -z "$app_pid" ] || kill -KILL "$app_pid" 2>/dev/null
    if [ -n "$pulse_pid" ]; then
        kill -CONT "$pulse_pid" 2>/dev/null
        kill -KILL "$pulse_pid" 2>/dev/null
    fi
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

. "$(dirname "$0")/../support/waitfor.sh"
now() { date +%s%N; }
ms_since() { echo $((($(now) - $1) / 1000000)); }

# A display of our own, whichever number is free.
Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp 9>"$tmp/display" 2>/dev/null &
xvfb_pid=$!
wait_for '[ -s "$tmp/display" ]' || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat "$tmp/display")"

export PULSE_SERVER="unix:$tmp/native"
start_server() {
    XDG_RUNTIME_DIR=$tmp PULSE_RUNTIME_PATH=$tmp/runtime HOME=$tmp pulseaudio -n --daemonize=no \
        --exit-idle-time=-1 --use-pid-file=no -L "module-native-protocol-unix auth-anonymous=1 socket=$tmp/native" \
        -L "module-null-sink sink_name=null" >/dev/null 2>&1 &
    pulse_pid=$!
    wait_for 'pactl info >/dev/null 2>&1' || { echo "the private sound server did not start"; exit 1; }
}
stream_listed() { pactl list sink-inputs 2>/dev/null | grep -q 'application.name = "Странарий"'; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Starts the program and plays the second country's anthem from the keyboard: Down selects the
# country, Shift+Tab goes round to the player, whose first button, Play, Space presses.
start_playing() {
    (cd "$sample" && exec env -i PATH="$PATH" HOME="$tmp" XDG_RUNTIME_DIR="$tmp" DISPLAY="$DISPLAY" \
        PULSE_SERVER="$PULSE_SERVER" LC_ALL=C.UTF-8 ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} \
        "$program" >/dev/null 2>"$tmp/program.log") &
    app_pid=$!
    # Input is taken once the main window is shown and the loop runs, with the logout handler set.
    wait_for '[ $((0x$(sed -n "s/^SigCgt:[[:space:]]*//p" /proc/$app_pid/status 2>/dev/null || echo 0) & 0x4000)) -ne 0 ]' ||
        { echo "the program did not start:"; cat "$tmp/program.log"; exit 1; }
    wait_for 'xdotool search --onlyvisible --name "^Странарий$" >/dev/null 2>&1' ||
        { echo "the main window was not shown"; exit 1; }
    xdotool key Down
    xdotool key shift+Tab space
    wait_for stream_listed || { echo "the anthem's stream did not come"; exit 1; }
}

# Sends the signal (TERM unless named; "close" presses Button3 instead) and checks the end: code 0
# within the bound (ms).
logout_ends() { # case, bound[, signal]
    started=$(now)
    if [ "${3:-}" = close ]; then
        xdotool key Tab Tab Tab Tab Tab Tab space # from the player round to Button3
    else
        kill -"${3:-TERM}" "$app_pid"
    fi
    wait_for '! kill -0 $app_pid 2>/dev/null || [ "$(sed -n "s/^State:[[:space:]]*\([A-Z]\).*/\1/p" /proc/$app_pid/status)" = Z ]' 100
    if kill -0 "$app_pid" 2>/dev/null && [ "$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' /proc/$app_pid/status)" != Z ]; then
        fail "$1: the program was still running $(ms_since "$started") ms after the signal"
        return
    fi
    wait "$app_pid"
    rc=$?
    elapsed=$(ms_since "$started")
    app_pid=
    [ "$rc" -eq 0 ] || fail "$1: the program ended with $rc on the signal"
    [ "$elapsed" -le "$2" ] || fail "$1: the program took $elapsed ms to end, more than $2 ms"
    echo "$1: ended with $rc in $elapsed ms"
}

start_server

# Two switches to the next country while the server is stopped (Tab to ListBox1, Down). The first
# ends the sound: once the player's idle grace (1.5 s) has passed, the stream is let go while its
# write hangs in the stopped server; nothing outside shows when, so the test lets 2.5 s pass. The
# second switch opens the next anthem meanwhile, and then the About window is opened from the
# keyboard (four Tabs to Button2, Space): once it is on view, every key before it has been handled.
start_playing
kill -STOP "$pulse_pid"
xdotool key Tab Down
sleep 2.5
started=$(now)
xdotool key Down Tab Tab Tab Tab space
if wait_for 'xdotool search --onlyvisible --name "^О программе$" >/dev/null 2>&1' 20; then
    echo "switch with the server stopped: answered in $(ms_since "$started") ms"
else
    fail "switch with the server stopped: the window took no input for $(ms_since "$started") ms"
fi
logout_ends "logout after the switch, server stopped" 3000
kill -CONT "$pulse_pid"

# A logout, the terminal closed, or the main window closed with Button3, while the anthem plays
# into the stopped server. (Interrupts are not sent: a shell starts its background jobs with them ignored, and the program keeps that.)
for signal in TERM HUP close; do
    start_playing
    kill -STOP "$pulse_pid"
    logout_ends "$signal while playing, server stopped" 3000 "$signal"
    kill -CONT "$pulse_pid"
done

# And while it plays into a server that answers: the stream is closed on the way out.
start_playing
logout_ends "logout while playing, server answering" 3000
wait_for '! stream_listed' 50 || fail "the stream outlived the program"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "sound server: all cases passed"
