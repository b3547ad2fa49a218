// The articles window over a big articles folder: 1k, 10k and 50k files. For each size, the
// program on the sample database with that many articles is started N times (the first
// argument, 7 by default), alternating with a floor, after one unmeasured run of each:
//   - start-up: from exec to the main window painted, beside the same with the sample's own few
//     articles (the folder's size must not show in it);
//   - shown: from Button1's click to the articles list painted, beside the floor: a plain
//     QListWidget that lists the same folder's names (readdir) and paints them; and beside the
//     same floor with uniform item sizes, as the articles list lays out its rows.
// Prints the medians and their ratios. Everything runs offscreen; the program is this same
// executable in another role.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QStringList>

#include "about/aboutunit.h"
#include "articles/articlesunit.h"
#include "articles/tshelllistview.h"
#include "browser/mainunit.h"
#include "frame/tapplication.h"

#include "afterfirstpaint.h"
#include "childruns.h"

namespace {

namespace fs = std::filesystem;

void printMark(const char *name, long long at = childClockNow())
{
    std::printf("%s %lld\n", name, at);
    std::fflush(stdout);
}

// ---- the roles this executable plays in a child process ----

/// The program block with marks: main window painted, then Button1, then the articles list painted.
void programBlock()
{
    Application->Initialize();
    Application->CreateForm<TMainForm>(MainForm);
    Application->CreateForm<TArticles>(Articles);
    Application->CreateForm<TAbout>(About);
    new AfterFirstPaint(MainForm, [] {
        printMark("painted");
        auto *list = static_cast<TArticles *>(Articles)->ShellListView1;
        new AfterFirstPaint(list->viewport(), [list] {
            printMark("listed");
            std::printf("rows %d\n", list->count());
            Application->Terminate();
        });
        auto *button = MainForm->findChild<QAbstractButton *>(QStringLiteral("Button1"));
        printMark("click");
        button->click();
    });
    Application->Run();
}

/// The floor: the folder's names in a plain list, shown and painted.
int floorProgram(int argc, char **argv)
{
    QApplication application(argc, argv);
    printMark("click");
    QStringList names;
    if (DIR *dir = ::opendir("database/статьи")) {
        while (const dirent *entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.')
                names.append(QString::fromUtf8(entry->d_name));
        }
        ::closedir(dir);
    }
    QListWidget list;
    list.resize(200, 400);
    // The second floor lays its rows out as the articles list does: every cell of one size.
    list.setUniformItemSizes(std::getenv("FLOOR_UNIFORM") != nullptr);
    list.addItems(names);
    new AfterFirstPaint(list.viewport(), [&] {
        printMark("listed");
        std::printf("rows %d\n", list.count());
        application.quit();
    });
    list.show();
    return application.exec();
}

// ---- the measuring parent ----

using Run = ChildRun;

Run runOnce(const std::string &self, const char *role, const fs::path &folder, const fs::path &runtime)
{
    std::vector<std::pair<std::string, std::string>> environment;
    if (std::string(role) == "--floor-uniform") {
        environment.emplace_back("FLOOR_UNIFORM", "1");
        role = "--floor";
    }
    const Run run = runChild(self, {role}, folder, runtime, environment);
    if (!run.exitedCleanly() || !run.marks.count("listed"))
        std::fprintf(stderr, "%s failed in %s (status %d)\n", role, folder.c_str(), run.status);
    return run;
}

/// A work folder with the sample database and `count` articles of varied names beside the
/// sample's own.
fs::path makeFolder(const fs::path &root, int count)
{
    const fs::path folder = root / ("work-" + std::to_string(count));
    fs::create_directories(folder);
    fs::copy(STRANARIUM_SAMPLE_DIR "/database", folder / "database", fs::copy_options::recursive);
    const fs::path articles = folder / "database" / "статьи";
    static const char *const stems[] = {"Статья",  "article", "Обзор", "Report",
                                        "заметка", "Zeta",    "карта", "10"};
    static const char *const kinds[] = {".txt", ".html", ".pdf", ".odt", ".png", ""};
    for (int i = 0; i < count; ++i) {
        const std::string name =
            std::string(stems[i % 8]) + " " + std::to_string((i * 7919) % 100003) + kinds[i % 6];
        std::ofstream(articles / name) << i;
    }
    return folder;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::string(argv[1]) == "--program")
        return runProgram(1, argv, programBlock);
    if (argc > 1 && std::string(argv[1]) == "--floor")
        return floorProgram(1, argv);

    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string self = fs::canonical("/proc/self/exe").string();
    const fs::path root =
        fs::temp_directory_path() / ("stranarium-bench-articles-" + std::to_string(getpid()));
    const fs::path runtime = root / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);

    const fs::path sample = makeFolder(root, 0);
    std::vector<Run> sampleRuns;
    runOnce(self, "--program", sample, runtime);
    for (int i = 0; i < count; ++i)
        sampleRuns.push_back(runOnce(self, "--program", sample, runtime));
    const double sampleStart = medianSpan(sampleRuns, "exec", "painted");
    std::printf("articles window, offscreen, %d runs each; medians in ms\n", count);
    std::printf("  sample's own articles: start-up %8.2f, Button1 to list painted %7.2f\n", sampleStart,
                medianSpan(sampleRuns, "click", "listed"));
    std::printf("  %7s %6s %10s %9s %9s %9s %7s %9s %7s %7s\n", "files", "rows", "start-up", "+ sample",
                "shown", "floor", "ratio", "uniform", "ratio", "goal");
    for (const int files : {1000, 10000, 50000}) {
        const fs::path folder = makeFolder(root, files);
        std::vector<Run> programs, floors, uniformFloors;
        runOnce(self, "--program", folder, runtime);
        runOnce(self, "--floor", folder, runtime);
        for (int i = 0; i < count; ++i) {
            programs.push_back(runOnce(self, "--program", folder, runtime));
            floors.push_back(runOnce(self, "--floor", folder, runtime));
            uniformFloors.push_back(runOnce(self, "--floor-uniform", folder, runtime));
        }
        const double start = medianSpan(programs, "exec", "painted");
        const double shown = medianSpan(programs, "click", "listed");
        const double floor = medianSpan(floors, "click", "listed");
        const double uniform = medianSpan(uniformFloors, "click", "listed");
        std::printf("  %7d %6lld %10.2f %+9.2f %9.2f %9.2f %6.2fx %9.2f %6.2fx %7s\n", files,
                    programs.front().marks["rows"], start, start - sampleStart, shown, floor, shown / floor,
                    uniform, shown / uniform,
                    files == 10000       ? "100 ms"
                        : files == 50000 ? "300 ms"
                                         : "-");
        fs::remove_all(folder);
    }
    fs::remove_all(root);
    return 0;
}
