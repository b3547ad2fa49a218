// The index over a small database whose words exercise the stemmer, ё, letter case, phrases,
// prefixes and queries the syntax cannot read; and what the indexer opens of a hostile folder.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTest>

#include "search/articletext.h"
#include "search/hitfinder.h"
#include "search/searchindex.h"
#include "support/cp1251text.h"
#include "support/tempfolder.h"

namespace {

std::string cp(const char *utf8)
{
    return cp1251(QString::fromUtf8(utf8)).toStdString();
}

const char *const Names[] = {"Альфа", "Бета", "Гамма"};
const char *const Descriptions[] = {
    "Гимн страны поют на праздниках.\r\nЖители Москвы любят ёлки.",
    "В Москве много гимнов и песен.\nЗелёный флаг ВИДЕН издалека.",
    "Красная площадь и Большой театр.\nМосковский метрополитен.",
};

/// The words of the PDF article, drawn as text.
void writePdf(const std::filesystem::path &path)
{
    QPdfWriter writer(QString::fromStdString(path.string()));
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(14);
    painter.setFont(font);
    painter.drawText(QPointF(200, 400), QStringLiteral("Нулевой меридиан проходит через Гринвич"));
}

} // namespace

class SearchIndexTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void queryFindsItsPlaces_data();
    void queryFindsItsPlaces();
    void overFiftyPlacesGiveFiftyAndTheCount();
    void snippetMarksTheMatchedWords();
    void changedFileIsReadAgainAndRemovedFileGoes();
    void hostileFolderIsIndexedWithoutHang();
    void htmlTextDropsTagsScriptsAndDecodesEntities_data();
    void htmlTextDropsTagsScriptsAndDecodesEntities();
    void hitsInTheShownText_data();
    void hitsInTheShownText();

private:
    std::unique_ptr<TempFolder> m_folder;
    std::unique_ptr<SearchIndex> m_index;
    SearchSources m_sources;
    std::string m_outside;
};

void SearchIndexTest::initTestCase()
{
    m_folder = std::make_unique<TempFolder>();
    std::string catalogue;
    for (int i = 0; i < 3; ++i) {
        catalogue += cp(Names[i]) + "\r\n";
        m_folder->file(std::string("database/страны/") + Names[i] + ".txt", cp(Descriptions[i]));
    }
    m_folder->file("database/countries.dat", catalogue);
    const std::filesystem::path articles = m_folder->path() / std::string("database/статьи");
    m_folder->file(std::string("database/статьи/Заметки.txt"), "Путешествие по Сибири зимой");
    m_folder->file(std::string("database/статьи/Старое.txt"), cp("Озеро Байкал глубокое, вода чистая"));
    m_folder->file(std::string("database/статьи/Папка/Карта.html"),
                   cp("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                      "charset=windows-1251\"><style>p{color:red}</style></head><body><script>var "
                      "секрет = 1;</script><p>Река &laquo;Волга&raquo; &amp; приток&#33;</p></body></html>"));
    m_folder->file(std::string("database/статьи/Сломанный.pdf"), "%PDF-1.4\nэто не документ");
    m_folder->file(std::string("database/статьи/Без текста.bin"), "Тайна внутри");
    writePdf(articles / std::string("Меридиан.pdf"));
    // A FIFO that nobody writes, a link out of the database, a huge sparse text.
    QCOMPARE(::mkfifo((articles / std::string("Канал.txt")).c_str(), 0600), 0);
    m_outside = (std::filesystem::temp_directory_path() / "stranarium-search-outside.txt").string();
    TempFolder::write(m_outside, "запретноеслово");
    std::filesystem::create_symlink(m_outside, articles / std::string("Внешний.txt"));
    std::filesystem::create_symlink(articles / std::string("Заметки.txt"),
                                    articles / std::string("Ссылка.txt"));
    {
        const std::string big = (articles / std::string("Огромный.txt")).string();
        const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        const std::string head = "Слон гуляет ";
        QVERIFY(::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()));
        QCOMPARE(::ftruncate(fd, 100LL << 20), 0);
        ::close(fd);
    }
    for (const char *name : Names)
        m_sources.countryNames.push_back(cp(name));
    m_sources.articlesFolder = articles.string();

    m_index = std::make_unique<SearchIndex>();
    QSignalSpy finished(m_index.get(), &SearchIndex::finished);
    m_index->refresh(m_sources);
    QVERIFY(finished.wait(60000));
    QVERIFY(!m_index->indexing());
    QCOMPARE(m_index->done(), m_index->total());
}

void SearchIndexTest::cleanupTestCase()
{
    m_index.reset();
    std::filesystem::remove(m_outside);
    m_folder.reset();
}

void SearchIndexTest::queryFindsItsPlaces_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("places");
    const QStringList none;
    const QStringList alphaBeta{QStringLiteral("Альфа"), QStringLiteral("Бета")};
    QTest::newRow("nominative finds other cases") << "Москва" << alphaBeta;
    QTest::newRow("another case") << "москве" << alphaBeta;
    QTest::newRow("capitals") << "МОСКВА" << alphaBeta;
    QTest::newRow("plural finds singular") << "гимны" << alphaBeta;
    QTest::newRow("е finds ё") << "елки" << QStringList{QStringLiteral("Альфа")};
    QTest::newRow("ё finds ё") << "Ёлки" << QStringList{QStringLiteral("Альфа")};
    QTest::newRow("ё finds е in query") << "зелёный" << QStringList{QStringLiteral("Бета")};
    QTest::newRow("text in capitals") << "виден" << QStringList{QStringLiteral("Бета")};
    QTest::newRow("every word must occur") << "москвы праздник" << QStringList{QStringLiteral("Альфа")};
    QTest::newRow("words far apart") << "москва площадь" << none;
    QTest::newRow("phrase") << "\"красная площадь\"" << QStringList{QStringLiteral("Гамма")};
    QTest::newRow("phrase out of order") << "\"площадь красная\"" << none;
    QTest::newRow("prefix") << "моск*"
                            << QStringList{QStringLiteral("Альфа"), QStringLiteral("Бета"),
                                           QStringLiteral("Гамма")};
    QTest::newRow("country name") << "гамма" << QStringList{QStringLiteral("Гамма")};
    QTest::newRow("utf-8 text") << "сибирь"
                                << QStringList{QStringLiteral("Статьи › Заметки.txt"),
                                               QStringLiteral("Статьи › Ссылка.txt")};
    QTest::newRow("windows-1251 text") << "байкал" << QStringList{QStringLiteral("Статьи › Старое.txt")};
    QTest::newRow("html in its charset, sub-folder")
        << "волга" << QStringList{QStringLiteral("Статьи › Папка/Карта.html")};
    QTest::newRow("html script dropped") << "секрет" << none;
    QTest::newRow("html entity decoded") << "laquo" << none;
    QTest::newRow("pdf text") << "гринвич" << QStringList{QStringLiteral("Статьи › Меридиан.pdf")};
    QTest::newRow("folder by name") << "папка" << QStringList{QStringLiteral("Статьи › Папка")};
    QTest::newRow("broken pdf by name")
        << "сломанный" << QStringList{QStringLiteral("Статьи › Сломанный.pdf")};
    QTest::newRow("broken pdf text unread") << "документ" << none;
    QTest::newRow("other file by name only") << "тайна" << none;
    QTest::newRow("fifo by name") << "канал" << QStringList{QStringLiteral("Статьи › Канал.txt")};
    QTest::newRow("link out of the database unread") << "запретноеслово" << none;
    QTest::newRow("huge text read to its ceiling")
        << "слон" << QStringList{QStringLiteral("Статьи › Огромный.txt")};
    QTest::newRow("unbalanced quote") << "\"москва" << alphaBeta;
    QTest::newRow("lone operator") << "AND" << none;
    QTest::newRow("operator at the end") << "москва AND" << alphaBeta;
    QTest::newRow("lone minus") << "-" << none;
    QTest::newRow("only punctuation") << "!?.,;:()[]{}" << none;
    QTest::newRow("only a star") << "*" << none;
    QTest::newRow("ten thousand characters") << QString(10000, QChar(0x0430)) << none;
    QTest::newRow("ten thousand words") << QStringLiteral("москва ").repeated(1500) << alphaBeta;
    QTest::newRow("empty") << "" << none;
}

void SearchIndexTest::queryFindsItsPlaces()
{
    QFETCH(QString, query);
    QFETCH(QStringList, places);
    QElapsedTimer clock;
    clock.start();
    const SearchResults results = m_index->search(query);
    QVERIFY2(clock.elapsed() < 10000, "a query must never hang");
    QStringList found;
    for (const SearchHit &hit : results.hits)
        found << hit.where;
    found.sort();
    places.sort();
    QCOMPARE(found, places);
    QCOMPARE(results.total, static_cast<int>(places.size()));
}

void SearchIndexTest::overFiftyPlacesGiveFiftyAndTheCount()
{
    TempFolder folder;
    for (int i = 0; i < 70; ++i)
        folder.file(std::string("database/статьи/n") + std::to_string(i) + ".txt", "общее слово");
    SearchIndex index;
    QSignalSpy finished(&index, &SearchIndex::finished);
    index.refresh({{}, (folder.path() / std::string("database/статьи")).string()});
    QVERIFY(finished.wait(60000));
    const SearchResults results = index.search(QStringLiteral("общее"));
    QCOMPARE(static_cast<int>(results.hits.size()), 50);
    QCOMPARE(results.total, 70);
}

void SearchIndexTest::snippetMarksTheMatchedWords()
{
    SearchResults results = m_index->search(QStringLiteral("москва"));
    QCOMPARE(results.hits.size(), std::size_t(2));
    for (std::size_t i = 0; i < results.hits.size(); ++i) {
        const QString snippet = results.snippet(i);
        QVERIFY2(snippet.contains(QStringLiteral("<b>Москв")), qPrintable(snippet));
    }
    // A long text's snippet is made around its first match, not from its start.
    TempFolder folder;
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "пусто ";
    text += "Здесь лежит клад. ";
    folder.file(std::string("database/статьи/Длинный.txt"), text);
    SearchIndex index;
    QSignalSpy finished(&index, &SearchIndex::finished);
    index.refresh({{}, (folder.path() / std::string("database/статьи")).string()});
    QVERIFY(finished.wait(60000));
    results = index.search(QStringLiteral("клады"));
    QCOMPARE(results.hits.size(), std::size_t(1));
    QVERIFY2(results.snippet(0).contains(QStringLiteral("<b>клад</b>")), qPrintable(results.snippet(0)));
    // Text from the files is escaped: a snippet is rich text.
    folder.file(std::string("database/статьи/Разметка.txt"), "жирный <i>курсив</i> & знак");
    index.refresh({{}, (folder.path() / std::string("database/статьи")).string()});
    QVERIFY(finished.wait(60000));
    results = index.search(QStringLiteral("курсив"));
    QCOMPARE(results.hits.size(), std::size_t(1));
    QVERIFY2(results.snippet(0).contains(QStringLiteral("&lt;i&gt;<b>курсив</b>&lt;/i&gt; &amp;")),
             qPrintable(results.snippet(0)));
}

void SearchIndexTest::changedFileIsReadAgainAndRemovedFileGoes()
{
    TempFolder folder;
    const std::filesystem::path articles = folder.path() / std::string("database/статьи");
    folder.file(std::string("database/статьи/Один.txt"), "яблоко");
    folder.file(std::string("database/статьи/Два.txt"), "груша");
    folder.file(std::string("database/статьи/Три.txt"), "слива");
    SearchIndex index;
    QSignalSpy finished(&index, &SearchIndex::finished);
    index.refresh({{}, articles.string()});
    QVERIFY(finished.wait(60000));
    QCOMPARE(index.search(QStringLiteral("яблоко")).total, 1);

    folder.file(std::string("database/статьи/Один.txt"), "апельсин и ананас"); // another size
    std::filesystem::remove(articles / std::string("Два.txt"));
    folder.file(std::string("database/статьи/Четыре.txt"), "вишня");
    index.refresh({{}, articles.string()});
    QVERIFY(finished.wait(60000));
    QCOMPARE(index.search(QStringLiteral("яблоко")).total, 0);
    QCOMPARE(index.search(QStringLiteral("апельсин")).total, 1);
    QCOMPARE(index.search(QStringLiteral("груша")).total, 0);
    QCOMPARE(index.search(QStringLiteral("два")).total, 0);
    QCOMPARE(index.search(QStringLiteral("слива")).total, 1);
    QCOMPARE(index.search(QStringLiteral("вишня")).total, 1);
    QCOMPARE(index.documents(), 3u);
}

void SearchIndexTest::hostileFolderIsIndexedWithoutHang()
{
    // The fixture's FIFO, outside link and 100 MB file were all passed (initTestCase waited for
    // the end); what the huge file gave is held to the ceiling.
    const std::string huge = m_sources.articlesFolder + '/' + std::string("Огромный.txt");
    const std::string text = articleText(huge);
    QCOMPARE(text.size(), ArticleTextCeiling);
    QVERIFY(articleText(m_sources.articlesFolder + '/' + std::string("Канал.txt")).empty());
    QVERIFY(articleText(m_sources.articlesFolder + '/' + std::string("Внешний.txt")).empty());
    QVERIFY(articleText(m_sources.articlesFolder + '/' + std::string("Сломанный.pdf")).empty());
    QVERIFY(articleText("/dev/zero").empty());
}

void SearchIndexTest::htmlTextDropsTagsScriptsAndDecodesEntities_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("text");
    QTest::newRow("utf-8 declared") << QByteArray("<meta charset=\"utf-8\"><p>Река&nbsp;Обь</p>")
                                    << QStringLiteral("Река\u00a0Обь");
    QTest::newRow("windows-1251 undeclared")
        << cp1251(QStringLiteral("<p>Река Обь</p>")) << QStringLiteral("Река Обь");
    QTest::newRow("numeric entities") << QByteArray("<p>&#1054;&#x431;&#x44C;</p>") << QStringLiteral("Обь");
    QTest::newRow("script and style dropped")
        << QByteArray("<style>a{}</style><script>if (a<b) x()</script>Текст") << QStringLiteral("Текст");
    QTest::newRow("unclosed tags") << QByteArray("<p><b>Один<i>Два") << QStringLiteral("ОдинДва");
}

void SearchIndexTest::htmlTextDropsTagsScriptsAndDecodesEntities()
{
    QFETCH(QByteArray, html);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(htmlText(html.toStdString())).simplified(), text.simplified());
}

void SearchIndexTest::hitsInTheShownText_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("hits");
    QTest::newRow("word forms and case")
        << "Москва"
        << "В Москве, из МОСКВЫ; Москвич" << QStringList{QStringLiteral("Москве"), QStringLiteral("МОСКВЫ")};
    QTest::newRow("ё") << "елка"
                       << "Ёлка и ёлки" << QStringList{QStringLiteral("Ёлка"), QStringLiteral("ёлки")};
    QTest::newRow("prefix") << "моск*"
                            << "Москва, московский, Омск"
                            << QStringList{QStringLiteral("Москва"), QStringLiteral("московский")};
    QTest::newRow("excluded word") << "флаг -гимн"
                                   << "флаг и гимн" << QStringList{QStringLiteral("флаг")};
    QTest::newRow("phrase words") << "\"красная площадь\""
                                  << "Красная площадь"
                                  << QStringList{QStringLiteral("Красная"), QStringLiteral("площадь")};
    QTest::newRow("nothing") << "!!!"
                             << "Москва" << QStringList{};
}

void SearchIndexTest::hitsInTheShownText()
{
    QFETCH(QString, query);
    QFETCH(QString, text);
    QFETCH(QStringList, hits);
    const HitFinder finder(query);
    QStringList found;
    for (const auto &[from, to] : finder.hits(text))
        found << text.mid(from, to - from);
    QCOMPARE(found, hits);
    if (hits.isEmpty()) {
        QCOMPARE(finder.next(text, 0, true).first, qsizetype(-1));
        return;
    }
    // Next and previous wrap round the text's ends.
    const auto all = finder.hits(text);
    QCOMPARE(finder.next(text, all.back().first + 1, true), all.front());
    QCOMPARE(finder.next(text, all.front().first, false), all.back());
}

QTEST_MAIN(SearchIndexTest)
#include "searchindex_test.moc"
