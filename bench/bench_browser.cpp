// A country switch of the main window (ListBox1Click with a 640 by 378 map, two 300 by 200
// pictures, a description and an anthem, and the description pane drawn) beside the input floor:
// reading the same five files' bytes. Prints both and their ratio, for descriptions of 4 KB, 1 MB
// and 10 MB; for the big ones also the start-up with such a description first (the window made
// and drawn) and the peak memory above the program's base (the process with the 4 KB database
// shown), as a multiple of the description's size. The databases are made afresh under /tmp.
// With --switches, only the 4 KB switches, to be counted in instructions (see main).

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QImage>
#include <QWindow>

#include "content/cp1251.h"
#include "content/database.h"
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
    const unsigned char bytes[] = {'M', 'T', 'h', 'd', 0,   0, 0, 6, 0, 1, 0,    1,    0,
                                   96,  'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
    return std::string(reinterpret_cast<const char *>(bytes), sizeof bytes);
}

fs::path makeDatabase(std::size_t descriptionBytes)
{
    const fs::path root =
        fs::temp_directory_path() / ("stranarium-bench-browser-" + std::to_string(descriptionBytes));
    fs::remove_all(root);
    const fs::path db = root / "database";
    for (const char *folder : {"карты", "флаги", "гербы", "гимны", "страны"})
        fs::create_directories(db / folder);
    std::string catalogue;
    std::string description;
    const std::string sentence =
        utf8ToCp1251("Страна лежит в умеренном поясе; столица стоит на реке.\r\n").value();
    description.reserve(descriptionBytes + sentence.size());
    while (description.size() < descriptionBytes)
        description += sentence;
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

template <class Run> double medianMicroseconds(int rounds, Run run)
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

// The process's resident memory now and at its peak since the last reset, in bytes.
std::size_t memoryOf(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoul(line.substr(std::strlen(field))) * 1024;
    return 0;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct Figures {
    double switchTime = 0, drawnSwitchTime = 0, floorTime = 0, startTime = 0;
    std::size_t bytes = 0, description = 0, peak = 0, resident = 0;
    double firstAnthemSwitch = 0, nextSwitch = 0;
};

// Starts a main window on a database with descriptions of `descriptionBytes`, then switches
// between its second and third country `rounds` times.
Figures measure(std::size_t descriptionBytes, int rounds, bool breakDown)
{
    Figures figures;
    const fs::path root = makeDatabase(descriptionBytes);
    fs::current_path(root);
    resetPeak();
    auto start = Clock::now();
    {
        TMainForm form;
        MainForm = &form;
        form.create();
        form.show();
        // Drawn as on screen: the window exposed, then painted.
        while (!form.windowHandle() || !form.windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        form.repaint();
        figures.startTime = std::chrono::duration<double, std::micro>(Clock::now() - start).count();

        if (breakDown) {
            // The moment a user takes to pick a country after the first frame, during which the
            // synthesizer is prepared in the background; then the first switch to a country with an
            // anthem against the next one.
            for (const auto until = Clock::now() + std::chrono::milliseconds(500); Clock::now() < until;)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            auto timeSwitch = [&](int row) {
                const auto switchStart = Clock::now();
                form.ListBox1->selectRow(row);
                form.ListBox1Click(form.ListBox1);
                return std::chrono::duration<double, std::micro>(Clock::now() - switchStart).count();
            };
            figures.firstAnthemSwitch = timeSwitch(1);
            figures.nextSwitch = timeSwitch(2);
        }

        // Rows 1 and 2 in turn: every switch loads another country, anthem included, and the
        // description pane lays out the lines on view (it does so when it is next drawn). Drawn
        // as well (into a picture of its own, so the window system's copy of the window is not
        // counted), the switch costs the glyphs' drawing too, which any pane pays.
        QImage pane(form.Memo1->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        const auto drawPane = [&] { form.Memo1->viewport()->render(&pane); };
        figures.switchTime = medianMicroseconds(rounds, [&](int i) {
            form.ListBox1->selectRow(1 + i % 2);
            form.ListBox1Click(form.ListBox1);
            form.Memo1->visibleLineStarts();
        });
        figures.drawnSwitchTime = medianMicroseconds(rounds, [&](int i) {
            form.ListBox1->selectRow(1 + i % 2);
            form.ListBox1Click(form.ListBox1);
            drawPane();
        });
        figures.peak = memoryOf("VmHWM:");
        figures.resident = memoryOf("VmRSS:");

        figures.floorTime = medianMicroseconds(rounds, [&](int i) {
            const std::string name = Names[1 + i % 2];
            const fs::path db = root / "database";
            figures.bytes = readWhole(db / "карты" / (name + ".bmp")) +
                readWhole(db / "флаги" / (name + ".bmp")) + readWhole(db / "гербы" / (name + ".bmp")) +
                readWhole(db / "гимны" / (name + ".mid")) + readWhole(db / "страны" / (name + ".txt"));
            figures.description = readWhole(db / "страны" / (name + ".txt"));
        });

        if (breakDown) {
            // Where the switch's time goes: the same steps one kind at a time.
            const double picturesTime = medianMicroseconds(rounds, [&](int i) {
                const std::string name = utf8ToCp1251(Names[1 + i % 2]).value();
                form.Image1->loadFromFile(countryFile(CountryFile::Map, name));
                form.Image2->loadFromFile(countryFile(CountryFile::Flag, name));
                form.Image3->loadFromFile(countryFile(CountryFile::Arms, name));
            });
            const double anthemTime = medianMicroseconds(rounds, [&](int i) {
                form.MediaPlayer1->setFileName(
                    countryFile(CountryFile::Anthem, utf8ToCp1251(Names[1 + i % 2]).value()));
                form.MediaPlayer1->Open();
            });
            const std::string text = form.Memo1->text();
            const double textTime = medianMicroseconds(rounds, [&](int i) {
                form.Memo1->setText(i % 2 ? text : text + ' ');
                form.Memo1->visibleLineStarts();
            });
            const double drawTime = medianMicroseconds(rounds, [&](int) { drawPane(); });
            std::printf("  three pictures read and decoded:      %9.1f us\n", picturesTime);
            std::printf("  anthem opened:                        %9.1f us\n", anthemTime);
            std::printf("  description set, lines on view laid out: %9.1f us\n", textTime);
            std::printf("  the pane drawn again (glyphs only):   %9.1f us\n", drawTime);
        }
        MainForm = nullptr;
    }
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(root);
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application needs a current folder of the program's; the first database gives it one.
    const fs::path first = makeDatabase(4096);
    fs::current_path(first);
    TApplication application(argc, argv);

    if (argc > 1 && std::strcmp(argv[1], "--switches") == 0) {
        // The 4 KB switches alone (200 and 200 drawn), for an instruction count under callgrind:
        //   valgrind --tool=callgrind --toggle-collect='TMainForm::ListBox1Click*' bench_browser --switches
        measure(4096, 200, false);
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(first);
        return 0;
    }
    std::printf("4 KB descriptions:\n");
    const Figures small = measure(4096, 400, true);
    const std::size_t base = small.resident;
    std::printf("country switch (ListBox1Click): %9.1f us (median of %d); with the pane drawn %9.1f us\n",
                small.switchTime, 400, small.drawnSwitchTime);
    std::printf("reading the %zu bytes of its files: %9.1f us\n", small.bytes, small.floorTime);
    std::printf("ratio: %.2f (goal at most 6); drawn %.2f\n", small.switchTime / small.floorTime,
                small.drawnSwitchTime / small.floorTime);
    std::printf("program's base: %.1f MiB resident\n", static_cast<double>(base) / (1 << 20));
    std::printf(
        "first switch to a country with an anthem: %.1f us; the next switch: %.1f us; difference %.1f us "
        "(goal at most 2 ms)\n",
        small.firstAnthemSwitch, small.nextSwitch, small.firstAnthemSwitch - small.nextSwitch);

    for (const std::size_t size : {std::size_t(1) << 20, std::size_t(10) << 20}) {
        const Figures big = measure(size, 40, false);
        const double text = static_cast<double>(big.description);
        std::printf("%zu MB descriptions:\n", size >> 20);
        std::printf("  switch %9.1f us (drawn %9.1f us); reading the %zu bytes of its files %9.1f us; ratio "
                    "%.2f, drawn %.2f"
                    " (goal: switch at most 30 ms at 10 MB)\n",
                    big.switchTime, big.drawnSwitchTime, big.bytes, big.floorTime,
                    big.switchTime / big.floorTime, big.drawnSwitchTime / big.floorTime);
        std::printf("  start-up with it first %9.1f us; ratio to reading the files %.2f\n", big.startTime,
                    big.startTime / big.floorTime);
        const double above = static_cast<double>(big.peak > base ? big.peak - base : 0);
        std::printf("  peak %.1f MiB, %.1f MiB above the base: %.2f times the description (goal at most 3)\n",
                    static_cast<double>(big.peak) / (1 << 20), above / (1 << 20), above / text);
    }
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(first);
    return 0;
}
