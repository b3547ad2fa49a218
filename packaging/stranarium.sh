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

# Copies the sample into a new folder beside the target and renames it into place in one step
# that never replaces anything (a start at the same time may have put its own copy there first).
# Each failing command has said why on standard error.
temporary=
copy_sample() {
    mkdir -p -- "$own" || return 1
    temporary=$(mktemp -d -- "$own/.database.XXXXXX") || return 1
    cp -R -- "$sample/database" "$temporary/database" || return 1
    # What a package installs is read only; the user's copy is the user's to change.
    chmod -R u+w -- "$temporary/database" || return 1
    mv -n -T -- "$temporary/database" "$own/database" || return 1
    # Not moved when something came there meanwhile: a whole copy of another start is as good.
    if ! [ -d "$own/database" ] || [ -L "$own/database" ]; then
        say "$own/database came there meanwhile and is not a folder of its own"
        return 1
    fi
}

# The copied folders may be read only, as the sample's are, until the copy is whole.
remove_temporary() {
    [ -z "$temporary" ] || { chmod -R u+w -- "$temporary" 2>/dev/null; rm -rf -- "$temporary"; } || true
}

folder=$sample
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
        say "could not copy the sample database to $own/database; starting in the installed sample $sample"
    fi
    remove_temporary
    trap - HUP INT TERM
fi
cd "$folder"
exec "$program" "$@"
