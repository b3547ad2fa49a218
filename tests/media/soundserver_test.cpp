// The media service against a real sound server: a private PulseAudio with a null sink, started
// for each test and recorded from the sink's monitor.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "media/mediaservice.h"
#include "support/pulseserver.h"

using namespace media;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string Scale = STRANARIUM_CORPUS_DIR "/midi/jazz-soft/test-c-major-scale.mid"; // 4 s
// Austria's anthem of the sample database, named as the database forms it (Windows-1251).
const std::string Anthem =
    STRANARIUM_SAMPLE_DIR "/database/\xE3\xE8\xEC\xED\xFB/\xC0\xE2\xF1\xF2\xF0\xE8\xFF.mid";

std::string capture(const std::string &command)
{
    std::string out;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

template <class F> bool waitFor(F condition, std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The sink inputs as pactl lists them, cut at our stream's application name.
bool ourStreamListed()
{
    return capture("pactl list sink-inputs").find("application.name = \"Странарий\"") != std::string::npos;
}

class SoundServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PrivatePulseServer::available())
            << "PulseAudio and its utilities are not installed (tools/deps.sh installs them)";
        m_server = std::make_unique<PrivatePulseServer>();
        ASSERT_TRUE(m_server->start()) << "the private sound server did not start";
    }
    std::unique_ptr<PrivatePulseServer> m_server;
};

double seconds(MediaService &service, DeviceId id)
{
    return service.positionUs(id) / 1e6;
}

// The null sink's monitor, recorded by parec from construction on into a file of the test's.
class MonitorRecording {
public:
    static constexpr double BytesPerSecond = 44100.0 * 2 * sizeof(float);

    explicit MonitorRecording(const std::string &file) : m_file(file)
    {
        m_recorder = spawn({"parec", "-d", "null.monitor", "--raw", "--format=float32le", "--rate=44100",
                            "--channels=2", "--latency-msec=20"},
                           file);
    }
    ~MonitorRecording() { finish(); }
    /// Whether the recording has begun (parec has connected and writes).
    bool running()
    {
        return waitFor([&] { return bytes() > 0.2 * BytesPerSecond; }, 10s);
    }
    double bytes() const { return fs::exists(m_file) ? static_cast<double>(fs::file_size(m_file)) : 0.0; }
    /// Waits until `seconds` more have been recorded.
    bool waitSeconds(double seconds)
    {
        const double until = bytes() + seconds * BytesPerSecond;
        return waitFor([&] { return bytes() >= until; }, 20s);
    }
    void finish()
    {
        if (m_recorder > 0) {
            ::kill(m_recorder, SIGTERM);
            ::waitpid(m_recorder, nullptr, 0);
            m_recorder = -1;
        }
    }
    /// The RMS level, or the peak, of the samples recorded between two byte offsets, in dBFS.
    double level(double fromByte, double toByte, bool peak) const
    {
        std::ifstream in(m_file, std::ios::binary);
        std::vector<float> samples(static_cast<std::size_t>(bytes() / sizeof(float)));
        in.read(reinterpret_cast<char *>(samples.data()),
                static_cast<std::streamsize>(samples.size() * sizeof(float)));
        const auto from = static_cast<std::size_t>(fromByte / sizeof(float)) & ~std::size_t(1);
        const auto to = std::min(samples.size(), static_cast<std::size_t>(toByte / sizeof(float)));
        double sum = 0, max = 0;
        for (std::size_t i = from; i < to; ++i) {
            sum += double(samples[i]) * samples[i];
            max = std::max(max, double(std::fabs(samples[i])));
        }
        const double value = peak ? max : std::sqrt(sum / std::max<std::size_t>(1, to - from));
        return 20 * std::log10(value + 1e-12);
    }

private:
    std::string m_file;
    pid_t m_recorder = -1;
};

} // namespace

TEST_F(SoundServer, AnthemIsHeardWhilePlayingAndSilenceFollowsStop)
{
    MonitorRecording recording(m_server->dir() + "/monitor.raw");
    ASSERT_TRUE(recording.running()) << "the monitor records nothing";

    MediaService service;
    DeviceId id = 0;
    ASSERT_EQ(service.open(DatabasePath::fixed(Anthem), id), MciSuccess);
    const double playAt = recording.bytes();
    ASSERT_EQ(service.play(id, nullptr), MciSuccess);
    ASSERT_TRUE(waitFor([&] { return seconds(service, id) >= 2.5; }, 20s));
    EXPECT_STREQ(service.output()->name(), "pulseaudio");
    const double stopAt = recording.bytes();
    ASSERT_EQ(service.stop(id), MciSuccess);
    ASSERT_TRUE(recording.waitSeconds(1.2));
    recording.finish();

    // Music from half a second after Play (the stream's start and the piece's first note) to Stop;
    // nothing from the released notes' end on, while the stream is still open.
    constexpr double Second = MonitorRecording::BytesPerSecond;
    const double music = recording.level(playAt + 0.5 * Second, stopAt, false);
    EXPECT_GT(music, -40.0) << "RMS while playing";
    const double after = recording.level(stopAt + 0.8 * Second, stopAt + 1.2 * Second, true);
    EXPECT_LT(after, -60.0) << "peak after Stop";
    std::printf("RMS while playing %.1f dBFS, peak after Stop %.1f dBFS\n", music, after);
}

TEST_F(SoundServer, StreamNamesTheProgramAndIsGoneWhenNothingPlays)
{
    MediaService::Options options;
    options.idleGrace = 200ms;
    MediaService service(options);
    DeviceId id = 0;
    ASSERT_EQ(service.open(DatabasePath::fixed(Anthem), id), MciSuccess);
    EXPECT_FALSE(ourStreamListed()) << "an open anthem that does not play has no stream";
    ASSERT_EQ(service.play(id, nullptr), MciSuccess);
    ASSERT_TRUE(waitFor(ourStreamListed, 5s));
    const std::string list = capture("pactl list sink-inputs");
    EXPECT_NE(list.find("application.icon_name = \"ru.stranarium.Stranarium\""), std::string::npos) << list;
    EXPECT_NE(list.find("media.role = \"music\""), std::string::npos) << list;
    EXPECT_NE(list.find("Corked: no"), std::string::npos) << list;

    // Pause, Stop and Close each end the sound; the stream goes after the grace period.
    for (const char *step : {"pause", "stop", "close"}) {
        SCOPED_TRACE(step);
        if (std::string(step) != "close") {
            ASSERT_EQ(service.play(id, nullptr), MciSuccess);
            ASSERT_TRUE(waitFor(ourStreamListed, 5s));
        }
        const std::string s = step;
        ASSERT_EQ(s == "pause"      ? service.pause(id)
                      : s == "stop" ? service.stop(id)
                                    : service.close(id),
                  MciSuccess);
        EXPECT_TRUE(service.waitOutputRunning(false, 5s));
        EXPECT_TRUE(waitFor([] { return !ourStreamListed(); }, 5s));
    }
}

TEST_F(SoundServer, LostServerIsNoticedAndTheNextPlayTriesAgain)
{
    MediaService::Options options;
    options.idleGrace = 200ms;
    MediaService service(options);
    DeviceId id = 0;
    ASSERT_EQ(service.open(DatabasePath::fixed(Scale), id), MciSuccess);
    std::atomic<int> reports{0};
    ASSERT_EQ(service.play(id,
                           [&](DeviceId, Notify kind) {
                               EXPECT_EQ(kind, Notify::Successful);
                               ++reports;
                           }),
              MciSuccess);
    ASSERT_TRUE(waitFor([&] { return seconds(service, id) >= 0.5; }, 5s));
    ASSERT_STREQ(service.output()->name(), "pulseaudio");
    m_server->kill(SIGKILL);
    // The piece goes on silently in real time and ends with its one report.
    ASSERT_TRUE(waitFor([&] { return reports > 0; }, 15s)) << "the play never ended";
    EXPECT_STREQ(service.output()->name(), "silent");
    EXPECT_NEAR(seconds(service, id), service.lengthUs(id) / 1e6, 0.05);
    ASSERT_TRUE(service.waitOutputRunning(false, 5s));
    EXPECT_EQ(reports, 1);

    // A server that comes back is used again by the next open's play.
    ASSERT_TRUE(m_server->start());
    ASSERT_EQ(service.close(id), MciSuccess);
    ASSERT_EQ(service.open(DatabasePath::fixed(Scale), id), MciSuccess);
    ASSERT_EQ(service.play(id, nullptr), MciSuccess);
    ASSERT_TRUE(service.waitOutputRunning(true, 5s));
    EXPECT_STREQ(service.output()->name(), "pulseaudio");
    EXPECT_TRUE(waitFor(ourStreamListed, 5s));
}

TEST_F(SoundServer, StoppedServerHoldsNoCommandAndIsHeardAgainOnceItGoesOn)
{
    MediaService::Options options;
    options.idleGrace = 200ms;
    MediaService service(options);
    DeviceId id = 0;
    ASSERT_EQ(service.open(DatabasePath::fixed(Anthem), id), MciSuccess);
    ASSERT_EQ(service.play(id, nullptr), MciSuccess);
    ASSERT_TRUE(waitFor(ourStreamListed, 5s));
    ASSERT_TRUE(waitFor([&] { return seconds(service, id) >= 0.3; }, 5s));
    ASSERT_STREQ(service.output()->name(), "pulseaudio");
    // Stopped while its stream plays: the stream's next write never returns.
    m_server->signal(SIGSTOP);

    // Each command answers at once; one that waited for the server would not answer at all, so
    // the bound is generous.
    constexpr auto Bound = 1s;
    auto timed = [&](const char *name, auto command) {
        SCOPED_TRACE(name);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(command(), MciSuccess);
        EXPECT_LT(std::chrono::steady_clock::now() - start, Bound);
    };
    auto open = [&] { return service.open(DatabasePath::fixed(Anthem), id); };
    auto play = [&] { return service.play(id, nullptr); };
    auto close = [&] { return service.close(id); };
    timed("pause", [&] { return service.pause(id); });
    timed("resume", [&] { return service.resume(id, nullptr); });
    timed("stop", [&] { return service.stop(id); });
    timed("play", play);
    for (int round = 0; round < 3; ++round) { // a country switch, three times over
        timed("close", close);
        timed("open", open);
        timed("play", play);
    }
    // The stalled stream is given up for the silent output: the piece goes on in real time.
    auto goesOnSilently = [&] {
        if (!waitFor([&] { return std::string(service.output()->name()) == "silent"; }, 10s))
            return false;
        const double from = seconds(service, id);
        return waitFor([&] { return seconds(service, id) > from + 0.5; }, 5s);
    };
    EXPECT_TRUE(goesOnSilently()) << "after a write that did not return";

    // A play that finds no output running connects anew, to the server that is still stopped.
    timed("close", close);
    ASSERT_TRUE(service.waitOutputRunning(false, 5s));
    timed("open", open);
    timed("play", play);
    EXPECT_TRUE(goesOnSilently()) << "after a connection that was not answered";

    // Once the server goes on, the next play is heard again.
    m_server->signal(SIGCONT);
    MonitorRecording recording(m_server->dir() + "/monitor.raw");
    ASSERT_TRUE(recording.running()) << "the monitor records nothing";
    timed("close", close);
    timed("open", open);
    timed("play", play);
    ASSERT_TRUE(waitFor([&] { return std::string(service.output()->name()) == "pulseaudio"; }, 5s));
    const double from = recording.bytes();
    ASSERT_TRUE(recording.waitSeconds(1.5));
    const double music =
        recording.level(from + 0.3 * MonitorRecording::BytesPerSecond, recording.bytes(), false);
    EXPECT_GT(music, -40.0) << "RMS of the next play";
    std::printf("RMS of the play after the server went on: %.1f dBFS\n", music);
}
