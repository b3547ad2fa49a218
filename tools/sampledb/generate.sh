#!/usr/bin/env bash
# Regenerates the sample database, sample/database. This script makes a source folder of ordinary
# files (build/sampledb/source: UTF-8 texts, PNG pictures, MIDI and ABC anthems, sources.tsv) and
# has the database builder, stranarium-dbbuild, turn it into the database.
#
# The sources: Natural Earth boundaries (npm world-atlas), public-domain flags (npm
# svg-country-flags), the emblems drawn here (arms/), the World Factbook extract (factbook/) and
# Unicode CLDR (Debian unicode-cldr-core) for the descriptions' facts, the Mutopia Project's
# LilyPond editions of two anthems (anthems/, rendered with Debian lilypond), the placeholder tune
# (anthems/placeholder.abc) and the texts beside this script.
# Also writes a contact sheet of every flag and emblem, for review, to build/sampledb/ (not shipped).
# Installs what it needs (tools/deps.sh sample); npm packages go to a temporary folder, never into
# the repository.
#
#   tools/sampledb/generate.sh [BUILDER]
#
# BUILDER is the stranarium-dbbuild to run; by default the release build's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
builder=${1:-$root/build/release/tools/dbbuild/stranarium-dbbuild}
countries=$here/countries.json
cldr=/usr/share/unicode/cldr/common/main

bash "$root/tools/deps.sh" sample

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm init -y >/dev/null && npm install --no-audit --no-fund --silent \
    world-atlas@2.0.2 topojson-client@3.1.0 d3-geo@3.1.2 svg-country-flags@1.2.10)
export NODE_PATH=$work/node_modules
flags=$work/node_modules/svg-country-flags/svg
sheet=$root/build/sampledb
source=$sheet/source

rm -rf "$source"
mkdir -p "$source" "$work"/{maps,arms,sheet,ly} "$sheet"

# The texts: catalogue, descriptions with their fact lines, every item's source and licence.
python3 "$here/source.py" "$countries" "$here/factbook/countries-32.json" "$cldr" "$source"

# One line per country: name|ISO code|anthem source|picture format|flag's height:width (a tab would
# merge empty fields); then the panes' sizes, so that every picture is made at the size the builder fits
# it to and is not scaled a second time.
python3 - "$countries" >"$work/list.txt" <<'PY'
import json, sys
for c in json.load(open(sys.argv[1], encoding='utf-8')):
    print('|'.join([c['name'], c['iso2'], c['anthem'] or '', c.get('format', ''), c['flag']]))
PY
# The sizes the builder fits the flag and the coat of arms to, as it reads them from the layout.
if [ ! -x "$builder" ]; then
    echo "no database builder at $builder: build it (cmake --build --preset release) and run again" >&2
    exit 1
fi
panes=$("$builder" --panes)
read -r flagW flagH < <(awk '$1 == "Image2" { print $2, $3 }' <<<"$panes")
read -r armsW armsH < <(awk '$1 == "Image3" { print $2, $3 }' <<<"$panes")

node "$here/maps.mjs" "$countries" "$work/maps"
node "$here/arms.mjs" "$countries" "$work/arms"

# The anthems of which a free edition exists, rendered once each from the Mutopia sources as they
# are (LilyPond writes the same bytes every run).
for edition in marseillaise-1792 haydn-god-save-the-emperor; do
    case $edition in
        marseillaise-1792) ly=Marseillaise1792.ly ;;
        haydn-god-save-the-emperor) ly=clementi-op42-mid-L27-haydn.ily ;; # the edition's own MIDI book
    esac
    mkdir -p "$work/ly/$edition"
    # The editions were typeset for LilyPond 2.16; 2.24 complains about one layout setting of the
    # Clementi edition, which the MIDI output does not use.
    (cd "$here/anthems/$edition" && lilypond -s -dno-print-pages -dmidi-extension=mid -o "$work/ly/$edition/" "$ly" 2>/dev/null)
    midi=("$work/ly/$edition"/*.mid)
    if [ ${#midi[@]} -ne 1 ] || [ ! -s "${midi[0]}" ]; then echo "$edition: lilypond wrote no MIDI file" >&2; exit 1; fi
    mv "${midi[0]}" "$work/ly/$edition.mid"
done

# The emblems' drawings are 260 x 320; the size QSize::scaled gives them in their pane, the
# builder's fit, proportions kept.
armsFitW=$(( armsH * 260 / 320 )) armsFitH=$armsH
if [ "$armsFitW" -gt "$armsW" ]; then armsFitW=$armsW armsFitH=$(( armsW * 320 / 260 )); fi

index=0
while IFS='|' read -r name iso anthem format ratio; do
    index=$((index + 1))
    dir=$source/$name
    rsvg-convert "$work/maps/$name.svg" -o "$dir/карта.png"

    # Flags in their official proportions (height:width in the catalogue), as wide as the pane or,
    # for a flag taller than the pane allows, as high as the pane. A thin grey frame shows where a
    # flag ends when its edge is as dark as the panes' navy (the Union Jack, the Czech hoist).
    IFS=: read -r fh fw <<<"$ratio"
    w=$flagW h=$(( (2 * flagW * fh + fw) / (2 * fw) ))
    if [ "$h" -gt "$flagH" ]; then h=$flagH w=$(( (2 * flagH * fw + fh) / (2 * fh) )); fi
    rsvg-convert -w "$w" -h "$h" "$flags/$iso.svg" -o "$work/flag.png"
    convert "$work/flag.png" -shave 1x1 -bordercolor '#a0a0a0' -border 1 "$work/flag.png"
    [ "$(identify -format '%wx%h' "$work/flag.png")" = "${w}x${h}" ] || { echo "$name: flag is not ${w}x${h}" >&2; exit 1; }
    # The emblem drawn from its blazon, or the placeholder shield.
    rsvg-convert -w "$armsFitW" -h "$armsFitH" "$work/arms/$name.svg" -o "$work/arms.png"
    # The builder writes a picture of at most 256 colours with a colour table, else in 24 bits:
    # most flags and emblems are brought down to a palette to keep the database small, a few keep
    # every colour so that the database holds both kinds.
    case "$format" in
        24) cp "$work/flag.png" "$dir/флаг.png"; cp "$work/arms.png" "$dir/герб.png" ;;
        *) convert "$work/flag.png" -colors 256 "PNG8:$dir/флаг.png"; convert "$work/arms.png" -colors 256 "PNG8:$dir/герб.png" ;;
    esac
    # The contact sheet: flag and emblem side by side on the panes' navy, as the program shows them.
    convert -size 329x385 xc:'#000080' "$dir/флаг.png" -gravity center -composite \
        \( -size 305x385 xc:'#000080' "$dir/герб.png" -gravity center -composite \) +append \
        -gravity north -fill white -font DejaVu-Sans -pointsize 16 -annotate +0+4 "$index $name  $ratio" "$work/sheet/$(printf %02d "$index").png"

    # The first country's anthem is never opened, so it has none.
    case "$anthem" in
        "") ;;
        placeholder)
            # One plain tune, moved to another key for each country.
            sed "s/^K:C$/K:C\n%%MIDI transpose $(( index % 9 - 4 ))/" "$here/anthems/placeholder.abc" >"$dir/гимн.abc" ;;
        *) cp "$work/ly/$anthem.mid" "$dir/гимн.mid" ;;
    esac
done <"$work/list.txt"

# Articles: a few files of different kinds and a sub-folder.
mkdir -p "$source/статьи"
cp -r "$here/articles/." "$source/статьи/"
convert -size 595x842 xc:white -font DejaVu-Sans -pointsize 16 -fill black \
    -annotate +50+80 "$(cat "$here/articles-pdf.txt")" -depth 8 "rgb:$work/page.rgb"
python3 "$here/pdf.py" "$work/page.rgb" 595 842 "$source/статьи/Часовые пояса.pdf"

montage "$work"/sheet/*.png -tile 4x -geometry +4+4 -background '#303030' "$sheet/contact-sheet.png"
echo "contact sheet: $sheet/contact-sheet.png"

if [ ! -x "$builder" ]; then
    echo "source folder: $source; no database builder at $builder: build it (cmake --build --preset release) and run again" >&2
    exit 1
fi
"$builder" --force "$source" "$root/sample"
du -sh "$root/sample/database"
