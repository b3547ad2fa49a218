// stranarium-dbbuild SOURCE OUTPUT: builds the folder OUTPUT/database from the source folder
// SOURCE (see stranarium-dbbuild(1)); exits 1, OUTPUT as it was, when anything is wrong.
#include <QByteArray>
#include <QElapsedTimer>
#include <QLocale>
#include <QTranslator>
#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <unistd.h>
#include <vector>

#include "dbbuild.h"
#include "messages.h"
#include "panes.h"
#include "sourceerror.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;

void onSignal(int)
{
    interrupted = 1;
}

// The toolkit's notes (no runtime folder for the screenless platform, a drawing's unknown
// element) are not the builder's to print: what fails reaches the user as the builder's message.
void quietToolkit(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "stranarium-dbbuild: %s\n", message.toLocal8Bit().constData());
}

const char *const Usage = QT_TRANSLATE_NOOP("DbBuild",
                                            "usage: stranarium-dbbuild [--force] SOURCE OUTPUT\n"
                                            "       stranarium-dbbuild --recover OUTPUT\n"
                                            "       stranarium-dbbuild --panes\n");

const char *const Help = QT_TRANSLATE_NOOP(
    "DbBuild",
    "Builds the Странарий database OUTPUT/database from the folder SOURCE:\n"
    "\n"
    "  countries.txt          the catalogue, one country a line (at most 32; empty lines and\n"
    "                         lines starting with # are skipped)\n"
    "  COUNTRY/описание.txt   the description (UTF-8)\n"
    "  COUNTRY/карта.*        the map, COUNTRY/флаг.* the flag, COUNTRY/герб.* the coat of arms\n"
    "                         (PNG, JPEG, SVG or BMP, up to 33 million pixels; a drawing's\n"
    "                         images are drawn when they are pictures inside SOURCE)\n"
    "  COUNTRY/гимн.*         the anthem (.mid, .midi, or .abc of one tune through abc2midi); the\n"
    "                         first country needs none\n"
    "  статьи/                the articles, copied as they are (optional; files and folders)\n"
    "  sources.tsv            country<TAB>part<TAB>source<TAB>licence for every part\n"
    "                         (part: описание, карта, флаг, герб, гимн, or * for all);\n"
    "                         <TAB>PATH<TAB>source<TAB>licence for a file of no country, by its\n"
    "                         path in the database (countries.dat, статьи/...)\n"
    "\n"
    "Texts become Windows-1251 with CR LF, pictures BMPs of the size their pane shows, anthems\n"
    "Standard MIDI Files; статьи/ИСТОЧНИКИ.txt lists every part's source and licence. The\n"
    "database is built beside OUTPUT/database, checked as stranarium-dbcheck checks it, and only\n"
    "then put in place. Only files inside SOURCE are read: a link that leads out of it is a\n"
    "fault. The whole source is checked first: every fault is told, with its file, line and\n"
    "character, OUTPUT is left as it was and the exit status is 1. Warnings (a folder no\n"
    "catalogue line names, a picture enlarged more than twice, a drawing's font that is not\n"
    "installed) do not stop the build. The last line says what was built.\n"
    "\n"
    "  --force     replace a database OUTPUT holds already; the one replaced goes to the\n"
    "              trash (gio trash --restore puts it back), or where its volume has no\n"
    "              trash, it is renamed in OUTPUT with the date\n"
    "  --recover   put back a database that a build killed while replacing it had moved\n"
    "              aside, and remove the folders of stopped builds (every build does so)\n"
    "  --panes     print the size each picture pane shows a picture at (map, flag, coat of\n"
    "              arms: its name in the main window's layout, width, height) and exit\n"
    "  --help      show this text\n"
    "\n"
    "Messages are in Russian under a Russian locale (LANG=ru_RU.UTF-8), else in English.\n");

// The messages in the user's language: the translation installed beside the program's data, or
// the one in the build folder beside the binary.
void installTranslation(QCoreApplication &app)
{
    auto *translator = new QTranslator(&app);
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString &folder : {dir + QStringLiteral("/../share/stranarium/translations"), dir}) {
        if (translator->load(QLocale(), QStringLiteral("stranarium-dbbuild"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            return;
        }
    }
}

// A line of the builder's, its control characters shown by their numbers.
void print(FILE *to, const std::string &text)
{
    std::fputs(printable(text, true).c_str(), to);
}

// "1.2 MB" with the user's decimal sign.
QString megabytes(std::uintmax_t bytes)
{
    return QLocale().toString(double(bytes) / 1e6, 'f', 1);
}

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer clock;
    clock.start();
    // The pictures are drawn without a screen; the application object is there for the drawings'
    // fonts, for abc2midi's process and for the messages' translation.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    qInstallMessageHandler(quietToolkit);
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    installTranslation(app);

    bool force = false;
    bool recover = false;
    bool panes = false;
    std::vector<std::string> paths;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "--help" || arg == "-h")) {
            print(stdout, say(DbBuild::tr(Usage)) + "\n" + say(DbBuild::tr(Help)));
            return 0;
        } else if (options && arg == "--force") {
            force = true;
        } else if (options && arg == "--recover") {
            recover = true;
        } else if (options && arg == "--panes") {
            panes = true;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            print(stderr,
                  "stranarium-dbbuild: " + say(DbBuild::tr("unknown option %1"), arg) + "\n" +
                      say(DbBuild::tr(Usage)));
            return 2;
        } else {
            paths.push_back(arg);
        }
    }
    if (panes ? !paths.empty() || force || recover
              : paths.size() != (recover ? 1u : 2u) || (recover && force)) {
        print(stderr, say(DbBuild::tr(Usage)));
        return 2;
    }
    if (panes) {
        try {
            printPanes(stdout);
            return 0;
        } catch (const std::exception &e) {
            print(stderr, std::string("stranarium-dbbuild: ") + e.what() + "\n");
            return 1;
        }
    }
    if (recover) {
        try {
            for (const std::string &line : recoverOutput(paths[0]))
                print(stderr, "stranarium-dbbuild: " + line + "\n");
            return 0;
        } catch (const std::exception &e) {
            print(stderr, std::string("stranarium-dbbuild: ") + e.what() + "\n");
            return 1;
        }
    }

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (const int s : {SIGINT, SIGTERM, SIGHUP})
        sigaction(s, &action, nullptr);

    BuildOptions build;
    build.force = force;
    build.interrupted = &interrupted;
    // Made before any signal can come: the handler's thread only prints it.
    static const std::string abandoned = "stranarium-dbbuild: " + say(DbBuild::tr("interrupted")) + "\n";
    build.abandon = [] {
        std::fputs(abandoned.c_str(), stderr);
        std::_Exit(1);
    };
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    // A message on a terminal first clears the progress line it would run into.
    const auto clearLine = [terminal] {
        if (terminal)
            std::fputs("\r\033[K", stderr);
    };
    if (terminal) {
        build.progress = [](int done, int total, const std::string &what) {
            std::fprintf(stderr, "\r\033[K[%d/%d] %s", done + 1, total, printable(what).c_str());
            std::fflush(stderr);
        };
    }
    int warnings = 0;
    build.warning = [&](const std::string &what) {
        clearLine();
        print(stderr, "stranarium-dbbuild: " + say(DbBuild::tr("warning: %1"), what) + "\n");
        ++warnings;
    };
    try {
        const BuildSummary built = buildDatabase(paths[0], paths[1], build);
        clearLine();
        print(stdout,
              say(DbBuild::tr("built %1: %2 countries, %3 pictures, %4 anthems, %5 articles, %6 MB in "
                              "%7 s"),
                  built.database, built.countries, built.pictures, built.anthems, built.articles,
                  megabytes(built.bytes), QLocale().toString(clock.elapsed() / 1000.0, 'f', 2)) +
                  "\n");
        return 0;
    } catch (const SourceFaults &e) {
        clearLine();
        for (const std::string &fault : e.faults())
            print(stderr, "stranarium-dbbuild: " + fault + "\n");
        print(stderr,
              "stranarium-dbbuild: " +
                  DbBuild::tr("%n fault(s) found; %1 is left as it was", nullptr, int(e.faults().size()))
                      .arg(QString::fromStdString(paths[1]))
                      .toStdString() +
                  "\n");
        return 1;
    } catch (const std::exception &e) {
        clearLine();
        print(stderr, std::string("stranarium-dbbuild: ") + e.what() + "\n");
        return 1;
    }
}
