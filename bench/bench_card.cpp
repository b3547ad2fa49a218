// The country card as a PDF: the time to read a country and write its card, and the file's size,
// for the sample's longest description and for a description of 1 MB, beside the floor of plain
// Qt doing the same in the same run: Qt's own BMP reader, one QTextDocument holding the pictures
// and the text, printed by QTextDocument::print onto a QPdfWriter into memory. Most of what the
// card costs beyond the floor is its lossless pictures (QPainter::LosslessImageRendering): without
// it the sample's card took the floor's time and twice the bytes, its maps compressed as photographs.
//
//     cmake --preset bench && cmake --build --preset bench -j4 --target bench_card &&
//     build/bench/bench/bench_card

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include "card/countrycard.h"
#include "content/cp1251.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Figure {
    double seconds = 1e9;
    qint64 bytes = 0;
};

Figure best(int rounds, const std::function<qint64()> &run)
{
    Figure figure;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        figure.bytes = run();
        figure.seconds =
            std::min(figure.seconds, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return figure;
}

QString utf8(const fs::path &path)
{
    return QString::fromStdString(path.string());
}

/// The floor: the same pictures and text, laid out and printed by Qt alone.
qint64 plainQtCard(const QString &name, const fs::path &folder)
{
    const QString base = utf8(folder / "database");
    QTextDocument doc;
    QTextCursor cursor(&doc);
    cursor.insertText(name);
    for (const char *kind : {"карты", "флаги", "гербы"}) {
        const QString file = base + QStringLiteral("/%1/%2.bmp").arg(QString::fromUtf8(kind), name);
        const QImage image(file);
        doc.addResource(QTextDocument::ImageResource, QUrl(file), image);
        cursor.insertBlock();
        QTextImageFormat format;
        format.setName(file);
        cursor.insertImage(format);
    }
    QFile text(base + QStringLiteral("/страны/") + name + QStringLiteral(".txt"));
    if (!text.open(QIODevice::ReadOnly))
        return -1;
    cursor.insertBlock();
    cursor.insertText(QString::fromStdString(cp1251ToUtf8(text.readAll().toStdString())));
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QPdfWriter writer(&pdf);
    writer.setPageLayout(cardPageLayout());
    doc.print(&writer);
    return pdf.size();
}

qint64 ourCard(const std::string &name, const QString &target)
{
    const QString failure = writeCountryCardPdf(readCountryCard(name), target);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "bench_card: %s\n", failure.toUtf8().constData());
        return -1;
    }
    return QFile(target).size();
}

/// Our drawing alone, into memory as the floor writes.
qint64 ourCardInMemory(const CountryCard &card)
{
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QPdfWriter writer(&pdf);
    writer.setPageLayout(cardPageLayout());
    printCountryCard(card, writer);
    return pdf.size();
}

void report(const char *what, const QString &name, int rounds, const fs::path &folder)
{
    fs::current_path(folder);
    const std::string bytes = utf8ToCp1251(name.toStdString()).value();
    const QString target = QDir::temp().filePath(QStringLiteral("bench_card.pdf"));
    const Figure ours = best(rounds, [&] { return ourCard(bytes, target); });
    const Figure floor = best(rounds, [&] { return plainQtCard(name, folder); });
    QFile::remove(target);
    const Figure reading = best(rounds, [&] { return qint64(readCountryCard(bytes).description.size()); });
    const CountryCard card = readCountryCard(bytes);
    const Figure drawing = best(rounds, [&] { return ourCardInMemory(card); });
    std::printf("%-34s %9.2f ms %9lld bytes   floor %9.2f ms %9lld bytes   ratio %.2f time, %.2f size\n",
                what, ours.seconds * 1e3, static_cast<long long>(ours.bytes), floor.seconds * 1e3,
                static_cast<long long>(floor.bytes), ours.seconds / floor.seconds,
                double(ours.bytes) / double(floor.bytes));
    std::printf("%-34s of which reading %.2f ms, drawing into memory %.2f ms (%.2f of the floor), the file "
                "written and put in place %.2f ms\n",
                "", reading.seconds * 1e3, drawing.seconds * 1e3, drawing.seconds / floor.seconds,
                (ours.seconds - reading.seconds - drawing.seconds) * 1e3);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const fs::path sample = STRANARIUM_SAMPLE_DIR;

    // The sample's longest description, found when the benchmark runs.
    fs::path longest;
    for (const fs::directory_entry &entry : fs::directory_iterator(sample / "database" / "страны"))
        if (longest.empty() || entry.file_size() > fs::file_size(longest))
            longest = entry.path();
    const QString country = utf8(longest.stem());
    const std::string label = "sample, longest (" + std::to_string(fs::file_size(longest)) + " B)";
    std::printf("card PDF: best of the rounds, read and written whole\n");
    report(label.c_str(), country, 20, sample);

    // The same country's pictures with a description of 1 MB, in a copy of its files.
    const fs::path big = fs::temp_directory_path() / "bench_card_db";
    fs::remove_all(big);
    for (const char *kind : {"карты", "флаги", "гербы"}) {
        fs::create_directories(big / "database" / kind);
        fs::copy_file(sample / "database" / kind / (longest.stem().string() + ".bmp"),
                      big / "database" / kind / (longest.stem().string() + ".bmp"));
    }
    fs::create_directories(big / "database" / "страны");
    {
        std::ifstream in(longest, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream out(big / "database" / "страны" / longest.filename(), std::ios::binary);
        for (std::size_t written = 0; written < (1u << 20); written += text.size() + 2)
            out << text << "\r\n";
    }
    report("1 MB description", country, 3, big);
    fs::current_path(sample);
    fs::remove_all(big);
    return 0;
}
