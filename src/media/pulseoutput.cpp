// The sound server's output (PulseAudio, or PipeWire through its PulseAudio service), spoken to
// directly through libpulse-simple rather than FluidSynth's driver: the stream then carries the
// program's own name, its periods are ours, and a failed write tells at once that the server has
// gone. The library is loaded when the first anthem plays, like FluidSynth.
//
// libpulse-simple blocks without a deadline: connecting to a server that does not answer (one
// stopped, or hung) never returns, and neither does a write once the server's buffer is full. So
// every call into the library is made on the stream's own thread, and the output only ever waits
// for that thread up to a bound. A thread that overstays it is left behind with its connection:
// it frees the connection itself if the server ever answers, and otherwise ends with the process.
// What it shares with the output is held by both, so nothing it uses is freed under it.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <dlfcn.h>

#include <pulse/simple.h>

#include "media/audiooutput.h"

namespace media {

namespace {

using Clock = std::chrono::steady_clock;

// A local server connects in a few milliseconds and answers a write within one period; these are
// far beyond that, and short enough that an anthem waits little for its fallback.
constexpr auto ConnectBound = std::chrono::milliseconds(1500);
constexpr auto WriteBound = std::chrono::milliseconds(2000);
constexpr auto StopBound = std::chrono::milliseconds(300);
// Once the process is ending, a healthy server still has time to take the stream's close.
constexpr auto HurriedBound = std::chrono::milliseconds(50);

std::atomic<bool> hurrying{false};

struct PulseCalls {
    decltype(&::pa_simple_new) pa_simple_new = nullptr;
    decltype(&::pa_simple_free) pa_simple_free = nullptr;
    decltype(&::pa_simple_write) pa_simple_write = nullptr;
};

/// The library's calls, loaded once and kept; null when it is not installed.
const PulseCalls *pulseCalls()
{
    static const PulseCalls *calls = []() -> const PulseCalls * {
        void *library = ::dlopen("libpulse-simple.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return nullptr;
        auto *c = new PulseCalls;
        c->pa_simple_new = reinterpret_cast<decltype(c->pa_simple_new)>(::dlsym(library, "pa_simple_new"));
        c->pa_simple_free = reinterpret_cast<decltype(c->pa_simple_free)>(::dlsym(library, "pa_simple_free"));
        c->pa_simple_write =
            reinterpret_cast<decltype(c->pa_simple_write)>(::dlsym(library, "pa_simple_write"));
        if (!c->pa_simple_new || !c->pa_simple_free || !c->pa_simple_write) {
            delete c;
            return nullptr;
        }
        return c;
    }();
    return calls;
}

/// The icon and the role the mixers show beside the name. libpulse reads them from the environment
/// when it connects; a value the user has set is kept. They are set while the program starts, before
/// main and so before any thread exists, because changing the environment while other threads may
/// read it is not safe.
const bool streamPropertiesSet = [] {
    ::setenv("PULSE_PROP_application.icon_name", "ru.stranarium.Stranarium", 0);
    ::setenv("PULSE_PROP_media.role", "music", 0);
    return true;
}();

// 1024 frames, 23 ms at 44.1 kHz: 43 wake-ups a second, and under 50 ms from Play to sound.
constexpr int PeriodFrames = 1024;

/// What a stream's thread shares with its output; held by both.
struct Stream {
    enum class State { Connecting, Connected, Refused };

    Stream(const PulseCalls &calls, AudioSource &from, int rate)
        : pulse(calls), source(&from), sampleRate(rate)
    {
    }

    const PulseCalls &pulse;
    std::mutex mutex; // held while the thread renders, and for what follows
    std::condition_variable changed;
    AudioSource *source; // called only while !stopping
    const int sampleRate;
    State state = State::Connecting;
    bool stopping = false;
    bool ended = false; // the thread calls nothing more
    /// When the write in progress began; zero between writes.
    std::atomic<Clock::rep> writingSince{0};
};

/// Waits on `stream` until `done`, up to `bound`, or up to HurriedBound once the process ends.
template <class Done>
bool waitOn(Stream &stream, std::unique_lock<std::mutex> &lock, Clock::duration bound, Done done)
{
    const auto start = Clock::now();
    while (!done()) {
        const auto limit = hurrying ? std::min<Clock::duration>(bound, HurriedBound) : bound;
        const auto left = start + limit - Clock::now();
        if (left <= Clock::duration::zero())
            return false;
        // In slices, so that the end of the process is noticed while waiting.
        stream.changed.wait_for(lock, std::min<Clock::duration>(left, std::chrono::milliseconds(10)));
    }
    return true;
}

void runStream(std::shared_ptr<Stream> stream)
{
    const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(stream->sampleRate), 2};
    const std::uint32_t frameBytes = 2 * sizeof(float);
    // The server holds two periods; a write returns when there is room for the next one.
    const std::uint32_t period = PeriodFrames * frameBytes;
    const pa_buffer_attr attr{std::uint32_t(-1), 2 * period, std::uint32_t(-1), period, std::uint32_t(-1)};
    int error = 0;
    pa_simple *connection = stream->pulse.pa_simple_new(nullptr, "Странарий", PA_STREAM_PLAYBACK, nullptr,
                                                        "Гимн", &format, nullptr, &attr, &error);
    {
        std::lock_guard lock(stream->mutex);
        stream->state = connection ? Stream::State::Connected : Stream::State::Refused;
    }
    stream->changed.notify_all();

    std::vector<float> left(PeriodFrames), right(PeriodFrames), interleaved(2 * PeriodFrames);
    while (connection) {
        {
            std::lock_guard lock(stream->mutex);
            if (stream->stopping)
                break;
            stream->source->render(left.data(), right.data(), PeriodFrames);
        }
        for (int i = 0; i < PeriodFrames; ++i) {
            interleaved[2 * i] = left[i];
            interleaved[2 * i + 1] = right[i];
        }
        stream->writingSince = Clock::now().time_since_epoch().count();
        const int written = stream->pulse.pa_simple_write(connection, interleaved.data(),
                                                          interleaved.size() * sizeof(float), &error);
        stream->writingSince = 0;
        if (written < 0) {
            // The server has gone (or the stream was killed): the owner goes on without it.
            std::lock_guard lock(stream->mutex);
            if (!stream->stopping)
                stream->source->outputFailed();
            break;
        }
    }
    // Freeing without draining: what is still queued is at most two periods.
    if (connection)
        stream->pulse.pa_simple_free(connection);
    {
        std::lock_guard lock(stream->mutex);
        stream->ended = true;
    }
    stream->changed.notify_all();
}

class PulseOutput final : public AudioOutput {
public:
    explicit PulseOutput(const PulseCalls &pulse) : m_pulse(pulse) {}
    ~PulseOutput() override { stop(); }

    bool start(AudioSource &source, int sampleRate) override
    {
        stop();
        m_stream = std::make_shared<Stream>(m_pulse, source, sampleRate);
        m_thread = std::thread(runStream, m_stream);
        std::unique_lock lock(m_stream->mutex);
        waitOn(*m_stream, lock, ConnectBound,
               [this] { return m_stream->state != Stream::State::Connecting; });
        if (m_stream->state == Stream::State::Connected)
            return true;
        m_unanswered = m_stream->state == Stream::State::Connecting;
        lock.unlock();
        stop();
        return false;
    }

    void stop() override
    {
        if (!m_stream)
            return;
        // A thread still connecting, or in a write that has overstayed its bound, is not waited for.
        const bool blocked = stalled();
        std::unique_lock lock(m_stream->mutex);
        // From here on the thread renders no more, whether or not it ends in time.
        m_stream->stopping = true;
        const auto bound = blocked || m_stream->state == Stream::State::Connecting
            ? Clock::duration::zero()
            : Clock::duration(StopBound);
        const bool ended = waitOn(*m_stream, lock, bound, [this] { return m_stream->ended; });
        lock.unlock();
        if (ended)
            m_thread.join();
        else
            m_thread.detach();
        m_stream.reset();
    }

    bool stalled() const override
    {
        if (!m_stream)
            return false;
        const Clock::rep since = m_stream->writingSince;
        return since != 0 && Clock::now() - Clock::time_point(Clock::duration(since)) > WriteBound;
    }

    const char *name() const override { return "pulseaudio"; }
    /// Whether the last start failed for want of an answer rather than for want of a server.
    bool unanswered() const { return m_unanswered; }

private:
    const PulseCalls &m_pulse;
    std::shared_ptr<Stream> m_stream;
    std::thread m_thread;
    bool m_unanswered = false;
};

} // namespace

void loadDeviceLibraries()
{
    pulseCalls();
}

void hurryDeviceOutputs()
{
    hurrying = true;
}

std::unique_ptr<AudioOutput> openPulseOutput(AudioSource &source, int sampleRate, bool &unanswered)
{
    unanswered = false;
    const PulseCalls *pulse = pulseCalls();
    if (pulse == nullptr)
        return nullptr;
    auto output = std::make_unique<PulseOutput>(*pulse);
    if (!output->start(source, sampleRate)) {
        unanswered = output->unanswered();
        return nullptr;
    }
    return output;
}

} // namespace media
