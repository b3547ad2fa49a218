#!/usr/bin/env bash
# Regenerates the sample database, sample/database, from its sources: Natural Earth boundaries
# (npm world-atlas), public-domain flags (Debian iso-flags-svg), melodies written here in ABC
# (converted by Debian abcmidi), the texts and emblems drawn by the scripts beside this one.
# Installs what it needs; npm packages go to a temporary folder, never into the repository.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
db=$root/sample/database
countries=$here/countries.json

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
need=()
for p in abcmidi iso-flags-svg librsvg2-bin imagemagick nodejs npm python3; do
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
    world-atlas@2.0.2 topojson-client@3.1.0 d3-geo@3.1.2)
export NODE_PATH=$work/node_modules

rm -rf "$db"
mkdir -p "$db"/{карты,флаги,гербы,гимны,страны,статьи} "$work"/{maps,arms,png}

# One line per country: name|ISO code|anthem source|picture format (a tab would merge empty fields).
python3 - "$countries" >"$work/list.txt" <<'PY'
import json, sys
for c in json.load(open(sys.argv[1], encoding='utf-8')):
    print('|'.join([c['name'], c['iso2'], c['anthem'] or '', c.get('format', '')]))
PY

node "$here/maps.mjs" "$countries" "$work/maps"
node "$here/arms.mjs" "$countries" "$work/arms"

# Pictures: maps are five-colour drawings, RLE8 keeps them small; most flags and emblems are
# 8-bit palette pictures, a few stay 24-bit so that the database holds every kind the reader takes.
rle8() { convert "$1" -type Palette -colors 64 -compress RLE "BMP3:$2"; }
pal8() { convert "$1" -type Palette -colors 256 -compress None "BMP3:$2"; }
rgb24() { convert "$1" -type TrueColor -compress None "BMP3:$2"; }

index=0
while IFS='|' read -r name iso anthem format; do
    index=$((index + 1))
    rsvg-convert "$work/maps/$name.svg" -o "$work/png/map.png"
    rle8 "$work/png/map.png" "$db/карты/$name.bmp"

    # The flags stand on the panes' navy. The source draws the Russian blue almost as dark as the
    # pane, so it takes the flag's official blue; and a thin grey frame shows where a flag ends
    # when its edge is as dark as the pane (the Union Jack, the Czech hoist).
    flag_svg=/usr/share/iso-flags-svg/country-4x3/$iso.svg
    if [ "$iso" = ru ]; then
        sed 's/#01017e/#0039a6/g' "$flag_svg" >"$work/flag.svg"
        flag_svg=$work/flag.svg
    fi
    rsvg-convert -w 300 -h 225 "$flag_svg" -o "$work/png/flag.png"
    convert "$work/png/flag.png" -shave 1x1 -bordercolor '#a0a0a0' -border 1 "$work/png/flag.png"
    rsvg-convert "$work/arms/$name.svg" -o "$work/png/arms.png"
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

# Texts: Windows-1251 with CR LF line ends, as the program reads them.
python3 - "$countries" "$db" <<'PY'
import json, os, sys
countries = json.load(open(sys.argv[1], encoding='utf-8'))
db = sys.argv[2]
def write(path, lines):
    with open(path, 'wb') as f:
        f.write(''.join(line + '\r\n' for line in lines).encode('cp1251'))
write(os.path.join(db, 'countries.dat'), [c['name'] for c in countries])
for c in countries:
    write(os.path.join(db, 'страны', c['name'] + '.txt'), c['text'])
PY

# Articles: a few files of different kinds and a sub-folder.
cp -r "$here/articles/." "$db/статьи/"
convert -size 595x842 xc:white -font DejaVu-Sans -pointsize 16 -fill black \
    -annotate +50+80 "$(cat "$here/articles-pdf.txt")" -depth 8 "rgb:$work/page.rgb"
python3 "$here/pdf.py" "$work/page.rgb" 595 842 "$db/статьи/Часовые пояса.pdf"

du -sh "$db"
