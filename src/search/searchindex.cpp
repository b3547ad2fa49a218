// Xapian names members "slots", which Qt's keywords would take over: it comes before any Qt header.
#include <xapian.h>

#include "search/searchindex.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>

#include <QFile>
#include <QMetaObject>

#include "content/cp1251.h"
#include "content/database.h"
#include "content/dbpath.h"
#include "content/exceptions.h"
#include "content/textfile.h"
#include "search/articletext.h"

namespace {

constexpr Xapian::valueno KindSlot = 0;  // "c" a country, "a" an article
constexpr Xapian::valueno WhereSlot = 1; // what the row says, UTF-8
constexpr Xapian::valueno KeySlot = 2;   // the country's slot, or the article's path

/// Description words are numbered from 1; a name's words start here, past any description.
constexpr Xapian::termpos NameGap = 1u << 30;
/// Of a text this many words keep their positions (see indexText).
constexpr Xapian::termpos PositionedWords = 20000;
/// A wildcard stands for at most this many words, the most frequent ones.
constexpr Xapian::termcount WildcardLimit = 200;
/// A text longer than this has its snippet made from a window around its first match.
constexpr std::size_t SnippetWholeText = 16 * 1024;
constexpr std::size_t SnippetWindow = 2048;
constexpr std::size_t SnippetLength = 180;

/// A worker's part goes over once it holds this many documents and at least as many as the
/// index already had, or once it is this old: typing during a long run finds what is read so far,
/// and the parts stay few.
constexpr int PartDocuments = 16;
constexpr auto PartAge = std::chrono::milliseconds(300);

/// The Russian stemmer. Xapian's objects count their references without atomics: each thread
/// has its own.
const Xapian::Stem &russian()
{
    thread_local const Xapian::Stem stem("russian");
    return stem;
}

std::string idTerm(const std::string &id)
{
    // Terms have a length limit that a path can pass: the id goes in as its hash.
    char term[24];
    std::snprintf(term, sizeof term, "Q%016zx", std::hash<std::string>{}(id));
    return term;
}

/// The Russian stemmer over words with ё read as е: the snippet finds the words of the text
/// as it is shown, ё and all, as the index found them.
class FoldingStem : public Xapian::StemImplementation {
public:
    std::string operator()(const std::string &word) override
    {
        std::string folded = word;
        foldYo(folded);
        return russian()(folded);
    }
    std::string get_description() const override { return "russian, ё as е"; }
};

const Xapian::Stem &foldingRussian()
{
    thread_local const Xapian::Stem stem(new FoldingStem);
    return stem;
}

bool isWordByte(unsigned char c)
{
    return c >= 0x80 || std::isalnum(c);
}

/// The byte offset of the `word`-th word (from 1) of UTF-8 text, counted roughly as the term
/// generator counts; the text's size when it has fewer.
std::size_t wordOffset(const std::string &text, Xapian::termpos word)
{
    Xapian::termpos count = 0;
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        while (i < size && !isWordByte(static_cast<unsigned char>(text[i])))
            ++i;
        if (i == size)
            break;
        if (++count >= word)
            return i;
        while (i < size && isWordByte(static_cast<unsigned char>(text[i])))
            ++i;
    }
    return size;
}

/// `offset` moved back to the start of a UTF-8 character.
std::size_t characterStart(const std::string &text, std::size_t offset)
{
    while (offset > 0 && offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80)
        --offset;
    return std::min(offset, text.size());
}

struct FileSignature {
    long long size = -1;
    long long mtime = -1;
    bool regular = false;
    bool folder = false;
    bool link = false;
};

FileSignature signatureOf(const std::string &path, bool followLink)
{
    struct stat info {};
    FileSignature sig;
    if ((followLink ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0)
        return sig;
    sig.size = static_cast<long long>(info.st_size);
    sig.mtime = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    sig.regular = S_ISREG(info.st_mode);
    sig.folder = S_ISDIR(info.st_mode);
    sig.link = S_ISLNK(info.st_mode);
    return sig;
}

struct ArticleItem {
    std::string path;     // the file system's spelling
    std::string relative; // below the articles folder
    FileSignature sig;
};

/// Every item below `folder`, hidden ones left out as the articles window leaves them out; links
/// are items, never entered.
void walk(const std::string &folder, const std::string &relative, std::vector<ArticleItem> &items,
          const std::atomic<bool> &stop, int depth = 0)
{
    if (depth > 64 || stop)
        return;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        ArticleItem item{folder + '/' + name, relative.empty() ? name : relative + '/' + name, {}};
        item.sig = signatureOf(item.path, false);
        items.push_back(item);
        if (item.sig.folder)
            walk(item.path, item.relative, items, stop, depth + 1);
    }
}

/// The text of an article whose item is a link: read only when the link leads to a regular file
/// inside the database's folder.
std::string linkedText(const ArticleItem &item, const std::string &realDatabase)
{
    char *real = ::realpath(item.path.c_str(), nullptr);
    if (!real)
        return {};
    const std::string target(real);
    std::free(real);
    if (realDatabase.empty() || target.rfind(realDatabase + '/', 0) != 0)
        return {};
    if (!signatureOf(target, false).regular)
        return {};
    // The kind is the link's own name's, as the desktop would open it.
    if (articleKind(item.path) != articleKind(target))
        return {};
    return articleText(target);
}

/// A country's description as the description pane reads it (each line and a space), in UTF-8;
/// nothing when it cannot be read, which leaves the country to be found by its name.
std::string descriptionText(const std::string &name)
{
    TextFile file;
    std::string text;
    try {
        text = readDescription(file, countryFile(CountryFile::Description, name));
    } catch (const std::exception &) {
        // Not an error of the search: the main window reports it when the country is shown.
        return {};
    }
    return cp1251ToUtf8(text);
}

void indexText(Xapian::TermGenerator &generator, const std::string &body, const std::string &name)
{
    // The in-memory database takes time that grows with the square of a word's positions in one
    // document (a 1 MB description: 1.7 s with positions, 40 ms without): a text's positions are
    // kept for its first words only, which phrases and snippets use; the rest is found by its
    // words.
    const std::size_t head = wordOffset(body, PositionedWords + 1);
    if (head < body.size()) {
        generator.index_text(body.substr(0, head));
        generator.index_text_without_positions(body.substr(head));
    } else {
        generator.index_text(body);
    }
    generator.increase_termpos(NameGap);
    generator.index_text(name, 5);
}

/// The query in lower case but for the operators, which the parser knows in capitals only: the
/// parser stems no word that starts with a capital.
QString lowered(const QString &query)
{
    QString out;
    out.reserve(query.size());
    qsizetype i = 0;
    while (i < query.size()) {
        qsizetype end = i;
        while (end < query.size() && query.at(end).isLetter())
            ++end;
        if (end == i) {
            out += query.at(i++);
            continue;
        }
        const QString word = query.mid(i, end - i);
        out += isQueryOperator(word.toStdString()) ? word : word.toLower();
        i = end;
    }
    return out;
}

} // namespace

void foldYo(std::string &utf8)
{
    for (std::size_t i = 0; i + 1 < utf8.size(); ++i) {
        const auto a = static_cast<unsigned char>(utf8[i]);
        const auto b = static_cast<unsigned char>(utf8[i + 1]);
        if (a == 0xD1 && b == 0x91) { // ё
            utf8[i] = '\xD0';
            utf8[i + 1] = '\xB5';
        } else if (a == 0xD0 && b == 0x81) { // Ё
            utf8[i + 1] = '\x95';
        }
    }
}

QString foldYo(QString text)
{
    text.replace(QChar(0x0451), QChar(0x0435));
    text.replace(QChar(0x0401), QChar(0x0415));
    return text;
}

struct SearchIndex::Part {
    Xapian::WritableDatabase db{std::string(), Xapian::DB_BACKEND_INMEMORY};
    std::vector<std::string> stale; // ids whose older documents go
    int documents = 0;
    int done = 0;
    int total = 0;
    bool last = false;
    Signatures signatures; // the last part's: what the index holds after the run
};

struct SearchIndex::Store {
    std::vector<Xapian::WritableDatabase> parts;
    Xapian::Database combined;
};

struct SearchResults::Match {
    Xapian::Enquire enquire;
    Xapian::MSet mset;
    Xapian::Database db;
};

SearchIndex::SearchIndex(QObject *parent) : QObject(parent), m_store(std::make_unique<Store>()) {}

unsigned SearchIndex::documents() const
{
    return m_store->combined.get_doccount();
}

SearchIndex::~SearchIndex()
{
    m_stop = true;
    if (m_worker.joinable())
        m_worker.join();
}

void SearchIndex::refresh(const SearchSources &sources)
{
    if (m_running)
        return;
    if (m_worker.joinable())
        m_worker.join();
    m_running = true;
    m_done = 0;
    m_total = 0;
    m_worker = std::thread(&SearchIndex::run, this, sources, m_signatures);
}

void SearchIndex::waitForRun()
{
    if (m_worker.joinable())
        m_worker.join();
    takeParts();
}

void SearchIndex::hand(std::unique_ptr<Part> part)
{
    {
        const std::lock_guard lock(m_handMutex);
        m_handed.push_back(std::move(part));
    }
    QMetaObject::invokeMethod(this, &SearchIndex::takeParts, Qt::QueuedConnection);
}

void SearchIndex::takeParts()
{
    std::vector<std::unique_ptr<Part>> parts;
    {
        const std::lock_guard lock(m_handMutex);
        parts.swap(m_handed);
    }
    if (parts.empty())
        return;
    bool ended = false;
    int done = m_done;
    int total = m_total;
    for (std::unique_ptr<Part> &part : parts) {
        for (const std::string &id : part->stale) {
            const std::string term = idTerm(id);
            for (Xapian::WritableDatabase &db : m_store->parts)
                db.delete_document(term);
        }
        if (part->documents > 0)
            m_store->parts.push_back(std::move(part->db));
        done = part->done;
        total = part->total;
        if (part->last) {
            m_signatures = std::move(part->signatures);
            ended = true;
        }
    }
    Xapian::Database combined;
    for (const Xapian::WritableDatabase &db : m_store->parts)
        combined.add_database(db);
    m_store->combined = combined;
    m_done = done;
    m_total = total;
    emit progress(done, total);
    if (ended) {
        m_running = false;
        emit finished();
    }
}

void SearchIndex::run(SearchSources sources, Signatures previous)
{
    std::string realDatabase;
    {
        const ResolvedPath resolved = resolveDatabasePath(databaseFolder());
        if (resolved.error == WinError::Success) {
            if (char *real = ::realpath(resolved.nativePath.c_str(), nullptr)) {
                realDatabase = real;
                std::free(real);
            }
        }
    }
    std::vector<ArticleItem> articles;
    if (!sources.articlesFolder.empty())
        walk(sources.articlesFolder, std::string(), articles, m_stop);
    const int countries = static_cast<int>(sources.countryNames.size());
    const int total = countries + static_cast<int>(articles.size());
    m_total = total;

    Signatures now;
    Xapian::TermGenerator generator;
    generator.set_stemmer(russian());
    // Stemmed words keep their positions too: a long text's snippet is looked for where they are.
    generator.set_stemming_strategy(Xapian::TermGenerator::STEM_SOME_FULL_POS);
    auto part = std::make_unique<Part>();
    auto started = std::chrono::steady_clock::now();
    int indexed = 0;
    int done = 0;

    auto flush = [&](bool last) {
        part->done = done;
        part->total = total;
        part->last = last;
        if (last)
            part->signatures = std::move(now);
        hand(std::move(part));
        part = std::make_unique<Part>();
        started = std::chrono::steady_clock::now();
    };
    // Whether an item must be read again; notes its signature either way.
    auto changed = [&](const std::string &id, const Signature &sig) {
        now[id] = sig;
        const auto old = previous.find(id);
        if (old != previous.end() && old->second == sig)
            return false;
        if (old != previous.end())
            part->stale.push_back(id);
        return true;
    };
    auto add = [&](const std::string &id, Xapian::Document &doc, std::string body) {
        doc.add_boolean_term(idTerm(id));
        doc.set_data(body);
        part->db.add_document(doc);
        ++part->documents;
        ++indexed;
    };

    for (int i = 0; i < countries && !m_stop; ++i) {
        const int slot = i + 1;
        const std::string &name = sources.countryNames[static_cast<std::size_t>(i)];
        const std::string id = "c" + std::to_string(slot) + '/' + name;
        Signature sig;
        const ResolvedPath resolved = resolveDatabasePath(countryFile(CountryFile::Description, name));
        if (resolved.error == WinError::Success) {
            const FileSignature file = signatureOf(resolved.nativePath, true);
            sig = {file.size, file.mtime};
        }
        ++done;
        if (!changed(id, sig))
            continue;
        std::string where = cp1251ToUtf8(name);
        std::string body = descriptionText(name);
        Xapian::Document doc;
        generator.set_document(doc);
        std::string foldedName = where;
        foldYo(foldedName);
        std::string foldedBody = body;
        foldYo(foldedBody);
        indexText(generator, foldedBody, foldedName);
        doc.add_value(KindSlot, "c");
        doc.add_value(WhereSlot, where);
        doc.add_value(KeySlot, std::to_string(slot));
        add(id, doc, std::move(body));
    }

    for (const ArticleItem &item : articles) {
        if (m_stop)
            break;
        const std::string id = "a" + item.relative;
        ++done;
        if (!changed(id, {item.sig.size, item.sig.mtime}))
            continue;
        std::string body;
        if (item.sig.regular)
            body = articleText(item.path);
        else if (item.sig.link)
            body = linkedText(item, realDatabase);
        const std::string fileName = item.relative.substr(item.relative.rfind('/') + 1);
        const std::string shownPath =
            QFile::decodeName(QByteArray::fromStdString(item.relative)).toStdString();
        std::string foldedName = QFile::decodeName(QByteArray::fromStdString(fileName)).toStdString();
        // The name's words without its extension's dot: «Флаги мира.html» is found by «html» too.
        foldYo(foldedName);
        std::string foldedBody = body;
        foldYo(foldedBody);
        Xapian::Document doc;
        generator.set_document(doc);
        indexText(generator, foldedBody, foldedName);
        doc.add_value(KindSlot, "a");
        doc.add_value(WhereSlot, "Статьи › " + shownPath);
        doc.add_value(KeySlot, item.path);
        add(id, doc, std::move(body));
        if (part->documents >= std::max(PartDocuments, indexed - part->documents) ||
            std::chrono::steady_clock::now() - started > PartAge)
            flush(false);
    }
    if (m_stop)
        return;
    for (const auto &[id, sig] : previous) {
        if (!now.count(id))
            part->stale.push_back(id);
    }
    flush(true);
}

namespace {

/// The query's words alone, without its operators and signs.
std::string plainWords(const std::string &query)
{
    std::string out;
    std::size_t i = 0;
    while (i < query.size()) {
        if (!isWordByte(static_cast<unsigned char>(query[i]))) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < query.size() && isWordByte(static_cast<unsigned char>(query[end])))
            ++end;
        const std::string word = query.substr(i, end - i);
        if (!isQueryOperator(word))
            out += word + ' ';
        i = end;
    }
    return out;
}

/// Whether the syntax may have read the query otherwise than its user meant: a quote left open,
/// an operator.
bool readAsNothing(const std::string &query)
{
    if (std::count(query.begin(), query.end(), '"') % 2 != 0)
        return true;
    std::size_t i = 0;
    while (i < query.size()) {
        std::size_t end = i;
        while (end < query.size() && isWordByte(static_cast<unsigned char>(query[end])))
            ++end;
        if (end > i && isQueryOperator(query.substr(i, end - i)))
            return true;
        i = end + 1;
    }
    return false;
}

Xapian::QueryParser parserFor(const Xapian::Database &db)
{
    Xapian::QueryParser parser;
    parser.set_stemmer(russian());
    parser.set_stemming_strategy(Xapian::QueryParser::STEM_SOME);
    parser.set_default_op(Xapian::Query::OP_AND);
    parser.set_database(db);
    parser.set_max_expansion(WildcardLimit, Xapian::Query::WILDCARD_LIMIT_MOST_FREQUENT);
    return parser;
}

/// The query as the syntax reads it: words, "phrases", prefix*, -excluded, AND, OR, NOT; empty
/// when the syntax cannot read it.
std::optional<Xapian::Query> parsed(const std::string &query, const Xapian::Database &db)
{
    const unsigned flags = Xapian::QueryParser::FLAG_PHRASE | Xapian::QueryParser::FLAG_WILDCARD |
        Xapian::QueryParser::FLAG_BOOLEAN | Xapian::QueryParser::FLAG_LOVEHATE;
    try {
        return parserFor(db).parse_query(query, flags);
    } catch (const Xapian::QueryParserError &) {
        return std::nullopt;
    }
}

/// The query's plain words, all of which must occur.
Xapian::Query plain(const std::string &query, const Xapian::Database &db)
{
    try {
        return parserFor(db).parse_query(plainWords(query), 0);
    } catch (const Xapian::QueryParserError &) {
        return Xapian::Query::MatchNothing;
    }
}

} // namespace

SearchResults SearchIndex::search(const QString &query, int limit) const
{
    SearchResults results;
    const QString trimmed = lowered(foldYo(query.left(QueryLimit))).trimmed();
    const Xapian::Database &db = m_store->combined;
    if (trimmed.isEmpty() || db.get_doccount() == 0)
        return results;
    try {
        auto match = std::make_shared<SearchResults::Match>(
            SearchResults::Match{Xapian::Enquire(db), Xapian::MSet(), db});
        const std::string text = trimmed.toStdString();
        const auto wanted = static_cast<Xapian::doccount>(std::max(limit, 0));
        const std::optional<Xapian::Query> query = parsed(text, db);
        if (query) {
            match->enquire.set_query(*query);
            match->mset = match->enquire.get_mset(0, wanted, db.get_doccount());
        }
        // What the syntax cannot read, or reads as finding nothing (a lone quote, an operator
        // with nothing beside it), is searched as its plain words.
        if (!query || (match->mset.empty() && readAsNothing(text))) {
            match->enquire.set_query(plain(text, db));
            match->mset = match->enquire.get_mset(0, wanted, db.get_doccount());
        }
        results.total = static_cast<int>(match->mset.get_matches_estimated());
        for (Xapian::MSetIterator it = match->mset.begin(); it != match->mset.end(); ++it) {
            const Xapian::Document doc = it.get_document();
            SearchHit hit;
            const std::string key = doc.get_value(KeySlot);
            if (doc.get_value(KindSlot) == "c") {
                hit.kind = SearchHit::Kind::Country;
                hit.slot = std::atoi(key.c_str());
            } else {
                hit.kind = SearchHit::Kind::Article;
                hit.path = key;
            }
            hit.where = QString::fromStdString(doc.get_value(WhereSlot));
            results.hits.push_back(std::move(hit));
        }
        results.m_match = std::move(match);
    } catch (const Xapian::Error &) {
        // A query that the index cannot answer (a database changed under it) finds nothing.
        results = SearchResults();
    }
    return results;
}

QString SearchResults::snippet(std::size_t i) const
{
    if (!m_match || i >= hits.size())
        return {};
    try {
        Xapian::MSetIterator it = m_match->mset[static_cast<Xapian::doccount>(i)];
        const Xapian::docid id = *it;
        const std::string text = it.get_document().get_data();
        std::string window = text;
        if (text.size() > SnippetWholeText) {
            // The first position of a matched word: the snippet is looked for around it.
            Xapian::termpos first = UINT_MAX;
            for (auto term = m_match->enquire.get_matching_terms_begin(it);
                 term != m_match->enquire.get_matching_terms_end(it); ++term) {
                auto pos = m_match->db.positionlist_begin(id, *term);
                if (pos != m_match->db.positionlist_end(id, *term))
                    first = std::min(first, *pos);
            }
            std::size_t from = 0;
            if (first != UINT_MAX && first < NameGap) {
                from = characterStart(text, wordOffset(text, first > 20 ? first - 20 : 1));
            } else {
                // Past the words with positions: the first place where a matched word's stem
                // stands, in any letter case.
                const QString whole = QString::fromStdString(text);
                qsizetype found = -1;
                for (auto term = m_match->enquire.get_matching_terms_begin(it);
                     term != m_match->enquire.get_matching_terms_end(it); ++term) {
                    const std::string word = (*term).rfind('Z', 0) == 0 ? (*term).substr(1) : *term;
                    const qsizetype at = whole.indexOf(QString::fromStdString(word), 0, Qt::CaseInsensitive);
                    if (at >= 0 && (found < 0 || at < found))
                        found = at;
                }
                if (found >= 0)
                    from = characterStart(text,
                                          static_cast<std::size_t>(std::max<qsizetype>(
                                              0, whole.left(found).toUtf8().size() - 200)));
            }
            const std::size_t to = characterStart(text, std::min(text.size(), from + SnippetWindow));
            window = text.substr(from, to - from);
        }
        const std::string snippet =
            m_match->mset.snippet(window, SnippetLength, foldingRussian(),
                                  Xapian::MSet::SNIPPET_BACKGROUND_MODEL | Xapian::MSet::SNIPPET_EXHAUSTIVE |
                                      Xapian::MSet::SNIPPET_EMPTY_WITHOUT_MATCH,
                                  "<b>", "</b>", "…");
        return QString::fromStdString(snippet);
    } catch (const Xapian::Error &) {
        return {};
    }
}

bool isQueryOperator(std::string_view word)
{
    return word == "AND" || word == "OR" || word == "NOT" || word == "XOR" || word == "NEAR" || word == "ADJ";
}

std::string russianStem(const std::string &word)
{
    return russian()(word);
}
