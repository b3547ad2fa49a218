#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "media/audiooutput.h"
#include "media/midifile.h"

// The media-control service: devices opened by element, with the device chosen by the file's
// extension, driven by the commands of the Windows media-control interface the player was designed
// for. Commands return an MciError code (0 for success) instead of throwing: the player decides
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
        /// Makes the output at the first open; empty means openBestOutput.
        std::function<std::unique_ptr<AudioOutput>(AudioSource &, int sampleRate)> output;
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

    /// Opens `formed` (a database path, see openDatabaseFile) on the device for its extension.
    /// On success `id` names the device; the piece waits at its start, stopped.
    int open(const DatabasePath &path, DeviceId &id);
    int canPlay(DeviceId id, bool &result);
    int mode(DeviceId id, Mode &result);
    /// Plays from the current position to the end; `notify` hears when the play has ended.
    int play(DeviceId id, NotifyCallback notify);
    int pause(DeviceId id);
    int resume(DeviceId id, NotifyCallback notify);
    /// Stops; the position stays, so a later play goes on from it.
    int stop(DeviceId id);
    int close(DeviceId id);

    /// Loads the SoundFont ahead of the first open (safe to call from any thread, any number of times).
    int preload();

    /// The position of the open device, and the piece's length, in microseconds (for tests).
    std::uint64_t positionUs(DeviceId id);
    std::uint64_t lengthUs(DeviceId id);
    /// The output in use, once the first open has made it.
    AudioOutput *output();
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
    int ensureSynthesizer();          // under m_mutex
    void ensureOutput();              // not under m_mutex
    Device *find(DeviceId id);        // under m_mutex
    void endPlay(Notify kind);        // under m_mutex: queues the pending report, if any
    void deliverReports();            // not under m_mutex

    Options m_options;
    std::mutex m_mutex;               // the devices and the synthesizer
    std::mutex m_reportMutex;         // held while reports are delivered
    std::vector<Report> m_reports;    // under m_mutex
    std::unique_ptr<Synthesizer> m_synth;
    std::mutex m_outputMutex;
    std::unique_ptr<AudioOutput> m_output;  // made once, at the first open
    std::unique_ptr<Device> m_device;
    DeviceId m_lastId = 0;
};

} // namespace media
