// The search: indexing, query latency, the main window's responsiveness while indexing, and
// memory, on the sample database and on a big one generated from it (32 descriptions of 1 MB,
// 10 000 text articles in 100 folders). Each figure is printed beside its floor measured in the
// same run: reading the indexed files (`cat > /dev/null`) and `grep -ri` over them for indexing
// and for a query, the same key presses without indexing for responsiveness, the program without
// the index for memory. Runs offscreen; memory is measured in child runs of this program.
//
//     bench_search [rounds]      (5 by default)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include "browser/mainunit.h"
#include "browser/searchunit.h"
#include "browser/tlistbox.h"
#include "browser/tresultlist.h"
#include "childruns.h"
#include "content/cp1251.h"
#include "frame/tapplication.h"
#include "search/searchindex.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// Wall time of a shell command, in milliseconds.
double timeShell(const std::string &command, const fs::path &folder)
{
    const auto start = Clock::now();
    const std::string line = "cd '" + folder.string() + "' && " + command;
    if (std::system(line.c_str()) == -1)
        return -1;
    return msSince(start);
}

/// The files the index reads: the descriptions and everything in the articles folder.
const char *const IndexedFiles = "{ find database/страны database/статьи -type f -print0; }";

void copySample(const fs::path &to)
{
    fs::create_directories(to);
    fs::copy(fs::path(STRANARIUM_SAMPLE_DIR) / "database", to / "database", fs::copy_options::recursive);
}

/// The sample with every description grown to 1 MB of its own text, and 10 000 text articles
/// cut from the sample's articles.
void makeBig(const fs::path &to)
{
    copySample(to);
    for (const auto &entry : fs::directory_iterator(to / "database/страны")) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        std::string big;
        while (big.size() < (1u << 20))
            big += text + "\r\n";
        big.resize(1u << 20);
        std::ofstream(entry.path(), std::ios::binary) << big;
    }
    std::string source;
    for (const auto &entry : fs::recursive_directory_iterator(to / "database/статьи")) {
        if (entry.path().extension() == ".txt") {
            std::ifstream in(entry.path(), std::ios::binary);
            source += std::string((std::istreambuf_iterator<char>(in)), {}) + "\n";
        }
    }
    for (int folder = 0; folder < 100; ++folder) {
        const fs::path dir = to / "database/статьи" / ("Раздел " + std::to_string(folder));
        fs::create_directories(dir);
        for (int i = 0; i < 100; ++i) {
            const std::size_t from =
                static_cast<std::size_t>(folder * 100 + i) * 397 % (source.size() - 3000);
            std::size_t start = from;
            while (start > 0 && (static_cast<unsigned char>(source[start]) & 0xC0) == 0x80)
                --start;
            std::size_t end = start + 2500;
            while (end < source.size() && (static_cast<unsigned char>(source[end]) & 0xC0) == 0x80)
                ++end;
            std::ofstream(dir / ("Статья " + std::to_string(i) + ".txt"), std::ios::binary)
                << source.substr(start, end - start);
        }
    }
}

void sendCharacter(QWidget *target, QChar ch)
{
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(target, &release);
}

void sendKey(QWidget *target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &release);
}

/// The main window on the database in the current directory, shown.
std::unique_ptr<TMainForm> startMainForm()
{
    auto form = std::make_unique<TMainForm>();
    MainForm = form.get();
    form->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    form->create();
    form->resize(1024, 768);
    form->setVisible(true);
    QApplication::processEvents();
    return form;
}

void waitForIndex(TSearch *search)
{
    while (search->index().indexing())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QApplication::processEvents();
}

struct Latency {
    double median = 0;
    double worst = 0;
};

/// Each keystroke of the words typed one character at a time into the search field, to the
/// results painted (the list repainted at once, its snippets made).
Latency typingLatency(TSearch *search, const QStringList &words, int rounds)
{
    std::vector<double> spans;
    for (int round = 0; round < rounds; ++round) {
        for (const QString &word : words) {
            search->Edit1->clear();
            QApplication::processEvents();
            for (const QChar ch : word) {
                const auto start = Clock::now();
                sendCharacter(search->Edit1, ch);
                search->ListView1->viewport()->repaint();
                spans.push_back(msSince(start));
            }
        }
    }
    return {median(spans), spans.empty() ? 0 : *std::max_element(spans.begin(), spans.end())};
}

struct Gaps {
    double worst = 0;
    double median = 0;
    int presses = 0;
};

/// Key presses in the country list every 20 ms (Down and Up in turn, each showing a country) for
/// as long as `running` says, each from the moment it was due to its repaint done: the lateness
/// of the timer (the loop busy with something else) and the handling and painting of the key.
template <class Running> Gaps pressKeys(TMainForm *form, Running running, int minimum)
{
    std::vector<double> gaps;
    bool down = true;
    auto due = Clock::now() + std::chrono::milliseconds(20);
    while (running() || static_cast<int>(gaps.size()) < minimum) {
        while (Clock::now() < due)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        form->ListBox1->setFocus();
        sendKey(form->ListBox1, down ? Qt::Key_Down : Qt::Key_Up);
        form->repaint();
        gaps.push_back(std::chrono::duration<double, std::milli>(Clock::now() - due).count());
        down = !down;
        due += std::chrono::milliseconds(20);
        if (Clock::now() > due)
            due = Clock::now();
    }
    return {*std::max_element(gaps.begin(), gaps.end()), median(gaps), static_cast<int>(gaps.size())};
}

double indexingMs(const std::vector<std::string> &names, const std::string &articles)
{
    const auto start = Clock::now();
    SearchIndex index;
    index.refresh({names, articles});
    index.waitForRun();
    return msSince(start);
}

struct DatabaseFigures {
    double index = 0, cat = 0, grep = 0;
    Latency typing;
    double grepWord = 0;
};

DatabaseFigures measure(const fs::path &folder, int rounds, const QStringList &words)
{
    DatabaseFigures figures;
    QDir::setCurrent(QString::fromStdString(folder.string()));
    auto form = startMainForm();
    std::vector<std::string> names;
    for (int slot = 1; slot <= form->ListBox1->count(); ++slot)
        names.push_back(CountryNames[slot]);
    const std::string articles = (folder / "database/статьи").string();
    std::vector<double> index, cat, grep, grepWord;
    for (int round = 0; round < rounds; ++round) {
        index.push_back(indexingMs(names, articles));
        cat.push_back(timeShell(std::string(IndexedFiles) + " | xargs -0 cat > /dev/null", folder));
        grep.push_back(
            timeShell(std::string(IndexedFiles) + " | xargs -0 grep -i -e ёжик > /dev/null", folder));
        grepWord.push_back(timeShell("grep -ri " + words.front().toStdString() +
                                         " database/страны database/статьи > /dev/null",
                                     folder));
    }
    figures.index = median(index);
    figures.cat = median(cat);
    figures.grep = median(grep);
    figures.grepWord = median(grepWord);
    TSearch *search = form->search();
    search->Open();
    waitForIndex(search);
    figures.typing = typingLatency(search, words, rounds);
    form.reset();
    MainForm = nullptr;
    return figures;
}

/// The child run of memory: the main window on the folder; with `index` the search window
/// opened, its index built and one query answered; with `window` the search window shown without
/// its index. Its peak is the parent's figure.
int memoryChild(int argc, char **argv)
{
    TApplication application(argc, argv);
    QDir::setCurrent(QString::fromLocal8Bit(argv[2]));
    auto form = startMainForm();
    if (std::string(argv[3]) == "index" || std::string(argv[3]) == "window") {
        TSearch *search = form->search();
        if (std::string(argv[3]) == "window") {
            search->setVisible(true);
            QApplication::processEvents();
            std::printf("done 1\n");
            return 0;
        }
        search->Open();
        waitForIndex(search);
        sendCharacter(search->Edit1, QChar(0x0433)); // г
        search->ListView1->viewport()->repaint();
    }
    QApplication::processEvents();
    std::printf("done 1\n");
    return 0;
}

long childPeak(const char *self, const fs::path &folder, const char *mode, const fs::path &runtime)
{
    const ChildRun run = runChild(self, {"--memory", folder.string(), mode}, folder, runtime);
    return run.exitedCleanly() && run.marks.count("done") ? run.peakKiB : -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && std::string(argv[1]) == "--memory")
        return memoryChild(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path work = fs::temp_directory_path() / ("bench_search." + std::to_string(getpid()));
    const fs::path sample = work / "sample";
    const fs::path big = work / "big";
    const fs::path runtime = work / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    copySample(sample);
    makeBig(big);
    const fs::path self = fs::canonical("/proc/self/exe");

    // Memory first, in fresh processes.
    const long sampleWithout = childPeak(self.c_str(), sample, "none", runtime);
    const long sampleWindow = childPeak(self.c_str(), sample, "window", runtime);
    const long sampleWith = childPeak(self.c_str(), sample, "index", runtime);
    const long bigWithout = childPeak(self.c_str(), big, "none", runtime);
    const long bigWith = childPeak(self.c_str(), big, "index", runtime);

    TApplication application(argc, argv);
    const QStringList words{QStringLiteral("москва"), QStringLiteral("гимны"), QStringLiteral("столица")};
    const DatabaseFigures s = measure(sample, rounds, words);
    const DatabaseFigures b = measure(big, rounds, words);

    // Responsiveness: the same key presses while the big database is indexed and with no index.
    QDir::setCurrent(QString::fromStdString(big.string()));
    Gaps idle, busy;
    {
        auto form = startMainForm();
        idle = pressKeys(
            form.get(), [] { return false; }, 100);
        TSearch *search = form->search();
        search->Open();
        form->activate();
        QElapsedTimer indexing;
        indexing.start();
        busy = pressKeys(
            form.get(), [search] { return search->index().indexing(); }, 10);
        form.reset();
        MainForm = nullptr;
    }

    std::printf("Search, %d rounds, medians (ms)\n\n", rounds);
    std::printf("%-44s %10s %10s %10s %8s %8s\n", "", "figure", "cat", "grep -ri", "/cat", "/grep");
    auto row = [](const char *what, double figure, double cat, double grep) {
        std::printf("%-44s %10.1f %10.1f %10.1f %8.2f %8.2f\n", what, figure, cat, grep, figure / cat,
                    figure / grep);
    };
    row("indexing, sample", s.index, s.cat, s.grep);
    row("indexing, big (32 x 1 MB, 10 000 articles)", b.index, b.cat, b.grep);
    std::printf("\n%-44s %10s %10s %10s %8s\n", "", "median", "worst", "grep -ri", "/grep");
    std::printf("%-44s %10.2f %10.2f %10.1f %8.3f   goal <= 16 ms\n", "keystroke to results painted, sample",
                s.typing.median, s.typing.worst, s.grepWord, s.typing.worst / s.grepWord);
    std::printf("%-44s %10.2f %10.2f %10.1f %8.3f   goal <= 50 ms\n", "keystroke to results painted, big",
                b.typing.median, b.typing.worst, b.grepWord, b.typing.worst / b.grepWord);
    std::printf("\n%-44s %10s %10s %10s\n", "main window, key press to repaint", "longest", "median",
                "presses");
    std::printf("%-44s %10.1f %10.1f %10d\n", "  while the big database is indexed", busy.worst, busy.median,
                busy.presses);
    std::printf("%-44s %10.1f %10.1f %10d\n", "  floor: no index", idle.worst, idle.median, idle.presses);
    std::printf("%-44s %10.2f\n", "  ratio of the longest", busy.worst / idle.worst);
    std::printf("\n%-44s %10s %10s %10s\n", "resident peak (MiB)", "no index", "index", "difference");
    std::printf("%-44s %10.1f %10.1f %10.1f   goal <= +10 MiB\n", "  sample", sampleWithout / 1024.0,
                sampleWith / 1024.0, (sampleWith - sampleWithout) / 1024.0);
    std::printf("%-44s %10.1f %10.1f %10.1f\n", "  big", bigWithout / 1024.0, bigWith / 1024.0,
                (bigWith - bigWithout) / 1024.0);
    std::printf("%-44s %10.1f %10s %10.1f\n", "  sample, the search window without its index",
                sampleWindow / 1024.0, "", (sampleWindow - sampleWithout) / 1024.0);
    fs::remove_all(work);
    return 0;
}
