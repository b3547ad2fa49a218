# Sourced by the tests that drive the program from the shell.

# Waits for a shell condition, up to $2 tenths of a second (30 s unless given), looking again
# every 50 ms; fails when the time is up.
wait_for() {
    tries=0
    until eval "$1"; do
        tries=$((tries + 1))
        [ "$tries" -le "$((${2:-300} * 2))" ] || return 1
        sleep 0.05
    done
}
