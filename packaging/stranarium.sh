#!/bin/sh
# Starts Странарий in the folder whose database it shows: the user's own copy in
# ${XDG_DATA_HOME:-~/.local/share}/stranarium. On the first start, when there is no database
# there, the installed sample (read only) is copied there first, whole or not at all, so that the
# articles window can rename and delete in it. When the copy cannot be made, the program starts in
# the installed sample and this says why on standard error. The program itself always reads the
# database of the folder it is started in.
set -e
prefix=$(dirname "$(dirname "$(readlink -f "$0")")")
sample="$prefix/@CMAKE_INSTALL_DATADIR@/stranarium"
program="$prefix/@CMAKE_INSTALL_LIBEXECDIR@/stranarium/@STRANARIUM_PROGRAM_NAME@"

say() {
    printf 'stranarium: %s\n' "$*" >&2
}

# `stranarium --card COUNTRY FILE.pdf` writes a country's card from the database of the folder it
# is run in, as a script expects: no copy, no change of folder, no window.
if [ "${1:-}" = --card ]; then
    exec "$program" "$@"
fi

# Relative values are to be ignored, as unset ones.
own=
case "${XDG_DATA_HOME:-}" in
/*) own=$XDG_DATA_HOME/stranarium ;;
*) case "${HOME:-}" in /*) own=$HOME/.local/share/stranarium ;; esac ;;
esac

# The database there, in any letter case (the program finds "database" without regard to it).
existing() {
    for entry in "$own"/[Dd][Aa][Tt][Aa][Bb][Aa][Ss][Ee]; do
        if [ -e "$entry" ] || [ -L "$entry" ]; then
            printf '%s\n' "$entry"
            return 0
        fi
    done
    return 1
}

# This start, as /proc tells it: its process number and the moment it started (field 22 of
# /proc/PID/stat, after the name in parentheses), which a later process of the same number does
# not share.
started() { # pid
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    # shellcheck disable=SC2086
    set -- ${stat##*) }
    shift 19
    printf '%s\n' "$1"
}

# The working copies that starts killed half-way left, .database.PID-START.XXXXXX, whose start
# no longer runs; those of a start still copying are left alone.
remove_leftovers() {
    # Without /proc every start would seem to have gone: none is taken for one.
    started $$ >/dev/null || return 0
    for left in "$own"/.database.*-*.??????; do
        [ -d "$left" ] && ! [ -L "$left" ] || continue
        name=${left##*/.database.}
        pid=${name%%-*}
        start=${name#*-}
        start=${start%%.*}
        case "$pid$start" in *[!0-9]* | "") continue ;; esac
        [ "$(started "$pid")" = "$start" ] && continue
        chmod -R u+w -- "$left" 2>/dev/null || true
        rm -rf -- "$left" 2>/dev/null || true
    done
    # Those of earlier versions, named .database.XXXXXX alone: a copy takes a second, so one
    # untouched for an hour is a start's that has gone.
    find "$own" -mindepth 1 -maxdepth 1 -type d -name '.database.??????' -mmin +60 2>/dev/null |
        while IFS= read -r left; do
            chmod -R u+w -- "$left" 2>/dev/null || true
            rm -rf -- "$left" 2>/dev/null || true
        done
}

# Runs a command with what it says kept; on failure its first line is the reason told.
reason=
quietly() {
    said=$("$@" 2>&1 >/dev/null) && return 0
    reason=$(printf '%s\n' "$said" | sed -n '1p')
    [ -n "$reason" ] || reason="$1 failed"
    return 1
}

# The sample's folders are made first, as the user's umask makes them, and then its files copied
# into them: cp would make each folder with the sample's read-only mode for a moment, and a start
# killed in that moment left a folder the user could not delete in.
copy_tree() {
    (cd "$sample" && find database -type d) | while IFS= read -r made; do
        mkdir -p -- "$temporary/$made" || exit 1
    done || return 1
    cp -R -T --no-preserve=mode -- "$sample/database" "$temporary/database"
}

# Copies the sample into a new folder beside the target and renames it into place in one step
# that never replaces anything (a start at the same time may have put its own copy there first).
# The copy is the user's to change as it is made (what a package installs is read only), so a
# start killed half-way leaves nothing the user cannot delete.
temporary=
copy_sample() {
    quietly mkdir -p -- "$own" || return 1
    this=$(started $$) || this=0
    temporary=$(mktemp -d -- "$own/.database.$$-$this.XXXXXX" 2>&1) || { reason=$temporary; temporary=; return 1; }
    quietly copy_tree || return 1
    quietly mv -n -T -- "$temporary/database" "$own/database" || return 1
    # Not moved when something came there meanwhile: a whole copy of another start is as good.
    if ! [ -d "$own/database" ] || [ -L "$own/database" ]; then
        reason="$own/database came there meanwhile and is not a folder of its own"
        return 1
    fi
}

# The copied folders may be read only, as the sample's are, until the copy is whole.
remove_temporary() {
    [ -z "$temporary" ] || { chmod -R u+w -- "$temporary" 2>/dev/null; rm -rf -- "$temporary"; } || true
}

folder=$sample
[ -z "$own" ] || remove_leftovers
if [ -z "$own" ]; then
    say "HOME is not an absolute path: there is no folder for the user's own database; starting in the installed sample $sample"
elif entry=$(existing); then
    if [ -d "$entry" ]; then
        folder=$own
    else
        say "$entry is not a folder and is left as it is; starting in the installed sample $sample"
    fi
else
    trap 'remove_temporary; exit 129' HUP
    trap 'remove_temporary; exit 130' INT
    trap 'remove_temporary; exit 143' TERM
    if copy_sample; then
        folder=$own
    else
        say "could not copy the sample database to $own/database ($reason); starting in the installed sample $sample"
    fi
    remove_temporary
    trap - HUP INT TERM
fi
cd "$folder"
exec "$program" "$@"
