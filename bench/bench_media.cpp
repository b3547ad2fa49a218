// Figures of the media service, as ratios against doing without it:
//   open latency (open to Play available) against reading the file's bytes;
//   CPU time to render a whole anthem-length piece offline through the sequencer and FluidSynth
//   against FluidSynth's own command-line player writing the same piece with the same SoundFont.
// Usage: bench_media [MIDI file] (default: a 137-second piece of the public corpus).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "media/mcierror.h"
#include "media/mediaservice.h"
#include "media/synthesizer.h"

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

template<class F> double bestOf(int rounds, F f)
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
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // The corpus lies beside the source tree.
    const std::string source = __FILE__;
    const std::string corpus = source.substr(0, source.rfind('/')) + "/../../shared/corpus";
    const std::string file = argc > 1 ? argv[1] : corpus + "/midi/jazz-soft/test-all-gm-percussion.mid";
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
    if (int error = service.open(DatabasePath::fixed(file), id)) {
        std::fprintf(stderr, "cannot open %s: %s\n", file.c_str(), mciErrorMessage(error).c_str());
        return 1;
    }
    const double firstOpen = now() - t0;
    service.close(id);

    const int rounds = 200;
    const double open = bestOf(rounds, [&] {
        service.open(DatabasePath::fixed(file), id);
        bool canPlay = false;
        service.canPlay(id, canPlay);
        service.close(id);
    });
    const double read = bestOf(rounds, [&] {
        std::ifstream in(file, std::ios::binary);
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

    int error = 0;
    auto synth = Synthesizer::create(defaultSoundFontPlaces(), 44100, error);
    const std::string soundFont = synth ? synth->soundFont() : std::string();
    char wav[] = "/tmp/bench_media_XXXXXX.wav";
    const int fd = mkstemps(wav, 4);
    if (fd >= 0)
        close(fd);
    const double theirCpu = childCpu({"fluidsynth", "-ni", "-F", wav, soundFont, file});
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

    std::printf("file: %s (%.1f s of music)\nSoundFont: %s\n", file.c_str(), length, soundFont.c_str());
    std::printf("first open (SoundFont load included): %.2f ms\n", firstOpen * 1e3);
    std::printf("open to Play available: %.1f us; reading the bytes: %.1f us; ratio %.1f\n", open * 1e6, read * 1e6,
                open / read);
    std::printf("offline render: %.3f s CPU (%.3f s wall, %.0fx real time)\n", ourCpu, ourWall, length / ourWall);
    if (theirCpu >= 0)
        std::printf("fluidsynth -ni -F: %.3f s CPU; ratio ours/theirs %.2f\n", theirCpu, ourCpu / theirCpu);
    else
        std::printf("fluidsynth -ni -F: not run (install Debian's fluidsynth package)\n");
    std::printf("sound device probe: %.1f ms, device: %s\n", probe * 1e3, deviceName.c_str());
    return 0;
}
