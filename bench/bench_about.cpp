// The About window's first opening, in instructions: the program block on the sample database
// under callgrind, counting only from Button2's click to the end of About's first paint; the user
// opens About a while after start-up, so the click comes 5 s (of valgrind's slow time) after the
// main window's first paint. Beside it the floor, measured the same way: a plain window whose
// button shows a plain tool window with the same three lines in QLabels, in the outline font that
// the desktop's font configuration already knows (Terminus at 16 pixels, the labels' font before
// they took the 8 by 13 bitmap font); and the program's own About with its labels in that outline
// font, as the window was before it took the bitmap font. Prints the medians of N runs each (the
// first argument, 3 by default) and the ratios. Needs valgrind; everything runs offscreen.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <valgrind/callgrind.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "about/aboutunit.h"
#include "articles/articlesunit.h"
#include "browser/mainunit.h"
#include "frame/tapplication.h"

#include "afterfirstpaint.h"
#include "childruns.h"

namespace {

namespace fs = std::filesystem;

constexpr int ClickAfterMs = 5000;

/// Counts the instructions of `open` and of the loop until `window` has painted, then `end`s.
void countOpening(QWidget *window, const std::function<void()> &open, const std::function<void()> &end)
{
    new AfterFirstPaint(window, [end] {
        CALLGRIND_TOGGLE_COLLECT;
        std::printf("shown\n");
        std::fflush(stdout);
        end();
    });
    CALLGRIND_TOGGLE_COLLECT;
    open();
}

// ---- the roles this executable plays in a child process ----

bool outlineLabels = false;

void programBlock()
{
    Application->Initialize();
    Application->CreateForm<TMainForm>(MainForm);
    Application->CreateForm<TArticles>(Articles);
    Application->CreateForm<TAbout>(About);
    if (outlineLabels) {
        // The labels' font before the bitmap font: Terminus at 16 pixels, which the desktop's
        // font configuration knows.
        QFont font(QStringLiteral("Terminus (TTF)"));
        font.setPixelSize(16);
        for (QLabel *label : About->findChildren<QLabel *>())
            label->setFont(font);
    }
    new AfterFirstPaint(MainForm, [] {
        QTimer::singleShot(ClickAfterMs, [] {
            auto *button = MainForm->findChild<QAbstractButton *>(QStringLiteral("Button2"));
            countOpening(
                About, [button] { button->click(); }, [] { Application->Terminate(); });
        });
    });
    Application->Run();
}

int floorProgram(int argc, char **argv)
{
    QApplication application(argc, argv);
    QWidget main;
    main.resize(800, 600);
    QPushButton button(QStringLiteral("О программе"), &main);
    button.setGeometry(693, 503, 100, 35);
    QWidget about(nullptr, Qt::Tool);
    about.setWindowTitle(QStringLiteral("О программе"));
    about.setFixedSize(209, 80);
    QFont font(QStringLiteral("Terminus (TTF)"));
    font.setPixelSize(16);
    const char *const lines[] = {"Странарий, v1.0", "Автор: Странарий", "E-mail stranarium@example.org"};
    for (int i = 0; i < 3; ++i) {
        auto *label = new QLabel(QString::fromUtf8(lines[i]), &about);
        label->setFont(font);
        label->move(8 + 8 * i, 8 + 24 * i);
    }
    QObject::connect(&button, &QPushButton::clicked, [&] {
        about.show();
        main.setEnabled(false);
    });
    new AfterFirstPaint(&main, [&] {
        QTimer::singleShot(ClickAfterMs, [&] {
            countOpening(
                &about, [&] { button.click(); }, [&] { application.quit(); });
        });
    });
    main.show();
    return application.exec();
}

// ---- the measuring parent ----

/// The instructions counted in one run of the role, or -1 when it failed.
long long countRun(const std::string &self, const char *role, const fs::path &runtime)
{
    const fs::path out = runtime / ("callgrind." + std::string(role + 2));
    fs::remove(out);
    const ChildRun run = runChild(
        "/usr/bin/valgrind",
        {"--tool=callgrind", "--collect-atstart=no", "--callgrind-out-file=" + out.string(), self, role},
        STRANARIUM_SAMPLE_DIR, runtime);
    std::ifstream file(out);
    std::string line;
    long long total = -1;
    while (std::getline(file, line))
        if (line.rfind("summary: ", 0) == 0 || line.rfind("totals: ", 0) == 0)
            total = std::atoll(line.c_str() + line.find(' ') + 1);
    if (!run.exitedCleanly() || total < 0)
        std::fprintf(stderr, "%s failed (status %d)\n", role, run.status);
    return total;
}

double millions(const std::vector<double> &counts)
{
    return median(counts) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::string(argv[1]) == "--program")
        return runProgram(1, argv, programBlock);
    if (argc > 1 && std::string(argv[1]) == "--outline") {
        outlineLabels = true;
        return runProgram(1, argv, programBlock);
    }
    if (argc > 1 && std::string(argv[1]) == "--floor")
        return floorProgram(1, argv);
    if (access("/usr/bin/valgrind", X_OK) != 0) {
        std::fprintf(stderr, "valgrind is not installed\n");
        return 1;
    }

    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string self = fs::canonical("/proc/self/exe").string();
    const fs::path runtime =
        fs::temp_directory_path() / ("stranarium-bench-about-" + std::to_string(getpid()));
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);

    std::vector<double> programs, outlines, floors;
    for (int i = 0; i < count; ++i) {
        programs.push_back(double(countRun(self, "--program", runtime)));
        outlines.push_back(double(countRun(self, "--outline", runtime)));
        floors.push_back(double(countRun(self, "--floor", runtime)));
    }
    const double program = millions(programs), outline = millions(outlines), floor = millions(floors);
    std::printf("About's first opening, from the click to its first paint, offscreen; median of %d runs,\n"
                "millions of instructions (callgrind)\n",
                count);
    std::printf("  %10s %15s %10s %11s %9s\n", "program", "outline labels", "floor", "to outline",
                "to floor");
    std::printf("  %10.1f %15.1f %10.1f %11.2f %9.2f\n", program, outline, floor,
                outline > 0 ? program / outline : 0.0, floor > 0 ? program / floor : 0.0);
    std::printf("  outline labels: the same window with its labels in the outline font they had before the\n"
                "  bitmap font (goal: at most 1.20 to it)\n");
    fs::remove_all(runtime);
    return 0;
}
