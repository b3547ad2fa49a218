#include "media/mediaservice.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "media/anthemfile.h"
#include "media/synthesizer.h"

namespace media {

namespace {
// The loudest a sample may be: 1 dB under full scale.
constexpr float Ceiling = 0.891f;
// Channel messages sent in one rendered block at most. A piece that asks for more at one instant
// (a million notes at its start) has the rest sent in the blocks after, a little late, instead of
// holding the service, and every command waiting on it, for seconds.
constexpr int MaxEventsPerBlock = 256;
// How often the keeper looks whether the running output's device still takes sound.
constexpr auto StallCheck = std::chrono::milliseconds(250);
} // namespace

struct MediaService::Device {
    DeviceId id = 0;
    MidiSequence sequence;
    std::size_t next = 0;      // the first event not yet sent
    std::int64_t position = 0; // in frames
    std::int64_t end = 0;      // in frames
    Mode mode = Mode::Stopped;
    NotifyCallback pending; // the report of the play or resume in progress
};

MediaService::MediaService() : MediaService(Options{}) {}

MediaService::MediaService(Options options)
    : m_options(std::move(options)), m_limiter(std::make_unique<Limiter>(m_options.sampleRate, Ceiling))
{
    if (m_options.soundFonts.empty())
        m_options.soundFonts = defaultSoundFontPlaces();
}

MediaService::~MediaService()
{
    // The process's service goes at exit, which waits for no sound server.
    if (m_endsWithProcess)
        hurryDeviceOutputs();
    finishPreparation();
    if (m_keeper.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_quitting = true;
        }
        m_keeperWake.notify_all();
        m_keeper.join();
    }
    // The output goes first: once it has stopped, nothing renders from the synthesizer.
    if (m_output)
        m_output->stop();
    m_output.reset();
}

MediaService &MediaService::instance()
{
    static MediaService &service = []() -> MediaService & {
        static MediaService made;
        made.m_endsWithProcess = true;
        return made;
    }();
    return service;
}

MciError MediaService::ensureSynthesizer()
{
    if (!m_synth) {
        MciError error = MciSuccess;
        m_synth =
            Synthesizer::create(m_options.soundFonts, m_options.sampleRate, error, m_options.synthLibrary);
        return error;
    }
    return MciSuccess;
}

void MediaService::ensureOutput()
{
    // Making the output opens no device (the keeper starts it), so this never waits for one.
    std::lock_guard lock(m_outputMutex);
    if (m_output)
        return;
    m_output =
        m_options.output ? m_options.output(*this, m_options.sampleRate) : std::make_unique<BestOutput>();
    m_keeper = std::thread(&MediaService::keep, this);
}

bool MediaService::soundWanted() const
{
    return m_device && m_device->mode == Mode::Playing;
}

void MediaService::wakeKeeper()
{
    m_keeperWake.notify_all();
}

void MediaService::wantDevice()
{
    // A play while the output goes on without its device tries the device again: the server
    // may be back.
    if (m_outputFellBack)
        m_retryDevice = true;
    wakeKeeper();
}

void MediaService::soundEnded()
{
    m_quietSince = std::chrono::steady_clock::now();
    wakeKeeper();
}

void MediaService::outputFailed()
{
    std::lock_guard lock(m_mutex);
    m_outputFailed = true;
    wakeKeeper();
}

void MediaService::keep()
{
    // The output is started and stopped here and nowhere else, with no lock held: a device may take
    // its bound to answer, and the commands go on meanwhile. Only this thread touches the output
    // once it is made.
    enum class Action { Start, Stop, FallBack };
    for (;;) {
        std::unique_lock lock(m_mutex);
        if (m_quitting)
            return;
        const auto now = std::chrono::steady_clock::now();
        std::optional<Action> action;
        if (m_outputRunning && (m_outputFailed || m_output->stalled())) {
            action = Action::FallBack;
        } else if (soundWanted() && (!m_outputRunning || m_retryDevice)) {
            action = Action::Start;
        } else if (!soundWanted() && m_outputRunning && now >= m_quietSince + m_options.idleGrace) {
            action = Action::Stop;
        }
        if (!action) {
            // A running output is looked at now and then; with nothing running, no wake-ups.
            auto due = std::chrono::steady_clock::time_point::max();
            if (m_outputRunning)
                due = now + StallCheck;
            if (m_outputRunning && !soundWanted())
                due = std::min(due, m_quietSince + m_options.idleGrace);
            if (due == std::chrono::steady_clock::time_point::max())
                m_keeperWake.wait(lock);
            else
                m_keeperWake.wait_until(lock, due);
            continue;
        }
        m_retryDevice = false;
        // The output's thread renders under m_mutex: it is started and stopped without it.
        lock.unlock();
        switch (*action) {
        case Action::Start:
            m_output->start(*this, m_options.sampleRate);
            break;
        case Action::Stop:
            m_output->stop();
            break;
        case Action::FallBack:
            if (!m_output->fallBack(*this, m_options.sampleRate))
                m_output->stop();
            break;
        }
        lock.lock();
        // An output that cannot start (or fall back) counts as started all the same, until the
        // sound has ended: trying again and again would only spin. The position is then held, and
        // the play ends when the piece is closed.
        m_outputRunning = *action != Action::Stop;
        m_outputFailed = false;
        m_outputFellBack = *action != Action::Stop && m_output->withoutDevice();
        m_outputChanged.notify_all();
    }
}

void MediaService::prepare()
{
    std::lock_guard lock(m_prepareMutex);
    if (m_prepareStarted)
        return;
    m_prepareStarted = true;
    m_preparer = std::thread([this] {
        // The slow part, SoundFont loading, runs outside the service's lock.
        MciError error = MciSuccess;
        auto synth =
            Synthesizer::create(m_options.soundFonts, m_options.sampleRate, error, m_options.synthLibrary);
        // A reset selects the default instruments, whose samples are then loaded here and not by
        // the first open.
        if (synth)
            synth->reset();
        loadDeviceLibraries();
        std::lock_guard lock(m_mutex);
        if (!m_synth)
            m_synth = std::move(synth);
    });
}

void MediaService::finishPreparation()
{
    std::lock_guard lock(m_prepareMutex);
    if (m_preparer.joinable())
        m_preparer.join();
}

MediaService::Device *MediaService::find(DeviceId id)
{
    return (m_device && m_device->id == id) ? m_device.get() : nullptr;
}

void MediaService::endPlay(Notify kind)
{
    if (m_device && m_device->pending) {
        m_reports.push_back({std::move(m_device->pending), m_device->id, kind});
        m_device->pending = nullptr;
    }
}

void MediaService::deliverReports()
{
    // Held through the calls, so that a command that returns has seen every report of its device
    // delivered: a receiver may go away once it has closed its device.
    std::lock_guard delivering(m_reportMutex);
    for (;;) {
        std::vector<Report> reports;
        {
            std::lock_guard lock(m_mutex);
            reports.swap(m_reports);
        }
        if (reports.empty())
            return;
        for (Report &report : reports)
            report.callback(report.id, report.kind);
    }
}

MciError MediaService::open(const DatabasePath &path, DeviceId &id)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_device)
            return MciDeviceInUse;
    }
    // The file is read without holding the lock, so that the sound goes on meanwhile.
    MidiSequence sequence;
    finishPreparation();
    if (const MciError error = loadMidiElement(path, sequence))
        return error;
    {
        std::lock_guard lock(m_mutex);
        if (const MciError error = ensureSynthesizer())
            return error;
    }
    ensureOutput();
    std::lock_guard lock(m_mutex);
    if (m_device)
        return MciDeviceInUse;
    // Every piece starts from a synthesizer at power-on, whatever the last one left behind.
    m_synth->reset();
    m_limiter->reset();
    auto device = std::make_unique<Device>();
    device->id = ++m_lastId;
    device->end = static_cast<std::int64_t>(sequence.durationUs * m_options.sampleRate / 1000000);
    device->sequence = std::move(sequence);
    id = device->id;
    m_device = std::move(device);
    return MciSuccess;
}

MciError MediaService::canPlay(DeviceId id, bool &result)
{
    std::lock_guard lock(m_mutex);
    if (!find(id))
        return MciInvalidDevice;
    result = true;
    return MciSuccess;
}

MciError MediaService::mode(DeviceId id, Mode &result)
{
    std::lock_guard lock(m_mutex);
    Device *device = find(id);
    if (!device)
        return MciInvalidDevice;
    result = device->mode;
    return MciSuccess;
}

MciError MediaService::play(DeviceId id, NotifyCallback notify)
{
    {
        std::lock_guard lock(m_mutex);
        Device *device = find(id);
        if (!device)
            return MciInvalidDevice;
        if (device->mode == Mode::Playing)
            endPlay(Notify::Superseded);
        if (device->position >= device->end) {
            // Nothing left to play: the play ends at once.
            device->mode = Mode::Stopped;
            if (notify)
                m_reports.push_back({std::move(notify), id, Notify::Successful});
        } else {
            device->mode = Mode::Playing;
            device->pending = std::move(notify);
            wantDevice();
        }
    }
    deliverReports();
    return MciSuccess;
}

MciError MediaService::pause(DeviceId id)
{
    {
        std::lock_guard lock(m_mutex);
        Device *device = find(id);
        if (!device)
            return MciInvalidDevice;
        if (device->mode == Mode::Playing) {
            device->mode = Mode::Paused;
            m_synth->releaseNotes();
            endPlay(Notify::Aborted);
            soundEnded();
        }
    }
    deliverReports();
    return MciSuccess;
}

MciError MediaService::resume(DeviceId id, NotifyCallback notify)
{
    std::lock_guard lock(m_mutex);
    Device *device = find(id);
    if (!device)
        return MciInvalidDevice;
    if (device->mode != Mode::Paused)
        return MciNotPaused;
    device->mode = Mode::Playing;
    device->pending = std::move(notify);
    wantDevice();
    return MciSuccess;
}

MciError MediaService::stop(DeviceId id)
{
    {
        std::lock_guard lock(m_mutex);
        Device *device = find(id);
        if (!device)
            return MciInvalidDevice;
        if (device->mode == Mode::Playing || device->mode == Mode::Paused) {
            device->mode = Mode::Stopped;
            m_synth->releaseNotes();
            endPlay(Notify::Aborted);
            soundEnded();
        }
    }
    deliverReports();
    return MciSuccess;
}

MciError MediaService::close(DeviceId id)
{
    {
        std::lock_guard lock(m_mutex);
        if (!find(id))
            return MciInvalidDevice;
        endPlay(Notify::Aborted);
        m_synth->releaseNotes();
        m_device.reset();
        soundEnded();
    }
    deliverReports();
    return MciSuccess;
}

std::uint64_t MediaService::positionUs(DeviceId id)
{
    std::lock_guard lock(m_mutex);
    Device *device = find(id);
    return device ? static_cast<std::uint64_t>(device->position) * 1000000 / m_options.sampleRate : 0;
}

std::uint64_t MediaService::lengthUs(DeviceId id)
{
    std::lock_guard lock(m_mutex);
    Device *device = find(id);
    return device ? device->sequence.durationUs : 0;
}

AudioOutput *MediaService::output()
{
    std::lock_guard lock(m_outputMutex);
    return m_output.get();
}

bool MediaService::outputRunning()
{
    std::lock_guard lock(m_mutex);
    return m_outputRunning;
}

bool MediaService::waitOutputRunning(bool running, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_outputChanged.wait_for(lock, timeout, [&] { return m_outputRunning == running; });
}

int MediaService::soundingVoices()
{
    std::lock_guard lock(m_mutex);
    return m_synth ? m_synth->activeVoices() : 0;
}

void MediaService::render(float *left, float *right, int frames)
{
    {
        std::lock_guard lock(m_mutex);
        const std::int64_t rate = m_options.sampleRate;
        auto frameOf = [rate](std::uint64_t us) { return static_cast<std::int64_t>(us * rate / 1000000); };
        int done = 0;
        int budget = MaxEventsPerBlock;
        while (done < frames) {
            int chunk = frames - done;
            Device *device = m_device.get();
            const bool playing = device && device->mode == Mode::Playing;
            if (playing) {
                const auto &events = device->sequence.events;
                while (budget > 0 && device->next < events.size() &&
                       frameOf(events[device->next].timeUs) <= device->position) {
                    m_synth->send(events[device->next++], device->sequence.sysex);
                    --budget;
                }
                if (device->position >= device->end) {
                    device->mode = Mode::Stopped;
                    m_synth->releaseNotes();
                    endPlay(Notify::Successful);
                    soundEnded();
                    continue;
                }
                // Events fall on their own frame: the block is cut where the next one is due, unless
                // the block has sent all it may.
                std::int64_t limit = device->end;
                if (budget > 0 && device->next < events.size())
                    limit = std::min(limit, frameOf(events[device->next].timeUs));
                chunk = static_cast<int>(std::min<std::int64_t>(chunk, limit - device->position));
            }
            if (m_synth && (playing || m_synth->activeVoices() > 0)) {
                m_synth->write(left + done, right + done, chunk);
            } else {
                std::memset(left + done, 0, sizeof(float) * chunk);
                std::memset(right + done, 0, sizeof(float) * chunk);
            }
            if (playing)
                device->position += chunk;
            done += chunk;
        }
        m_limiter->process(left, right, frames);
    }
    deliverReports();
}

} // namespace media
