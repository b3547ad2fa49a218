// The builder run as a user runs it, on a small source folder made here, its result read back
// through the content layer as the program reads it.
#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "content/bitmap.h"
#include "content/cp1251.h"
#include "content/database.h"
#include "content/dbpath.h"
#include "content/textfile.h"
#include "dbcheck.h"
#include "layout/groupboxcaption.h"
#include "layout/layouttree.h"
#include "media/anthemfile.h"
#include "support/tempfolder.h"

namespace fs = std::filesystem;

namespace {

constexpr QRgb Navy = 0xFF000080;

struct BuilderRun {
    int status = -1;
    std::string errors;
    std::string output; ///< standard output
};

// The lines of a text, without their line ends.
std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> out;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The builder's lines that start with this text.
std::vector<std::string> linesStartingWith(const std::string &text, const std::string &start)
{
    std::vector<std::string> out;
    for (const std::string &line : linesOf(text))
        if (line.compare(0, start.size(), start) == 0)
            out.push_back(line);
    return out;
}

// The builder, started with its standard error and output in files (so not on a terminal: no
// progress line), when given with a PATH and further variables of its own (such as those of
// inLocale()), and under a wrapper command (strace).
class Builder {
public:
    explicit Builder(const std::vector<std::string> &arguments, const std::string &path = {},
                     const std::vector<std::string> &environment = {},
                     const std::vector<std::string> &wrapper = {})
    {
        std::vector<std::string> argv = wrapper;
        argv.push_back(STRANARIUM_DBBUILD);
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char *> args;
        for (std::string &a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            const int fd = ::open(m_errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, STDERR_FILENO);
            const int out = ::open(m_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, STDOUT_FILENO);
            if (!path.empty())
                ::setenv("PATH", path.c_str(), 1);
            for (const std::string &variable : environment)
                ::putenv(const_cast<char *>(variable.c_str()));
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
    }

    void signal(int number) const { ::kill(m_pid, number); }
    pid_t pid() const { return m_pid; }

    BuilderRun wait() const
    {
        BuilderRun run;
        int status = 0;
        if (::waitpid(m_pid, &status, 0) == m_pid && WIFEXITED(status))
            run.status = WEXITSTATUS(status);
        std::ifstream in(m_errors);
        run.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::ifstream out(m_output);
        run.output.assign(std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>());
        return run;
    }

private:
    TempFolder m_scratch{TempFolder::Enter::No};
    const fs::path m_errors = m_scratch.path() / "stderr";
    const fs::path m_output = m_scratch.path() / "stdout";
    pid_t m_pid = -1;
};

BuilderRun runBuilder(const std::vector<std::string> &arguments,
                      const std::vector<std::string> &environment = {})
{
    return Builder(arguments, {}, environment).wait();
}

// A small file system of its own, mounted where the system lets the tests mount (as root), and
// unmounted however the test ends.
class SmallVolume {
public:
    explicit SmallVolume(const char *size)
    {
        const std::string command = "mount -t tmpfs -o size=" + std::string(size) + " tmpfs '" +
            m_folder.path().string() + "' 2>/dev/null";
        m_mounted = ::geteuid() == 0 && std::system(command.c_str()) == 0;
    }
    ~SmallVolume()
    {
        if (m_mounted)
            if (std::system(("umount -l '" + m_folder.path().string() + "'").c_str()) != 0)
                std::fprintf(stderr, "cannot unmount %s\n", m_folder.path().c_str());
    }
    SmallVolume(const SmallVolume &) = delete;
    SmallVolume &operator=(const SmallVolume &) = delete;
    bool mounted() const { return m_mounted; }
    const fs::path &path() const { return m_folder.path(); }

private:
    TempFolder m_folder{TempFolder::Enter::No};
    bool m_mounted = false;
};

// The names in a folder, sorted.
std::vector<std::string> namesIn(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string commandOutput(const std::string &command)
{
    std::string output;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, got);
        ::pclose(pipe);
    }
    return output;
}

// A locale's variables: LANG, and emptied the ones that would override it.
std::vector<std::string> inLocale(const std::string &lang)
{
    return {"LC_ALL=", "LC_MESSAGES=", "LANGUAGE=", "LANG=" + lang};
}

std::string png(const QImage &image, const char *format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

// A flag of three stripes, at the size of the flag pane's width: it is kept as it is.
QImage stripes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    const QRgb colours[] = {0xFFFF0000, 0xFFFFFFFF, 0xFF00A000};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, colours[y * 3 / height]);
    return image;
}

// A picture of far more than 256 colours.
QImage gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 128));
    return image;
}

// A red shield 100 by 200 on a transparent ground, drawn as a drawing.
const char ArmsSvg[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="200" viewBox="0 0 100 200">
<rect x="25" y="0" width="50" height="200" fill="#ff0000"/></svg>)";

const char Tune[] = "X:1\nT:Гимн\nM:4/4\nL:1/4\nK:C\nCDEF|GABc|\n";

std::string readAll(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A good source folder of three countries, every kind of part in it.
// The fixture's list of sources: every part of every country, two files of no country.
constexpr const char *FixtureSources = "Австрия\t*\tСоставлено здесь\tCC0\n"
                                       "Кот-д’Ивуар\t*\tСоставлено здесь\tCC0\n"
                                       "Кот-д’Ивуар\tгимн\tНародная мелодия\tобщественное достояние\n"
                                       "Чад\tописание\tАвтор А.\tCC BY 4.0\n"
                                       "Чад\tкарта\tNatural Earth\tобщественное достояние\n"
                                       "Чад\tфлаг\tРисунок\tCC0\n"
                                       "Чад\tгерб\tРисунок\tCC0\n"
                                       "чад\tгимн\tjazz-soft\tMIT\n"
                                       "\tстатьи/История/Древность.txt\tЛетопись\tобщественное достояние\n"
                                       "\tcountries.dat\tСоставлено здесь\tCC0\n";

class Source {
public:
    Source()
    {
        write("countries.txt", "# Каталог\n\nАвстрия\r\nКот-д’Ивуар\nЧад\n");
        // A byte-order mark, and every kind of line end.
        write("Австрия/описание.txt", "\xEF\xBB\xBFПервая строка\r\nвторая\rтретья\n\n«Кавычки» — и тире");
        write("Австрия/карта.png", png(stripes(320, 160)));
        write("Австрия/флаг.png", png(stripes(300, 200)));
        write("Австрия/герб.svg", ArmsSvg);
        write("Кот-д’Ивуар/описание.txt", "Одна строка\n");
        write("Кот-д’Ивуар/карта.jpg", png(gradient(1280, 756), "JPEG"));
        write("Кот-д’Ивуар/флаг.bmp", png(stripes(150, 100), "BMP"));
        write("Кот-д’Ивуар/герб.PNG", png(gradient(287, 353)));
        write("Кот-д’Ивуар/гимн.abc", Tune);
        write("Чад/описание.txt", "");
        // Parts and countries are matched without regard to letter case, as the program matches them.
        write("Чад/Карта.png", png(gradient(640, 100)));
        write("Чад/флаг.png", png(stripes(150, 100)));
        write("Чад/герб.png", png(stripes(150, 150)));
        write("Чад/гимн.mid",
              readAll(fs::path(STRANARIUM_CORPUS_DIR) / "midi/jazz-soft/test-2-tracks-type-1.mid"));
        write("статьи/История/Древность.txt", "старые времена\n");
        write("статьи/Флаги.html", "<p>флаги</p>\n");
        write("sources.tsv", FixtureSources);
    }

    void write(const std::string &relative, const std::string &bytes) const
    {
        m_folder.file(relative, bytes);
    }
    void remove(const std::string &relative) const { fs::remove_all(m_folder.path() / relative); }
    const fs::path &path() const { return m_folder.path(); }

private:
    TempFolder m_folder{TempFolder::Enter::No};
};

// Where a database path is on disk, below the folder that holds the database.
fs::path onDisk(const fs::path &folder, const DatabasePath &path)
{
    const ResolvedPath resolved =
        resolveDatabasePath(DatabasePath::fixed(formed(folder.string() + "/") + path.formed()));
    return resolved.nativePath;
}

fs::path article(const fs::path &folder, const std::string &name)
{
    return onDisk(folder, articlesFolder()) / name;
}

std::vector<std::string> lines(const DatabasePath &path)
{
    TextFile file;
    file.open(path);
    std::vector<std::string> out;
    while (!file.atEnd())
        out.push_back(file.readLine());
    file.close();
    return out;
}

std::vector<std::string> cp1251Lines(const std::vector<std::string> &utf8)
{
    std::vector<std::string> out;
    for (const auto &line : utf8)
        out.push_back(formed(line));
    return out;
}

// Everything below a folder: every path with its kind and contents, to see that nothing changed.
std::map<std::string, std::string> snapshot(const fs::path &folder)
{
    std::map<std::string, std::string> out;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        const std::string relative = fs::relative(entry.path(), folder).string();
        out[relative] = entry.is_directory() ? std::string("<folder>") : readAll(entry.path());
    }
    return out;
}

TEST(DbBuild, SourceIsBuiltAsTheProgramReadsIt)
{
    const Source source;
    const TempFolder output; // the current directory: the readers below resolve paths against it
    const BuilderRun run = runBuilder({source.path().string(), output.path().string()});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    // The one line on success says what was built.
    const std::string summary = "built " + (output.path() / "database").string() +
        ": 3 countries, 9 pictures, 2 anthems, 3 articles, ";
    EXPECT_EQ(run.output.substr(0, summary.size()), summary) << run.output;
    EXPECT_EQ(linesOf(run.output).size(), 1u) << run.output;

    for (const DbProblem &p : checkDatabase(output.path().string()))
        ADD_FAILURE() << formatProblem(p);

    // Names as written, comments and empty lines gone; CR LF line ends in Windows-1251.
    EXPECT_EQ(lines(catalogueFile()), cp1251Lines({"Австрия", "Кот-д’Ивуар", "Чад"}));
    const std::string austria = formed("Австрия");
    EXPECT_EQ(readAll(onDisk(output.path(), countryFile(CountryFile::Description, austria))),
              formed("Первая строка\r\nвторая\r\nтретья\r\n\r\n«Кавычки» — и тире\r\n"));
    EXPECT_TRUE(lines(countryFile(CountryFile::Description, formed("Чад"))).empty());

    struct Expected {
        const char *name;
        CountryFile kind;
        int width, height;
        bool indexed;
    };
    const Expected pictures[] = {
        // Enlarged to the map pane's width, proportions kept; the blends at the stripes' edges
        // still make fewer than 256 colours.
        {"Австрия", CountryFile::Map, 640, 320, true},
        // The flag pane's width already: the very pixels, with their three colours.
        {"Австрия", CountryFile::Flag, 300, 200, true},
        // A drawing 1:2 fills the coat of arms pane's height below its group box's caption (and
        // as much above, the pane centring it).
        {"Австрия", CountryFile::Arms, 171, 343, true},
        {"Кот-д’Ивуар", CountryFile::Map, 640, 378, false},
        {"Кот-д’Ивуар", CountryFile::Flag, 300, 200, true},
        {"Кот-д’Ивуар", CountryFile::Arms, 278, 343, false},
        {"Чад", CountryFile::Map, 640, 100, false},
        {"Чад", CountryFile::Flag, 300, 200, true},
        {"Чад", CountryFile::Arms, 287, 287, true},
    };
    for (const Expected &e : pictures) {
        SCOPED_TRACE(std::string(e.name) + " " + std::to_string(int(e.kind)));
        const Bitmap bitmap = loadBitmapFile(countryFile(e.kind, formed(e.name)));
        EXPECT_EQ(bitmap.width, e.width);
        EXPECT_EQ(bitmap.height, e.height);
        EXPECT_EQ(bitmap.isIndexed(), e.indexed);
    }

    const Bitmap flag = loadBitmapFile(countryFile(CountryFile::Flag, austria));
    const QImage original = stripes(300, 200);
    for (int y = 0; y < 200; y += 7)
        for (int x = 0; x < 300; x += 13)
            ASSERT_EQ(flag.pixel(x, y), original.pixel(x, y)) << x << "," << y;
    // The drawing's transparent ground shows the pane's navy; its shield stays red.
    const Bitmap arms = loadBitmapFile(countryFile(CountryFile::Arms, austria));
    EXPECT_EQ(arms.pixel(5, 100), Navy);
    EXPECT_EQ(arms.pixel(88, 100), 0xFFFF0000);
    // A photograph keeps its colours within what JPEG loses.
    const Bitmap map = loadBitmapFile(countryFile(CountryFile::Map, formed("Кот-д’Ивуар")));
    const QColor corner = QColor::fromRgb(map.pixel(639, 377));
    EXPECT_NEAR(corner.red(), 255, 8);
    EXPECT_NEAR(corner.green(), 255, 8);
    EXPECT_NEAR(corner.blue(), 128, 8);

    EXPECT_EQ(media::anthemFileProblem(countryFile(CountryFile::Anthem, formed("Кот-д’Ивуар"))), "");
    EXPECT_EQ(media::anthemFileProblem(countryFile(CountryFile::Anthem, formed("Чад"))), "");
    EXPECT_EQ(readAll(onDisk(output.path(), countryFile(CountryFile::Anthem, formed("Чад")))),
              readAll(fs::path(STRANARIUM_CORPUS_DIR) / "midi/jazz-soft/test-2-tracks-type-1.mid"));
    EXPECT_EQ(resolveDatabasePath(countryFile(CountryFile::Anthem, austria)).error, WinError::FileNotFound);

    // The articles as they were, and the list of sources beside them; nothing else in the output.
    EXPECT_EQ(readAll(article(output.path(), "История/Древность.txt")), "старые времена\n");
    EXPECT_EQ(readAll(article(output.path(), "Флаги.html")), "<p>флаги</p>\n");
    const std::string credits = readAll(article(output.path(), "ИСТОЧНИКИ.txt"));
    for (const char *text :
         {"Кот-д’Ивуар\n", "гимн: Народная мелодия; лицензия: общественное достояние",
          "карта: Составлено здесь; лицензия: CC0", "карта: Natural Earth", "гимн: jazz-soft; лицензия: MIT"})
        EXPECT_NE(credits.find(text), std::string::npos) << text << "\n" << credits;
    EXPECT_EQ(credits.find("Австрия\n    гимн"), std::string::npos) << credits;
    // Files of no country, by their paths in the database.
    EXPECT_NE(credits.find("Каталог и статьи\n    countries.dat: Составлено здесь; лицензия: CC0\n"
                           "    статьи/История/Древность.txt: Летопись; лицензия: общественное достояние\n"),
              std::string::npos)
        << credits;
    std::vector<std::string> top;
    for (const auto &entry : fs::directory_iterator(output.path()))
        top.push_back(entry.path().filename().string());
    EXPECT_EQ(top, std::vector<std::string>{"database"});
}

// The flag and the coat of arms stand in group boxes whose captions the panes centre their
// pictures under: a picture as high as the pane allows starts below the caption, as the main
// window's layout places pane and caption, and is no smaller than that needs. `--panes` says the
// same sizes.
TEST(DbBuild, PicturesInAGroupBoxStandClearOfItsCaption)
{
    const Source source;
    source.write("Австрия/флаг.png", png(stripes(30, 600)));
    source.remove("Австрия/герб.svg");
    source.write("Австрия/герб.png", png(gradient(20, 600)));
    const TempFolder output;
    const BuilderRun run = runBuilder({source.path().string(), output.path().string()});
    ASSERT_EQ(run.status, 0) << run.errors;

    QFile file(QStringLiteral(STRANARIUM_LAYOUTS_DIR "/TMAINFORM.ui"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const LayoutTree layout = LayoutTree::parse(file.readAll());
    ASSERT_TRUE(layout.root) << layout.error.toStdString();

    std::string panes;
    if (FILE *out = ::popen(STRANARIUM_DBBUILD " --panes", "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, out))
            panes += buffer;
        EXPECT_EQ(::pclose(out), 0);
    }

    for (const auto &[kind, name] :
         {std::pair{CountryFile::Flag, "Image2"}, std::pair{CountryFile::Arms, "Image3"}}) {
        SCOPED_TRACE(name);
        const auto path = layout.pathTo(QString::fromLatin1(name));
        ASSERT_GE(path.size(), 2u);
        const LayoutWidget &box = *path[path.size() - 2];
        ASSERT_EQ(box.className, QStringLiteral("QGroupBox"));
        const QFont font = box.property("font")->value.value<QFont>().resolve(
            layout.root->property("font")->value.value<QFont>());
        const int captionBottom = GroupBoxCaption::bottom(font);
        const QRect pane = path.back()->property("geometry")->value.toRect();

        const Bitmap bitmap = loadBitmapFile(countryFile(kind, formed("Австрия")));
        const int top = pane.top() + (pane.height() - bitmap.height) / 2;
        EXPECT_GE(top, captionBottom);
        EXPECT_LE(pane.height() - bitmap.height, 2 * std::max(0, captionBottom - pane.top()) + 1);
        EXPECT_NE(panes.find(std::string(name) + " " + std::to_string(pane.width()) + " " +
                             std::to_string(bitmap.height) + "\n"),
                  std::string::npos)
            << panes;
    }
    // The map's pane stands in no group box: it is the layout's whole size.
    EXPECT_NE(panes.find("Image1 640 378\n"), std::string::npos) << panes;
}

struct BadInput {
    const char *name;
    std::function<void(const Source &)> damage;
    const char *message; ///< what the builder says, after the source folder's path: the start of
                         ///< its line, or with a line end the whole line
};

void PrintTo(const BadInput &input, std::ostream *out)
{
    *out << input.name;
}

class DbBuildRefuses : public ::testing::TestWithParam<BadInput> {};

TEST_P(DbBuildRefuses, BadInputWithItsPlaceAndLeavesOutputAsItWas)
{
    const Source source;
    GetParam().damage(source);
    // An output that holds a database already, replaced with --force were the source good.
    const TempFolder output{TempFolder::Enter::No};
    output.file("database/countries.dat", "Старая\r\n");
    output.file("заметки.txt", "свои файлы\n");
    const auto before = snapshot(output.path());

    const BuilderRun run = runBuilder({"--force", source.path().string(), output.path().string()});
    EXPECT_EQ(run.status, 1);
    // The fault among the lines (a library may have said something before, libpng does; a fault
    // may bring others with it), and the count of them all last.
    // A message that ends in a line end is the whole line.
    std::string expected = "stranarium-dbbuild: " + source.path().string() + "/" + GetParam().message;
    const bool whole = expected.back() == '\n';
    if (whole)
        expected.pop_back();
    const std::vector<std::string> found = linesStartingWith(run.errors, expected);
    EXPECT_FALSE(found.empty()) << expected << "\n" << run.errors;
    if (whole && !found.empty()) {
        EXPECT_EQ(found.front(), expected);
    }
    const std::vector<std::string> lines = linesOf(run.errors);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(" found; " + output.path().string() + " is left as it was"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(snapshot(output.path()), before);
}

std::string bigEndian(std::uint32_t v)
{
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string pngChunk(const std::string &typeAndData)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char c : typeAndData) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return bigEndian(std::uint32_t(typeAndData.size() - 4)) + typeAndData + bigEndian(~crc);
}

// A PNG of this size, grey, 8 bits, whose pixel data is an empty stream: its header reads, its
// pixels would not.
std::string pngHeaderOnly(std::uint32_t width, std::uint32_t height)
{
    const std::string header = "IHDR" + bigEndian(width) + bigEndian(height) + std::string("\x08\0\0\0\0", 5);
    const std::string emptyStream("\x78\x01\x01\x00\x00\xFF\xFF\x00\x00\x00\x01", 11);
    return "\x89PNG\r\n\x1A\n" + pngChunk(header) + pngChunk("IDAT" + emptyStream) + pngChunk("IEND");
}

// An animation of two frames of one pixel each, white and black, that loops.
std::string animatedGif()
{
    return std::string(
        "\x47\x49\x46\x38\x39\x61\x01\x00\x01\x00\xF0\x00\x00\xFF\xFF\xFF\x00\x00\x00\x21\xF9\x04"
        "\x00\x00\x00\x00\x00\x21\xFF\x0B\x4E\x45\x54\x53\x43\x41\x50\x45\x32\x2E\x30\x03\x01\x00"
        "\x00\x00\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x21\xF9\x04\x00\x00"
        "\x00\x00\x00\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\x00\x02\x02\x44"
        "\x01\x00\x3B",
        91);
}

// A JPEG of `width` by `height` whose frame header says it is `claimedWidth` by `claimedHeight`.
std::string jpegClaiming(int width, int height, int claimedWidth, int claimedHeight)
{
    std::string bytes = png(gradient(width, height), "JPEG");
    const std::size_t frame = bytes.find("\xFF\xC0");
    if (frame == std::string::npos)
        return bytes;
    bytes[frame + 5] = char(claimedHeight >> 8);
    bytes[frame + 6] = char(claimedHeight);
    bytes[frame + 7] = char(claimedWidth >> 8);
    bytes[frame + 8] = char(claimedWidth);
    return bytes;
}

// A drawing 100 by 200 whose one image is `reference`.
std::string drawingWithImage(const std::string &reference, const char *attribute = "href")
{
    return std::string(
               R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )") +
        R"(width="100" height="200"><image )" + attribute + "=\"" + reference +
        R"(" x="0" y="0" width="100" height="200"/></svg>)";
}

void makeFifo(const Source &s, const std::string &relative)
{
    s.write(relative, "");
    s.remove(relative);
    ASSERT_EQ(::mkfifo((s.path() / relative).c_str(), 0644), 0);
}

std::string manyCountries(int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += "Страна " + std::to_string(i) + "\n";
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DbBuildRefuses,
    ::testing::Values(
        BadInput{"CharacterOutsideTheCodePageInAName",
                 [](const Source &s) { s.write("countries.txt", "Австрия\nǅакарта\nЧад\n"); },
                 "countries.txt:2:1: «ǅ» U+01C5 has no place in Windows-1251"},
        BadInput{"EmojiInADescription",
                 [](const Source &s) { s.write("Чад/описание.txt", "Страна\nпесков 😀 и гор\n"); },
                 "Чад/описание.txt:2:8: «😀» U+1F600 has no place in Windows-1251"},
        BadInput{"DescriptionThatIsNotUtf8",
                 [](const Source &s) { s.write("Чад/описание.txt", "abc\n\xCF\xF0\xE8\n"); },
                 "Чад/описание.txt:2:1: not UTF-8 text (byte 0xCF); it looks like Windows-1251: save the file "
                 "in UTF-8"},
        BadInput{"DescriptionInUtf16",
                 [](const Source &s) { s.write("Чад/описание.txt", std::string("\xFF\xFE\x1F\x04\x40\x04", 6)); },
                 "Чад/описание.txt:1:1: not UTF-8 text (byte 0xFF); it looks like UTF-16: save the file in UTF-8"},
        BadInput{"DescriptionNeitherUtf8NorAnEditorsOther",
                 [](const Source &s) { s.write("Чад/описание.txt", "a\x98" "b\n"); },
                 "Чад/описание.txt:1:2: not UTF-8 text (byte 0x98)\n"},
        BadInput{"CtrlZThatWouldEndADescription",
                 [](const Source &s) { s.write("Чад/описание.txt", "начало\n\x1A конец\n"); },
                 "Чад/описание.txt:2:1: U+001A would end the description here"},
        BadInput{"ThirtyThreeCountries", [](const Source &s) { s.write("countries.txt", manyCountries(33)); },
                 "countries.txt:33: a country more than the catalogue holds: at most 32"},
        BadInput{"NameThatRepeatsInOtherCase",
                 [](const Source &s) { s.write("countries.txt", "Австрия\nКот-д’Ивуар\nЧад\nчАД\n"); },
                 "countries.txt:4: «чАД» repeats the name of line 3"},
        BadInput{"NameWithASlash", [](const Source &s) { s.write("countries.txt", "Австрия\nЧад/Нигер\n"); },
                 "countries.txt:2:4: «/» U+002F cannot be in a country name"},
        BadInput{"NameWithABackslash",
                 [](const Source &s) { s.write("countries.txt", "Австрия\nЧад\\Нигер\n"); },
                 "countries.txt:2:4: «\\» U+005C cannot be in a country name"},
        BadInput{"NameThatIsAFolder", [](const Source &s) { s.write("countries.txt", "Австрия\n..\n"); },
                 "countries.txt:2:1: «..» cannot be a country name"},
        BadInput{"NameWithATab", [](const Source &s) { s.write("countries.txt", "Австрия\nЧад\tНигер\n"); },
                 "countries.txt:2:4: U+0009 cannot be in a country name"},
        BadInput{
            "NameTooLongForTheDatabasesPaths",
            [](const Source &s) { s.write("countries.txt", "Австрия\n" + std::string(240, 'x') + "\n"); },
            "countries.txt:2: the name has 240 characters; the database's paths allow at most 239"},
        BadInput{"NameTooLongForAFileName",
                 [](const Source &s) {
                     std::string name;
                     for (int i = 0; i < 130; ++i)
                         name += "ж";
                     s.write("countries.txt", "Австрия\n" + name + "\n");
                 },
                 "countries.txt:2: the name takes 260 bytes in UTF-8"},
        BadInput{"CountryWithoutAFolder",
                 [](const Source &s) { s.write("countries.txt", "Австрия\nНигер\n"); },
                 "Нигер: no folder for the country «Нигер» (countries.txt line 2)"},
        BadInput{"FolderWithASpaceTooMany",
                 [](const Source &s) { fs::rename(s.path() / "Чад", s.path() / "Чад "); },
                 "Чад: no folder «Чад»; there is «Чад » — a space too many at the end (countries.txt line 5)"},
        BadInput{"FolderWithALatinLetter",
                 [](const Source &s) { fs::rename(s.path() / "Австрия", s.path() / "Aвстрия"); },
                 "Австрия: no folder «Австрия»; there is «Aвстрия» — the folder's «A» is a Latin letter, the "
                 "catalogue's «А» a Cyrillic one (countries.txt line 3)"},
        BadInput{"FolderWithEForYo",
                 [](const Source &s) {
                     s.write("countries.txt", "Австрия\nКот-д’Ивуар\nЧёрный Чад\n");
                     fs::rename(s.path() / "Чад", s.path() / "Черный Чад");
                 },
                 "Чёрный Чад: no folder «Чёрный Чад»; there is «Черный Чад» — the folder has «е» where the "
                 "catalogue has «ё»"},
        BadInput{"MissingMap", [](const Source &s) { s.remove("Чад/Карта.png"); },
                 "Чад/карта.*: missing: the country's map"},
        BadInput{"MissingAnthem", [](const Source &s) { s.remove("Кот-д’Ивуар/гимн.abc"); },
                 "Кот-д’Ивуар/гимн.*: missing: the country's anthem"},
        BadInput{"TwoMaps", [](const Source &s) { s.write("Чад/карта.svg", ArmsSvg); },
                 "Чад/карта.svg: a second map beside Карта.png; keep one"},
        BadInput{"PictureOfAFormatNotTaken", [](const Source &s) { s.write("Чад/флаг.gif", "GIF89a"); },
                 "Чад/флаг.gif: is not a format the builder takes for the flag (PNG, JPEG, SVG or BMP): save it "
                 "as PNG"},
        BadInput{"AnimationOfAFormatNotTaken", [](const Source &s) { s.write("Чад/флаг.gif", animatedGif()); },
                 "Чад/флаг.gif: is not a format the builder takes for the flag (PNG, JPEG, SVG or BMP): it is an "
                 "animation; save one frame as PNG"},
        BadInput{"AnimationNamedAsAPicture", [](const Source &s) { s.write("Чад/флаг.png", animatedGif()); },
                 "Чад/флаг.png: is not a PNG, JPEG, SVG or BMP picture (it is an animation, gif; save one frame "
                 "as PNG)"},
        BadInput{"PictureThatCannotBeRead",
                 [](const Source &s) { s.write("Чад/Карта.png", "\x89PNG\r\n\x1A\nbroken"); },
                 "Чад/Карта.png: cannot be read as a picture"},
        BadInput{"PictureTooLargeToRead",
                 [](const Source &s) { s.write("Чад/Карта.png", pngHeaderOnly(40000, 40000)); },
                 "Чад/Карта.png: is 40000 × 40000 pixels; the builder reads at most 33554432 pixels (5792 × "
                 "5792, or as many in another shape): make it smaller"},
        BadInput{"PictureThatIsNoPicture", [](const Source &s) { s.write("Чад/герб.png", "просто текст\n"); },
                 "Чад/герб.png: is not a PNG, JPEG, SVG or BMP picture"},
        BadInput{"AbcThatAbc2midiRefuses",
                 [](const Source &s) {
                     s.write("Кот-д’Ивуар/гимн.abc", "X:1\nT:t\nM:4/4\nL:1/4\nK:C\nCDEF|\nG[[A\n");
                 },
                 "Кот-д’Ивуар/гимн.abc:7:3: abc2midi: Attempt to nest chords"},
        BadInput{"AbcOfTwoTunes",
                 [](const Source &s) {
                     s.write("Кот-д’Ивуар/гимн.abc", std::string(Tune) + "\nX:7\nT:Марш\nT:второе имя\nK:C\nCDEF|\n");
                 },
                 "Кот-д’Ивуар/гимн.abc: holds 2 tunes (X:1 «Гимн», X:7 «Марш»); an anthem is one: keep the one "
                 "meant in a file of its own"},
        BadInput{"AbcWithoutATune",
                 [](const Source &s) { s.write("Кот-д’Ивуар/гимн.abc", "просто текст\n"); },
                 "Кот-д’Ивуар/гимн.abc:"},
        BadInput{"DamagedMidi", [](const Source &s) { s.write("Чад/гимн.mid", "MThd not really"); },
                 "Чад/гимн.mid: is not a MIDI file the player opens"},
        BadInput{"MidiOfType2",
                 [](const Source &s) {
                     std::string midi = readAll(fs::path(STRANARIUM_CORPUS_DIR) / "midi/jazz-soft/test-2-tracks-type-1.mid");
                     midi[9] = 2;
                     s.write("Чад/гимн.mid", midi);
                 },
                 "Чад/гимн.mid: is a MIDI file of type 2, whose patterns the player would play one after another: "
                 "save the anthem as type 0 or 1"},
        BadInput{"ItemWithoutASource",
                 [](const Source &s) {
                     s.write("sources.tsv", "Австрия\t*\tздесь\tCC0\nКот-д’Ивуар\t*\tздесь\tCC0\n");
                 },
                 "Чад/"},
        BadInput{"SourcesLineWithoutALicence",
                 [](const Source &s) { s.write("sources.tsv", "Австрия\t*\tздесь\n"); },
                 "sources.tsv:1: has 3 fields; a line is country<TAB>part<TAB>source<TAB>licence"},
        BadInput{"SourcesLineOfAnUnknownCountry",
                 [](const Source &s) { s.write("sources.tsv", "Нигер\t*\tздесь\tCC0\n"); },
                 "sources.tsv:1:1: «Нигер» is no country of countries.txt"},
        BadInput{"SourcesLineOfNoFileOfTheDatabase",
                 [](const Source &s) { s.write("sources.tsv", std::string(FixtureSources) + "\tстатьи/Нет.txt\tздесь\tCC0\n"); },
                 "sources.tsv:11:2: «статьи/Нет.txt» is no file of the database built"},
        BadInput{"SourcesLineOfAPathOutsideTheDatabase",
                 [](const Source &s) { s.write("sources.tsv", std::string(FixtureSources) + "\t../countries.txt\tздесь\tCC0\n"); },
                 "sources.tsv:11:2: «../countries.txt» is no path of a file in the database"},
        BadInput{"MissingSources", [](const Source &s) { s.remove("sources.tsv"); },
                 "sources.tsv: cannot open: No such file or directory"},
        BadInput{"MissingCatalogue", [](const Source &s) { s.remove("countries.txt"); },
                 "countries.txt: cannot open: No such file or directory"},
        BadInput{"ArticleInTheWayOfTheSourcesList",
                 [](const Source &s) { s.write("статьи/ИСТОЧНИКИ.txt", "свой\n"); },
                 "статьи/ИСТОЧНИКИ.txt: would be replaced"},
        // Nothing is read from outside the source folder.
        BadInput{"DescriptionThatIsALinkOutside",
                 [](const Source &s) {
                     s.remove("Чад/описание.txt");
                     fs::create_symlink("/etc/passwd", s.path() / "Чад/описание.txt");
                 },
                 "Чад/описание.txt: is a link that leads outside the source folder (to /etc/passwd)"},
        BadInput{"CountryFolderThatIsALinkOutside",
                 [](const Source &s) {
                     s.remove("Чад");
                     fs::create_directory_symlink("/usr/share", s.path() / "Чад");
                 },
                 "Чад: is a link that leads outside the source folder (to /usr/share)"},
        BadInput{"ArticleThatIsALinkOutside",
                 [](const Source &s) { fs::create_symlink("/dev/zero", s.path() / "статьи/История/нули"); },
                 "статьи/История/нули: is a link that leads outside the source folder (to /dev/zero)"},
        BadInput{"ArticleThatIsALinkUp",
                 [](const Source &s) { fs::create_directory_symlink("..", s.path() / "статьи/вверх"); },
                 "статьи/вверх: is a link to a folder that holds it"},
        BadInput{"ArticleThatIsAFifo", [](const Source &s) { makeFifo(s, "статьи/История/труба"); },
                 "статьи/История/труба: is not a regular file or a folder"},
        BadInput{"PartThatIsAFifo", [](const Source &s) { makeFifo(s, "Чад/герб.png"); },
                 "Чад/герб.png: is not a regular file"},
        BadInput{"DrawingImageByAnAbsolutePath",
                 [](const Source &s) { s.write("Австрия/герб.svg", drawingWithImage("/dev/stdin")); },
                 "Австрия/герб.svg: the image «/dev/stdin» is not a file of the source folder"},
        BadInput{"DrawingImageOnTheNetwork",
                 [](const Source &s) {
                     s.write("Австрия/герб.svg", drawingWithImage("https://example.org/a.png", "xlink:href"));
                 },
                 "Австрия/герб.svg: the image «https://example.org/a.png» is not a file of the source folder"},
        BadInput{"DrawingImageThatClimbsOut",
                 [](const Source &s) { s.write("Австрия/герб.svg", drawingWithImage("../../outside.png")); },
                 "Австрия/герб.svg: the image «../../outside.png» leads outside the source folder"},
        BadInput{"DrawingImageThatIsAFifo",
                 [](const Source &s) {
                     makeFifo(s, "Австрия/труба.png");
                     s.write("Австрия/герб.svg", drawingWithImage("труба.png"));
                 },
                 "Австрия/герб.svg: the image «труба.png»: is not a regular file"},
        BadInput{"DrawingImageThatIsADrawing",
                 [](const Source &s) {
                     s.write("Австрия/щит.svg", ArmsSvg);
                     s.write("Австрия/герб.svg", drawingWithImage("щит.svg"));
                 },
                 "Австрия/герб.svg: the image «щит.svg» is not a PNG, JPEG or BMP picture"},
        BadInput{"AbcThatIncludesAFile",
                 [](const Source &s) {
                     s.write("Кот-д’Ивуар/гимн.abc", "X:1\nT:t\n%%abc-include /etc/passwd\nK:C\nCDEF|\n");
                 },
                 "Кот-д’Ивуар/гимн.abc:3: «abc-include» reads another file"},
        BadInput{"AbcThatLoadsStresses",
                 [](const Source &s) {
                     s.write("Кот-д’Ивуар/гимн.abc", "X:1\nT:t\nK:C\n%%MIDI ptstress ../../x\nCDEF|\n");
                 },
                 "Кот-д’Ивуар/гимн.abc:4: «MIDI ptstress» reads another file"},
        // Every kind of file has its ceiling.
        BadInput{"AbcLargerThanADescription",
                 [](const Source &s) {
                     fs::resize_file(s.path() / "Кот-д’Ивуар/гимн.abc", DescriptionCeiling + 1);
                 },
                 "Кот-д’Ивуар/гимн.abc: is larger than the builder reads of such a file (32 MiB)"},
        BadInput{"DrawingTooLarge",
                 [](const Source &s) {
                     std::string svg = ArmsSvg;
                     svg.insert(svg.rfind("</svg>"), std::string(17 << 20, ' '));
                     s.write("Австрия/герб.svg", svg);
                 },
                 "Австрия/герб.svg: is a drawing larger than the builder reads (16 MiB)"},
        BadInput{"PictureFileTooLarge",
                 [](const Source &s) { fs::resize_file(s.path() / "Чад/Карта.png", (64 << 20) + 1); },
                 "Чад/Карта.png: is larger than the builder reads of such a file (64 MiB)"},
        // A picture the decoder finds incomplete.
        BadInput{"JpegCutShort",
                 [](const Source &s) {
                     const std::string jpeg = png(gradient(400, 300), "JPEG");
                     s.write("Кот-д’Ивуар/карта.jpg", jpeg.substr(0, jpeg.size() * 7 / 10));
                 },
                 "Кот-д’Ивуар/карта.jpg: ends before its picture does"},
        BadInput{"JpegLargerThanItsData",
                 [](const Source &s) { s.write("Кот-д’Ивуар/карта.jpg", jpegClaiming(16, 16, 2000, 2000)); },
                 "Кот-д’Ивуар/карта.jpg: ends before its picture does"},
        BadInput{"JpegClaimingMorePixelsThanRead",
                 [](const Source &s) { s.write("Кот-д’Ивуар/карта.jpg", jpegClaiming(16, 16, 16000, 16000)); },
                 "Кот-д’Ивуар/карта.jpg: is 16000 × 16000 pixels; the builder reads at most 33554432 pixels"},
        // A name that would steer the terminal is shown escaped.
        BadInput{"ControlCharactersInAFileName",
                 [](const Source &s) { s.write("Чад/карта.\x1B]0;PWNED\a", "x"); },
                 "Чад/карта.\\x1B]0;PWNED\\x07: is not a format the builder takes for the map"}),
    [](const ::testing::TestParamInfo<BadInput> &info) { return std::string(info.param.name); });

// A picture decoded with a colour table keeps exactly the colours it uses, in the order they first
// appear, whatever its table holds: entries never used, two entries of one colour, indices that
// first appear out of order, and one whose indices appear in order (taken as it is); as PNG or BMP.
TEST(DbBuild, PicturesWithAColourTableKeepTheirExactColours)
{
    const auto indexed = [](const QList<QRgb> &table, const std::function<int(int, int)> &index) {
        QImage image(300, 200, QImage::Format_Indexed8);
        image.setColorTable(table);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                image.setPixel(x, y, uint(index(x, y)));
        return image;
    };
    // 20 colours: the BMP has 8 bits a pixel; the third and the fifth entry are one colour.
    QList<QRgb> table;
    for (int i = 0; i < 20; ++i)
        table.push_back(qRgb(i * 12, 255 - i * 12, (i * 53) % 256));
    table[4] = table[2];
    const QImage jumbled = indexed(table, [](int x, int y) { return (19 - (x / 15 + y / 50) % 20) % 19; });
    // Four colours in the order of their indices, two entries never used: 4 bits a pixel.
    const QImage inOrder = indexed({0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF123456, 0xFF654321},
                                   [](int x, int y) { return (x / 75 + y / 100) % 4; });
    // The same four colours, the first two appearing the other way round.
    const QImage swapped =
        indexed(inOrder.colorTable(), [](int x, int y) { return (1 - (x / 75 + y / 100) % 4 + 4) % 4; });
    const Source source;
    source.write("Австрия/флаг.png", png(jumbled));
    source.write("Чад/флаг.png", png(inOrder));
    source.remove("Кот-д’Ивуар/флаг.bmp");
    source.write("Кот-д’Ивуар/флаг.bmp", png(swapped, "BMP"));
    const TempFolder output;
    const BuilderRun run = runBuilder({source.path().string(), output.path().string()});
    ASSERT_EQ(run.status, 0) << run.errors;

    const struct {
        const char *country;
        const QImage *picture;
        std::size_t colours;
    } cases[] = {{"Австрия", &jumbled, 18}, {"Чад", &inOrder, 4}, {"Кот-д’Ивуар", &swapped, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.country);
        const Bitmap bitmap = loadBitmapFile(countryFile(CountryFile::Flag, formed(c.country)));
        ASSERT_EQ(bitmap.width, 300);
        ASSERT_EQ(bitmap.height, 200);
        EXPECT_TRUE(bitmap.isIndexed());
        // The colours the file's header says it uses (the reader fills the table to its depth).
        const std::string file =
            readAll(onDisk(output.path(), countryFile(CountryFile::Flag, formed(c.country))));
        ASSERT_GT(file.size(), 54u);
        const auto byte = [&](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(file[i])); };
        const std::uint32_t used = byte(46) | byte(47) << 8 | byte(48) << 16 | byte(49) << 24;
        ASSERT_EQ(used, c.colours);
        std::vector<std::uint32_t> firstSeen;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x) {
                ASSERT_EQ(bitmap.pixel(x, y), c.picture->pixel(x, y)) << x << "," << y;
                if (std::find(firstSeen.begin(), firstSeen.end(), bitmap.pixel(x, y)) == firstSeen.end())
                    firstSeen.push_back(bitmap.pixel(x, y));
            }
        std::vector<std::uint32_t> table;
        for (std::size_t i = 0; i < used && i < bitmap.colours.size(); ++i)
            table.push_back(bitmap.colours[i] | 0xFF000000u);
        EXPECT_EQ(table, firstSeen);
    }
}

TEST(DbBuild, EveryFaultOfTheSourceIsToldInOneRun)
{
    const Source source;
    source.write("countries.txt", "Австрия\nКот-д’Ивуар\nЧад\nǅакарта\n");
    source.remove("Чад/Карта.png");
    source.write("Австрия/флаг.png", "\x89PNG\r\n\x1A\nbroken");
    source.write("Кот-д’Ивуар/гимн.abc", "X:1\nT:t\nM:4/4\nL:1/4\nK:C\nCDEF|\nG[[A\n");
    source.write("sources.tsv", readAll(source.path() / "sources.tsv") + "Чад\tфлаг\tещё\n");
    const TempFolder output{TempFolder::Enter::No};
    output.file("database/countries.dat", "Старая\r\n");
    const auto before = snapshot(output.path());

    const BuilderRun run = runBuilder({"--force", source.path().string(), output.path().string()});
    EXPECT_EQ(run.status, 1);
    const std::string at = "stranarium-dbbuild: " + source.path().string() + "/";
    const std::vector<std::string> expected = {
        at + "countries.txt:4:1: «ǅ» U+01C5 has no place in Windows-1251",
        at + "Чад/карта.*: missing: the country's map",
        at + "sources.tsv:11: has 3 fields",
        at + "Австрия/флаг.png: cannot be read as a picture",
        at + "Кот-д’Ивуар/гимн.abc:7:3: abc2midi: Attempt to nest chords",
    };
    std::vector<std::string> faults;
    for (const std::string &line : linesStartingWith(run.errors, at))
        faults.push_back(line);
    ASSERT_EQ(faults.size(), expected.size()) << run.errors;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(faults[i].substr(0, expected[i].size()), expected[i]) << run.errors;
    EXPECT_EQ(linesOf(run.errors).back(),
              "stranarium-dbbuild: 5 fault(s) found; " + output.path().string() + " is left as it was");
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(snapshot(output.path()), before);
}

TEST(DbBuild, WarningsAreToldAndTheBuildGoesOn)
{
    const Source source;
    source.write("Нигер/описание.txt", "нет в каталоге\n");
    source.write("Чад/герб.png", png(stripes(32, 32)));
    source.write("Австрия/герб.svg",
                 R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="200">)"
                 R"(<text x="10" y="50" font-family="'Шрифт которого нет', serif-ish">Герб</text></svg>)");
    const TempFolder output{TempFolder::Enter::No};
    const BuilderRun run = runBuilder({source.path().string(), output.path().string()});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string at = "stranarium-dbbuild: warning: " + source.path().string() + "/";
    const std::vector<std::string> expected = {
        at + "Нигер: no line of countries.txt names this folder; it is left out",
        at +
            "Австрия/герб.svg: the drawing's text asks for the font «Шрифт которого нет», which is not "
            "installed; fontconfig puts «",
        at + "Чад/герб.png: the picture 32×32 is enlarged 9 times to fit its pane and will look blurred",
    };
    const std::vector<std::string> warnings = linesOf(run.errors);
    ASSERT_EQ(warnings.size(), expected.size()) << run.errors;
    for (const std::string &e : expected)
        EXPECT_EQ(linesStartingWith(run.errors, e).size(), 1u) << e << "\n" << run.errors;
    EXPECT_NE(run.output.find(": 3 countries, 9 pictures, 2 anthems, 3 articles, "), std::string::npos)
        << run.output;
    EXPECT_TRUE(checkDatabase(output.path().string()).empty());
}

// The messages in Russian under a Russian locale, whether or not the system has that locale, and
// in English under any other.
TEST(DbBuild, MessagesAreInTheLanguageOfTheLocale)
{
    struct Case {
        const char *name;
        std::function<void(const Source &)> damage;
        const char *english, *russian; ///< after the source folder's path
    };
    const Case cases[] = {
        {"near miss", [](const Source &s) { fs::rename(s.path() / "Чад", s.path() / "Чад "); },
         "Чад: no folder «Чад»; there is «Чад » — a space too many at the end (countries.txt line 5)",
         "Чад: нет папки «Чад»; есть «Чад » — лишний пробел в конце (countries.txt, строка 5)"},
        {"Windows-1251", [](const Source &s) { s.write("Чад/описание.txt", "\xCF\xF0\xE8\n"); },
         "Чад/описание.txt:1:1: not UTF-8 text (byte 0xCF); it looks like Windows-1251: save the file in "
         "UTF-8",
         "Чад/описание.txt:1:1: не текст в UTF-8 (байт 0xCF); похоже на Windows-1251: сохраните файл в "
         "UTF-8"},
        {"animation", [](const Source &s) { s.write("Чад/флаг.gif", animatedGif()); },
         "Чад/флаг.gif: is not a format the builder takes for the flag (PNG, JPEG, SVG or BMP): it is an "
         "animation; save one frame as PNG",
         "Чад/флаг.gif: не тот формат для части «флаг» (нужен PNG, JPEG, SVG или BMP): это анимация; "
         "сохраните один кадр как PNG"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Source source;
        c.damage(source);
        const TempFolder output{TempFolder::Enter::No};
        const std::string at = "stranarium-dbbuild: " + source.path().string() + "/";
        const std::vector<std::string> arguments = {source.path().string(), output.path().string()};
        const BuilderRun english = runBuilder(arguments, inLocale("C.UTF-8"));
        const BuilderRun russian = runBuilder(arguments, inLocale("ru_RU.UTF-8"));
        EXPECT_EQ(english.status, 1);
        EXPECT_EQ(russian.status, 1);
        EXPECT_EQ(linesStartingWith(english.errors, at + c.english).size(), 1u) << english.errors;
        EXPECT_EQ(linesStartingWith(russian.errors, at + c.russian).size(), 1u) << russian.errors;
        EXPECT_EQ(linesOf(english.errors).back(),
                  "stranarium-dbbuild: 1 fault(s) found; " + output.path().string() + " is left as it was");
        EXPECT_EQ(linesOf(russian.errors).back(),
                  "stranarium-dbbuild: найдена 1 ошибка; папка " + output.path().string() + " не изменена");
    }
    const BuilderRun help = runBuilder({"--help"}, inLocale("ru_RU.UTF-8"));
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.substr(0, help.output.find('\n')),
              "использование: stranarium-dbbuild [--force] ИСТОЧНИК ПАПКА");
    // A good source's last line, in Russian.
    const Source source;
    const TempFolder output{TempFolder::Enter::No};
    const BuilderRun built =
        runBuilder({source.path().string(), output.path().string()}, inLocale("ru_RU.UTF-8"));
    ASSERT_EQ(built.status, 0) << built.errors;
    const std::string summary = "собрана база " + (output.path() / "database").string() +
        ": стран — 3, картинок — 9, гимнов — 2, статей — 3; ";
    EXPECT_EQ(built.output.substr(0, summary.size()), summary) << built.output;
}

TEST(DbBuild, ExistingDatabaseIsReplacedOnlyWithForce)
{
    const Source source;
    const TempFolder output{TempFolder::Enter::No};
    // Found whatever its letter case, as the program finds it.
    output.file("Database/countries.dat", "Старая\r\n");
    const auto before = snapshot(output.path());

    const BuilderRun refused = runBuilder({source.path().string(), output.path().string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.errors.find("/Database: the folder holds a database already; --force replaces it"),
              std::string::npos)
        << refused.errors;
    EXPECT_EQ(snapshot(output.path()), before);

    // The one replaced goes to the user's trash, as the desktop reads it.
    const TempFolder data{TempFolder::Enter::No};
    const std::string xdg = "XDG_DATA_HOME=" + data.path().string();
    const BuilderRun forced = runBuilder({"--force", source.path().string(), output.path().string()}, {xdg});
    ASSERT_EQ(forced.status, 0) << forced.errors;
    EXPECT_EQ(forced.errors, "");
    EXPECT_EQ(readAll(output.path() / "Database/countries.dat"), formed("Австрия\r\nКот-д’Ивуар\r\nЧад\r\n"));
    EXPECT_TRUE(checkDatabase(output.path().string()).empty());
    EXPECT_EQ(namesIn(output.path()), std::vector<std::string>{"Database"});
    EXPECT_EQ(readAll(data.path() / "Trash/files/Database/countries.dat"), "Старая\r\n");
    EXPECT_NE(readAll(data.path() / "Trash/info/Database.trashinfo")
                  .find("\nPath=" + fs::canonical(output.path()).string() + "/Database\n"),
              std::string::npos);

    // gio puts it back where it was, once the new one has gone.
    const std::string gio = "env " + xdg + " dbus-run-session -- gio trash ";
    const std::string listed = commandOutput(gio + "--list 2>/dev/null");
    if (listed.empty())
        GTEST_SKIP() << "gio reads no trash here";
    EXPECT_NE(listed.find("\t" + fs::canonical(output.path()).string() + "/Database"), std::string::npos)
        << listed;
    fs::remove_all(output.path() / "Database");
    (void)commandOutput(gio + "--restore trash:///Database 2>/dev/null");
    EXPECT_EQ(snapshot(output.path()), before);
}

TEST(DbBuild, ReplacedDatabaseStaysBesideTheNewWhereItsVolumeHasNoTrash)
{
    const SmallVolume volume("16m");
    if (!volume.mounted())
        GTEST_SKIP() << "no volume of its own can be mounted here";
    const Source source;
    const fs::path output = volume.path() / "вывод";
    TempFolder::write(output / "database/countries.dat", "Старая\r\n");
    // The user's trash on another volume, and the volume's own trash made impossible.
    const TempFolder data{TempFolder::Enter::No};
    TempFolder::write(volume.path() / (".Trash-" + std::to_string(::getuid())), "not a folder");
    const BuilderRun run = runBuilder({"--force", source.path().string(), output.string()},
                                      {"XDG_DATA_HOME=" + data.path().string()});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::vector<std::string> names = namesIn(output);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "database");
    EXPECT_TRUE(names[1].starts_with("database (replaced 20")) << names[1];
    EXPECT_EQ(readAll(output / names[1] / "countries.dat"), "Старая\r\n");
    EXPECT_EQ(run.errors,
              "stranarium-dbbuild: there is no trash on the volume of " + output.string() +
                  "/database: the database replaced is kept as " + (output / names[1]).string() + "\n");
    EXPECT_FALSE(fs::exists(data.path() / "Trash"));
}

TEST(DbBuild, FullVolumeIsToldAsSuchAndLeavesNothing)
{
    const SmallVolume volume("200k");
    if (!volume.mounted())
        GTEST_SKIP() << "no volume of its own can be mounted here";
    const Source source;
    const BuilderRun run = runBuilder({source.path().string(), (volume.path() / "вывод").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find(": cannot write: No space left on device\n"), std::string::npos) << run.errors;
    EXPECT_TRUE(namesIn(volume.path()).empty());
}

TEST(DbBuild, BuildsRacingIntoANewFolderNeverFailForNoReason)
{
    const Source source;
    for (int round = 0; round < 10; ++round) {
        const TempFolder parent{TempFolder::Enter::No};
        const fs::path output = parent.path() / "вывод";
        const Builder first({source.path().string(), output.string()});
        const Builder second({source.path().string(), output.string()});
        const BuilderRun runs[] = {first.wait(), second.wait()};
        // One puts its database in place; the other finds it there, or has put its own first.
        EXPECT_TRUE(runs[0].status == 0 || runs[1].status == 0) << runs[0].errors << runs[1].errors;
        for (const BuilderRun &run : runs) {
            EXPECT_EQ(run.errors.find("Success"), std::string::npos) << run.errors;
            if (run.status != 0) {
                EXPECT_NE(run.errors.find("the folder holds a database already"), std::string::npos)
                    << run.errors;
            }
        }
        EXPECT_EQ(namesIn(output), std::vector<std::string>{"database"});
    }
}

// The builder a wrapper runs: the wrapper's one child.
pid_t childOf(pid_t parent)
{
    for (int i = 0; i < 3000; ++i) {
        std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
        pid_t child = 0;
        if (in >> child)
            return child;
        ::usleep(1000);
    }
    return -1;
}

TEST(DbBuild, KilledBuildsLeaveNoFolderAndNeverLoseTheDatabase)
{
    if (std::system("strace -qq -o /dev/null -e inject=renameat2:error=EINVAL true 2>/dev/null") != 0)
        GTEST_SKIP() << "no strace that can refuse a call here";
    const Source source;
    const TempFolder output{TempFolder::Enter::No};
    ASSERT_EQ(runBuilder({source.path().string(), output.path().string()}).status, 0);
    // The file system refuses to exchange folders, as some do: the old database is moved aside
    // before the new one is put in place. Each rename takes a fifth of a second, so that kills at
    // moments spread over the whole build often fall between the two.
    const std::vector<std::string> refusing = {"strace",
                                               "-qq",
                                               "-f",
                                               "-o",
                                               "/dev/null",
                                               "-e",
                                               "inject=renameat2:error=EINVAL",
                                               "-e",
                                               "inject=rename:delay_exit=200000"};
    const TempFolder data{TempFolder::Enter::No};
    const std::vector<std::string> environment = {"XDG_DATA_HOME=" + data.path().string()};
    std::srand(unsigned(::getpid()));
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        const Builder builder({"--force", source.path().string(), output.path().string()}, {}, environment,
                              refusing);
        const pid_t killed = childOf(builder.pid());
        ASSERT_GT(killed, 0);
        ::usleep(useconds_t(std::rand() % 700000));
        ::kill(killed, SIGKILL);
        builder.wait();
        // What the next build does first: the old database back, the dead build's folder gone.
        const BuilderRun recovered = runBuilder({"--recover", output.path().string()}, environment);
        ASSERT_EQ(recovered.status, 0) << recovered.errors;
        ASSERT_EQ(namesIn(output.path()), std::vector<std::string>{"database"}) << recovered.errors;
        ASSERT_TRUE(checkDatabase(output.path().string()).empty());
    }
    // A build's folder is left alone while its build runs.
    const Builder running({"--force", source.path().string(), output.path().string()}, {}, environment);
    for (int i = 0; i < 3000 && namesIn(output.path()).size() < 2; ++i)
        ::usleep(1000);
    ::kill(running.pid(), SIGSTOP);
    const std::vector<std::string> during = namesIn(output.path());
    ASSERT_EQ(during.size(), 2u);
    EXPECT_EQ(runBuilder({"--recover", output.path().string()}).status, 0);
    EXPECT_EQ(namesIn(output.path()), during);
    ::kill(running.pid(), SIGCONT);
    EXPECT_EQ(running.wait().status, 0);
    EXPECT_EQ(namesIn(output.path()), std::vector<std::string>{"database"});
}

TEST(DbBuild, LinksInsideTheSourceAreCopiedAsWhatTheyLeadTo)
{
    const Source source;
    // The articles folder a link to a folder elsewhere in the source, a link in it to a file of
    // a country and one to a folder beside it.
    fs::create_directories(source.path() / "черновики");
    fs::rename(source.path() / "статьи", source.path() / "черновики/статьи");
    fs::create_directory_symlink("черновики/статьи", source.path() / "статьи");
    fs::create_symlink("../../Чад/описание.txt", source.path() / "черновики/статьи/Чад.txt");
    fs::create_directory_symlink("История", source.path() / "черновики/статьи/Прошлое");
    // A part that is a link to a file beside it.
    fs::rename(source.path() / "Чад/флаг.png", source.path() / "Чад/флаг-1960.png");
    fs::create_symlink("флаг-1960.png", source.path() / "Чад/флаг.png");
    const TempFolder output{TempFolder::Enter::No};
    const BuilderRun run = runBuilder({source.path().string(), output.path().string()});
    ASSERT_EQ(run.status, 0) << run.errors;
    for (const auto &entry : fs::recursive_directory_iterator(output.path()))
        EXPECT_FALSE(entry.is_symlink()) << entry.path();
    EXPECT_EQ(readAll(article(output.path(), "Флаги.html")), "<p>флаги</p>\n");
    EXPECT_EQ(readAll(article(output.path(), "Прошлое/Древность.txt")), "старые времена\n");
    EXPECT_TRUE(fs::is_regular_file(article(output.path(), "Чад.txt")));
    EXPECT_FALSE(fs::exists(source.path() / "черновики/статьи/ИСТОЧНИКИ.txt"));
    EXPECT_EQ(loadBitmapFile(DatabasePath::fixed(formed(output.path().string() + "/") +
                                                 countryFile(CountryFile::Flag, formed("Чад")).formed()))
                  .width,
              300);
}

TEST(DbBuild, DrawingsImagesInsideTheSourceAreDrawn)
{
    const Source source;
    // The image of each drawing beside it or in a folder of the source, by either attribute,
    // the name percent-encoded or not; the arms' picture shared from another country's folder.
    source.write("картинки/зелёный.png", png(stripes(30, 20).copy(0, 19, 30, 1).scaled(100, 200)));
    source.write("Чад/герб.svg",
                 drawingWithImage("../%D0%BA%D0%B0%D1%80%D1%82%D0%B8%D0%BD%D0%BA%D0%B8/"
                                  "%D0%B7%D0%B5%D0%BB%D1%91%D0%BD%D1%8B%D0%B9.png"));
    source.remove("Чад/герб.png");
    source.write("Австрия/герб.svg", drawingWithImage("../картинки/зелёный.png", "xlink:href"));
    const TempFolder output{TempFolder::Enter::No};
    const BuilderRun run = runBuilder({source.path().string(), output.path().string()});
    ASSERT_EQ(run.status, 0) << run.errors;
    for (const char *country : {"Чад", "Австрия"}) {
        SCOPED_TRACE(country);
        const Bitmap arms = loadBitmapFile(DatabasePath::fixed(
            formed(output.path().string() + "/") + countryFile(CountryFile::Arms, formed(country)).formed()));
        // The 1:2 drawing fills its pane's height, whatever the layout makes that.
        EXPECT_NEAR(arms.height, 2 * arms.width, 2);
        EXPECT_EQ(arms.pixel(arms.width / 2, arms.height / 2), 0xFF00A000);
    }
}

TEST(DbBuild, SignalStopsTheBuildAndLeavesOutputAsItWas)
{
    const Source source;
    const TempFolder output{TempFolder::Enter::No};
    output.file("database/countries.dat", "Старая\r\n");
    const auto before = snapshot(output.path());
    // An abc2midi that says it has started and then never ends: the build is caught inside it.
    const TempFolder tools{TempFolder::Enter::No};
    const fs::path started = tools.path() / "started";
    tools.file("abc2midi", "#!/bin/sh\ntouch '" + started.string() + "'\nexec sleep 300\n");
    fs::permissions(tools.path() / "abc2midi", fs::perms(0755));

    const Builder builder({"--force", source.path().string(), output.path().string()},
                          tools.path().string() + ":" + ::getenv("PATH"));
    // A generous bound on the wait, never a timing goal.
    for (int i = 0; i < 3000 && !fs::exists(started); ++i)
        ::usleep(10000);
    ASSERT_TRUE(fs::exists(started));
    builder.signal(SIGTERM);
    const BuilderRun run = builder.wait();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "stranarium-dbbuild: interrupted\n");
    EXPECT_EQ(snapshot(output.path()), before);
}

TEST(DbBuild, SignalDuringALongStepEndsTheBuildAndLeavesOutputAsItWas)
{
    const Source source;
    // A drawing of 400,000 elements, which takes more than a second to draw here.
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="200">)";
    for (int i = 0; i < 400000; ++i)
        svg += R"(<rect x="1" y="1" width="5" height="5"/>)";
    source.write("Австрия/герб.svg", svg + "</svg>");
    const TempFolder output{TempFolder::Enter::No};
    output.file("database/countries.dat", "Старая\r\n");
    const auto before = snapshot(output.path());
    const Builder builder({"--force", source.path().string(), output.path().string()});
    for (int i = 0; i < 3000 && namesIn(output.path()).size() < 2; ++i)
        ::usleep(1000);
    ::usleep(100000);
    builder.signal(SIGINT);
    const BuilderRun run = builder.wait();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "stranarium-dbbuild: interrupted\n");
    EXPECT_EQ(snapshot(output.path()), before);
}

TEST(DbBuild, OutputThatDidNotExistIsMadeAndRemovedAgainOnFailure)
{
    const Source source;
    const TempFolder parent{TempFolder::Enter::No};
    source.remove("Чад/флаг.png");
    EXPECT_EQ(runBuilder({source.path().string(), (parent.path() / "новая").string()}).status, 1);
    EXPECT_FALSE(fs::exists(parent.path() / "новая"));
    source.write("Чад/флаг.png", png(stripes(150, 100)));
    const BuilderRun run = runBuilder({source.path().string(), (parent.path() / "новая").string()});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(checkDatabase((parent.path() / "новая").string()).empty());
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The fonts of the layout are measured as the builder measures them, under an application.
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
