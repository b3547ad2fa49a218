#!/bin/sh
# `--card COUNTRY FILE.pdf` through the program itself, with no display: the card written, and
# every way it is refused with one line on standard error, exit code 1 and no file left behind.
# Run as: command_test.sh PROGRAM BMP_SUITE_FOLDER
set -u
program=$1 bmps=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
cp1251() { printf '%s' "$1" | iconv -f UTF-8 -t CP1251; }

db=$tmp/db
mkdir -p "$db/database/карты" "$db/database/флаги" "$db/database/гербы" "$db/database/страны" "$tmp/out"
{ cp1251 "Дания"; printf '\r\n'; cp1251 "Ёлкия"; printf '\r\n'; } >"$db/database/countries.dat"
cp "$bmps/pal8.bmp" "$db/database/карты/Ёлкия.bmp"
cp "$bmps/rgb24.bmp" "$db/database/флаги/Ёлкия.bmp"
cp "$bmps/pal1.bmp" "$db/database/гербы/Ёлкия.bmp"
{ cp1251 "Ёлки растут"; printf '\r\n'; cp1251 "на севере"; } >"$db/database/страны/Ёлкия.txt"

# Runs the command in $db without any display or session; its exit code in $rc, its output
# in $tmp/stdout and $tmp/stderr.
card() {
    (cd "$db" && env -i PATH="$PATH" LC_ALL=C.UTF-8 ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} \
        "$program" --card "$@" >"$tmp/stdout" 2>"$tmp/stderr" </dev/null)
    rc=$?
}

# A refusal: exit code 1, one line on standard error holding the words given, nothing on
# standard output, and the output folder as it was.
refused() { # case name, words, arguments...
    name=$1 words=$2; shift 2
    before=$(ls -A "$tmp/out" "$db")
    card "$@"
    if [ "$rc" -ne 1 ] || [ "$(wc -l <"$tmp/stderr")" -ne 1 ] || [ -s "$tmp/stdout" ] ||
        ! grep -q -- "$words" "$tmp/stderr"; then
        fail "$name: exit code $rc, standard error:"; cat "$tmp/stderr"
    fi
    [ "$(ls -A "$tmp/out" "$db")" = "$before" ] || fail "$name: files left behind: $(ls -A "$tmp/out" "$db")"
}

# Written, the name given in other letter case, with no display at all.
card ёЛКИЯ "$tmp/out/card.pdf"
if [ "$rc" -ne 0 ] || [ -s "$tmp/stderr" ] || [ -s "$tmp/stdout" ]; then
    fail "card: exit code $rc, standard error:"; cat "$tmp/stderr"
else
    text=$(pdftotext -enc UTF-8 "$tmp/out/card.pdf" - | tr -s ' \n\f' '   ')
    case $text in
    "Ёлкия "*"Ёлки растут на севере "*"Страница 1 из 1"*) ;;
    *) fail "card text: $text" ;;
    esac
    case $text in
    *"Странарий, база данных: $db/database"*) ;;
    *) fail "card's last line: $text" ;;
    esac
    [ "$(pdfimages -list "$tmp/out/card.pdf" | awk 'NR > 2 && $3 == "image"' | wc -l)" -eq 3 ] ||
        fail "card pictures: $(pdfimages -list "$tmp/out/card.pdf")"
    [ "$(ls -A "$tmp/out")" = card.pdf ] || fail "card: files beside it: $(ls -A "$tmp/out")"
fi

# A file there already is replaced by a card, and kept as it was when the card is refused.
printf 'kept' >"$tmp/out/kept.pdf"
refused "unknown country" "no country \"Атлантида\"" Атлантида "$tmp/out/kept.pdf"
[ "$(cat "$tmp/out/kept.pdf")" = kept ] || fail "unknown country: the file there was changed"
refused "no folder for the file" "cannot write $tmp/none/card.pdf" Ёлкия "$tmp/none/card.pdf"
refused "a folder in the file's place" "cannot write $tmp/out" Ёлкия "$tmp/out"
for args in "" "Ёлкия" "Ёлкия card.pdf more"; do
    # shellcheck disable=SC2086
    refused "arguments '$args'" "usage: stranarium --card COUNTRY FILE.pdf" $args
done
refused "an empty country, where no catalogue line is empty" "no country \"\"" "" "$tmp/out/card.pdf"
refused "an empty file name" "usage:" Ёлкия ""
mv "$db/database" "$tmp/elsewhere"
refused "no database" "cannot read the catalogue database/countries.dat: Invalid filename" Ёлкия "$tmp/out/x.pdf"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "--card: all cases passed"
