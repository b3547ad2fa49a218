#!/usr/bin/env bash
# Checks that every project include in src/ names its layer and keeps to the layers' table in
# HACKING.md, and that the layers without windows include no Qt at all (the layout layer no Qt
# Widgets). The database tools in tools/ are layers over
# content and media in the same way: the checker includes no Qt, the builder no Qt Widgets (its
# target links Qt Gui alone, so only a header named by its module's folder could slip in).
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A allowed=(
    [content]="content"
    [media]="media content"
    [layout]="layout"
    [frame]="frame layout content"
    [browser]="browser frame content media"
    [articles]="articles frame content"
    [about]="about frame content"
    [app]="app browser articles about frame content media"
    [dbcheck]="content media"
    [dbbuild]="content media layout"
)
bad=0
# The tools' tests sit beside them; like the layers' tests in tests/, they are not a layer.
for file in $( (find src -name '*.cpp' -o -name '*.h'; find tools/dbcheck tools/dbbuild \( -name '*.cpp' -o -name '*.h' \) ! -name '*_test.cpp') | sort); do
    layer=$(echo "$file" | cut -d/ -f2)
    while IFS= read -r inc; do
        target=${inc%%/*}
        if [[ " ${allowed[$layer]} " != *" $target "* ]]; then
            echo "$file: includes \"$inc\", which the $layer layer may not"; bad=1
        fi
    done < <(sed -n 's/^#include "\([a-z]*\/[^"]*\)".*/\1/p' "$file")
    if [[ $file == src/* ]] && grep -q '^#include "[^/"]*"' "$file"; then
        echo "$file: an include that names no layer"; bad=1
    fi
    if [[ $layer == content || $layer == media || $layer == dbcheck ]] && grep -q '^#include <Q' "$file"; then
        echo "$file: the $layer layer includes Qt"; bad=1
    fi
    if [[ $layer == dbbuild ]] && grep -q '^#include <QtWidgets/' "$file"; then
        echo "$file: the $layer layer includes Qt Widgets"; bad=1
    fi
    if [[ $layer == layout ]] && grep -qE '^#include <(QtWidgets/)?Q(Widget|Application|Style|GroupBox|Label|PushButton)' "$file"; then
        echo "$file: the $layer layer includes Qt Widgets"; bad=1
    fi
done
[ "$bad" -eq 0 ] && echo "layers: every include keeps to its layer"
exit "$bad"
