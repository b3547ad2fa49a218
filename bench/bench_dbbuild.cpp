// Building a database with stranarium-dbbuild beside the floor of copying its source folder's
// files: how much the decoding, scaling, converting, abc2midi and the final check cost on top of
// moving the bytes. Then the pictures alone: the builder's conversion after decoding (fitting,
// background, colour table, BMP) beside the decoding itself, and beside ImageMagick's convert
// making the same BMPs of the same pictures. The source is the folder given as the argument, or
// one made from the sample database (its pictures as PNG, its descriptions in UTF-8, the
// sample's placeholder tune in ABC for every anthem).
#include <QGuiApplication>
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

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "content/cp1251.h"
#include "panes.h"
#include "picture.h"
#include "sourcefile.h"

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
    // The builder writes the list of sources itself.
    fs::remove(source / "статьи" / "ИСТОЧНИКИ.txt");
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
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        // Its summary line is not the benchmark's.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execl(STRANARIUM_DBBUILD, STRANARIUM_DBBUILD, "--force", source.c_str(), output.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs a program with its arguments, its output dropped; true when it ends with 0.
bool runQuietly(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    std::vector<std::string> copy = arguments;
    for (std::string &a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Picture {
    fs::path file;
    const Pane *pane;
};

// The source's pictures, each with the pane it is made for.
std::vector<Picture> picturesOf(const fs::path &source)
{
    const std::pair<const char *, CountryFile> parts[] = {
        {"карта", CountryFile::Map}, {"флаг", CountryFile::Flag}, {"герб", CountryFile::Arms}};
    std::vector<Picture> out;
    for (const auto &country : fs::directory_iterator(source)) {
        if (!country.is_directory())
            continue;
        for (const auto &entry : fs::directory_iterator(country.path()))
            for (const auto &[stem, kind] : parts)
                if (entry.path().stem() == stem)
                    out.push_back({entry.path(), &paneFor(kind)});
    }
    std::sort(out.begin(), out.end(), [](const Picture &a, const Picture &b) { return a.file < b.file; });
    return out;
}

void benchPictures(const fs::path &source, const fs::path &root)
{
    const std::vector<Picture> pictures = picturesOf(source);
    const SourceRoot sourceRoot(source);
    std::vector<QImage> decoded(pictures.size());
    constexpr int Rounds = 5;
    std::vector<double> decodeEach(pictures.size(), 1e9), convertEach(pictures.size(), 1e9);
    std::size_t bytes = 0;
    for (int round = 0; round < Rounds; ++round) {
        bytes = 0;
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            auto start = Clock::now();
            decoded[i] = decodePicture(pictures[i].file, pictures[i].pane->size, sourceRoot);
            decodeEach[i] =
                std::min(decodeEach[i], std::chrono::duration<double>(Clock::now() - start).count());
            start = Clock::now();
            bytes += std::size_t(paneBitmap(decoded[i], *pictures[i].pane).size());
            convertEach[i] =
                std::min(convertEach[i], std::chrono::duration<double>(Clock::now() - start).count());
        }
    }
    // Apart: the pictures that are at their pane's size already, and those that are scaled, which
    // the toolkit's smooth scaling dominates.
    double decodeSeconds = 0, convertSeconds = 0, decodeAsThey = 0, convertAsThey = 0;
    int asThey = 0;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        decodeSeconds += decodeEach[i];
        convertSeconds += convertEach[i];
        const QSize fitted = decoded[i].size().scaled(pictures[i].pane->size, Qt::KeepAspectRatio);
        if (fitted.width() == decoded[i].width() || fitted.height() == decoded[i].height()) {
            decodeAsThey += decodeEach[i];
            convertAsThey += convertEach[i];
            ++asThey;
        }
    }
    std::printf("%zu pictures, %.1f MB of BMP\n", pictures.size(), bytes / 1e6);
    std::printf("  decoding (Qt's image readers)       %8.1f ms\n", decodeSeconds * 1e3);
    std::printf("  the conversion after decoding       %8.1f ms  %.3f of the decoding (goal: at most 0.1)\n",
                convertSeconds * 1e3, convertSeconds / decodeSeconds);
    std::printf("    %3d at their pane's size          %8.1f ms  %.3f of their decoding\n", asThey,
                convertAsThey * 1e3, convertAsThey / std::max(1e-9, decodeAsThey));
    std::printf("    %3d scaled to it                  %8.1f ms  %.3f of their decoding\n",
                int(pictures.size()) - asThey, (convertSeconds - convertAsThey) * 1e3,
                (convertSeconds - convertAsThey) / std::max(1e-9, decodeSeconds - decodeAsThey));

    // ImageMagick, a process a picture as a script would run it: the same fitting into the pane,
    // the same BMP; and its decoding alone, with the result dropped.
    const fs::path out = root / "magick.bmp";
    const auto magick = [&](bool convert) {
        for (const Picture &p : pictures) {
            const std::string box =
                std::to_string(p.pane->size.width()) + "x" + std::to_string(p.pane->size.height());
            if (!runQuietly(convert ? std::vector<std::string>{"convert", p.file.string(), "-resize", box,
                                                               "BMP3:" + out.string()}
                                    : std::vector<std::string>{"convert", p.file.string(), "null:"}))
                return false;
        }
        return true;
    };
    const double magickSeconds = bestSeconds(3, [&] { return magick(true); });
    const double magickDecodeSeconds = bestSeconds(3, [&] { return magick(false); });
    if (magickSeconds < 0 || magickDecodeSeconds < 0) {
        std::printf("  ImageMagick's convert               not found: no comparison\n");
        return;
    }
    const double ours = decodeSeconds + convertSeconds;
    std::printf("  ImageMagick convert, decode+convert %8.1f ms  the builder's decoding and conversion take "
                "%.3f of it\n",
                magickSeconds * 1e3, ours / magickSeconds);
    std::printf("  ImageMagick convert, decoding alone %8.1f ms  its conversion %.1f ms; the builder's "
                "conversion takes %.3f of that\n",
                magickDecodeSeconds * 1e3, (magickSeconds - magickDecodeSeconds) * 1e3,
                convertSeconds / std::max(1e-9, magickSeconds - magickDecodeSeconds));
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
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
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
    benchPictures(source, root);
    fs::remove_all(root);
    return 0;
}
