#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "content/database.h"
#include "media/audiooutput.h"
#include "media/limiter.h"
#include "media/mcierror.h"
#include "media/midifile.h"

// The media-control service: devices opened by element, with the device chosen by the file's
// extension, driven by the commands of the Windows media-control interface the player was designed
// for. Commands return an MciError code (MciSuccess) instead of throwing: the player decides
// what a failure means. Only the sequencer exists, and it can be open once at a time.

namespace media {

using DeviceId = std::uint32_t;

enum class Mode { NotReady, Stopped, Playing, Paused, Seeking, Open };

enum class Notify { Successful, Superseded, Aborted, Failure };

/// A report that a play or resume has ended. Called on a thread of the service's (the audio thread,
/// or the thread of the command that interrupted the play); it must not call back into the service.
using NotifyCallback = std::function<void(DeviceId, Notify)>;

class Synthesizer;

class MediaService final : private AudioSource {
public:
    struct Options {
        /// SoundFonts tried in order; empty means the places where Linux distributions put one.
        std::vector<std::string> soundFonts;
        /// Makes the output at the first open, not yet started; empty means a BestOutput. The
        /// service starts it when sound is wanted and stops it when none has been for idleGrace.
        std::function<std::unique_ptr<AudioOutput>(AudioSource &, int sampleRate)> output;
        /// How long the output stays open after the sound has ended: a quick Pause and Play does
        /// not reopen it, and the released notes fade out.
        std::chrono::milliseconds idleGrace{1500};
        int sampleRate = 44100;
        /// The FluidSynth library file; empty means the system's (tests name one that is missing).
        std::string synthLibrary = {};
    };

    MediaService();
    explicit MediaService(Options options);
    ~MediaService() override;
    MediaService(const MediaService &) = delete;
    MediaService &operator=(const MediaService &) = delete;

    /// The process's service, over the system's sound device or the silent output.
    static MediaService &instance();

    /// Opens the database file `path` on the device for its extension.
    /// On success `id` names the device; the piece waits at its start, stopped.
    MciError open(const DatabasePath &path, DeviceId &id);
    MciError canPlay(DeviceId id, bool &result);
    MciError mode(DeviceId id, Mode &result);
    /// Plays from the current position to the end; `notify` hears when the play has ended.
    MciError play(DeviceId id, NotifyCallback notify);
    MciError pause(DeviceId id);
    MciError resume(DeviceId id, NotifyCallback notify);
    /// Stops; the position stays, so a later play goes on from it.
    MciError stop(DeviceId id);
    MciError close(DeviceId id);

    /// Prepares what the first open needs (the synthesizer's library and SoundFont, the sound
    /// server's library) on a thread of its own, and returns at once; an open that comes meanwhile
    /// waits for it. A failure is left to the open, which tries again and reports it as always.
    void prepare();

    /// The position of the open device, and the piece's length, in microseconds (for tests).
    std::uint64_t positionUs(DeviceId id);
    std::uint64_t lengthUs(DeviceId id);
    /// The output in use, once the first open has made it.
    AudioOutput *output();
    /// Whether the output is started (sound wanted, or wanted less than idleGrace ago).
    bool outputRunning();
    /// Waits up to `timeout` until outputRunning() is `running`; whether it came to be.
    bool waitOutputRunning(bool running, std::chrono::milliseconds timeout);
    /// How many voices of the synthesizer are sounding (0 when nothing is heard).
    int soundingVoices();

private:
    struct Device;
    struct Report {
        NotifyCallback callback;
        DeviceId id;
        Notify kind;
    };

    void render(float *left, float *right, int frames) override;
    void outputFailed() override;
    MciError ensureSynthesizer(); // under m_mutex
    void ensureOutput();          // not under m_mutex
    Device *find(DeviceId id);    // under m_mutex
    void endPlay(Notify kind);    // under m_mutex: queues the pending report, if any
    void soundEnded();            // under m_mutex: the idle grace begins
    void wakeKeeper();            // under m_mutex
    void wantDevice();            // under m_mutex: a play begins
    bool soundWanted() const;     // under m_mutex
    void keep();                  // the keeper thread
    void deliverReports();        // not under m_mutex

    Options m_options;
    std::mutex m_mutex;            // the devices and the synthesizer
    std::mutex m_reportMutex;      // held while reports are delivered
    std::vector<Report> m_reports; // under m_mutex
    std::unique_ptr<Synthesizer> m_synth;
    // The output is started and stopped only by the keeper thread, which sleeps without a deadline
    // while no output runs: no sound, no wake-ups. While one runs, it looks now and then whether
    // the device still takes sound.
    std::mutex m_outputMutex;                           // while the output is made; never waits on it
    std::unique_ptr<AudioOutput> m_output;              // made once, at the first open
    std::condition_variable m_keeperWake;               // with m_mutex
    std::condition_variable m_outputChanged;            // with m_mutex
    bool m_outputRunning = false;                       // under m_mutex
    bool m_outputFailed = false;                        // under m_mutex
    bool m_outputFellBack = false;                      // under m_mutex: running without its device
    bool m_retryDevice = false;                         // under m_mutex: a play since then
    bool m_endsWithProcess = false;                     // the process's instance()
    bool m_quitting = false;                            // under m_mutex
    std::chrono::steady_clock::time_point m_quietSince; // under m_mutex
    std::thread m_keeper;
    std::mutex m_prepareMutex;
    std::thread m_preparer;        // under m_prepareMutex
    bool m_prepareStarted = false; // under m_prepareMutex
    void finishPreparation();
    std::unique_ptr<Limiter> m_limiter; // under m_mutex
    std::unique_ptr<Device> m_device;
    DeviceId m_lastId = 0;
};

} // namespace media
