#!/usr/bin/env python3
"""Checks the sample database against the generator's data and sources, without regenerating it
(no LilyPond, node or network): the committed texts are what the data, the Factbook extract and
CLDR give; every sentence's recorded origin stands in the extract; numbers agree with their nouns
by CLDR's plural rules; no Latin name lost its accents; every file of the database has a source.

Usage: sampledb_test.py [REPOSITORY] (CLDR from /usr/share/unicode/cldr/common, or $CLDR_COMMON)
"""
import os
import re
import sys
import tempfile
import unicodedata
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 and not sys.argv[1].startswith('-') \
    else os.path.dirname(os.path.dirname(HERE))
CLDR = os.environ.get('CLDR_COMMON', '/usr/share/unicode/cldr/common')
DATABASE = os.path.join(ROOT, 'sample', 'database')
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
import source  # noqa: E402
import midi  # noqa: E402

DATA = source.Data(HERE, CLDR)


def database_text(*path):
    with open(os.path.join(DATABASE, *path), 'rb') as f:
        raw = f.read()
    assert raw.endswith(b'\r\n') and b'\n' not in raw.replace(b'\r\n', b''), path
    return raw.decode('cp1251').split('\r\n')[:-1]


def description(name):
    return database_text('страны', name + '.txt')


def factbook_of(country, year=2026):
    return DATA.factbook[country] if year == 2026 else DATA.factbook_2025[country]


class Plurals(unittest.TestCase):
    def test_russian_categories_over_a_table(self):
        table = {1: 'one', 21: 'one', 101: 'one', 1001: 'one', 2: 'few', 4: 'few', 22: 'few',
                 84012284: 'few', 0: 'many', 5: 'many', 11: 'many', 12: 'many', 14: 'many',
                 25: 'many', 111: 'many', 112: 'many', 10000: 'many', 140134279: 'many'}
        for number, category in table.items():
            with self.subTest(number=number):
                self.assertEqual(DATA.plurals.category(number), category)
        self.assertEqual(DATA.plurals.agree(84012284, source.PERSON), 'человека')
        self.assertEqual(DATA.plurals.agree(21, source.PERSON), 'человек')

    def test_every_integer_sample_of_cldr_falls_in_its_category(self):
        import xml.etree.ElementTree as ET
        root = ET.parse(os.path.join(CLDR, 'supplemental', 'plurals.xml')).getroot()
        group = next(g for g in root.iter('pluralRules') if 'ru' in g.get('locales').split())
        checked = 0
        for rule in group.findall('pluralRule'):
            m = re.search(r'@integer ([^@]*)', rule.text)
            if not m:
                continue
            for item in m.group(1).replace('…', '').split(','):
                low, _, high = item.strip().partition('~')
                if not low:
                    continue
                for n in range(int(low), int(high or low) + 1):
                    self.assertEqual(DATA.plurals.category(n), rule.get('count'), n)
                    checked += 1
        self.assertGreater(checked, 20)


class Descriptions(unittest.TestCase):
    def test_the_committed_texts_are_what_the_data_gives(self):
        with tempfile.TemporaryDirectory() as out:
            sys.argv = ['source.py', HERE, CLDR, out]
            source.main()
            for c in DATA.countries:
                with open(os.path.join(out, c['name'], 'описание.txt'), encoding='utf-8') as f:
                    self.assertEqual(description(c['name']), f.read().splitlines(), c['name'])
        self.assertEqual(database_text('countries.dat'), [c['name'] for c in DATA.countries])

    def test_fact_lines_against_the_extract_and_cldr(self):
        for index, c in enumerate(DATA.countries):
            lines, fb = description(c['name']), factbook_of(c['name'])
            with self.subTest(country=c['name']):
                km = re.match(r'([\d,]+) sq km', source.field(fb, 'Geography/Area/total')).group(1)
                self.assertTrue(lines[1].startswith(f'Площадь: {int(km.replace(",", "")):,} кв. км'
                                                    .replace(',', ' ')), lines[1])
                people, year = re.match(r'([\d,]+) \((\d{4}) est\.\)',
                                        source.field(fb, 'People and Society/Population/total')).groups()
                n = int(people.replace(',', ''))
                noun = 'человека' if n % 10 in (2, 3, 4) and n % 100 not in (12, 13, 14) else 'человек'
                self.assertEqual(lines[2].split(' (')[0], f'Население: {n:,} {noun}'.replace(',', ' '))
                self.assertIn(f'оценка {year} года', lines[2])
                if 'zone' in c['capital']:
                    self.assertEqual(lines[0].split(';')[0].rstrip('.'),
                                     'Столица: ' + DATA.names['city'][c['capital']['zone']])
                for code in c['languages']['codes']:
                    self.assertIn(DATA.names['language'][code], lines[3])
                anthems = [line for line in lines if re.match(r'[^:«]*гимн[^:«]*:', line, re.I)]
                self.assertEqual(len(anthems), len(c['anthems']), lines)
                said = ' '.join(anthems[:1])
                if c['anthem'] == 'placeholder':
                    self.assertIn(DATA.credits['notes']['anthem-placeholder'], said)
                elif c['anthem'] is None:
                    self.assertEqual(index, 0)
                    self.assertIn(DATA.credits['notes']['anthem-none'], said)
                else:
                    self.assertIn(DATA.editions[c['anthem']]['note'], said)
                drawn = os.path.exists(os.path.join(HERE, 'arms', c['iso2'] + '.svg'))
                self.assertEqual(DATA.credits['notes']['arms-placeholder'] in lines, not drawn)

    def test_every_sentence_and_note_has_its_origin_in_the_extract(self):
        for c in DATA.countries:
            fb, lines = factbook_of(c['name']), description(c['name'])
            records = [('sentence', s) for s in c['sentences']] + list(c.get('notes', {}).items())
            for what, r in records:
                with self.subTest(country=c['name'], what=what, en=r['en']):
                    self.assertIn(r['en'], source.field(fb, r['field']))
                    self.assertTrue(any(r['ru'] in line for line in lines), r['ru'])
            self.assertEqual(lines[-len(c['sentences']):], [s['ru'] for s in c['sentences']])
            for a in c['anthems']:
                with self.subTest(country=c['name'], anthem=a['ru']):
                    if a['factbook'] == 2026:
                        title = source.field(fb, 'Government/National anthem(s)/title')
                    else:
                        title = source.text(factbook_of(c['name'], 2025)['National anthem']['name'])
                    self.assertIn(a['en'], title)
                    # A name written in Russian is one a cited source gives in Russian.
                    credit = re.sub(r'слова и музыка|слова|музыка|автор неизвестен|народная мелодия|'
                                    r'в обработке|без слов|предположительно|авторство оспаривается|'
                                    r'финский перевод|поётся на мелодию гимна Великобритании «Боже, храни короля»|'
                                    r'\((французский|нидерландский|немецкий|итальянский|романшский|английский) текст\)',
                                    '', a.get('credit', ''))
                    if re.search('[А-ЯЁ]', credit):
                        self.assertTrue(a.get('sources'), credit)

    def test_article_sentences_have_their_origin_in_the_extract(self):
        texts = {'История/Самые старые гимны.txt': os.path.join(HERE, 'articles', 'История', 'Самые старые гимны.txt'),
                 'Часовые пояса.pdf': os.path.join(HERE, 'articles-pdf.txt')}
        for article, sentences in DATA.articles.items():
            with open(texts[article], encoding='utf-8') as f:
                body = ' '.join(f.read().split())
            for s in sentences:
                with self.subTest(article=article, en=s['en']):
                    self.assertIn(s['en'], source.field(factbook_of(s['country']), s['field']))
                    self.assertIn(s['ru'], body)
        with open(os.path.join(DATABASE, 'статьи', 'Флаги мира.html'), encoding='utf-8') as f:
            flags = f.read()
        common = sum(c['flag'] == '2:3' for c in DATA.countries)
        self.assertIn(f'у {common} флагов из {len(DATA.countries)}', flags)

    def test_no_latin_name_is_stripped_of_its_accents(self):
        for c in DATA.countries:
            with self.subTest(country=c['name']):
                self.assertEqual(latin_faults(' '.join(description(c['name'])), *SOURCE_WORDS), [])

    def test_the_accent_check_catches_stripped_and_unsourced_names(self):
        plain_only = {'kolcsey', 'brabançonne', 'erkel'}
        keeping = {'kölcsey', 'ferenc', 'erkel', 'der'}
        self.assertEqual(latin_faults('слова: Ferenc Kölcsey; музыка: Ferenc Erkel, XIX', plain_only, keeping), [])
        self.assertEqual(latin_faults('Ferenc Kolcsey; Brabanconne; Erkell', plain_only, keeping),
                         ['Kolcsey stands as kölcsey in the sources', 'Brabanconne is in no source',
                          'Erkell is in no source'])


def words_of(value):
    import html
    return {w.lower() for w in re.findall(r"[^\W\d_]+", html.unescape(value))}


def source_words():
    """The Latin words of the sources a description's Latin words come from: the Factbook's anthem
    fields, which write names without accents (KOLCSEY), and the sources that keep them: the rest
    of the extract, the editions' records and scores, CLDR's English names."""
    plain_only, keeping = set(), set()
    for fb in DATA.factbook.values():
        for section, value in fb.items():
            for key, v in (value.items() if isinstance(value, dict) else [(section, value)]):
                (plain_only if key == 'National anthem(s)' else keeping).update(words_of(str(v)))
    plain_only |= words_of(str(DATA.factbook_2025))
    for root, _, files in os.walk(os.path.join(HERE, 'anthems')):
        for name in files:
            if name.endswith(('.ly', '.json', '.md')):
                with open(os.path.join(root, name), encoding='utf-8') as f:
                    keeping |= words_of(f.read())
    with open(os.path.join(CLDR, 'main', 'en.xml'), encoding='utf-8') as f:
        keeping |= words_of(f.read())
    return plain_only, keeping


# The Factbook's anthem field spells Cajander with a K; the anthem's record cites the spelling.
CORRECTIONS = {'cajander'}


def latin_faults(text, plain_only, keeping):
    """Latin words of the text that no source spells so, or that stand with accents in a source
    while only the accent-stripping fields spell them plain."""
    accented = {}
    for w in plain_only | keeping:
        plain = ''.join(ch for ch in unicodedata.normalize('NFKD', w) if not unicodedata.combining(ch))
        if plain != w:
            accented.setdefault(plain, w)
    faults = []
    for word in re.findall(r'[A-Za-z\u00c0-\u024f]+', text):
        w = word.lower()
        if re.fullmatch('[IVXLC]+', word) or w in CORRECTIONS:
            continue
        if w not in plain_only | keeping:
            faults.append(f'{word} is in no source')
        elif len(w) > 2 and w in accented and w not in keeping:
            faults.append(f'{word} stands as {accented[w]} in the sources')
    return faults


SOURCE_WORDS = source_words()


class Sources(unittest.TestCase):
    def test_every_file_of_the_database_is_listed_with_its_source(self):
        with open(os.path.join(DATABASE, 'статьи', 'ИСТОЧНИКИ.txt'), encoding='utf-8') as f:
            listing = f.read()
        sections = {}
        for block in listing.split('\n\n')[2:]:
            head, *items = block.strip('\n').split('\n')
            sections[head] = {item.strip().split(': ', 1)[0] for item in items}
        parts = {'страны': 'описание', 'карты': 'карта', 'флаги': 'флаг', 'гербы': 'герб', 'гимны': 'гимн'}
        for root, _, files in os.walk(DATABASE):
            for name in files:
                path = os.path.relpath(os.path.join(root, name), DATABASE)
                folder = path.split(os.sep)[0]
                with self.subTest(path=path):
                    if folder in parts:
                        country = os.path.splitext(name)[0]
                        self.assertIn(parts[folder], sections.get(country, set()))
                    else:
                        self.assertIn(path.replace(os.sep, '/'), sections['Каталог и статьи'])
        for c in DATA.countries:
            if c['anthem'] not in (None, 'placeholder'):
                self.assertIn(DATA.editions[c['anthem']]['source'], listing)

    def test_an_anthem_from_an_edition_carries_its_source_in_the_copyright_event(self):
        for c in DATA.countries:
            if c['anthem'] in (None, 'placeholder'):
                continue
            edition = DATA.editions[c['anthem']]
            with open(os.path.join(DATABASE, 'гимны', c['name'] + '.mid'), 'rb') as f:
                data = f.read()
            notice = f"{edition['source']}; лицензия: {edition['licence']}".encode('utf-8')
            with self.subTest(country=c['name']):
                self.assertIn(b'\xff\x02' + midi.varlen(len(notice)) + notice, data)

    def test_the_copyright_event_opens_the_first_track(self):
        plain = b'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60' + b'MTrk\x00\x00\x00\x04\x00\xff\x2f\x00'
        noted = midi.with_copyright(plain, 'é' * 100)
        self.assertEqual(noted[:18], plain[:18])
        length = int.from_bytes(noted[18:22], 'big')
        self.assertEqual(length, len(noted) - 22)
        self.assertEqual(noted[22:26], b'\x00\xff\x02\x81')  # 200 bytes: a two-byte length
        self.assertTrue(noted.endswith(b'\x00\xff\x2f\x00'))


if __name__ == '__main__':
    unittest.main()
