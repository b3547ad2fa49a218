#pragma once

// Child programs that benchmarks start and time: each prints marks on its standard output, one a
// line, "<name> <nanoseconds of CLOCK_MONOTONIC>". A run keeps the time it was started (just
// before the fork), the marks, the exit status and the child's peak resident memory.

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

struct ChildRun {
    long long started = 0;
    std::map<std::string, long long> marks;
    int status = -1;
    long peakKiB = 0;

    bool exitedCleanly() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

inline long long childClockNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

/// Starts `program` with `arguments` in `folder`, offscreen, with its runtime folder and the given
/// extra environment; reads its marks and waits for it. Its standard error goes to /dev/null (the
/// offscreen platform's notes).
inline ChildRun runChild(const std::string &program, const std::vector<std::string> &arguments,
                         const std::filesystem::path &folder, const std::filesystem::path &runtime,
                         const std::vector<std::pair<std::string, std::string>> &environment = {})
{
    ChildRun run;
    int out[2];
    if (pipe(out) != 0)
        return run;
    run.started = childClockNow();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        if (FILE *null = std::fopen("/dev/null", "w"))
            dup2(fileno(null), STDERR_FILENO);
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        for (const auto &[name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char *> argv{const_cast<char *>(program.c_str())};
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    close(out[0]);
    rusage usage{};
    if (pid < 0 || wait4(pid, &run.status, 0, &usage) != pid)
        return run;
    run.peakKiB = usage.ru_maxrss;
    std::istringstream lines(text);
    std::string name;
    long long value;
    while (lines >> name >> value)
        run.marks[name] = value;
    return run;
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

/// Median milliseconds from `from` (a mark, or "exec" for the fork) to `to`, over the runs that
/// have both.
template <class Run>
double medianSpan(const std::vector<Run> &runs, const std::string &from, const std::string &to)
{
    std::vector<double> spans;
    for (const Run &run : runs) {
        const auto end = run.marks.find(to);
        if (end == run.marks.end())
            continue;
        long long begin = run.started;
        if (from != "exec") {
            const auto mark = run.marks.find(from);
            if (mark == run.marks.end())
                continue;
            begin = mark->second;
        }
        spans.push_back(static_cast<double>(end->second - begin) / 1e6);
    }
    return median(spans);
}
