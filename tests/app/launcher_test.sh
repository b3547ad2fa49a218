#!/bin/sh
# The installed command `stranarium` starts the program in the user's own database folder, and on
# the first start copies the installed sample there, whole or not at all; when it cannot, it starts
# in the installed sample and says why. Run as: launcher_test.sh BUILD_DIR PROGRAM_FILE_NAME
# (as root: the cases of an ordinary user run as nobody).
set -eu
build=$1 name=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# An ordinary user must reach the installed program and the folders made for it.
chmod 755 "$tmp"
prefix=$tmp/usr
cmake --install "$build" --prefix "$prefix" >/dev/null
cd "$tmp"
sample=$prefix/share/stranarium
program=$prefix/libexec/stranarium/$name
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

[ -x "$program" ] || { echo "the program is not installed as $program"; exit 1; }
# The installed sample is complete.
"$prefix/bin/stranarium-dbcheck" "$sample" >/dev/null || fail "installed sample does not check"
# Read only even for its owner, as on read-only media, so that the copy must be made writable.
chmod -R a-w "$sample/database"

ordinary=
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
    ordinary="setpriv --reuid=$(id -u nobody) --regid=$(id -g nobody) --clear-groups"
fi

# Starts the command with the environment given (after an optional "as nobody"), waits until the
# program runs, and prints the folder it runs in; then ends it as a logout would. What the
# command says on standard error goes to $tmp/log.$tag.
started_in() { # tag, [as nobody], environment assignments...
    tag=$1; shift
    runner=
    if [ "${1:-}" = "as-nobody" ]; then runner=$ordinary; shift; fi
    log=$tmp/log.$tag
    # shellcheck disable=SC2086
    $runner env -i PATH="$PATH" QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 \
        ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} "$@" "$prefix/bin/stranarium" >"$log" 2>&1 &
    pid=$!
    # Running: the program itself, with its handler for the end of the session in place (SIGTERM
    # among the caught signals), so that the logout below ends it normally.
    tries=0
    until [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$program" ] &&
        [ $((0x$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$pid/status") & 0x4000)) -ne 0 ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 600 ] || ! kill -0 "$pid" 2>/dev/null; then
            echo "program did not start:" >&2; cat "$log" >&2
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
            echo "program did not end on SIGTERM (an error box?):" >&2; cat "$log" >&2
            kill -KILL "$pid"
            return 1
        fi
        sleep 0.05
    done
    wait "$pid" || { echo "program ended with $?" >&2; return 1; }
}

check() { # case name, expected folder, [as-nobody], environment assignments...
    case_name=$1 expected=$2; shift 2
    actual=$(started_in main "$@") || actual="(failed)"
    [ "$actual" = "$expected" ] || fail "$case_name: started in $actual, expected $expected"
}

# What the command said: nothing (quiet), or a line naming why the copy was not made.
said_nothing() { # case name, tag
    if grep -q '^stranarium:' "$tmp/log.$2"; then fail "$1: said"; cat "$tmp/log.$2"; fi
}
said_why() { # case name, tag, what the line must hold
    grep -q "^stranarium: .*starting in the installed sample $sample\$" "$tmp/log.$2" ||
        { fail "$1: did not say that it starts in the installed sample"; cat "$tmp/log.$2"; }
    grep -q -- "$3" "$tmp/log.$2" || { fail "$1: did not say why ($3)"; cat "$tmp/log.$2"; }
}

# A whole, writable copy of the sample, and nothing else beside it.
whole_copy() { # case name, own folder
    diff -r "$sample/database" "$2/database" >/dev/null || fail "$1: the copy differs from the sample"
    [ -z "$(find "$2/database" ! -perm -u+w)" ] || fail "$1: the copy is not writable by its owner"
    [ "$(ls -A "$2")" = database ] || fail "$1: beside the copy: $(ls -A "$2" | tr '\n' ' ')"
}

# The first start of an ordinary user copies the sample and starts there; the user can then rename
# and delete in it; a second start uses it as it is.
if [ -n "$ordinary" ]; then
    mkdir "$tmp/user"
    chown nobody "$tmp/user"
    own="$tmp/user/.local/share/stranarium"
    check "first start" "$own" as-nobody HOME="$tmp/user"
    said_nothing "first start" main
    whole_copy "first start" "$own"
    [ "$(stat -c %U "$own/database/countries.dat" 2>/dev/null)" = nobody ] || fail "first start: the copy is not the user's"
    article=$(find "$own/database" -mindepth 2 -path '*/статьи/*' -type f | head -n 1)
    [ -n "$article" ] || fail "first start: no article in the copy"
    if [ -n "$article" ]; then
        $ordinary mv "$article" "$article.renamed" && $ordinary rm "$article.renamed" ||
            fail "first start: the user cannot rename and delete an article in the copy"
    fi
    $ordinary touch "$own/database/mine"
    check "second start" "$own" as-nobody HOME="$tmp/user"
    [ -e "$own/database/mine" ] || fail "second start: the user's file has gone"
    [ -z "$article" ] || [ ! -e "$article" ] || fail "second start: copied again"
    [ "$(ls -A "$own")" = database ] || fail "second start: beside the copy: $(ls -A "$own" | tr '\n' ' ')"

    # A parent that the user cannot write in: the installed sample, and the reason.
    mkdir -p "$tmp/locked"
    chmod 555 "$tmp/locked"
    check "uncreatable own folder" "$sample" as-nobody HOME="$tmp/none" XDG_DATA_HOME="$tmp/locked"
    said_why "uncreatable own folder" main "Permission denied"
    [ -z "$(ls -A "$tmp/locked")" ] || fail "uncreatable own folder: left $(ls -A "$tmp/locked")"

    # A copy that fails half-way (a file of the sample that the user cannot read) leaves nothing.
    unreadable=$(find "$sample/database" -type f -name '*.txt' | head -n 1)
    chmod a-r "$unreadable"
    mkdir "$tmp/half"
    chown nobody "$tmp/half"
    check "copy failing half-way" "$sample" as-nobody HOME="$tmp/none" XDG_DATA_HOME="$tmp/half"
    said_why "copy failing half-way" main "Permission denied"
    [ "$(ls -A "$tmp/half/stranarium")" = "" ] || fail "copy failing half-way: left $(ls -A "$tmp/half/stranarium")"
    chmod a+r "$unreadable"
else
    echo "no ordinary user to run as (not root, or no setpriv or nobody): the read-only cases are not run"
fi

# The default data folder when XDG_DATA_HOME is unset, a space in the path.
check "first start in the default data folder" "$tmp/my home/.local/share/stranarium" HOME="$tmp/my home"
said_nothing "first start in the default data folder" main
whole_copy "first start in the default data folder" "$tmp/my home/.local/share/stranarium"

# Two first starts at once: both in the one whole copy, neither says anything.
mkdir -p "$tmp/twice"
(started_in one HOME="$tmp/none" XDG_DATA_HOME="$tmp/twice" >"$tmp/cwd.one") &
first=$!
(started_in two HOME="$tmp/none" XDG_DATA_HOME="$tmp/twice" >"$tmp/cwd.two") &
second=$!
wait "$first" || fail "two starts at once: the first did not run"
wait "$second" || fail "two starts at once: the second did not run"
for tag in one two; do
    [ "$(cat "$tmp/cwd.$tag")" = "$tmp/twice/stranarium" ] || fail "two starts at once: $tag started in $(cat "$tmp/cwd.$tag")"
    said_nothing "two starts at once ($tag)" "$tag"
done
whole_copy "two starts at once" "$tmp/twice/stranarium"

# An own database that is there already, in another letter case, is used and left as it is.
mkdir -p "$tmp/data/stranarium/Database"
echo mine >"$tmp/data/stranarium/Database/countries.dat"
cp -R "$sample/database/." "$tmp/data/stranarium/Database/"
chmod -R u+w "$tmp/data/stranarium/Database"
cp -R "$tmp/data/stranarium/Database" "$tmp/expected"
check "own database in another letter case" "$tmp/data/stranarium" HOME="$tmp/none" XDG_DATA_HOME="$tmp/data"
said_nothing "own database in another letter case" main
diff -r "$tmp/expected" "$tmp/data/stranarium/Database" >/dev/null || fail "own database in another letter case: changed"
[ "$(ls -A "$tmp/data/stranarium")" = Database ] || fail "own database in another letter case: beside it: $(ls -A "$tmp/data/stranarium")"

# A file named database is no database and is never replaced: the installed sample, and why.
mkdir -p "$tmp/nofolder/stranarium"
echo mine >"$tmp/nofolder/stranarium/DATABASE"
check "a file named database" "$sample" HOME="$tmp/none" XDG_DATA_HOME="$tmp/nofolder"
said_why "a file named database" main "DATABASE is not a folder"
[ "$(cat "$tmp/nofolder/stranarium/DATABASE")" = mine ] && [ "$(ls -A "$tmp/nofolder/stranarium")" = DATABASE ] ||
    fail "a file named database: touched"

# A relative XDG_DATA_HOME is ignored, as if unset (the tests run in $tmp, which holds rel/).
mkdir -p "$tmp/rel/stranarium" "$tmp/relhome"
check "relative XDG_DATA_HOME" "$tmp/relhome/.local/share/stranarium" HOME="$tmp/relhome" XDG_DATA_HOME=rel
[ -z "$(ls -A "$tmp/rel/stranarium")" ] || fail "relative XDG_DATA_HOME: copied into it"

# A start killed at any moment of its first copy (with all it started, as a logout ends it)
# leaves no folder its user cannot delete in (a file being copied may not be writable yet, which
# does not stop its removal), and the next start removes what it left and makes the whole copy.
round=0
while [ "$round" -lt 30 ]; do
    round=$((round + 1))
    killed=$tmp/killed.$round
    mkdir -p "$killed"
    setsid env -i PATH="$PATH" QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 HOME="$tmp/none" XDG_DATA_HOME="$killed" \
        ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} "$prefix/bin/stranarium" >"$tmp/log.killed" 2>&1 &
    group=$!
    # Once it leads a process group of its own (setsid has run), up to 25 ms: the copy is made
    # between about 5 and 15 ms after the start here.
    tries=0
    until [ "$(sed 's/.*) //' "/proc/$group/stat" 2>/dev/null | cut -d' ' -f3)" = "$group" ]; do
        tries=$((tries + 1))
        [ "$tries" -le 2000 ] || break
    done
    sleep "$(od -An -N1 -tu1 /dev/urandom | awk '{ printf "%.4f", $1 / 255 * 0.025 }')"
    kill -KILL "$group" 2>/dev/null || true
    # And all it started, until none is left (one forking at that moment escapes a single kill).
    # (The external kill: the shell's own takes no process group after "--".)
    while env kill -s KILL -- "-$group" 2>/dev/null; do sleep 0.01; done
    wait "$group" 2>/dev/null || true
    unwritable=$(find "$killed" -type d ! -perm -u+w)
    [ -z "$unwritable" ] || fail "killed start $round: left folders its user cannot write in: $unwritable"
    check "start after a killed one ($round)" "$killed/stranarium" HOME="$tmp/none" XDG_DATA_HOME="$killed"
    said_nothing "start after a killed one ($round)" main
    whole_copy "start after a killed one ($round)" "$killed/stranarium"
done

# A start's working copy is left alone while that start runs; one of a start that has gone, and
# only that, is removed.
mkdir -p "$tmp/others/stranarium/.database.1-1.AAAAAA/database" "$tmp/others/stranarium/.database.$$-$(sed 's/.*) //' "/proc/$$/stat" | cut -d' ' -f20).BBBBBB"
# And one of an earlier version, read only, untouched for two hours.
mkdir -p "$tmp/others/stranarium/.database.CCCCCC/database"
chmod 555 "$tmp/others/stranarium/.database.CCCCCC/database"
touch -d '2 hours ago' "$tmp/others/stranarium/.database.CCCCCC"
check "working copies of other starts" "$tmp/others/stranarium" HOME="$tmp/none" XDG_DATA_HOME="$tmp/others"
[ "$(ls -A "$tmp/others/stranarium" | tr '\n' ' ')" = ".database.$$-$(sed 's/.*) //' "/proc/$$/stat" | cut -d' ' -f20).BBBBBB database " ] ||
    fail "working copies of other starts: beside the copy: $(ls -A "$tmp/others/stranarium" | tr '\n' ' ')"

# A volume too small for the copy: one line says why, not one for every file that did not fit.
if [ "$(id -u)" -eq 0 ] && mkdir -p "$tmp/small" && mount -t tmpfs -o size=1m tmpfs "$tmp/small" 2>/dev/null; then
    check "a full volume" "$sample" HOME="$tmp/none" XDG_DATA_HOME="$tmp/small"
    said_why "a full volume" main "No space left on device"
    # The program's own notes may follow; nothing of the commands the launcher ran.
    [ "$(grep -c '^stranarium:' "$tmp/log.main")" -eq 1 ] && ! grep -q '^\(cp\|mv\|mkdir\|mktemp\|chmod\):' "$tmp/log.main" ||
        { fail "a full volume: said more than one line"; head -n 5 "$tmp/log.main"; }
    [ -z "$(ls -A "$tmp/small/stranarium")" ] || fail "a full volume: left $(ls -A "$tmp/small/stranarium")"
    umount -l "$tmp/small"
else
    echo "no small volume can be mounted here: the full-volume case is not run"
fi

# No home folder at all: the installed sample, and why.
check "no HOME" "$sample"
said_why "no HOME" main "HOME is not an absolute path"

# A card is written from the database of the folder the command is run in: no copy is made and
# the folder stays the one the user is in. The country is the sample's first, read from its
# catalogue.
country=$(head -n 1 "$sample/database/countries.dat" | tr -d '\r' | iconv -f CP1251 -t UTF-8)
(cd "$sample" && env -i PATH="$PATH" HOME="$tmp/cardhome" LC_ALL=C.UTF-8 \
    ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} "$prefix/bin/stranarium" --card "$country" "$tmp/card.pdf") ||
    fail "--card: exit code $?"
pdftotext -enc UTF-8 "$tmp/card.pdf" - 2>/dev/null | grep -qF "база данных: $sample/database" ||
    fail "--card: the card does not name the database of the folder it was run in"
[ ! -e "$tmp/cardhome" ] || fail "--card: made $(find "$tmp/cardhome")"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "launcher: all cases passed"
