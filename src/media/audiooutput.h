#pragma once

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
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    /// Starts pulling from `source` at `sampleRate`; false when the output cannot start.
    virtual bool start(AudioSource &source, int sampleRate) = 0;
    /// Stops pulling; when it returns, render is not running and will not be called again.
    virtual void stop() = 0;
    virtual const char *name() const = 0;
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

/// A virtual clock for tests and measurements: nothing plays until advance() renders.
class OfflineOutput final : public AudioOutput {
public:
    bool start(AudioSource &source, int sampleRate) override;
    void stop() override;
    const char *name() const override { return "offline"; }

    int sampleRate() const { return m_sampleRate; }
    /// Renders `frames` frames on the calling thread, as fast as possible.
    void advance(std::int64_t frames);
    void advanceSeconds(double seconds) { advance(static_cast<std::int64_t>(seconds * m_sampleRate)); }
    /// Largest absolute sample value rendered since the last call.
    float takePeak();

private:
    AudioSource *m_source = nullptr;
    int m_sampleRate = 44100;
    float m_peak = 0;
};

/// A sound device of the system (PipeWire, PulseAudio or ALSA through FluidSynth's drivers), or
/// nothing when none opens. Library error printing is silenced while the devices are tried.
std::unique_ptr<AudioOutput> openDeviceOutput(AudioSource &source, int sampleRate);

/// The device output when one opens, else the silent output; both already started.
std::unique_ptr<AudioOutput> openBestOutput(AudioSource &source, int sampleRate);

} // namespace media
