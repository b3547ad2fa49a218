#include "app/cardcommand.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QString>

#include "card/countrycard.h"
#include "content/exceptions.h"

namespace {

constexpr std::string_view CardOption = "--card";

void say(const QString &message)
{
    std::fprintf(stderr, "stranarium: %s\n", message.toUtf8().constData());
    std::fflush(stderr);
}

/// A script reads standard error for the command's one line: the toolkit's warnings about the
/// session it runs in (no runtime folder under cron, for one) are not the command's to pass on.
void toolkitMessage(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        say(text);
}

} // namespace

bool asksForCard(int argc, char **argv)
{
    return argc > 1 && argv[1] == CardOption;
}

int runCardCommand(int argc, char **argv)
{
    // An empty country is a name like any other: a catalogue line may be empty.
    if (argc != 4 || !*argv[3]) {
        say(QStringLiteral("usage: stranarium --card COUNTRY FILE.pdf"));
        return 1;
    }
    const std::string country = argv[2];
    // File names are bytes; the file system's own decoding keeps any of them.
    const QString target = QFile::decodeName(QByteArray(argv[3]));

    // No window is shown, so no display is needed: the toolkit draws off screen. Its own options
    // are not looked for among the command's arguments.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(toolkitMessage);
    int toolkitArgc = 1;
    char *toolkitArgv[] = {argv[0], nullptr};
    QGuiApplication application(toolkitArgc, toolkitArgv);

    std::vector<std::string> names;
    try {
        names = readCatalogueNames();
    } catch (const Exception &failure) {
        say(QStringLiteral("cannot read the catalogue database/countries.dat: ") +
            QString::fromStdString(failure.message()));
        return 1;
    }
    const int index = findCountryName(names, country);
    if (index < 0) {
        say(QStringLiteral("no country \"%1\" in the catalogue database/countries.dat")
                .arg(QString::fromUtf8(country.data(), qsizetype(country.size()))));
        return 1;
    }
    const QString failure = writeCountryCardPdf(readCountryCard(names[std::size_t(index)]), target);
    if (!failure.isEmpty()) {
        say(QStringLiteral("cannot write %1: %2").arg(target, failure));
        return 1;
    }
    return 0;
}
