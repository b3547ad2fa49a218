// A country switch of the main window (ListBox1Click with a 640 by 378 map, two 300 by 200
// pictures, a 4 KB description and an anthem) beside the input floor: reading the same five
// files' bytes. Prints both and their ratio. The database is made afresh under /tmp.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QImage>

#include "content/cp1251.h"
#include "browser/mainunit.h"
#include "frame/tapplication.h"
#include "browser/tmemo.h"

#include "browser/timage.h"
#include "browser/tlistbox.h"
#include "browser/tmediaplayer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char *const Names[] = {"Австрия", "Бельгия", "Болгария"};

void writeFile(const fs::path &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void picture(const fs::path &path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
    image.save(QString::fromStdString(path.string()), "BMP");
}

// A format-1 file with one empty track: all the anthem's open needs.
std::string tinyMidi()
{
    const unsigned char bytes[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96,
                                   'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
    return std::string(reinterpret_cast<const char *>(bytes), sizeof bytes);
}

fs::path makeDatabase()
{
    const fs::path root = fs::temp_directory_path() / "stranarium-bench-browser";
    fs::remove_all(root);
    const fs::path db = root / "database";
    for (const char *folder : {"карты", "флаги", "гербы", "гимны", "страны"})
        fs::create_directories(db / folder);
    std::string catalogue;
    std::string description;
    while (description.size() < 4096)
        description += utf8ToCp1251("Страна лежит в умеренном поясе; столица стоит на реке.\r\n").value();
    for (const char *name : Names) {
        catalogue += utf8ToCp1251(name).value() + "\r\n";
        const std::string file(name);
        picture(db / "карты" / (file + ".bmp"), 640, 378);
        picture(db / "флаги" / (file + ".bmp"), 300, 200);
        picture(db / "гербы" / (file + ".bmp"), 300, 200);
        writeFile(db / "гимны" / (file + ".mid"), tinyMidi());
        writeFile(db / "страны" / (file + ".txt"), description);
    }
    writeFile(db / "countries.dat", catalogue);
    return root;
}

std::string cp1251Path(const char *utf8)
{
    return utf8ToCp1251(utf8).value();
}

std::size_t readWhole(const fs::path &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::vector<char> buffer(64 * 1024);
    std::size_t total = 0;
    for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;)
        total += static_cast<std::size_t>(got);
    ::close(fd);
    return total;
}

template<class Run> double medianMicroseconds(int rounds, Run run)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        run(i);
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + rounds / 2, times.end());
    return times[static_cast<std::size_t>(rounds / 2)];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const fs::path root = makeDatabase();
    fs::current_path(root);

    TApplication application(argc, argv);
    TMainForm form;
    MainForm = &form;
    form.create();

    constexpr int Rounds = 400;
    // Rows 1 and 2 in turn: every switch loads another country, anthem included.
    const double switchTime = medianMicroseconds(Rounds, [&](int i) {
        form.ListBox1->selectRow(1 + i % 2);
        form.ListBox1Click(form.ListBox1);
    });

    std::size_t bytes = 0;
    const double floorTime = medianMicroseconds(Rounds, [&](int i) {
        const std::string name = Names[1 + i % 2];
        const fs::path db = root / "database";
        bytes = readWhole(db / "карты" / (name + ".bmp")) + readWhole(db / "флаги" / (name + ".bmp"))
                + readWhole(db / "гербы" / (name + ".bmp")) + readWhole(db / "гимны" / (name + ".mid"))
                + readWhole(db / "страны" / (name + ".txt"));
    });

    // Where the switch's time goes: the same steps one kind at a time.
    const double picturesTime = medianMicroseconds(Rounds, [&](int i) {
        const std::string name = utf8ToCp1251(Names[1 + i % 2]).value();
        form.Image1->loadFromFile(cp1251Path("database\\карты\\") + name + ".bmp");
        form.Image2->loadFromFile(cp1251Path("database\\флаги\\") + name + ".bmp");
        form.Image3->loadFromFile(cp1251Path("database\\гербы\\") + name + ".bmp");
    });
    const double anthemTime = medianMicroseconds(Rounds, [&](int i) {
        form.MediaPlayer1->setFileName(cp1251Path("database\\гимны\\") + utf8ToCp1251(Names[1 + i % 2]).value() + ".mid");
        form.MediaPlayer1->Open();
    });
    const std::string text = form.Memo1->text();
    const double textTime = medianMicroseconds(Rounds, [&](int i) {
        form.Memo1->setText(i % 2 ? text : text + ' ');
    });

    std::printf("country switch (ListBox1Click): %8.1f us (median of %d)\n", switchTime, Rounds);
    std::printf("  three pictures read and decoded: %8.1f us\n", picturesTime);
    std::printf("  anthem opened:                   %8.1f us\n", anthemTime);
    std::printf("  description set into the pane:   %8.1f us\n", textTime);
    std::printf("reading the %zu bytes of its files: %8.1f us\n", bytes, floorTime);
    std::printf("ratio: %.2f\n", switchTime / floorTime);
    MainForm = nullptr;
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(root);
    return 0;
}
