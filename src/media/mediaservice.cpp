#include "media/mediaservice.h"

#include <algorithm>
#include <cstring>

#include "media/mcierror.h"
#include "media/synthesizer.h"

namespace media {

struct MediaService::Device {
    DeviceId id = 0;
    MidiSequence sequence;
    std::size_t next = 0;       // the first event not yet sent
    std::int64_t position = 0;  // in frames
    std::int64_t end = 0;       // in frames
    Mode mode = Mode::Stopped;
    NotifyCallback pending;     // the report of the play or resume in progress
};

MediaService::MediaService() : MediaService(Options{}) {}

MediaService::MediaService(Options options) : m_options(std::move(options))
{
    if (m_options.soundFonts.empty())
        m_options.soundFonts = defaultSoundFontPlaces();
}

MediaService::~MediaService()
{
    // The output goes first: once it has stopped, nothing renders from the synthesizer.
    if (m_output)
        m_output->stop();
    m_output.reset();
}

MediaService &MediaService::instance()
{
    static MediaService service;
    return service;
}

int MediaService::ensureSynthesizer()
{
    if (!m_synth) {
        int error = MciSuccess;
        m_synth = Synthesizer::create(m_options.soundFonts, m_options.sampleRate, error, m_options.synthLibrary);
        return error;
    }
    return MciSuccess;
}

void MediaService::ensureOutput()
{
    std::lock_guard lock(m_outputMutex);
    if (m_output)
        return;
    // Kept running from here on: reopening a sound device for every anthem costs more than a
    // silent device that is idle.
    m_output = m_options.output ? m_options.output(*this, m_options.sampleRate)
                                : openBestOutput(*this, m_options.sampleRate);
}

int MediaService::preload()
{
    std::lock_guard lock(m_mutex);
    return ensureSynthesizer();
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

int MediaService::open(const DatabasePath &path, DeviceId &id)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_device)
            return MciDeviceInUse;
    }
    // The file is read without holding the lock, so that the sound goes on meanwhile.
    MidiSequence sequence;
    if (int error = loadMidiElement(path, sequence))
        return error;
    {
        std::lock_guard lock(m_mutex);
        if (int error = ensureSynthesizer())
            return error;
    }
    ensureOutput();
    std::lock_guard lock(m_mutex);
    if (m_device)
        return MciDeviceInUse;
    // Every piece starts from a synthesizer at power-on, whatever the last one left behind.
    m_synth->reset();
    auto device = std::make_unique<Device>();
    device->id = ++m_lastId;
    device->end = static_cast<std::int64_t>(sequence.durationUs * m_options.sampleRate / 1000000);
    device->sequence = std::move(sequence);
    id = device->id;
    m_device = std::move(device);
    return MciSuccess;
}

int MediaService::canPlay(DeviceId id, bool &result)
{
    std::lock_guard lock(m_mutex);
    if (!find(id))
        return MciInvalidDevice;
    result = true;
    return MciSuccess;
}

int MediaService::mode(DeviceId id, Mode &result)
{
    std::lock_guard lock(m_mutex);
    Device *device = find(id);
    if (!device)
        return MciInvalidDevice;
    result = device->mode;
    return MciSuccess;
}

int MediaService::play(DeviceId id, NotifyCallback notify)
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
        }
    }
    deliverReports();
    return MciSuccess;
}

int MediaService::pause(DeviceId id)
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
        }
    }
    deliverReports();
    return MciSuccess;
}

int MediaService::resume(DeviceId id, NotifyCallback notify)
{
    std::lock_guard lock(m_mutex);
    Device *device = find(id);
    if (!device)
        return MciInvalidDevice;
    if (device->mode != Mode::Paused)
        return MciNotPaused;
    device->mode = Mode::Playing;
    device->pending = std::move(notify);
    return MciSuccess;
}

int MediaService::stop(DeviceId id)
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
        }
    }
    deliverReports();
    return MciSuccess;
}

int MediaService::close(DeviceId id)
{
    {
        std::lock_guard lock(m_mutex);
        if (!find(id))
            return MciInvalidDevice;
        endPlay(Notify::Aborted);
        m_synth->releaseNotes();
        m_device.reset();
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
        while (done < frames) {
            int chunk = frames - done;
            Device *device = m_device.get();
            const bool playing = device && device->mode == Mode::Playing;
            if (playing) {
                const auto &events = device->sequence.events;
                while (device->next < events.size() && frameOf(events[device->next].timeUs) <= device->position)
                    m_synth->send(events[device->next++], device->sequence.sysex);
                if (device->position >= device->end) {
                    device->mode = Mode::Stopped;
                    m_synth->releaseNotes();
                    endPlay(Notify::Successful);
                    continue;
                }
                // Events fall on their own frame: the block is cut where the next one is due.
                std::int64_t limit = device->end;
                if (device->next < events.size())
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
    }
    deliverReports();
}

} // namespace media
