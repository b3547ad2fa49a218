#!/bin/sh
# The builder's memory and time on hostile sources: the resident peak (/usr/bin/time -v) and the
# wall time of each, beside the floor of a small ordinary source built in the same run, and the
# ratio. Each source is a good one of two countries with one file made absurd. The peaks stay
# bounded whatever the file (a goal of 512 MB). Run as: dbbuild_hostile.sh STRANARIUM-DBBUILD
set -eu
builder=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
command -v convert >/dev/null || { echo "needs ImageMagick's convert"; exit 1; }

# A good source of two countries, all parts small.
good=$tmp/good
mkdir -p "$good/Чад" "$good/Нигер"
printf 'Чад\nНигер\n' >"$good/countries.txt"
printf 'Чад\t*\tздесь\tCC0\nНигер\t*\tздесь\tCC0\n' >"$good/sources.tsv"
for c in Чад Нигер; do
    printf 'Описание.\n' >"$good/$c/описание.txt"
    convert -size 64x32 gradient:red-blue "$good/$c/карта.png"
    convert -size 30x20 xc:blue "$good/$c/флаг.png"
    convert -size 20x20 xc:green "$good/$c/герб.png"
done
printf 'X:1\nT:t\nM:4/4\nL:1/4\nK:C\nCDEF|GABc|\n' >"$good/Нигер/гимн.abc"

# A copy of the good source with one file replaced: name, file below the source, how to make it.
variant() {
    rm -rf "$tmp/variant"
    cp -R "$good" "$tmp/variant"
    rm -f "$tmp/variant/$1"
}

measure() { # what
    out=$tmp/out
    rm -rf "$out"
    /usr/bin/time -v "$builder" "$tmp/variant" "$out" >/dev/null 2>"$tmp/time" || true
    peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$tmp/time")
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$tmp/time")
    said=$(grep '^stranarium-dbbuild:' "$tmp/time" | head -n 1 | sed 's|.*/variant/||' | cut -c1-70)
    printf '%-34s %8d KB %9s  %5.1f×  %s\n' "$1" "$peak" "$wall" "$(echo "$peak / $floor" | bc -l)" "$said"
}

variant nothing
floor=1
/usr/bin/time -v "$builder" "$tmp/variant" "$tmp/out" >/dev/null 2>"$tmp/time"
floor=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$tmp/time")
rm -rf "$tmp/out"
printf '%-34s %11s %9s  %6s\n' source peak wall ratio
measure "ordinary (the floor)"

variant Нигер/гимн.abc
{ printf 'X:1\nT:t\nM:4/4\nL:1/4\nK:C\n'; yes 'CDEF|GABc|cBAG|FEDC|' | head -c 75000000; } >"$tmp/variant/Нигер/гимн.abc"
measure "ABC 75 MB"

variant Нигер/гимн.abc
{ printf 'X:1\nT:t\nM:4/4\nL:1/4\nK:C\n'; yes 'C D E F | G A B c | c B A G | F E D C |]' | head -c 33000000; } >"$tmp/variant/Нигер/гимн.abc"
measure "ABC 31 MiB, abc2midi talkative"

variant Чад/герб.png
{ printf '<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">'; yes '<rect x="1" y="1" width="5" height="5" fill="#f00"/>' | head -n 1100000; printf '</svg>'; } >"$tmp/variant/Чад/герб.svg"
measure "SVG 58 MB"

variant Чад/герб.png
{ printf '<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">'; yes '<rect x="1" y="1" width="5" height="5"/>' | head -n 400000; printf '</svg>'; } >"$tmp/variant/Чад/герб.svg"
measure "SVG 16 MB of small elements"

variant Чад/карта.png
convert -size 5792x5792 -depth 8 gradient:red-blue "$tmp/variant/Чад/карта.png"
measure "PNG 5792×5792, 8 bits (the ceiling)"

variant Чад/карта.png
convert -size 16x16 xc:red "$tmp/variant/Чад/карта.jpg"
python3 - "$tmp/variant/Чад/карта.jpg" <<'PY'
import sys
p = sys.argv[1]; b = bytearray(open(p, 'rb').read()); i = b.find(b'\xff\xc0')
b[i+5:i+9] = (16000).to_bytes(2, 'big') * 2; open(p, 'wb').write(b)
PY
measure "JPEG 16×16 claiming 16000×16000"

variant Чад/описание.txt
yes 'Строка описания, которая повторяется много раз.' | head -c 100000000 >"$tmp/variant/Чад/описание.txt"
measure "description 95 MiB"
