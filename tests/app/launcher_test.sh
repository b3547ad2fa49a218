#!/bin/sh
# The installed command `stranarium` starts the program in the user's own database folder when
# there is one, and in the installed sample otherwise. Run as: launcher_test.sh BUILD_DIR
set -eu
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/usr
cmake --install "$build" --prefix "$prefix" >/dev/null
cd "$tmp"
sample=$prefix/share/stranarium
failures=0

# The installed sample is complete.
"$prefix/bin/stranarium-dbcheck" "$sample" >/dev/null || { echo "FAIL: installed sample does not check"; failures=$((failures + 1)); }

# Starts the command with the environment given, waits until the program runs, and prints the
# folder it runs in; then ends it as a logout would.
started_in() {
    env -i PATH="$PATH" QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} \
        "$@" "$prefix/bin/stranarium" >"$tmp/log" 2>&1 &
    pid=$!
    # Running: the program itself, with its handler for the end of the session in place (SIGTERM
    # among the caught signals), so that the logout below ends it normally.
    tries=0
    until [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$prefix/libexec/stranarium/stranarium" ] &&
        [ $((0x$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$pid/status") & 0x4000)) -ne 0 ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 600 ] || ! kill -0 "$pid" 2>/dev/null; then
            echo "program did not start:" >&2; cat "$tmp/log" >&2
            kill -KILL "$pid" 2>/dev/null || true
            return 1
        fi
        sleep 0.05
    done
    readlink "/proc/$pid/cwd"
    kill -TERM "$pid"
    tries=0
    while kill -0 "$pid" 2>/dev/null && [ "$(sed -n 's/^State:[[:space:]]*\(.\).*/\1/p' "/proc/$pid/status")" != Z ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 600 ]; then
            echo "program did not end on SIGTERM (an error box?):" >&2; cat "$tmp/log" >&2
            kill -KILL "$pid"
            return 1
        fi
        sleep 0.05
    done
    wait "$pid" || { echo "program ended with $?" >&2; return 1; }
}

check() { # case name, expected folder, environment assignments...
    name=$1 expected=$2; shift 2
    actual=$(started_in "$@") || actual="(failed)"
    if [ "$actual" != "$expected" ]; then
        echo "FAIL: $name: started in $actual, expected $expected"
        failures=$((failures + 1))
    fi
}

# Own copies are whole databases, so that the program starts without an error box and a logout
# ends it.
mkdir -p "$tmp/data/stranarium" "$tmp/empty/stranarium" "$tmp/my home/.local/share/stranarium" \
    "$tmp/nofolder/stranarium" "$tmp/rel/stranarium"
cp -R "$sample/database" "$tmp/data/stranarium/"
cp -R "$sample/database" "$tmp/my home/.local/share/stranarium/Database"
cp -R "$sample/database" "$tmp/rel/stranarium/"
touch "$tmp/nofolder/stranarium/database"

check "no own copy" "$sample" HOME="$tmp/none" XDG_DATA_HOME="$tmp/none"
check "own copy in XDG_DATA_HOME" "$tmp/data/stranarium" HOME="$tmp/none" XDG_DATA_HOME="$tmp/data"
check "own folder without a database" "$sample" HOME="$tmp/none" XDG_DATA_HOME="$tmp/empty"
check "a file named database" "$sample" HOME="$tmp/none" XDG_DATA_HOME="$tmp/nofolder"
check "default data folder, other letter case, space in the path" "$tmp/my home/.local/share/stranarium" \
    HOME="$tmp/my home"
# A relative XDG_DATA_HOME is ignored, as if unset (the tests run in $tmp, which holds rel/).
check "relative XDG_DATA_HOME" "$sample" HOME="$tmp/none" XDG_DATA_HOME=rel

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "launcher: all cases passed"
