#!/usr/bin/env python3
"""Writes the texts of the sample's source folder: the catalogue (countries.txt), every country's
description (NAME/описание.txt) and the list of every item's source and licence (sources.tsv).

Each description opens with fact lines made from data: capital, area, population, official
languages, currency, neighbours and the anthem's authors from the World Factbook extract in
factbook/, the Russian names of countries, languages and currencies from Unicode CLDR (Debian
unicode-cldr-core); then the paragraph written for this project (countries.json).

Usage: source.py countries.json factbook.json CLDR_MAIN_DIR SOURCE_DIR
"""
import html
import json
import os
import re
import sys
import unicodedata
import xml.etree.ElementTree as ET

FACTBOOK = 'The World Factbook, 2026'
CLDR = 'Unicode CLDR'


def cldr(main):
    """Russian names of territories, languages, currencies and time-zone cities; English territory
    names (every variant) to their codes."""
    ru = ET.parse(os.path.join(main, 'ru.xml')).getroot()
    en = ET.parse(os.path.join(main, 'en.xml')).getroot()
    names = {
        'territory': {t.get('type'): t.text for t in ru.iter('territory') if not t.get('alt')},
        'language': {t.get('type'): t.text for t in ru.iter('language') if not t.get('alt')},
        'currency': {},
        'city': {},
        'english': {},
    }
    for c in ru.iter('currency'):
        plain = [d.text for d in c.findall('displayName') if d.get('count') is None]
        if plain:
            names['currency'][c.get('type')] = plain[0]
    for z in ru.iter('zone'):
        city = z.find('exemplarCity')
        if city is not None and city.get('alt') is None:
            names['city'][z.get('type')] = city.text
    for t in en.iter('territory'):
        if re.fullmatch('[A-Z]{2}', t.get('type')):
            names['english'][t.text] = t.get('type')
    return names


# Names the Factbook spells otherwise than CLDR's English, and territories it lists as neighbours.
FACTBOOK_NAMES = {
    'Holy See': 'VA', 'Burma': 'MM', 'Gaza Strip': 'PS', 'West Bank': 'PS',
    'Czech Republic': 'CZ', 'Turkey': 'TR', 'US': 'US',
}


def text(field):
    """A Factbook field's text without its markup."""
    value = html.unescape(re.sub(r'<[^>]+>', ' ', field['text']))
    return re.sub(r'\s+', ' ', value.replace('\xa0', ' ')).strip()


# Letters that do not come apart into a base letter and an accent.
LETTERS = {'ø': 'o', 'Ø': 'O', 'æ': 'ae', 'Æ': 'Ae', 'ł': 'l', 'Ł': 'L', 'ß': 'ss', 'đ': 'd'}


def fold(s):
    """Latin letters that Windows-1251 lacks lose their accents (Škroup becomes Skroup)."""
    out = []
    for ch in s:
        try:
            ch.encode('cp1251')
            out.append(ch)
        except UnicodeEncodeError:
            base = LETTERS.get(ch) or ''.join(c for c in unicodedata.normalize('NFKD', ch)
                                              if not unicodedata.combining(c))
            base.encode('cp1251')
            out.append(base)
    return ''.join(out)


def grouped(n):
    """12 345 678: digits in threes, as Russian writes them."""
    return f'{n:,}'.replace(',', ' ')


def area(fb):
    total = text(fb['Geography']['Area']['total '])
    km = re.match(r'([\d,]+) sq km', total)
    return grouped(int(km.group(1).replace(',', '')))


def population(fb):
    total = text(fb['People and Society']['Population']['total'])
    m = re.match(r'([\d,]+) \((\d{4}) est\.\)', total)
    return grouped(int(m.group(1).replace(',', ''))), m.group(2)


def neighbours(fb, names, catalogue):
    boundaries = fb['Geography']['Land boundaries']
    if 'border countries' not in boundaries:
        return []
    found = []
    for part in re.split(r';|,\s(?=[A-Z])| and (?=[A-Z])', text(boundaries['border countries'])):
        name = re.sub(r'\s*\([^)]*\)', '', part)
        name = re.sub(r'\s+[\d.,]+ km.*$', '', name).strip()
        if not name:
            continue
        code = FACTBOOK_NAMES.get(name) or names['english'].get(name)
        if code is None:
            raise SystemExit(f'no territory code for the neighbour "{name}"')
        ru = catalogue.get(code.lower()) or names['territory'][code]
        if ru not in found:
            found.append(ru)
    return sorted(found, key=lambda s: s.lower().replace('ё', 'е'))


def capital(c, fb, names):
    """The Factbook's capital, named in Russian as CLDR names its time zone's city, or by hand for
    a capital that is no time zone's city. The Factbook's name must be the one the entry expects."""
    factbook = text(fb['Government']['Capital']['name'])
    if 'zone' in c['capital']:
        expected = c['capital']['zone'].split('/')[-1].replace('_', ' ')
        ru = names['city'][c['capital']['zone']]
    else:
        expected, ru = c['capital']['factbook'], c['capital']['ru']
    if not factbook.startswith(expected):
        raise SystemExit(f'{c["name"]}: the Factbook names the capital "{factbook}", not "{expected}"')
    return ru


def languages(c, names):
    langs = [names['language'][code] for code in c['languages']['codes']]
    listed = ', '.join(langs)
    if c['languages']['status'] == 'defacto':
        return f'Основной язык: {listed} (официального статуса по закону не имеет).'
    return f'{"Официальные языки" if len(langs) > 1 else "Официальный язык"}: {listed}.'


def currency(c, fb, names):
    code = c.get('currency')
    if code is None:
        m = re.search(r'\(([A-Z]{3})\)', text(fb['Economy']['Exchange rates']['Currency']))
        code = m.group(1)
    return names['currency'][code]


PEOPLE = [
    (r'\s*\[French\]', ' (французский текст)'), (r'\s*\[Dutch\]', ' (нидерландский текст)'),
    (r'\s*\[German\]', ' (немецкий текст)'), (r'\s*\[Italian\]', ' (итальянский текст)'),
    (r'\s*\[Romansch\]', ' (романшский текст)'), (r'\s*\(presumed\)', ' (предположительно)'),
    (r'\s*\(disputed\)', ' (авторство оспаривается)'), (r'^traditional, arranged by ', 'народная мелодия в обработке '),
    (r'^traditional$', 'народная мелодия'), (r'^unknown$', 'автор неизвестен'), (r',? and ', ' и '),
    (r' or ', ' или '),
]
PARTICLES = {'von', 'van', 'de', 'da', 'y', 'di', 'der'}


def people(s):
    # The Factbook writes surnames in capitals: HOFFMANN VON FALLERSLEBEN.
    def word(m):
        w = m.group(0)
        return w.lower() if w.lower() in PARTICLES else w[0] + w[1:].lower()
    for pattern, replacement in PEOPLE:
        s = re.sub(pattern, replacement, s)
    s = re.sub(r"\b[A-Z][A-Z']+\b", word, s)
    s = re.sub(r'^([a-z])', lambda m: m.group(1).upper(), s)
    return fold(s)


def anthem(fb):
    field = fb['Government']['National anthem(s)']
    title = text(field['title'])
    quoted = re.search(r'["“]([^"”]+?)[,]?["”]', title)
    title = fold(quoted.group(1) if quoted else title)
    authors = text(field['lyrics/music'])
    kind = 'Королевский гимн' if 'royal anthem' in text(field.get('history', {'text': ''})) else 'Гимн'
    if '/' in authors:
        lyrics, music = authors.split('/', 1)
        if lyrics == 'no lyrics':
            credit = f'без слов; музыка: {people(music)}'
        else:
            credit = f'слова: {people(lyrics)}; музыка: {people(music)}'
    else:
        credit = f'слова и музыка: {people(authors)}'
    return f'{kind}: «{title}», {credit}.'


def description(c, fb, names, catalogue, notes, cldr_version):
    pop, year = population(fb)
    around = neighbours(fb, names, catalogue)
    lines = [
        f'Столица: {capital(c, fb, names)}.',
        f'Площадь: {area(fb)} кв. км ({FACTBOOK}).',
        f'Население: {pop} человек (оценка {year} года; {FACTBOOK}).',
        languages(c, names),
        f'Денежная единица: {currency(c, fb, names)}.',
        f'Соседи по суше: {", ".join(around)}.' if around else 'Сухопутных границ нет.',
        anthem(fb),
        f'Источники сведений: {FACTBOOK}; названия стран, языков и валют: {CLDR} {cldr_version}.',
    ]
    return lines + c['text'] + notes


def main():
    countries_file, factbook_file, cldr_main, out = sys.argv[1:]
    here = os.path.dirname(os.path.abspath(__file__))
    countries = json.load(open(countries_file, encoding='utf-8'))
    factbook = json.load(open(factbook_file, encoding='utf-8'))
    names = cldr(cldr_main)
    catalogue = {c['iso2']: c['name'] for c in countries}
    cldr_version = open(os.path.join(cldr_main, '..', 'dtd', 'ldml.dtd'), encoding='utf-8').read()
    cldr_version = re.search(r'cldrVersion CDATA #FIXED "([\d.]+)"', cldr_version).group(1)

    with open(os.path.join(out, 'countries.txt'), 'w', encoding='utf-8') as f:
        f.write('# The sample database\'s catalogue, in the order the list shows it.\n')
        f.writelines(c['name'] + '\n' for c in countries)

    rows = []
    for index, c in enumerate(countries):
        iso, name = c['iso2'], c['name']
        drawn = os.path.exists(os.path.join(here, 'arms', iso + '.svg'))
        edition = c['anthem'] not in (None, 'placeholder')
        notes = []
        if c['anthem'] == 'marseillaise-1792':
            notes.append('Гимн звучит целиком, по изданию 1792 года (Париж, Биньон).')
        elif c['anthem'] == 'haydn-god-save-the-emperor':
            notes.append('Мелодия гимна звучит здесь в фортепианном переложении из «Введения в искусство игры '
                         'на фортепиано» Муцио Клементи (Лондон, 1803).')
        placeholder_anthem = c['anthem'] == 'placeholder'
        note = {(False, True): 'Герб и гимн в этой демонстрационной базе — условные.',
                (False, False): 'Герб в этой демонстрационной базе — условное изображение.',
                (True, True): 'Гимн в этой демонстрационной базе — условная мелодия.'}.get((drawn, placeholder_anthem))
        if note:
            notes.append(note)
        os.makedirs(os.path.join(out, name), exist_ok=True)
        lines = description(c, factbook[name], names, catalogue, notes, cldr_version)
        for line in lines:
            line.encode('cp1251')
        with open(os.path.join(out, name, 'описание.txt'), 'w', encoding='utf-8') as f:
            f.writelines(line + '\n' for line in lines)

        rows.append((name, 'описание',
                     f'сведения: {FACTBOOK} (ЦРУ США; выборка из репозитория factbook/factbook.json, '
                     f'коммит 8662a8b); русские названия стран, языков и валют: Unicode CLDR {cldr_version} '
                     '(пакет Debian unicode-cldr-core); текст написан для этой программы',
                     'Factbook: общественное достояние, выборка: CC0 1.0; CLDR: Unicode-DFS-2016; '
                     'текст: MIT (Expat)'))
        rows.append((name, 'карта',
                     'нарисована для этой программы по границам Natural Earth 1:50 млн (npm world-atlas 2.0.2, '
                     'topojson-client 3.1.0, d3-geo 3.1.2)',
                     'Natural Earth: общественное достояние; world-atlas, topojson-client, d3-geo: ISC'))
        rows.append((name, 'флаг', f'npm svg-country-flags 1.2.10 (файл {iso}.svg, Hampus Nilsson, по рисункам '
                     f'«Википедии»), в пропорциях {c["flag"]}', 'общественное достояние'))
        if drawn:
            rows.append((name, 'герб', 'нарисован для этой программы по описанию герба в '
                         f'tools/sampledb/arms/{iso}.blazon.txt', 'MIT (Expat)'))
        else:
            rows.append((name, 'герб', 'условный щит в цветах флага, нарисован для этой программы (не герб страны)',
                         'MIT (Expat)'))
        if c['anthem'] == 'marseillaise-1792':
            rows.append((name, 'гимн', 'К. Ж. Руже де Лиль, «Chant de guerre pour l\'Armée du Rhin» '
                         '(«Марсельеза»), издание Bignon, Париж, 1792; набор нот: Coyau, Mutopia Project '
                         '(Mutopia-2013/12/08-1891); MIDI сделан программой LilyPond', 'общественное достояние'))
        elif c['anthem'] == 'haydn-god-save-the-emperor':
            rows.append((name, 'гимн', 'Й. Гайдн, «God Save the Emperor», урок XXVII из «Introduction to the Art '
                         'of Playing on the Piano Forte», соч. 42, М. Клементи (Clementi, Banger, Hyde, Collard and '
                         'Davis, Лондон, 1803); набор нот: Javier Ruiz-Alma, Mutopia Project; MIDI сделан '
                         'программой LilyPond', 'Creative Commons Attribution-ShareAlike 4.0 (CC BY-SA 4.0)'))
        elif placeholder_anthem:
            rows.append((name, 'гимн', 'условная мелодия, написана для этой программы (не гимн страны)',
                         'MIT (Expat)'))
        assert index == 0 or c['anthem'] is not None, name
        assert edition or placeholder_anthem or index == 0
    with open(os.path.join(out, 'sources.tsv'), 'w', encoding='utf-8') as f:
        f.writelines('\t'.join(row) + '\n' for row in rows)


if __name__ == '__main__':
    main()
