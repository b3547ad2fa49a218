#!/usr/bin/env bash
# Checks that every project include in src/ keeps to the layers' table in HACKING.md, and that the
# layers without windows include no Qt at all.
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A allowed=(
    [content]="content"
    [media]="media content"
    [frame]="frame content"
    [browser]="browser frame content media"
    [articles]="articles frame content"
    [about]="about frame content"
    [app]="app browser articles about frame content media"
)
bad=0
for file in $(find src -name '*.cpp' -o -name '*.h' | sort); do
    layer=$(echo "$file" | cut -d/ -f2)
    while IFS= read -r inc; do
        target=${inc%%/*}
        if [[ " ${allowed[$layer]} " != *" $target "* ]]; then
            echo "$file: includes \"$inc\", which the $layer layer may not"; bad=1
        fi
    done < <(sed -n 's/^#include "\([a-z]*\/[^"]*\)".*/\1/p' "$file")
    if [[ $layer == content || $layer == media ]] && grep -q '^#include <Q' "$file"; then
        echo "$file: the $layer layer includes Qt"; bad=1
    fi
done
[ "$bad" -eq 0 ] && echo "layers: every include keeps to its layer"
exit "$bad"
