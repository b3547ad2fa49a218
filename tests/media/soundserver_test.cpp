// The media service against a real sound server: a private PulseAudio with a null sink, started
// for each test and recorded from the sink's monitor.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "media/mediaservice.h"

using namespace media;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Points a descriptor of a child about to exec at a file.
void redirect(int target, const std::string &path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::dup2(fd, target);
        ::close(fd);
    }
}

const std::string Scale = STRANARIUM_CORPUS_DIR "/midi/jazz-soft/test-c-major-scale.mid"; // 4 s
// Austria's anthem of the sample database, named as the database forms it (Windows-1251).
const std::string Anthem =
    STRANARIUM_SAMPLE_DIR "/database/\xE3\xE8\xEC\xED\xFB/\xC0\xE2\xF1\xF2\xF0\xE8\xFF.mid";

bool onPath(const char *program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

pid_t spawn(const std::vector<std::string> &args, const std::string &output = "/dev/null")
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        redirect(STDOUT_FILENO, output.c_str());
        redirect(STDERR_FILENO, "/dev/null");
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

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

// A PulseAudio server of the test's own, with one null sink, that this process's clients use.
class PrivateServer {
public:
    PrivateServer()
    {
        char dir[] = "/tmp/stranarium-pulse-XXXXXX";
        m_dir = ::mkdtemp(dir);
        ::setenv("PULSE_SERVER", ("unix:" + m_dir + "/native").c_str(), 1);
        start();
    }
    ~PrivateServer()
    {
        kill(SIGTERM);
        fs::remove_all(m_dir);
    }
    bool start()
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM); // a test that crashes takes its server along
            ::setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
            ::setenv("PULSE_RUNTIME_PATH", (m_dir + "/runtime").c_str(), 1);
            ::setenv("HOME", m_dir.c_str(), 1);
            redirect(STDOUT_FILENO, "/dev/null");
            redirect(STDERR_FILENO, "/dev/null");
            const std::string socket =
                "module-native-protocol-unix auth-anonymous=1 socket=" + m_dir + "/native";
            ::execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                     "--use-pid-file=no", "-L", socket.c_str(), "-L", "module-null-sink sink_name=null",
                     static_cast<char *>(nullptr));
            ::_exit(127);
        }
        return waitFor([] { return std::system("pactl info >/dev/null 2>&1") == 0; }, 10s);
    }
    void kill(int signal)
    {
        if (m_pid > 0) {
            ::kill(m_pid, signal);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    const std::string &dir() const { return m_dir; }

private:
    std::string m_dir;
    pid_t m_pid = -1;
};

// The sink inputs as pactl lists them, cut at our stream's application name.
bool ourStreamListed()
{
    return capture("pactl list sink-inputs").find("application.name = \"Странарий\"") != std::string::npos;
}

class SoundServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!onPath("pulseaudio") || !onPath("pactl") || !onPath("parec"))
            GTEST_SKIP() << "PulseAudio and its utilities are not installed (tools/deps.sh installs them)";
        m_server = std::make_unique<PrivateServer>();
        ASSERT_EQ(std::system("pactl info >/dev/null 2>&1"), 0) << "the private sound server did not start";
    }
    std::unique_ptr<PrivateServer> m_server;
};

double seconds(MediaService &service, DeviceId id)
{
    return service.positionUs(id) / 1e6;
}

} // namespace

TEST_F(SoundServer, AnthemIsHeardWhilePlayingAndSilenceFollowsStop)
{
    const std::string recording = m_server->dir() + "/monitor.raw";
    const pid_t recorder = spawn({"parec", "-d", "null.monitor", "--raw", "--format=float32le",
                                  "--rate=44100", "--channels=2", "--latency-msec=20"},
                                 recording);
    constexpr double BytesPerSecond = 44100.0 * 2 * sizeof(float);
    auto recorded = [&] {
        return fs::exists(recording) ? static_cast<double>(fs::file_size(recording)) : 0.0;
    };
    ASSERT_TRUE(waitFor([&] { return recorded() > 0.2 * BytesPerSecond; }, 10s))
        << "the monitor records nothing";

    MediaService service;
    DeviceId id = 0;
    ASSERT_EQ(service.open(DatabasePath::fixed(Anthem), id), MciSuccess);
    const double playAt = recorded();
    ASSERT_EQ(service.play(id, nullptr), MciSuccess);
    ASSERT_TRUE(waitFor([&] { return seconds(service, id) >= 2.5; }, 20s));
    EXPECT_STREQ(service.output()->name(), "pulseaudio");
    const double stopAt = recorded();
    ASSERT_EQ(service.stop(id), MciSuccess);
    ASSERT_TRUE(waitFor([&] { return recorded() > stopAt + 1.2 * BytesPerSecond; }, 10s));
    ::kill(recorder, SIGTERM);
    ::waitpid(recorder, nullptr, 0);

    std::ifstream in(recording, std::ios::binary);
    std::vector<float> samples(static_cast<std::size_t>(recorded() / sizeof(float)));
    in.read(reinterpret_cast<char *>(samples.data()),
            static_cast<std::streamsize>(samples.size() * sizeof(float)));
    auto level = [&](double fromByte, double toByte, bool peak) {
        const auto from = static_cast<std::size_t>(fromByte / sizeof(float)) & ~std::size_t(1);
        const auto to = std::min(samples.size(), static_cast<std::size_t>(toByte / sizeof(float)));
        double sum = 0, max = 0;
        for (std::size_t i = from; i < to; ++i) {
            sum += double(samples[i]) * samples[i];
            max = std::max(max, double(std::fabs(samples[i])));
        }
        return peak ? max : std::sqrt(sum / std::max<std::size_t>(1, to - from));
    };
    // Music from half a second after Play (the stream's start and the piece's first note) to Stop;
    // nothing from the released notes' end on, while the stream is still open.
    const double music = level(playAt + 0.5 * BytesPerSecond, stopAt, false);
    EXPECT_GT(20 * std::log10(music), -40.0) << "RMS while playing";
    const double after = level(stopAt + 0.8 * BytesPerSecond, stopAt + 1.2 * BytesPerSecond, true);
    EXPECT_LT(20 * std::log10(after + 1e-12), -60.0) << "peak after Stop";
    std::printf("RMS while playing %.1f dBFS, peak after Stop %.1f dBFS\n", 20 * std::log10(music),
                20 * std::log10(after + 1e-12));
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
