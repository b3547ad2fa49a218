#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QObject>
#include <QString>

/// What the index covers: the catalogue's names (Windows-1251, slot order, as the main window
/// read them) and the articles folder, the file system's own spelling of its path.
struct SearchSources {
    std::vector<std::string> countryNames;
    std::string articlesFolder;
};

/// One place found.
struct SearchHit {
    enum class Kind { Country, Article };
    Kind kind = Kind::Country;
    int slot = 0;     ///< a country's catalogue slot, 1 to 32
    std::string path; ///< an article's path, the file system's own spelling
    QString where;    ///< the country's name, or «Статьи › path»
    QString snippet;  ///< a line of the text around the match, matched words in <b>…</b>
};

/// The places a query found, best first. The snippets are made when they are first asked
/// for, since a long description costs its snippet more than the search: a window shows only the
/// rows on view. Valid on the index's thread while the index lives.
class SearchResults {
public:
    std::vector<SearchHit> hits; ///< the first places found
    int total = 0;               ///< every place found

    /// The snippet of hit `i`: a line of the text around its first match, the matched words in
    /// <b>…</b>, the rest escaped for rich text; empty when the place matched by its name only.
    QString snippet(std::size_t i) const;

private:
    friend class SearchIndex;
    struct Match;
    std::shared_ptr<Match> m_match;
};

/// Lowers nothing, but turns ё into е (and Ё into Е) in UTF-8 text, which keeps its length.
void foldYo(std::string &utf8);
QString foldYo(QString text);

/// A query is read up to this many characters: nobody types more, and the parser's work grows
/// with it.
inline constexpr qsizetype QueryLimit = 1000;

/// Whether a word of a query is one of the query syntax's operators, which it knows in capitals.
bool isQueryOperator(std::string_view word);

/// A word's stem by the Russian stemmer the index uses (the word in lower case, ё as е).
std::string russianStem(const std::string &word);

/// The full-text index of the database: the catalogue's names, every country's description (read
/// as the description pane reads it), and every item of the articles folder by its name and, for
/// text, HTML and PDF articles, by its text. Words are found through the Russian stemmer, without
/// regard to letter case and to ё or е.
///
/// The index lives in memory. It is built and brought up to date by a worker thread, which reads
/// only what is new or whose size or modification time changed since the last run, and hands its
/// work over in parts: each part is a database of its own that, once handed over, only the
/// object's own thread touches. Searching therefore never waits for the worker and finds what
/// is indexed so far.
class SearchIndex : public QObject {
    Q_OBJECT

public:
    explicit SearchIndex(QObject *parent = nullptr);
    ~SearchIndex() override;

    /// Starts bringing the index up to date with the sources (nothing when a run is going on).
    void refresh(const SearchSources &sources);
    bool indexing() const { return m_running; }
    /// Items read so far in the run going on (or in the last one), of how many.
    int done() const { return m_done; }
    int total() const { return m_total; }
    /// Documents searchable now.
    unsigned documents() const;

    /// The places where `query` is found, best first, at most `limit` of them with their snippets.
    /// A query the query syntax cannot read is searched as its plain words; it never throws.
    SearchResults search(const QString &query, int limit = 50) const;

    /// Waits for the run going on to end and takes in its last part (tests and benchmarks).
    void waitForRun();

signals:
    /// The worker has handed over a part: `done` of `total` items are searchable.
    void progress(int done, int total);
    /// A run has ended.
    void finished();

private:
    struct Part;
    struct Signature {
        long long size = -1;
        long long mtime = -1;
        bool operator==(const Signature &) const = default;
    };
    using Signatures = std::map<std::string, Signature>;

    void run(SearchSources sources, Signatures previous);
    void hand(std::unique_ptr<Part> part);
    void takeParts();

    // The object's own thread only: the parts taken in and the database over all of them.
    struct Store;
    std::unique_ptr<Store> m_store;
    Signatures m_signatures; ///< of what the index holds, as of the last run's end
    std::thread m_worker;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_done{0};
    std::atomic<int> m_total{0};

    // Between the worker and the object's thread: parts not yet taken in.
    std::mutex m_handMutex;
    std::vector<std::unique_ptr<Part>> m_handed;
};
