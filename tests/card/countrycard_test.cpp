// The country card as a PDF reader sees it: its text and pictures read back with poppler's
// pdftotext and pdfimages, from small databases made for each case.

#include <filesystem>
#include <optional>

#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageRanges>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "card/countrycard.h"
#include "content/cp1251.h"
#include "support/tempfolder.h"

namespace {

namespace fs = std::filesystem;

const QString Country = QStringLiteral("Страна Ёлок");

QByteArray cp1251(const QString &text)
{
    const std::optional<std::string> bytes = utf8ToCp1251(text.toStdString());
    if (!bytes)
        qFatal("not Windows-1251 text");
    return QByteArray::fromStdString(*bytes);
}

struct PdfImage {
    int page;
    int width;
    int height;
    int xPpi;
    int yPpi;
};

/// Runs a poppler tool and gives its standard output; fails the test when it cannot run.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString pdfText(const QString &pdf, int page = 0)
{
    QStringList arguments{QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
                  << QString::number(page);
    return run(QStringLiteral("pdftotext"), arguments << pdf << QStringLiteral("-"));
}

/// The text without its page numbers, every run of white space one space.
QString flowingText(const QString &text)
{
    QString flowing = text;
    flowing.remove(QRegularExpression(QStringLiteral("Страница \\d+ из \\d+")));
    return flowing.simplified();
}

QList<PdfImage> pdfImages(const QString &pdf)
{
    QList<PdfImage> images;
    const QStringList lines = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).split(u'\n');
    for (const QString &line : lines.mid(2)) {
        const QStringList f = line.split(u' ', Qt::SkipEmptyParts);
        if (f.size() >= 14 && f[2] == QStringLiteral("image"))
            images.append({f[0].toInt(), f[3].toInt(), f[4].toInt(), f[12].toInt(), f[13].toInt()});
    }
    return images;
}

int pageCount(const QString &pdf)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

class CountryCardTest : public QObject {
    Q_OBJECT

private:
    std::optional<TempFolder> m_dir;

    QString path(const QString &relative) const
    {
        return QString::fromStdString((m_dir->path() / relative.toStdString()).string());
    }

    void picture(const QString &folder, const QImage &image)
    {
        QVERIFY(image.save(path(QStringLiteral("database/%1/%2.bmp").arg(folder, Country)), "BMP"));
    }

    void description(const QByteArray &bytes)
    {
        QFile file(path(QStringLiteral("database/страны/") + Country + QStringLiteral(".txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    /// A country with every part: an 8-bit palette map, a 24-bit flag, a two-colour coat of arms,
    /// each of a size of its own.
    void makeCountry(const QByteArray &text)
    {
        for (const char *folder : {"карты", "флаги", "гербы", "страны"})
            m_dir->folder(fs::path("database") / folder);
        QImage map(320, 180, QImage::Format_Indexed8);
        map.setColorTable({qRgb(200, 220, 250), qRgb(210, 40, 30)});
        map.fill(0);
        for (int y = 40; y < 120; ++y)
            for (int x = 60; x < 250; ++x)
                map.setPixel(x, y, 1);
        picture(QStringLiteral("карты"), map);
        QImage flag(150, 100, QImage::Format_RGB32);
        flag.fill(qRgb(0, 90, 180));
        picture(QStringLiteral("флаги"), flag);
        QImage arms(70, 90, QImage::Format_Mono);
        arms.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        arms.fill(1);
        picture(QStringLiteral("гербы"), arms);
        description(text);
    }

    QString writeCard()
    {
        const QString pdf = path(QStringLiteral("card.pdf"));
        const QString failure = writeCountryCardPdf(readCountryCard(cp1251(Country).toStdString()), pdf);
        if (!failure.isEmpty())
            qWarning("%s", qPrintable(failure));
        return pdf;
    }

private slots:
    void init() { m_dir.emplace(); }
    void cleanup() { m_dir.reset(); }

    void cardReadsBackAsTextWithEveryPictureWhole()
    {
        makeCountry(cp1251(QStringLiteral("Ёлки растут\r\nна севере\nи на юге")));
        if (QTest::currentTestFailed())
            return;
        const QString pdf = writeCard();
        QCOMPARE(pageCount(pdf), 1);
        const QString text = pdfText(pdf);
        const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines.first(), Country);
        // The lines of the file are joined by spaces, as the main window joins them.
        QVERIFY2(flowingText(text).contains(QStringLiteral("Ёлки растут на севере и на юге")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Страница 1 из 1")));
        const QString folder = QString::fromStdString((m_dir->path() / "database").string());
        QVERIFY2(flowingText(text).endsWith(QStringLiteral("Странарий, база данных: ") + folder),
                 qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("Нет ")));

        // Each picture whole, at its own pixel size and proportions, printed as large as the
        // main window shows it (a picture pixel for a 96-dpi screen pixel).
        const QList<PdfImage> images = pdfImages(pdf);
        QCOMPARE(images.size(), 3);
        const QList<QSize> sizes = {{320, 180}, {150, 100}, {70, 90}};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(QSize(images[i].width, images[i].height), sizes[i]);
            QCOMPARE(images[i].xPpi, 96);
            QCOMPARE(images[i].yPpi, 96);
        }
    }

    void pictureWiderThanThePageKeepsItsPixelsAndProportions()
    {
        makeCountry("text");
        QImage map(4000, 500, QImage::Format_RGB32);
        map.fill(qRgb(30, 160, 60));
        picture(QStringLiteral("карты"), map);
        if (QTest::currentTestFailed())
            return;
        const QList<PdfImage> images = pdfImages(writeCard());
        QCOMPARE(images.size(), 3);
        QCOMPARE(QSize(images[0].width, images[0].height), QSize(4000, 500));
        // Printed across the text's width (170 mm): smaller, in its proportions.
        QVERIFY(images[0].xPpi > 500);
        QVERIFY(qAbs(images[0].xPpi - images[0].yPpi) <= 1);
    }

    void longDescriptionFlowsOntoNumberedPages()
    {
        QString words;
        QByteArray file;
        for (int i = 1; i <= 4000; ++i) {
            const QString word = QStringLiteral("слово%1").arg(i);
            words += word + u' ';
            file += cp1251(word) + (i % 7 == 0 ? "\r\n" : " ");
        }
        makeCountry(file);
        if (QTest::currentTestFailed())
            return;
        const QString pdf = writeCard();
        const int pages = pageCount(pdf);
        QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
        for (int page = 1; page <= pages; ++page)
            QVERIFY(pdfText(pdf, page).contains(QStringLiteral("Страница %1 из %2").arg(page).arg(pages)));
        // The whole description, in order, page after page; the last line closes the last page.
        QVERIFY(flowingText(pdfText(pdf)).contains(words.simplified()));
        QVERIFY(pdfText(pdf, pages).contains(QStringLiteral("Странарий, база данных:")));
        QVERIFY(!pdfText(pdf, pages - 1).contains(QStringLiteral("Странарий, база данных:")));

        // The pages a print dialog's range chose, and only those, each with its own lines.
        const QString some = path(QStringLiteral("some.pdf"));
        {
            QPdfWriter writer(some);
            writer.setPageLayout(cardPageLayout());
            QPageRanges ranges;
            ranges.addRange(2, 3);
            writer.setPageRanges(ranges);
            QCOMPARE(printCountryCard(readCountryCard(cp1251(Country).toStdString()), writer), pages);
        }
        QCOMPARE(pageCount(some), 2);
        QCOMPARE(pdfText(some, 1), pdfText(pdf, 2));
        QCOMPARE(pdfText(some, 2), pdfText(pdf, 3));
    }

    void missingPartsAreLeftOutAndNamed_data()
    {
        QTest::addColumn<QStringList>("spoiled");
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<int>("pictures");
        QTest::addColumn<bool>("hasDescription");
        const QString map = QStringLiteral("database/карты/") + Country + QStringLiteral(".bmp");
        const QString flag = QStringLiteral("database/флаги/") + Country + QStringLiteral(".bmp");
        const QString arms = QStringLiteral("database/гербы/") + Country + QStringLiteral(".bmp");
        const QString text = QStringLiteral("database/страны/") + Country + QStringLiteral(".txt");
        QTest::newRow("no map") << QStringList{map}
                                << QStringList{QStringLiteral(
                                                   "Нет карты: Cannot open file database\\карты\\") +
                                               Country + QStringLiteral(".bmp")}
                                << 2 << true;
        QTest::newRow("no description")
            << QStringList{text} << QStringList{QStringLiteral("Нет описания: File not found")} << 3 << false;
        QTest::newRow("a flag that is no picture")
            << QStringList{QStringLiteral("!") + flag}
            << QStringList{QStringLiteral("Нет флага: Bitmap image is not valid")} << 2 << true;
        QTest::newRow("nothing but the description")
            << QStringList{map, flag, arms}
            << QStringList{QStringLiteral("Нет карты: Cannot open file database\\карты\\") + Country +
                               QStringLiteral(".bmp"),
                           QStringLiteral("Нет флага: Cannot open file database\\флаги\\") + Country +
                               QStringLiteral(".bmp"),
                           QStringLiteral("Нет герба: Cannot open file database\\гербы\\") + Country +
                               QStringLiteral(".bmp")}
            << 0 << true;
    }

    void missingPartsAreLeftOutAndNamed()
    {
        QFETCH(QStringList, spoiled);
        QFETCH(QStringList, missing);
        QFETCH(int, pictures);
        QFETCH(bool, hasDescription);
        makeCountry(cp1251(QStringLiteral("Про ёлки")));
        // A path marked with "!" is made a file that is no picture; the others are removed.
        for (const QString &relative : spoiled) {
            if (relative.startsWith(u'!')) {
                QFile junk(path(relative.mid(1)));
                QVERIFY(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
                junk.write("not a picture at all");
            } else {
                QVERIFY(QFile::remove(path(relative)));
            }
        }
        if (QTest::currentTestFailed())
            return;
        const CountryCard card = readCountryCard(cp1251(Country).toStdString());
        QCOMPARE(card.missing, missing);
        QCOMPARE(card.hasDescription, hasDescription);
        const QString pdf = writeCard();
        const QString text = flowingText(pdfText(pdf));
        for (const QString &line : missing)
            QVERIFY2(text.contains(line), qPrintable(text));
        QCOMPARE(text.contains(QStringLiteral("Про ёлки")), hasDescription);
        QCOMPARE(pdfImages(pdf).size(), pictures);
    }

    void countryIsFoundByItsNameAsFilesAre_data()
    {
        QTest::addColumn<QByteArray>("asked");
        QTest::addColumn<int>("index");
        QTest::newRow("the name itself") << QStringLiteral("Ёлкия").toUtf8() << 1;
        QTest::newRow("other letter case") << QStringLiteral("ёЛКИЯ").toUtf8() << 1;
        QTest::newRow("the name itself before an earlier one in other case")
            << QStringLiteral("дания").toUtf8() << 4;
        QTest::newRow("the first of those in other case") << QStringLiteral("ДАНИЯ").toUtf8() << 3;
        QTest::newRow("a trailing space is part of a name") << QStringLiteral("Австрия").toUtf8() << -1;
        QTest::newRow("not in the catalogue") << QStringLiteral("Атлантида").toUtf8() << -1;
        QTest::newRow("no Windows-1251 letter") << QStringLiteral("日本").toUtf8() << -1;
        QTest::newRow("not UTF-8") << QByteArray("\xc4\xe0\xed\xe8\xff") << -1;
        QTest::newRow("the empty name") << QByteArray() << 2;
    }

    void countryIsFoundByItsNameAsFilesAre()
    {
        QFETCH(QByteArray, asked);
        QFETCH(int, index);
        std::vector<std::string> catalogue;
        for (const QString &name : {QStringLiteral("Австрия "), QStringLiteral("Ёлкия"), QString(),
                                    QStringLiteral("Дания"), QStringLiteral("дания")})
            catalogue.push_back(cp1251(name).toStdString());
        QCOMPARE(findCountryName(catalogue, asked.toStdString()), index);
    }

    void catalogueIsReadAsTheMainWindowReadsIt()
    {
        QByteArray catalogue;
        for (int i = 1; i <= 33; ++i)
            catalogue += cp1251(QStringLiteral("Страна %1").arg(i)) + (i == 2 ? "\n" : "\r\n");
        m_dir->file("database/countries.dat", catalogue.toStdString());
        const std::vector<std::string> names = readCatalogueNames();
        QCOMPARE(names.size(), std::size_t(32));
        QCOMPARE(names[1], cp1251(QStringLiteral("Страна 2")).toStdString());
        QCOMPARE(names[31], cp1251(QStringLiteral("Страна 32")).toStdString());
    }
};

QTEST_MAIN(CountryCardTest)
#include "countrycard_test.moc"
