#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Where the synthesized sound goes. An output pulls blocks of stereo frames from its source at its
// own pace: a sound device as fast as the device plays, the silent output in real time, the offline
// output whenever its owner advances its virtual clock.

namespace media {

class AudioSource {
public:
    virtual ~AudioSource() = default;
    /// Fills `frames` frames of each channel. Called from the output's thread.
    virtual void render(float *left, float *right, int frames) = 0;
    /// The output has stopped pulling for good (its device has gone). Called from the output's
    /// thread, which calls nothing more afterwards; the owner still has to stop the output.
    virtual void outputFailed() {}
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    /// Starts pulling from `source` at `sampleRate`; false when the output cannot start.
    virtual bool start(AudioSource &source, int sampleRate) = 0;
    /// Stops pulling; when it returns, render is not running and will not be called again.
    virtual void stop() = 0;
    /// A name that lives as long as the program (a literal).
    virtual const char *name() const = 0;
    /// After a failure of its device: goes on pulling from `source` in real time without sound.
    /// False when the output has nothing to fall back to.
    virtual bool fallBack(AudioSource &, int) { return false; }
    /// Whether the device has stopped taking sound: a write to it has waited past a bound. The
    /// owner then falls back; the device is never waited for longer. Called from the owner's thread.
    virtual bool stalled() const { return false; }
    /// Whether the output goes on without the device it is for (none opened, or it fell back),
    /// so that a later start may find the device again. Called from the owner's thread.
    virtual bool withoutDevice() const { return false; }
};

/// No sound, paced by the wall clock, so that a piece lasts as long as it would sound.
class SilentOutput final : public AudioOutput {
public:
    ~SilentOutput() override;
    bool start(AudioSource &source, int sampleRate) override;
    void stop() override;
    const char *name() const override { return "silent"; }

private:
    void run(AudioSource *source, int sampleRate);

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
};

/// A virtual clock for tests and measurements: nothing plays until advance() renders. The clock is
/// its owner's: advance() renders whether or not the output is started (once it has been started),
/// and the output only records whether it is.
class OfflineOutput final : public AudioOutput {
public:
    bool start(AudioSource &source, int sampleRate) override;
    void stop() override;
    const char *name() const override { return "offline"; }
    bool running() const { return m_running; }
    int starts() const { return m_starts; }

    int sampleRate() const { return m_sampleRate; }
    /// Renders `frames` frames on the calling thread, as fast as possible.
    void advance(std::int64_t frames);
    void advanceSeconds(double seconds) { advance(static_cast<std::int64_t>(seconds * m_sampleRate)); }
    /// Largest absolute sample value rendered since the last call.
    float takePeak();
    struct Level {
        float peak;
        double rms; ///< over both channels
    };
    /// The peak and the RMS level of what was rendered since the last call (the peak is taken too).
    Level takeLevel();

private:
    AudioSource *m_source = nullptr;
    int m_sampleRate = 44100;
    float m_peak = 0;
    double m_sumOfSquares = 0;
    std::int64_t m_samples = 0;
    std::atomic<bool> m_running{false};
    std::atomic<int> m_starts{0};
};

/// Loads the libraries the device outputs need, so that the first start does not wait for them.
void loadDeviceLibraries();

/// For the end of the process: from now on, device outputs wait for their sound server only
/// briefly when they start or stop, and leave a server that does not answer behind.
void hurryDeviceOutputs();

/// The sound server's stream (PulseAudio or PipeWire), started; nothing when none answers within
/// a bound (a server that has stopped answering is not waited for). `unanswered` tells that a
/// server is there but gave no answer.
std::unique_ptr<AudioOutput> openPulseOutput(AudioSource &source, int sampleRate, bool &unanswered);

/// The hardware through FluidSynth's audio driver `driver` (a literal: "alsa"), started; nothing when
/// FluidSynth lacks the driver or the device does not open.
std::unique_ptr<AudioOutput> openFluidOutput(const char *driver, AudioSource &source, int sampleRate);

/// A sound device of the system: the sound server's stream, else the hardware through FluidSynth's
/// ALSA driver; started, or nothing when none opens. Library error printing is silenced.
std::unique_ptr<AudioOutput> openDeviceOutput(AudioSource &source, int sampleRate);

/// The device output whenever one opens, else the silent output. Each start tries the devices
/// afresh, so a sound server that has come (or come back) since the last start is used. Its name
/// may be asked from any thread: it is the device's while one is in use, else "silent".
class BestOutput final : public AudioOutput {
public:
    ~BestOutput() override { stop(); }
    bool start(AudioSource &source, int sampleRate) override;
    void stop() override;
    const char *name() const override { return m_name; }
    bool fallBack(AudioSource &source, int sampleRate) override;
    bool stalled() const override { return m_device && m_device->stalled(); }
    bool withoutDevice() const override { return !m_device; }

private:
    std::unique_ptr<AudioOutput> m_device;
    SilentOutput m_silent;
    std::atomic<const char *> m_name{m_silent.name()};
};

} // namespace media
