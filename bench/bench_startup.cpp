// Start-up of the program on the sample database, from exec to the main window painted with the
// first country shown, beside two floors of the toolkit: one maximised empty widget painted once,
// and plain widgets showing the same content (the catalogue's 32 rows in a list, a read-only text
// pane with the first description, its 640 by 378 map, three buttons). All run offscreen; each is
// started N times (the first argument, 21 by default), in turn, after one unmeasured run of each.
// Prints the medians of the time and of the resident memory's peak until the first paint is over
// (what the program goes on to load in the background, the synthesizer, is not start-up), their
// ratios, the median of the rounds' own ratios, and where the program's time goes; last, where
// valgrind is installed, the instructions each runs from exec to its end after the first paint
// (callgrind), which a busy machine does not change.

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

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "childruns.h"

namespace {

namespace fs = std::filesystem;

struct Run : ChildRun {
    bool ok = false;
};

/// Starts `program` in `folder`, reads its marks, and waits for it.
Run runOnce(const char *program, const fs::path &folder, const fs::path &runtime)
{
    Run run;
    static_cast<ChildRun &>(run) = runChild(program, {}, folder, runtime);
    run.ok = run.exitedCleanly() && run.marks.count("painted");
    if (!run.ok)
        std::fprintf(stderr, "%s failed (status %d)\n", program, run.status);
    return run;
}

double paintedMs(const Run &run)
{
    return static_cast<double>(run.marks.at("painted") - run.started) / 1e6;
}

/// The program's time over the content floor's, round by round: the two ran one after the other,
/// so a round shares whatever else the machine was doing, which the medians of the two series
/// taken apart do not. Gives the quartiles of those ratios.
template <class Measure>
std::vector<double> pairedRatios(const std::vector<Run> &programs, const std::vector<Run> &floors,
                                 Measure measure)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < programs.size() && i < floors.size(); ++i)
        ratios.push_back(measure(programs[i]) / measure(floors[i]));
    std::sort(ratios.begin(), ratios.end());
    const auto at = [&](double q) {
        return ratios[static_cast<std::size_t>(q * double(ratios.size() - 1) + 0.5)];
    };
    return {at(0.25), median(ratios), at(0.75)};
}

double cpuMs(const Run &run)
{
    return static_cast<double>(run.marks.at("cpu")) / 1e6;
}

double medianPeakMiB(const std::vector<Run> &runs)
{
    std::vector<double> peaks;
    for (const Run &run : runs)
        peaks.push_back(static_cast<double>(run.marks.at("resident")) / 1024.0);
    return median(peaks);
}

void printPhases(const char *title, const std::vector<Run> &runs, const std::vector<std::string> &marks)
{
    std::printf("%s, median ms from the previous mark:\n", title);
    std::string previous = "exec";
    for (const std::string &mark : marks) {
        std::printf("  %-12s %8.2f\n", mark.c_str(), medianSpan(runs, previous, mark));
        previous = mark;
    }
}

/// The instructions `program` runs in `folder`, from exec to its end, as callgrind counts them;
/// 0 where valgrind is not installed or the run fails.
long long instructions(const char *program, const fs::path &folder, const fs::path &runtime)
{
    const fs::path out = runtime / "callgrind.out";
    const std::string command = "cd '" + folder.string() +
        "' && QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR='" + runtime.string() +
        "' valgrind --tool=callgrind --callgrind-out-file='" + out.string() + "' '" + program +
        "' >/dev/null 2>&1";
    if (std::system("command -v valgrind >/dev/null") != 0 || std::system(command.c_str()) != 0)
        return 0;
    std::ifstream in(out);
    long long total = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("summary: ", 0) == 0)
            total = std::stoll(line.substr(9));
    }
    fs::remove(out);
    return total;
}

} // namespace

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const fs::path root =
        fs::temp_directory_path() / ("stranarium-bench-startup-" + std::to_string(getpid()));
    const fs::path folder = root / "work";
    const fs::path runtime = root / "runtime";
    fs::create_directories(folder);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    fs::copy(STRANARIUM_SAMPLE_DIR "/database", folder / "database", fs::copy_options::recursive);

    runOnce(FLOOR_PROGRAM, folder, runtime);
    runOnce(CONTENT_FLOOR_PROGRAM, folder, runtime);
    runOnce(STARTUP_PROGRAM, folder, runtime);
    std::vector<Run> floors, contentFloors, programs;
    for (int i = 0; i < count; ++i) {
        // The order turns round every other round, so that neither the program nor its floor
        // always runs straight after the other.
        Run floor = runOnce(FLOOR_PROGRAM, folder, runtime);
        Run contentFloor, program;
        if (i % 2) {
            program = runOnce(STARTUP_PROGRAM, folder, runtime);
            contentFloor = runOnce(CONTENT_FLOOR_PROGRAM, folder, runtime);
        } else {
            contentFloor = runOnce(CONTENT_FLOOR_PROGRAM, folder, runtime);
            program = runOnce(STARTUP_PROGRAM, folder, runtime);
        }
        if (!floor.ok || !contentFloor.ok || !program.ok) {
            fs::remove_all(root);
            return 1;
        }
        floors.push_back(floor);
        contentFloors.push_back(contentFloor);
        programs.push_back(program);
    }
    const long long contentInstructions = instructions(CONTENT_FLOOR_PROGRAM, folder, runtime);
    const long long programInstructions = instructions(STARTUP_PROGRAM, folder, runtime);
    fs::remove_all(root);

    const double floorMs = medianSpan(floors, "exec", "painted");
    const double programMs = medianSpan(programs, "exec", "painted");
    const double floorMiB = medianPeakMiB(floors);
    const double contentMs = medianSpan(contentFloors, "exec", "painted");
    const double contentMiB = medianPeakMiB(contentFloors);
    const double programMiB = medianPeakMiB(programs);
    const double pixelsMiB = static_cast<double>(programs.front().marks["pixels"]) / (1024.0 * 1024.0);

    std::printf("start-up to the main window painted, offscreen, sample database, %d runs each\n", count);
    std::printf("  floor (one maximised QWidget): %8.2f ms  %7.2f MiB resident peak by then\n", floorMs,
                floorMiB);
    std::printf("  content floor (plain widgets): %8.2f ms  %7.2f MiB resident peak by then\n", contentMs,
                contentMiB);
    std::printf("  program:                       %8.2f ms  %7.2f MiB resident peak by then\n", programMs,
                programMiB);
    std::printf("  first country shown: row %lld; its pictures' pixels %.2f MiB\n",
                programs.front().marks["row"], pixelsMiB);
    std::printf("  time ratio %.2fx to the empty window; %.2fx to the content floor (goal at most 1.20x)\n",
                programMs / floorMs, programMs / contentMs);
    const std::vector<double> paired = pairedRatios(programs, contentFloors, paintedMs);
    std::printf("  paired rounds: time ratio to the content floor %.2fx (quartiles %.2fx to %.2fx; goal at "
                "most 1.20x)\n",
                paired[1], paired[0], paired[2]);
    const auto medianCpuMs = [](const std::vector<Run> &runs) {
        std::vector<double> spent;
        for (const Run &run : runs)
            spent.push_back(cpuMs(run));
        return median(spent);
    };
    const std::vector<double> cpu = pairedRatios(programs, contentFloors, cpuMs);
    std::printf("  processor time to the first paint (all threads): content floor %.2f ms, program %.2f ms;\n"
                "    paired ratio %.2fx (quartiles %.2fx to %.2fx)\n",
                medianCpuMs(contentFloors), medianCpuMs(programs), cpu[1], cpu[0], cpu[2]);
    std::printf("  memory ratio to the content floor %.2fx\n", programMiB / contentMiB);
    std::printf("  memory ratio %.2fx; without the pictures' pixels %.2fx (goal at most 1.30x)\n",
                programMiB / floorMiB, (programMiB - pixelsMiB) / floorMiB);
    if (contentInstructions > 0 && programInstructions > 0)
        std::printf(
            "  instructions from exec to the end after the first paint (callgrind): content floor %.1f M, "
            "program %.1f M; ratio %.2fx\n",
            static_cast<double>(contentInstructions) / 1e6, static_cast<double>(programInstructions) / 1e6,
            static_cast<double>(programInstructions) / static_cast<double>(contentInstructions));
    printPhases("floor", floors, {"main", "application", "shown", "paint", "painted"});
    printPhases("content floor", contentFloors, {"main", "application", "shown", "paint", "painted"});
    printPhases("program", programs,
                {"main", "application", "MainForm", "Articles", "About", "paint", "painted", "shutdown"});
    return 0;
}
