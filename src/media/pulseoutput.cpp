// The sound server's output (PulseAudio, or PipeWire through its PulseAudio service), spoken to
// directly through libpulse-simple rather than FluidSynth's driver: the stream then carries the
// program's own name, its periods are ours, and a failed write tells at once that the server has
// gone. The library is loaded when the first anthem plays, like FluidSynth.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include <dlfcn.h>

#include "media/audiooutput.h"

namespace media {

namespace {

// libpulse-simple's types, as its stable interface fixes them.
struct PaSampleSpec {
    int format;
    std::uint32_t rate;
    std::uint8_t channels;
};
struct PaBufferAttr {
    std::uint32_t maxlength, tlength, prebuf, minreq, fragsize;
};
constexpr int PaSampleFloat32Le = 5;
constexpr int PaStreamPlayback = 1;

struct PulseCalls {
    void *(*pa_simple_new)(const char *, const char *, int, const char *, const char *, const PaSampleSpec *,
                           const void *, const PaBufferAttr *, int *) = nullptr;
    void (*pa_simple_free)(void *) = nullptr;
    int (*pa_simple_write)(void *, const void *, std::size_t, int *) = nullptr;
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

class PulseOutput final : public AudioOutput {
public:
    explicit PulseOutput(const PulseCalls &pulse) : m_pulse(pulse) {}
    ~PulseOutput() override { stop(); }

    bool start(AudioSource &source, int sampleRate) override
    {
        stop();
        const PaSampleSpec format{PaSampleFloat32Le, static_cast<std::uint32_t>(sampleRate), 2};
        const std::uint32_t frameBytes = 2 * sizeof(float);
        // The server holds two periods; a write returns when there is room for the next one.
        const std::uint32_t period = PeriodFrames * frameBytes;
        const PaBufferAttr attr{std::uint32_t(-1), 2 * period, std::uint32_t(-1), period, std::uint32_t(-1)};
        int error = 0;
        m_stream = m_pulse.pa_simple_new(nullptr, "Странарий", PaStreamPlayback, nullptr, "Гимн", &format,
                                         nullptr, &attr, &error);
        if (m_stream == nullptr)
            return false;
        m_stopping = false;
        m_thread = std::thread(&PulseOutput::run, this, &source);
        return true;
    }

    void stop() override
    {
        if (m_thread.joinable()) {
            m_stopping = true;
            m_thread.join();
        }
        if (m_stream) {
            // Freeing without draining: what is still queued is at most two periods.
            m_pulse.pa_simple_free(m_stream);
            m_stream = nullptr;
        }
    }

    const char *name() const override { return "pulseaudio"; }

private:
    // 1024 frames, 23 ms at 44.1 kHz: 43 wake-ups a second, and under 50 ms from Play to sound.
    static constexpr int PeriodFrames = 1024;

    void run(AudioSource *source)
    {
        std::vector<float> left(PeriodFrames), right(PeriodFrames), interleaved(2 * PeriodFrames);
        while (!m_stopping) {
            source->render(left.data(), right.data(), PeriodFrames);
            for (int i = 0; i < PeriodFrames; ++i) {
                interleaved[2 * i] = left[i];
                interleaved[2 * i + 1] = right[i];
            }
            int error = 0;
            if (m_pulse.pa_simple_write(m_stream, interleaved.data(), interleaved.size() * sizeof(float),
                                        &error) < 0) {
                // The server has gone (or the stream was killed): the owner goes on without it.
                source->outputFailed();
                return;
            }
        }
    }

    const PulseCalls &m_pulse;
    void *m_stream = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
};

} // namespace

void loadDeviceLibraries()
{
    pulseCalls();
}

std::unique_ptr<AudioOutput> openPulseOutput(AudioSource &source, int sampleRate)
{
    const PulseCalls *pulse = pulseCalls();
    if (pulse == nullptr)
        return nullptr;
    auto output = std::make_unique<PulseOutput>(*pulse);
    if (!output->start(source, sampleRate))
        return nullptr;
    return output;
}

} // namespace media
