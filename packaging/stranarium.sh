#!/bin/sh
# Starts Странарий in the folder whose database it shows: the user's own copy in
# ${XDG_DATA_HOME:-~/.local/share}/stranarium when it holds a database, the installed sample
# otherwise. The program itself always reads the database of the folder it is started in.
set -e
prefix=$(dirname "$(dirname "$(readlink -f "$0")")")
case "${XDG_DATA_HOME:-}" in
/*) data=$XDG_DATA_HOME ;;
*) data=${HOME:-}/.local/share ;; # relative values are to be ignored, as unset ones
esac
folder="$prefix/@CMAKE_INSTALL_DATADIR@/stranarium"
# The program finds "database" without regard to letter case, and so does this test.
for own in "$data"/stranarium/[Dd][Aa][Tt][Aa][Bb][Aa][Ss][Ee]; do
    if [ -d "$own" ]; then
        folder="$data/stranarium"
        break
    fi
done
cd "$folder"
exec "$prefix/@CMAKE_INSTALL_LIBEXECDIR@/stranarium/stranarium" "$@"
