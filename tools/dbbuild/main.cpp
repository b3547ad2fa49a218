// stranarium-dbbuild SOURCE OUTPUT: builds the folder OUTPUT/database from the source folder
// SOURCE (see stranarium-dbbuild(1)); exits 1, OUTPUT as it was, when anything is wrong.
#include <QByteArray>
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

const char Usage[] = "usage: stranarium-dbbuild [--force] SOURCE OUTPUT\n"
                     "       stranarium-dbbuild --recover OUTPUT\n";

const char Help[] =
    "Builds the Странарий database OUTPUT/database from the folder SOURCE:\n"
    "\n"
    "  countries.txt          the catalogue, one country a line (at most 32; empty lines and\n"
    "                         lines starting with # are skipped)\n"
    "  COUNTRY/описание.txt   the description (UTF-8)\n"
    "  COUNTRY/карта.*        the map, COUNTRY/флаг.* the flag, COUNTRY/герб.* the coat of arms\n"
    "                         (PNG, JPEG, SVG or BMP, up to 33 million pixels; a drawing's\n"
    "                         images are drawn when they are pictures inside SOURCE)\n"
    "  COUNTRY/гимн.*         the anthem (.mid, .midi, or .abc through abc2midi); the first\n"
    "                         country needs none\n"
    "  статьи/                the articles, copied as they are (optional; files and folders)\n"
    "  sources.tsv            country<TAB>part<TAB>source<TAB>licence for every part\n"
    "                         (part: описание, карта, флаг, герб, гимн, or * for all)\n"
    "\n"
    "Texts become Windows-1251 with CR LF, pictures BMPs of the size their pane shows, anthems\n"
    "Standard MIDI Files; статьи/ИСТОЧНИКИ.txt lists every part's source and licence. The\n"
    "database is built beside OUTPUT/database, checked as stranarium-dbcheck checks it, and only\n"
    "then put in place: on any fault OUTPUT is left as it was and the exit status is 1. Only\n"
    "files inside SOURCE are read: a link that leads out of it is a fault.\n"
    "\n"
    "  --force     replace a database OUTPUT holds already; the one replaced goes to the\n"
    "              trash (gio trash --restore puts it back), or where its volume has no\n"
    "              trash, it is renamed in OUTPUT with the date\n"
    "  --recover   put back a database that a build killed while replacing it had moved\n"
    "              aside, and remove the folders of stopped builds (every build does so)\n"
    "  --help      show this text\n";

} // namespace

int main(int argc, char **argv)
{
    bool force = false;
    bool recover = false;
    std::vector<std::string> paths;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "--help" || arg == "-h")) {
            std::fputs(Usage, stdout);
            std::fputs("\n", stdout);
            std::fputs(Help, stdout);
            return 0;
        } else if (options && arg == "--force") {
            force = true;
        } else if (options && arg == "--recover") {
            recover = true;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "stranarium-dbbuild: unknown option %s\n%s", arg.c_str(), Usage);
            return 2;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != (recover ? 1u : 2u) || (recover && force)) {
        std::fputs(Usage, stderr);
        return 2;
    }
    if (recover) {
        try {
            for (const std::string &line : recoverOutput(paths[0]))
                std::fprintf(stderr, "stranarium-dbbuild: %s\n", line.c_str());
            return 0;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "stranarium-dbbuild: %s\n", printable(e.what(), true).c_str());
            return 1;
        }
    }

    // The pictures are drawn without a screen; the application object is there for the drawings'
    // fonts and for abc2midi's process.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    qInstallMessageHandler(quietToolkit);
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (const int s : {SIGINT, SIGTERM, SIGHUP})
        sigaction(s, &action, nullptr);

    BuildOptions build;
    build.force = force;
    build.interrupted = &interrupted;
    build.abandon = [] {
        std::fputs("stranarium-dbbuild: interrupted\n", stderr);
        std::_Exit(1);
    };
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    if (terminal) {
        build.progress = [](int done, int total, const std::string &what) {
            std::fprintf(stderr, "\r\033[K[%d/%d] %s", done + 1, total, what.c_str());
            std::fflush(stderr);
        };
    }
    try {
        buildDatabase(paths[0], paths[1], build);
        if (terminal)
            std::fputs("\r\033[K", stderr);
        return 0;
    } catch (const std::exception &e) {
        if (terminal)
            std::fputs("\r\033[K", stderr);
        std::fprintf(stderr, "stranarium-dbbuild: %s\n", printable(e.what(), true).c_str());
        return 1;
    }
}
