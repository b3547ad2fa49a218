#!/usr/bin/env bash
# Regenerates the sample database, sample/database, from its sources: Natural Earth boundaries
# (npm world-atlas), public-domain flags (npm svg-country-flags), melodies written here in ABC
# (converted by Debian abcmidi), the emblems drawn here (arms/) and the texts beside this script.
# Also writes a contact sheet of every flag and emblem, for review, to build/sampledb/ (not shipped).
# Installs what it needs; npm packages go to a temporary folder, never into the repository.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
db=$root/sample/database
countries=$here/countries.json

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
need=()
for p in abcmidi librsvg2-bin imagemagick nodejs npm python3; do
    # Tools installed outside the package manager serve as well.
    case $p in imagemagick) tool=convert ;; nodejs) tool=node ;; npm|python3) tool=$p ;; *) tool="" ;; esac
    [ -n "$tool" ] && command -v "$tool" >/dev/null && continue
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${need[@]}"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm init -y >/dev/null && npm install --no-audit --no-fund --silent \
    world-atlas@2.0.2 topojson-client@3.1.0 d3-geo@3.1.2 svg-country-flags@1.2.10)
export NODE_PATH=$work/node_modules
flags=$work/node_modules/svg-country-flags/svg
sheet=$root/build/sampledb

rm -rf "$db"
mkdir -p "$db"/{карты,флаги,гербы,гимны,страны,статьи} "$work"/{maps,arms,png,sheet} "$sheet"

# One line per country: name|ISO code|anthem source|picture format|flag's height:width
# (a tab would merge empty fields).
python3 - "$countries" >"$work/list.txt" <<'PY'
import json, sys
for c in json.load(open(sys.argv[1], encoding='utf-8')):
    print('|'.join([c['name'], c['iso2'], c['anthem'] or '', c.get('format', ''), c['flag']]))
PY

node "$here/maps.mjs" "$countries" "$work/maps"
node "$here/arms.mjs" "$countries" "$work/arms"

# Pictures: maps are five-colour drawings, RLE8 keeps them small; most flags and emblems are
# 8-bit palette pictures, a few stay 24-bit so that the database holds every kind the reader takes.
rle8() { convert "$1" -type Palette -colors 64 -compress RLE "BMP3:$2"; }
pal8() { convert "$1" -type Palette -colors 256 -compress None "BMP3:$2"; }
rgb24() { convert "$1" -type TrueColor -compress None "BMP3:$2"; }

index=0
while IFS='|' read -r name iso anthem format ratio; do
    index=$((index + 1))
    rsvg-convert "$work/maps/$name.svg" -o "$work/png/map.png"
    rle8 "$work/png/map.png" "$db/карты/$name.bmp"

    # Flags in their official proportions (height:width in the catalogue), 300 pixels wide or, for
    # a flag taller than the pane allows, as high as the pane. A thin grey frame shows where a flag
    # ends when its edge is as dark as the panes' navy (the Union Jack, the Czech hoist).
    IFS=: read -r fh fw <<<"$ratio"
    w=300 h=$(( (600 * fh + fw) / (2 * fw) ))
    if [ "$h" -gt 345 ]; then h=345 w=$(( (690 * fw + fh) / (2 * fh) )); fi
    rsvg-convert -w "$w" -h "$h" "$flags/$iso.svg" -o "$work/png/flag.png"
    convert "$work/png/flag.png" -shave 1x1 -bordercolor '#a0a0a0' -border 1 "$work/png/flag.png"
    [ "$(identify -format '%wx%h' "$work/png/flag.png")" = "${w}x${h}" ] || { echo "$name: flag is not ${w}x${h}" >&2; exit 1; }
    # The emblem drawn from its blazon, or the placeholder shield.
    rsvg-convert "$work/arms/$name.svg" -o "$work/png/arms.png"
    # The contact sheet: flag and emblem side by side on the panes' navy, as the program shows them.
    convert -size 329x385 xc:'#000080' "$work/png/flag.png" -gravity center -composite \
        \( -size 305x385 xc:'#000080' "$work/png/arms.png" -gravity center -composite \) +append \
        -gravity north -fill white -font DejaVu-Sans -pointsize 16 -annotate +0+4 "$index $name  $ratio" "$work/sheet/$(printf %02d "$index").png"
    case "$format" in
        24) rgb24 "$work/png/flag.png" "$db/флаги/$name.bmp"; rgb24 "$work/png/arms.png" "$db/гербы/$name.bmp" ;;
        *) pal8 "$work/png/flag.png" "$db/флаги/$name.bmp"; rle8 "$work/png/arms.png" "$db/гербы/$name.bmp" ;;
    esac

    # The first country's anthem is never opened, so it has none.
    if [ -n "$anthem" ]; then
        # A melody written out under the country's code takes the place of the placeholder.
        [ "$anthem" = placeholder ] && [ -f "$here/anthems/$iso.abc" ] && anthem=$iso.abc
        if [ "$anthem" = placeholder ]; then
            # One plain tune, moved to another key for each country.
            sed "s/^K:C$/K:C\n%%MIDI transpose $(( index % 9 - 4 ))/" "$here/anthems/placeholder.abc" >"$work/tune.abc"
        else
            cp "$here/anthems/$anthem" "$work/tune.abc"
        fi
        abc2midi "$work/tune.abc" -o "$db/гимны/$name.mid" -silent >/dev/null
    fi
done <"$work/list.txt"

# Texts: Windows-1251 with CR LF line ends, as the program reads them. A description whose emblem
# or anthem is a placeholder says so in its last sentence.
python3 - "$countries" "$db" "$here" <<'PY'
import json, os, sys
countries = json.load(open(sys.argv[1], encoding='utf-8'))
db, here = sys.argv[2], sys.argv[3]
def write(path, lines):
    with open(path, 'wb') as f:
        f.write(''.join(line + '\r\n' for line in lines).encode('cp1251'))
write(os.path.join(db, 'countries.dat'), [c['name'] for c in countries])
for c in countries:
    arms = not os.path.exists(os.path.join(here, 'arms', c['iso2'] + '.svg'))
    anthem = c['anthem'] == 'placeholder' and not os.path.exists(os.path.join(here, 'anthems', c['iso2'] + '.abc'))
    note = {(True, True): 'Герб и гимн в этой демонстрационной базе — условные.',
            (True, False): 'Герб в этой демонстрационной базе — условное изображение.',
            (False, True): 'Гимн в этой демонстрационной базе — условная мелодия.'}.get((arms, anthem))
    write(os.path.join(db, 'страны', c['name'] + '.txt'), c['text'] + ([note] if note else []))
PY

# Articles: a few files of different kinds and a sub-folder.
cp -r "$here/articles/." "$db/статьи/"
convert -size 595x842 xc:white -font DejaVu-Sans -pointsize 16 -fill black \
    -annotate +50+80 "$(cat "$here/articles-pdf.txt")" -depth 8 "rgb:$work/page.rgb"
python3 "$here/pdf.py" "$work/page.rgb" 595 842 "$db/статьи/Часовые пояса.pdf"

montage "$work"/sheet/*.png -tile 4x -geometry +4+4 -background '#303030' "$sheet/contact-sheet.png"
echo "contact sheet: $sheet/contact-sheet.png"
du -sh "$db"
