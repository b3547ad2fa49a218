// Building a database with stranarium-dbbuild beside the floor of copying its source folder's
// files: how much the decoding, scaling, converting, abc2midi and the final check cost on top of
// moving the bytes. The source is the folder given as the argument, or one made from the sample
// database (its pictures as PNG, its descriptions in UTF-8, the sample's placeholder tune in ABC
// for every anthem).
#include <QImage>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "content/cp1251.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string readAll(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const fs::path &file, const std::string &bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> cp1251Lines(const fs::path &file)
{
    std::vector<std::string> lines;
    std::string line;
    std::ifstream in(file, std::ios::binary);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(cp1251ToUtf8(line));
    }
    return lines;
}

fs::path sourceFromSample(const fs::path &root)
{
    const fs::path db = fs::path(STRANARIUM_SAMPLE_DIR) / "database";
    const std::string tune = readAll(STRANARIUM_PLACEHOLDER_TUNE);
    const fs::path source = root / "source";
    std::string catalogue, sources;
    bool first = true;
    for (const std::string &name : cp1251Lines(db / "countries.dat")) {
        catalogue += name + "\n";
        sources += name + "\t*\tthe sample database\tsee sample/README.md\n";
        std::string text;
        for (const std::string &line : cp1251Lines(db / "страны" / (name + ".txt")))
            text += line + "\n";
        writeAll(source / name / "описание.txt", text);
        const std::pair<const char *, const char *> pictures[] = {
            {"карты", "карта"}, {"флаги", "флаг"}, {"гербы", "герб"}};
        for (const auto &[folder, part] : pictures) {
            const QImage image(QString::fromStdString((db / folder / (name + ".bmp")).string()));
            image.save(QString::fromStdString((source / name / (std::string(part) + ".png")).string()));
        }
        if (!first)
            writeAll(source / name / "гимн.abc", tune);
        first = false;
    }
    writeAll(source / "countries.txt", catalogue);
    writeAll(source / "sources.tsv", sources);
    fs::copy(db / "статьи", source / "статьи", fs::copy_options::recursive);
    return source;
}

double bestSeconds(int rounds, const std::function<bool()> &run)
{
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        if (!run())
            return -1;
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

bool runBuilder(const fs::path &source, const fs::path &output)
{
    const pid_t pid = fork();
    if (pid == 0) {
        execl(STRANARIUM_DBBUILD, STRANARIUM_DBBUILD, "--force", source.c_str(), output.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::uintmax_t bytesBelow(const fs::path &folder)
{
    std::uintmax_t total = 0;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            total += entry.file_size();
    return total;
}

} // namespace

int main(int argc, char **argv)
{
    const fs::path root = fs::temp_directory_path() / "stranarium-bench-dbbuild";
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path source = argc > 1 ? fs::path(argv[1]) : sourceFromSample(root);
    constexpr int Rounds = 5;

    const double copySeconds = bestSeconds(Rounds, [&] {
        fs::remove_all(root / "copy");
        fs::copy(source, root / "copy", fs::copy_options::recursive);
        return true;
    });
    const double buildSeconds = bestSeconds(Rounds, [&] { return runBuilder(source, root / "output"); });
    if (buildSeconds < 0) {
        std::fprintf(stderr, "stranarium-dbbuild failed on %s\n", source.c_str());
        return 1;
    }
    std::printf("source %s: %.1f MB; database built: %.1f MB\n", source.c_str(), bytesBelow(source) / 1e6,
                bytesBelow(root / "output" / "database") / 1e6);
    std::printf("  copying the source's files (floor)  %8.1f ms\n", copySeconds * 1e3);
    std::printf("  stranarium-dbbuild                  %8.1f ms  %.1f times the floor\n", buildSeconds * 1e3,
                buildSeconds / copySeconds);
    fs::remove_all(root);
    return 0;
}
