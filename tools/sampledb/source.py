#!/usr/bin/env python3
"""Writes the texts of the sample's source folder: the catalogue (countries.txt), every country's
description (NAME/описание.txt) and the list of every item's source and licence (sources.tsv).

Each description opens with fact lines made from data: capital, area, population, official
languages, currency, neighbours and anthems, from the World Factbook extract in factbook/ and the
Russian names of countries, languages, currencies and cities from Unicode CLDR (Debian
unicode-cldr-core); then the sentences of countries.json, each a Russian rendering of a sentence of
the extract, whose origin stands beside it there. Numbers agree with their nouns by CLDR's Russian
plural rules (supplemental/plurals.xml). The credits, the notes on placeholders and the anthem
editions are data (credits.json, anthems/editions.json).

Usage: source.py SAMPLEDB_DIR CLDR_COMMON_DIR SOURCE_DIR
"""
import html
import json
import os
import re
import sys
import xml.etree.ElementTree as ET

FACTBOOK = 'The World Factbook, 2026'
FACTBOOK_2025 = 'The World Factbook, 2025'
CLDR = 'Unicode CLDR'


class Data:
    """Everything the texts are made from, read from the generator's folder and CLDR."""

    def __init__(self, here, cldr_common):
        def load(*path):
            with open(os.path.join(here, *path), encoding='utf-8') as f:
                return json.load(f)
        self.here = here
        self.countries = load('countries.json')
        self.factbook = load('factbook', 'countries-32.json')
        self.factbook_2025 = load('factbook', 'national-anthems-2025.json')
        self.credits = load('credits.json')
        self.editions = {e['id']: e for e in load('anthems', 'editions.json')}
        self.articles = load('articles.json')
        self.names = cldr_names(os.path.join(cldr_common, 'main'))
        self.plurals = PluralRules(os.path.join(cldr_common, 'supplemental', 'plurals.xml'), 'ru')
        with open(os.path.join(cldr_common, 'dtd', 'ldml.dtd'), encoding='utf-8') as f:
            self.cldr_version = re.search(r'cldrVersion CDATA #FIXED "([\d.]+)"', f.read()).group(1)
        self.catalogue = {c['iso2']: c['name'] for c in self.countries}


def cldr_names(main):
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


class PluralRules:
    """A language's plural categories for whole numbers, evaluated from CLDR's rule text
    ("v = 0 and i % 10 = 2..4 and i % 100 != 12..14"): the operands i (the number) and v (digits
    after the point, 0 for a whole number), the operators % = != and/or, values, ranges a..b and
    lists of them."""

    def __init__(self, plurals_xml, language):
        self.rules = []
        for group in ET.parse(plurals_xml).getroot().iter('pluralRules'):
            if language in group.get('locales').split():
                for rule in group.findall('pluralRule'):
                    condition = rule.text.split('@')[0].strip()
                    self.rules.append((rule.get('count'), condition))
        if not self.rules:
            raise SystemExit(f'{plurals_xml}: no plural rules for "{language}"')

    @staticmethod
    def _relation(relation, operands):
        m = re.fullmatch(r'\s*([niv])\s*(?:%\s*(\d+))?\s*(!=|=)\s*([\d.,\s]+?)\s*', relation)
        if not m:
            raise SystemExit(f'unreadable plural relation "{relation}"')
        value = operands[m.group(1)]
        if m.group(2):
            value %= int(m.group(2))
        found = False
        for item in m.group(4).split(','):
            low, _, high = item.strip().partition('..')
            found = found or int(low) <= value <= int(high or low)
        return found if m.group(3) == '=' else not found

    def category(self, number):
        operands = {'n': number, 'i': number, 'v': 0}
        for count, condition in self.rules:
            if not condition:
                return count
            if any(all(self._relation(r, operands) for r in conj.split(' and '))
                   for conj in condition.split(' or ')):
                return count
        return 'other'

    def agree(self, number, forms):
        """The noun form for the number: forms maps one, few, many (and other) to words."""
        return forms[self.category(number)]


PERSON = {'one': 'человек', 'few': 'человека', 'many': 'человек', 'other': 'человека'}

# Names the Factbook spells otherwise than CLDR's English, and territories it lists as neighbours.
FACTBOOK_NAMES = {
    'Holy See': 'VA', 'Burma': 'MM', 'Gaza Strip': 'PS', 'West Bank': 'PS',
    'Czech Republic': 'CZ', 'Turkey': 'TR', 'US': 'US',
}


def text(field):
    """A Factbook field's text without its markup."""
    value = html.unescape(re.sub(r'<[^>]+>', ' ', field['text'] if isinstance(field, dict) else field))
    return re.sub(r'\s+', ' ', value.replace('\xa0', ' ')).strip()


def field(fb, path):
    """The text of a Factbook field by its path ("Introduction/Background"); a key may hold a
    slash of its own ("lyrics/music"), so the path is matched greedily."""
    node, parts = fb, path.split('/')
    while parts:
        for n in range(len(parts), 0, -1):
            key = '/'.join(parts[:n])
            match = next((k for k in node if k.strip() == key), None)
            if match is not None:
                node, parts = node[match], parts[n:]
                break
        else:
            raise KeyError(path)
    return text(node)


def grouped(n):
    """12 345 678: digits in threes, as Russian writes them."""
    return f'{n:,}'.replace(',', ' ')


def area(fb):
    km = re.match(r'([\d,]+) sq km', field(fb, 'Geography/Area/total'))
    return grouped(int(km.group(1).replace(',', '')))


def population(fb):
    m = re.match(r'([\d,]+) \((\d{4}) est\.\)', field(fb, 'People and Society/Population/total'))
    return int(m.group(1).replace(',', '')), m.group(2)


def neighbours(fb, data):
    boundaries = fb['Geography']['Land boundaries']
    if 'border countries' not in boundaries:
        return []
    found = []
    for part in re.split(r';|,\s(?=[A-Z])| and (?=[A-Z])', text(boundaries['border countries'])):
        name = re.sub(r'\s*\([^)]*\)', '', part)
        name = re.sub(r'\s+[\d.,]+ km.*$', '', name).strip()
        if not name:
            continue
        code = FACTBOOK_NAMES.get(name) or data.names['english'].get(name)
        if code is None:
            raise SystemExit(f'no territory code for the neighbour "{name}"')
        ru = data.catalogue.get(code.lower()) or data.names['territory'][code]
        if ru not in found:
            found.append(ru)
    return sorted(found, key=lambda s: s.lower().replace('ё', 'е'))


def capital(c, fb, data):
    """The Factbook's capital, named in Russian as CLDR names its time zone's city, or by hand for
    a capital that is no time zone's city. The Factbook's name must be the one the entry expects."""
    factbook = field(fb, 'Government/Capital/name')
    if 'zone' in c['capital']:
        expected = c['capital']['zone'].split('/')[-1].replace('_', ' ')
        ru = data.names['city'][c['capital']['zone']]
    else:
        expected, ru = c['capital']['factbook'], c['capital']['ru']
    if not factbook.startswith(expected):
        raise SystemExit(f'{c["name"]}: the Factbook names the capital "{factbook}", not "{expected}"')
    return ru


def note(c, what, separator):
    """The Factbook's note on a fact line, rendered in Russian, after the separator; or nothing."""
    n = c.get('notes', {}).get(what)
    return f'{separator}{n["ru"]}' if n else ''


def languages(c, data):
    langs = [data.names['language'][code] for code in c['languages']['codes']]
    listed = ', '.join(langs)
    if c['languages']['status'] == 'defacto':
        return f'Основной язык: {listed} (официального статуса по закону не имеет).'
    label = 'Официальные языки' if len(langs) > 1 else 'Официальный язык'
    n = c.get('notes', {}).get('languages')
    return f'{label}: {listed}' + (f' ({n["ru"]}; {FACTBOOK})' if n else '') + '.'


def currency(c, fb, data):
    code = c.get('currency')
    if code is None:
        code = re.search(r'\(([A-Z]{3})\)', field(fb, 'Economy/Exchange rates/Currency')).group(1)
    return data.names['currency'][code]


def anthem_lines(c, index, data):
    """One line per anthem the Factbook names, in Russian; the first says what this database plays."""
    notes = data.credits['notes']
    if c['anthem'] is None:
        played = notes['anthem-none'] if index == 0 else None
    elif c['anthem'] == 'placeholder':
        played = notes['anthem-placeholder']
    else:
        played = data.editions[c['anthem']]['note']
    lines = []
    for i, a in enumerate(c['anthems']):
        line = f'{a["kind"]}: «{a["ru"]}»'
        if 'original' in a:
            line += f' ({a["original"]})'
        if 'credit' in a:
            line += f'; {a["credit"]}'
        if a['factbook'] == 2025:
            line += f'; по данным {FACTBOOK_2025}'
        if i == 0 and played:
            line += f' — {played}'
        lines.append(line + '.')
    return lines


def arms_drawn(c, data):
    return os.path.exists(os.path.join(data.here, 'arms', c['iso2'] + '.svg'))


def description(c, index, data):
    fb = data.factbook[c['name']]
    pop, year = population(fb)
    around = neighbours(fb, data)
    lines = [
        f'Столица: {capital(c, fb, data)}{note(c, "capital", "; ")}'
        + (f' ({FACTBOOK}).' if 'capital' in c.get('notes', {}) else '.'),
        f'Площадь: {area(fb)} кв. км{note(c, "area", ", ")} ({FACTBOOK}).',
        f'Население: {grouped(pop)} {data.plurals.agree(pop, PERSON)} (оценка {year} года; {FACTBOOK}).',
        languages(c, data),
        f'Денежная единица: {currency(c, fb, data)}.',
        f'Соседи по суше: {", ".join(around)}.' if around else 'Сухопутных границ нет.',
    ]
    if not arms_drawn(c, data):
        lines.append(data.credits['notes']['arms-placeholder'])
    lines += anthem_lines(c, index, data)
    lines.append(f'Источники сведений: {FACTBOOK}; названия стран, языков, валют и городов: '
                 f'{CLDR} {data.cldr_version}.')
    lines += [s['ru'] for s in c['sentences']]
    for line in lines:
        try:
            line.encode('cp1251')
        except UnicodeEncodeError as e:
            raise SystemExit(f'{c["name"]}: Windows-1251 has no "{line[e.start]}" in: {line}')
    return lines


def fill(template, **values):
    return re.sub(r'\{(\w+)\}', lambda m: values[m.group(1)], template)


def sources(data):
    """Every line of sources.tsv: each part of each country, then the files of no country."""
    parts = data.credits['parts']
    rows = []
    for index, c in enumerate(data.countries):
        values = {'iso': c['iso2'], 'flag': c['flag'], 'cldr': data.cldr_version}
        name = c['name']
        for part, key in (('описание', 'описание'), ('карта', 'карта'), ('флаг', 'флаг'),
                          ('герб', 'герб' if arms_drawn(c, data) else 'герб-условный')):
            rows.append((name, part, fill(parts[key]['source'], **values), parts[key]['licence']))
        if c['anthem'] == 'placeholder':
            rows.append((name, 'гимн', parts['гимн-условный']['source'], parts['гимн-условный']['licence']))
        elif c['anthem'] is not None:
            edition = data.editions[c['anthem']]
            rows.append((name, 'гимн', edition['source'], edition['licence']))
        elif index != 0:
            raise SystemExit(f'{name}: only the first country of the catalogue goes without an anthem')
    for f in data.credits['files']:
        rows.append(('', f['path'], fill(f['source'], cldr=data.cldr_version), f['licence']))
    return rows


def main():
    here, cldr_common, out = sys.argv[1:]
    data = Data(here, cldr_common)
    with open(os.path.join(out, 'countries.txt'), 'w', encoding='utf-8') as f:
        f.write('# The sample database\'s catalogue, in the order the list shows it.\n')
        f.writelines(c['name'] + '\n' for c in data.countries)
    for index, c in enumerate(data.countries):
        os.makedirs(os.path.join(out, c['name']), exist_ok=True)
        with open(os.path.join(out, c['name'], 'описание.txt'), 'w', encoding='utf-8') as f:
            f.writelines(line + '\n' for line in description(c, index, data))
    with open(os.path.join(out, 'sources.tsv'), 'w', encoding='utf-8') as f:
        f.writelines('\t'.join(row) + '\n' for row in sources(data))


if __name__ == '__main__':
    main()
