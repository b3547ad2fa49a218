// Figures of the media service, as ratios against doing without it:
//   open latency (open to Play available) against reading the file's bytes;
//   CPU time to render a whole anthem-length piece offline through the sequencer and FluidSynth
//   against FluidSynth's own command-line player writing the same piece with the same SoundFont;
//   loudness (peak and RMS) of every sample anthem and of the public MIDI corpus;
//   a million notes at one instant: the longest a command waits for the service;
//   through a sound server (a private PulseAudio with a null sink unless PULSE_SERVER names one):
//   CPU share and wake-ups idle after an open, while playing, and of `fluidsynth` playing the same
//   file in real time, side by side, and the time from Play to the first sound rendered.
// Usage: bench_media [MIDI file] (default: an anthem of the sample database);
//   BENCH_SECONDS sets the length of each real-time measurement (default 10).

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "content/cp1251.h"
#include "content/dbpath.h"
#include "media/mcierror.h"
#include "media/mediaservice.h"
#include "media/synthesizer.h"
#include "support/pulseserver.h"

using namespace media;

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double cpuNow()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

template <class F> double bestOf(int rounds, F f)
{
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const double t0 = now();
        f();
        best = std::min(best, now() - t0);
    }
    return best;
}

// CPU seconds (user and system) of a child running `argv`; negative when it cannot run.
double childCpu(std::vector<std::string> args)
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        redirect(STDOUT_FILENO, "/dev/null");
        redirect(STDERR_FILENO, "/dev/null");
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
        usage.ru_stime.tv_usec / 1e6;
}

// CPU seconds and context switches (a thread's wake-ups) of a process, all its threads summed.
struct Usage {
    double cpu = 0;
    long switches = 0;
};

Usage usageOf(pid_t pid)
{
    Usage usage;
    const std::string dir = "/proc/" + std::to_string(pid);
    if (FILE *stat = std::fopen((dir + "/stat").c_str(), "r")) {
        char line[4096];
        if (std::fgets(line, sizeof line, stat)) {
            // Fields 14 and 15 (user and system ticks) follow the parenthesised name.
            const char *p = std::strrchr(line, ')');
            unsigned long utime = 0, stime = 0;
            if (p &&
                std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) ==
                    2)
                usage.cpu = double(utime + stime) / sysconf(_SC_CLK_TCK);
        }
        std::fclose(stat);
    }
    std::error_code ec;
    for (const auto &task : std::filesystem::directory_iterator(dir + "/task", ec)) {
        if (FILE *status = std::fopen((task.path() / "status").string().c_str(), "r")) {
            char line[256];
            long value = 0;
            while (std::fgets(line, sizeof line, status))
                if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &value) == 1 ||
                    std::sscanf(line, "nonvoluntary_ctxt_switches: %ld", &value) == 1)
                    usage.switches += value;
            std::fclose(status);
        }
    }
    return usage;
}

struct Share {
    double cpuPercent;
    double wakeups;
};

template <class F> Share measure(pid_t pid, double seconds, F during)
{
    const Usage a = usageOf(pid);
    const double t0 = now();
    during(seconds);
    const Usage b = usageOf(pid);
    const double t = now() - t0;
    return {100 * (b.cpu - a.cpu) / t, (b.switches - a.switches) / t};
}

void sleepFor(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Records when the first sound of a play is rendered, in front of the real output.
struct TimingSource final : AudioSource {
    AudioSource *inner = nullptr;
    std::atomic<double> firstSound{0};
    std::atomic<bool> armed{false};
    void render(float *left, float *right, int frames) override
    {
        inner->render(left, right, frames);
        if (armed && firstSound == 0)
            for (int i = 0; i < frames; ++i)
                if (left[i] != 0 || right[i] != 0) {
                    firstSound = now();
                    break;
                }
    }
    void outputFailed() override { inner->outputFailed(); }
};

struct TimedOutput final : AudioOutput {
    BestOutput best;
    TimingSource source;
    bool start(AudioSource &s, int rate) override
    {
        source.inner = &s;
        return best.start(source, rate);
    }
    void stop() override { best.stop(); }
    const char *name() const override { return best.name(); }
    bool fallBack(AudioSource &s, int rate) override
    {
        source.inner = &s;
        return best.fallBack(source, rate);
    }
};

struct Loudness {
    double peak = 0, rms = 0;
};

Loudness loudnessOf(const std::string &formed)
{
    OfflineOutput *offline = nullptr;
    MediaService::Options options;
    options.output = [&offline](AudioSource &source, int rate) {
        auto out = std::make_unique<OfflineOutput>();
        out->start(source, rate);
        offline = out.get();
        return std::unique_ptr<AudioOutput>(std::move(out));
    };
    MediaService service(options);
    DeviceId id = 0;
    Loudness result;
    if (service.open(DatabasePath::fixed(formed), id) != MciSuccess)
        return result;
    service.play(id, nullptr);
    offline->takeLevel();
    Mode mode = Mode::Playing;
    while (service.mode(id, mode) == MciSuccess && mode == Mode::Playing)
        offline->advance(4096);
    const OfflineOutput::Level level = offline->takeLevel();
    result.peak = level.peak;
    result.rms = level.rms;
    return result;
}

// A piece of a million note-ons at time 0, then a quarter note's rest.
std::string writeMillionNotes()
{
    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0,   0, 0, 6, 0, 0, 0,    1,  0,
                                      96,  'M', 'T', 'r', 'k', 0, 0, 0, 0, 0, 0x90, 60, 100};
    for (int i = 1; i < 1000000; ++i)
        file.insert(file.end(), {0, static_cast<std::uint8_t>(i % 128), 100});
    file.insert(file.end(), {96, 0xFF, 0x2F, 0});
    const auto length = static_cast<std::uint32_t>(file.size() - 22);
    for (int i = 0; i < 4; ++i)
        file[18 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    const std::string path = "/tmp/bench_media_million.mid";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(file.data()), file.size());
    return path;
}

} // namespace

int main(int argc, char **argv)
{
    // A private PulseAudio with a null sink, when no server is named; stopped at exit.
    std::unique_ptr<PrivatePulseServer> server;
    if (!std::getenv("PULSE_SERVER") && onPath("pulseaudio")) {
        server = std::make_unique<PrivatePulseServer>();
        server->start();
    }
    // A sample anthem (Austria's) unless a file is named.
    const std::string file = argc > 1 ? argv[1]
                                      : STRANARIUM_SAMPLE_DIR
        "/database/\xE3\xE8\xEC\xED\xFB/\xC0\xE2\xF1\xF2\xF0\xE8\xFF.mid";
    OfflineOutput *offline = nullptr;
    MediaService::Options options;
    options.output = [&offline](AudioSource &source, int rate) {
        auto out = std::make_unique<OfflineOutput>();
        out->start(source, rate);
        offline = out.get();
        return std::unique_ptr<AudioOutput>(std::move(out));
    };
    MediaService service(options);

    // The first open loads the SoundFont as well.
    DeviceId id = 0;
    double t0 = now();
    if (const MciError error = service.open(DatabasePath::fixed(file), id)) {
        std::fprintf(stderr, "cannot open %s: %s\n", file.c_str(), mciErrorMessage(error).c_str());
        return 1;
    }
    const double firstOpen = now() - t0;
    service.close(id);

    // The first open after the background preparation (what the program does once its first
    // frame is out), against the next open of the same file.
    double preparedOpen = 0, nextOpen = 0;
    {
        MediaService::Options o;
        o.output = [](AudioSource &, int) { return std::unique_ptr<AudioOutput>(new OfflineOutput); };
        MediaService prepared(o);
        prepared.prepare();
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the preparation's own time
        DeviceId pid = 0;
        t0 = now();
        prepared.open(DatabasePath::fixed(file), pid);
        preparedOpen = now() - t0;
        prepared.close(pid);
        t0 = now();
        prepared.open(DatabasePath::fixed(file), pid);
        nextOpen = now() - t0;
        prepared.close(pid);
    }

    const std::string native = resolveDatabasePath(DatabasePath::fixed(file)).nativePath;
    const int rounds = 200;
    const double open = bestOf(rounds, [&] {
        service.open(DatabasePath::fixed(file), id);
        bool canPlay = false;
        service.canPlay(id, canPlay);
        service.close(id);
    });
    const double read = bestOf(rounds, [&] {
        std::ifstream in(native, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.empty())
            std::abort();
    });

    // Render the whole piece as fast as possible.
    service.open(DatabasePath::fixed(file), id);
    const double length = service.lengthUs(id) / 1e6;
    service.play(id, nullptr);
    const double cpu0 = cpuNow(), wall0 = now();
    Mode mode = Mode::Playing;
    while (service.mode(id, mode) == MciSuccess && mode == Mode::Playing)
        offline->advanceSeconds(1);
    const double ourCpu = cpuNow() - cpu0, ourWall = now() - wall0;
    service.close(id);

    MciError error = MciSuccess;
    auto synth = Synthesizer::create(defaultSoundFontPlaces(), 44100, error);
    const std::string soundFont = synth ? synth->soundFont() : std::string();
    char wav[] = "/tmp/bench_media_XXXXXX.wav";
    const int fd = mkstemps(wav, 4);
    if (fd >= 0)
        close(fd);
    const double theirCpu = childCpu({"fluidsynth", "-ni", "-g", "4.5", "-F", wav, soundFont, native});
    unlink(wav);

    // How long finding out that no sound device opens takes (the silent output then takes over).
    struct Nothing : AudioSource {
        void render(float *l, float *r, int n) override
        {
            std::fill(l, l + n, 0.f);
            std::fill(r, r + n, 0.f);
        }
    } nothing;
    t0 = now();
    auto device = openDeviceOutput(nothing, 44100);
    const double probe = now() - t0;
    const std::string deviceName = device ? device->name() : "none";
    device.reset();

    std::printf("file: %s (%.1f s of music)\nSoundFont: %s\n", cp1251ToUtf8(file).c_str(), length,
                soundFont.c_str());
    std::printf("first open (SoundFont load included): %.2f ms\n", firstOpen * 1e3);
    std::printf(
        "first open after the background preparation: %.2f ms; the next open: %.2f ms; difference %.2f ms\n",
        preparedOpen * 1e3, nextOpen * 1e3, (preparedOpen - nextOpen) * 1e3);
    std::printf("open to Play available: %.1f us; reading the bytes: %.1f us; ratio %.1f\n", open * 1e6,
                read * 1e6, open / read);
    std::printf("offline render: %.3f s CPU (%.3f s wall, %.0fx real time)\n", ourCpu, ourWall,
                length / ourWall);
    if (theirCpu >= 0)
        std::printf("fluidsynth -ni -F: %.3f s CPU; ratio ours/theirs %.2f\n", theirCpu, ourCpu / theirCpu);
    else
        std::printf("fluidsynth -ni -F: not run (install Debian's fluidsynth package)\n");
    std::printf("sound device probe: %.1f ms, device: %s\n", probe * 1e3, deviceName.c_str());
    // Loudness of every sample anthem, and the loudest of the corpus.
    std::printf("\nloudness (offline, SoundFont %s):\n", soundFont.c_str());
    const std::string anthems = STRANARIUM_SAMPLE_DIR "/database/\xE3\xE8\xEC\xED\xFB";
    std::vector<std::string> samples; // file names, UTF-8
    for (const auto &entry :
         std::filesystem::directory_iterator(resolveDatabasePath(DatabasePath::fixed(anthems)).nativePath))
        samples.push_back(entry.path().filename().string());
    std::sort(samples.begin(), samples.end());
    double sampleMin = 0, sampleMax = -1000;
    for (const std::string &name : samples) {
        const Loudness l = loudnessOf(anthems + "/" + utf8ToCp1251(name).value_or(name));
        const double peak = 20 * std::log10(l.peak + 1e-12), rms = 20 * std::log10(l.rms + 1e-12);
        sampleMin = std::min(sampleMin, peak);
        sampleMax = std::max(sampleMax, peak);
        // Padded by characters, not bytes: the names are Cyrillic.
        std::size_t characters = 0;
        for (const char c : name)
            characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        std::printf("  %s%*s peak %6.2f dBFS  RMS %6.2f dBFS\n", name.c_str(),
                    static_cast<int>(characters < 30 ? 30 - characters : 0), "", peak, rms);
    }
    std::printf("  sample anthems: peaks from %.2f to %.2f dBFS\n", sampleMin, sampleMax);
    double corpusMax = -1000;
    std::string loudest;
    int corpusFiles = 0;
    std::error_code ec;
    for (const auto &entry :
         std::filesystem::directory_iterator(STRANARIUM_CORPUS_DIR "/midi/jazz-soft", ec)) {
        if (entry.path().extension() != ".mid")
            continue;
        const Loudness l = loudnessOf(entry.path().string());
        if (l.peak == 0)
            continue;
        ++corpusFiles;
        const double peak = 20 * std::log10(l.peak);
        if (peak > corpusMax) {
            corpusMax = peak;
            loudest = entry.path().filename().string();
        }
    }
    std::printf("  MIDI corpus: %d files that sound, loudest peak %.2f dBFS (%s)\n", corpusFiles, corpusMax,
                loudest.c_str());

    // A million notes at one instant: how long a command waits while the service renders them.
    {
        const std::string path = writeMillionNotes();
        OfflineOutput *out = nullptr;
        MediaService::Options o;
        o.output = [&out](AudioSource &source, int rate) {
            auto made = std::make_unique<OfflineOutput>();
            made->start(source, rate);
            out = made.get();
            return std::unique_ptr<AudioOutput>(std::move(made));
        };
        MediaService busy(o);
        DeviceId mid = 0;
        t0 = now();
        if (busy.open(DatabasePath::fixed(path), mid) == MciSuccess) {
            const double openTime = now() - t0;
            busy.play(mid, nullptr);
            std::atomic<bool> done{false};
            double longestBlock = 0;
            std::thread renderer([&] {
                Mode m = Mode::Playing;
                while (busy.mode(mid, m) == MciSuccess && m == Mode::Playing) {
                    const double b0 = now();
                    out->advance(1024);
                    longestBlock = std::max(longestBlock, now() - b0);
                    // A device's thread waits for room between blocks; without a pause here the
                    // mutex would hardly ever be free for the commands.
                    sleepFor(0.002);
                }
                done = true;
            });
            double longestWait = 0;
            while (!done) {
                const double w0 = now();
                Mode m;
                busy.mode(mid, m);
                longestWait = std::max(longestWait, now() - w0);
                sleepFor(0.001);
            }
            renderer.join();
            std::printf("\na million notes at time 0: open %.0f ms; longest 1024-frame block %.2f ms; "
                        "longest wait of a "
                        "command %.2f ms (a frame is 16.7 ms)\n",
                        openTime * 1e3, longestBlock * 1e3, longestWait * 1e3);
        }
        std::remove(path.c_str());
    }

    // Real time through the sound server.
    const double seconds = std::getenv("BENCH_SECONDS") ? std::atof(std::getenv("BENCH_SECONDS")) : 10;
    {
        MediaService::Options o;
        TimedOutput *timed = nullptr;
        o.output = [&timed](AudioSource &, int) {
            auto made = std::make_unique<TimedOutput>();
            timed = made.get();
            return std::unique_ptr<AudioOutput>(std::move(made));
        };
        MediaService live(o);
        DeviceId lid = 0;
        if (live.open(DatabasePath::fixed(file), lid) != MciSuccess) {
            std::printf("cannot open %s for the real-time figures\n", file.c_str());
            return 1;
        }
        sleepFor(2); // whatever the open left behind settles
        const Share idle = measure(getpid(), seconds, sleepFor);
        timed->source.armed = true;
        const double playAt = now();
        live.play(lid, nullptr);
        while (timed->source.firstSound == 0 && now() - playAt < 5)
            sleepFor(0.001);
        const double latency = timed->source.firstSound - playAt;
        const std::string deviceName = timed->name();
        const Share playing = measure(getpid(), seconds, sleepFor);
        live.stop(lid);
        live.waitOutputRunning(false, std::chrono::seconds(5));
        const Share after = measure(getpid(), seconds, sleepFor);

        std::fflush(stdout);
        const pid_t theirs = fork();
        if (theirs == 0) {
            redirect(STDOUT_FILENO, "/dev/null");
            redirect(STDERR_FILENO, "/dev/null");
            execlp("fluidsynth", "fluidsynth", "-ni", "-a", "pulseaudio", "-g", "4.5", soundFont.c_str(),
                   native.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        sleepFor(2); // past its SoundFont load
        Share cli{-1, -1};
        int status = 0;
        if (waitpid(theirs, &status, WNOHANG) == 0) {
            cli = measure(theirs, seconds, sleepFor);
            kill(theirs, SIGTERM);
        }
        waitpid(theirs, &status, 0);

        std::printf("\nreal time over %s (%.0f s each):\n", deviceName.c_str(), seconds);
        std::printf("  %-36s %8s %12s\n", "", "CPU %", "wake-ups/s");
        std::printf("  %-36s %8.2f %12.1f\n", "idle after an open", idle.cpuPercent, idle.wakeups);
        std::printf("  %-36s %8.2f %12.1f\n", "playing", playing.cpuPercent, playing.wakeups);
        std::printf("  %-36s %8.2f %12.1f\n", "idle after Stop and the grace", after.cpuPercent,
                    after.wakeups);
        if (cli.cpuPercent >= 0)
            std::printf("  %-36s %8.2f %12.1f\n  ratio playing/fluidsynth: CPU %.2f, wake-ups %.2f\n",
                        "fluidsynth -a pulseaudio, playing", cli.cpuPercent, cli.wakeups,
                        playing.cpuPercent / cli.cpuPercent, playing.wakeups / cli.wakeups);
        else
            std::printf("  fluidsynth: not run (install Debian's fluidsynth package)\n");
        std::printf(
            "  Play to the first sound rendered: %.1f ms, then at most the stream's two 1024-frame periods "
            "(46 ms) in the server\n",
            latency * 1e3);
    }
    return 0;
}
