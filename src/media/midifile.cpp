#include "media/midifile.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "media/mcierror.h"
#include "media/midiconstants.h"

namespace media {

namespace {

// Longer pieces are taken for damage: tick counts near their limits would overflow the clock.
constexpr std::uint64_t MaxDurationUs = std::uint64_t(1) << 40; // about 12 days
constexpr std::uint32_t DefaultTempo = 500000;                  // microseconds per quarter note

std::uint32_t be32(const std::uint8_t *p)
{
    return (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
std::uint16_t be16(const std::uint8_t *p)
{
    return std::uint16_t((p[0] << 8) | p[1]);
}
std::uint32_t le32(const std::uint8_t *p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

struct TrackEvent {
    std::uint64_t tick;
    MidiEvent event;
};

struct Track {
    std::vector<TrackEvent> events;
    std::map<std::uint64_t, std::uint32_t> tempos; // tick -> microseconds per quarter; last one wins
    std::uint64_t endTick = 0;
};

// Data bytes after the status of each channel message kind (0x8n..0xEn).
int channelDataLength(std::uint8_t status)
{
    const int kind = status & midi::KindMask;
    return (kind == midi::ProgramChange || kind == midi::ChannelPressure) ? 1 : 2;
}

class TrackReader {
public:
    TrackReader(const std::uint8_t *data, std::size_t size, std::vector<std::uint8_t> &sysex)
        : m_p(data), m_end(data + size), m_sysex(sysex)
    {
    }

    MciError read(Track &track)
    {
        std::uint64_t tick = 0;
        std::uint8_t running = 0;
        while (m_p < m_end) {
            std::uint32_t delta;
            if (const MciError e = vlq(delta))
                return e;
            tick += delta;
            if (m_p >= m_end)
                return MciDamagedFile;
            std::uint8_t status = *m_p;
            if ((status & midi::StatusBit) == 0) {
                // Running status. Meta events and system exclusive messages do not cancel it: files
                // in the wild rely on that.
                if (running == 0)
                    return MciDamagedFile;
                status = running;
            } else {
                ++m_p;
            }
            if (status < midi::SystemExclusive) {
                running = status;
                MidiEvent event;
                event.status = status;
                const int length = channelDataLength(status);
                if (m_end - m_p < length)
                    return MciDamagedFile;
                event.data1 = m_p[0];
                event.data2 = length == 2 ? m_p[1] : 0;
                if ((event.data1 | event.data2) & midi::StatusBit)
                    return MciDamagedFile;
                m_p += length;
                track.events.push_back({tick, event});
            } else if (status == midi::Meta) {
                if (m_p >= m_end)
                    return MciDamagedFile;
                const std::uint8_t type = *m_p++;
                std::uint32_t length;
                if (const MciError e = vlq(length))
                    return e;
                if (std::uint64_t(m_end - m_p) < length)
                    return MciDamagedFile;
                if (type == midi::SetTempo) {
                    if (length != 3)
                        return MciDamagedFile;
                    const std::uint32_t tempo = (m_p[0] << 16) | (m_p[1] << 8) | m_p[2];
                    if (tempo == 0)
                        return MciDamagedFile;
                    track.tempos[tick] = tempo;
                }
                m_p += length;
                if (type == midi::EndOfTrack) {
                    track.endTick = tick;
                    return MciSuccess; // whatever follows the end of the track is not read
                }
            } else if (status == midi::SystemExclusive || status == midi::EndOfExclusive) {
                std::uint32_t length;
                if (const MciError e = vlq(length))
                    return e;
                if (std::uint64_t(m_end - m_p) < length)
                    return MciDamagedFile;
                // A 0xF7 packet is an escape (or a continuation of a divided message): raw bytes
                // that the synthesizer has no use for.
                if (status == midi::SystemExclusive) {
                    std::uint32_t body = length;
                    if (body > 0 && m_p[body - 1] == midi::EndOfExclusive)
                        --body;
                    MidiEvent event;
                    event.status = midi::SystemExclusive;
                    event.sysexOffset = static_cast<std::uint32_t>(m_sysex.size());
                    event.sysexLength = body;
                    m_sysex.insert(m_sysex.end(), m_p, m_p + body);
                    track.events.push_back({tick, event});
                }
                m_p += length;
            } else {
                // System common and real-time messages have no place in a file.
                return MciDamagedFile;
            }
        }
        // A track that lacks its end marker ends with its last event.
        track.endTick = tick;
        return MciSuccess;
    }

private:
    MciError vlq(std::uint32_t &value)
    {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (m_p >= m_end)
                return MciDamagedFile;
            const std::uint8_t byte = *m_p++;
            value = (value << 7) | (byte & 0x7F);
            if ((byte & 0x80) == 0)
                return MciSuccess;
        }
        return MciDamagedFile;
    }

    const std::uint8_t *m_p;
    const std::uint8_t *m_end;
    std::vector<std::uint8_t> &m_sysex;
};

// Converts ticks to microseconds over a tempo map.
class Clock {
public:
    Clock(std::uint16_t division, const std::map<std::uint64_t, std::uint32_t> &tempos)
    {
        if (division & 0x8000) {
            const int fps = -static_cast<std::int8_t>(division >> 8);
            const int perFrame = division & 0xFF;
            // 29 stands for 30 drop-frame, 29.97 frames a second.
            m_smpteTicksPerSecondX100 = (fps == 29 ? 2997 : fps * 100) * std::uint64_t(perFrame);
            return;
        }
        m_ticksPerQuarter = division;
        std::uint64_t tick = 0;
        unsigned __int128 us = 0;
        std::uint32_t tempo = DefaultTempo;
        for (auto [at, value] : tempos) {
            us += static_cast<unsigned __int128>(at - tick) * tempo / m_ticksPerQuarter;
            tick = at;
            tempo = value;
            m_segments.push_back({tick, us, tempo});
        }
    }

    // Saturates: the caller rejects anything beyond MaxDurationUs.
    std::uint64_t us(std::uint64_t tick) const
    {
        unsigned __int128 result;
        if (m_smpteTicksPerSecondX100 != 0) {
            result = static_cast<unsigned __int128>(tick) * 100000000 / m_smpteTicksPerSecondX100;
        } else {
            std::uint64_t from = 0;
            unsigned __int128 base = 0;
            std::uint32_t tempo = DefaultTempo;
            auto next = std::upper_bound(m_segments.begin(), m_segments.end(), tick,
                                         [](std::uint64_t t, const Segment &s) { return t < s.tick; });
            if (next != m_segments.begin()) {
                const Segment &s = *(next - 1);
                from = s.tick;
                base = s.us;
                tempo = s.tempo;
            }
            result = base + static_cast<unsigned __int128>(tick - from) * tempo / m_ticksPerQuarter;
        }
        return result > MaxDurationUs ? MaxDurationUs + 1 : static_cast<std::uint64_t>(result);
    }

private:
    struct Segment {
        std::uint64_t tick;
        unsigned __int128 us;
        std::uint32_t tempo;
    };
    std::uint64_t m_smpteTicksPerSecondX100 = 0;
    std::uint32_t m_ticksPerQuarter = 0;
    std::vector<Segment> m_segments;
};

// The Standard MIDI File inside a RIFF "RMID" file: its "data" chunk.
MciError unwrapRiff(std::span<const std::uint8_t> &bytes)
{
    if (bytes.size() < 12 || std::memcmp(bytes.data() + 8, "RMID", 4) != 0)
        return MciNotMidiFile;
    std::size_t pos = 12;
    while (bytes.size() - pos >= 8) {
        const std::uint32_t length = le32(bytes.data() + pos + 4);
        if (std::memcmp(bytes.data() + pos, "data", 4) == 0) {
            if (bytes.size() - pos - 8 < length)
                return MciTruncatedFile;
            bytes = bytes.subspan(pos + 8, length);
            return MciSuccess;
        }
        const std::uint64_t next = pos + 8 + std::uint64_t(length) + (length & 1);
        if (next > bytes.size())
            break;
        pos = static_cast<std::size_t>(next);
    }
    return MciNotMidiFile;
}

} // namespace

namespace {

struct Header {
    int format = 0;
    int trackCount = 0;
    std::uint16_t division = 0;
    std::size_t tracksAt = 0; // where the chunks after the header begin
};

MciError readHeader(std::span<const std::uint8_t> bytes, Header &header)
{
    const std::size_t magic = std::min<std::size_t>(bytes.size(), 4);
    if (bytes.empty() || std::memcmp(bytes.data(), "MThd", magic) != 0)
        return MciNotMidiFile;
    if (bytes.size() < 8)
        return MciTruncatedFile;
    const std::uint32_t headerLength = be32(bytes.data() + 4);
    if (headerLength < 6)
        return MciDamagedFile;
    if (bytes.size() - 8 < headerLength)
        return MciTruncatedFile;
    header.format = be16(bytes.data() + 8);
    header.trackCount = be16(bytes.data() + 10);
    header.division = be16(bytes.data() + 12);
    header.tracksAt = 8 + std::size_t(headerLength);
    if (header.format > 2)
        return MciUnsupportedFile;
    const std::uint16_t division = header.division;
    if (header.trackCount == 0 || division == 0 || ((division & 0x8000) && (division & 0xFF) == 0))
        return MciDamagedFile;
    if (division & 0x8000) {
        const int fps = -static_cast<std::int8_t>(division >> 8);
        if (fps != 24 && fps != 25 && fps != 29 && fps != 30)
            return MciDamagedFile;
    }
    return MciSuccess;
}

MciError readTracks(std::span<const std::uint8_t> bytes, const Header &header, std::vector<Track> &tracks,
                    std::vector<std::uint8_t> &sysex)
{
    std::size_t pos = header.tracksAt;
    while (static_cast<int>(tracks.size()) < header.trackCount) {
        // Chunks of other kinds are skipped; bytes after the last track are not read.
        if (bytes.size() - pos < 8)
            return MciTruncatedFile;
        const std::uint32_t length = be32(bytes.data() + pos + 4);
        if (bytes.size() - pos - 8 < length)
            return MciTruncatedFile;
        if (std::memcmp(bytes.data() + pos, "MTrk", 4) == 0) {
            Track track;
            TrackReader reader(bytes.data() + pos + 8, length, sysex);
            if (const MciError error = reader.read(track))
                return error;
            tracks.push_back(std::move(track));
        }
        pos += 8 + std::size_t(length);
    }
    return MciSuccess;
}

// Puts the tracks' events on one time line and sets the piece's duration.
void placeEvents(const std::vector<Track> &tracks, const Header &header, MidiSequence &sequence)
{
    auto place = [&](const Track &track, const Clock &clock, std::uint64_t offsetUs) {
        for (const TrackEvent &e : track.events) {
            MidiEvent event = e.event;
            event.timeUs = offsetUs + clock.us(e.tick);
            sequence.events.push_back(event);
        }
        return offsetUs + clock.us(track.endTick);
    };
    if (header.format == 2) {
        // Independent patterns, each with its own tempo, one after another.
        std::uint64_t offset = 0;
        for (const Track &track : tracks) {
            offset = place(track, Clock(header.division, track.tempos), offset);
            if (offset > MaxDurationUs)
                break;
        }
        sequence.durationUs = offset;
        return;
    }
    // One tempo map for all tracks, whichever track holds the changes.
    std::map<std::uint64_t, std::uint32_t> tempos;
    for (const Track &track : tracks)
        for (auto [tick, tempo] : track.tempos)
            tempos[tick] = tempo;
    const Clock clock(header.division, tempos);
    for (const Track &track : tracks)
        sequence.durationUs = std::max(sequence.durationUs, place(track, clock, 0));
    std::stable_sort(sequence.events.begin(), sequence.events.end(),
                     [](const MidiEvent &a, const MidiEvent &b) { return a.timeUs < b.timeUs; });
}

} // namespace

MidiReadResult readMidiFile(std::span<const std::uint8_t> bytes)
{
    MidiReadResult result;
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "RIFF", 4) == 0) {
        if ((result.error = unwrapRiff(bytes)) != MciSuccess)
            return result;
    }
    Header header;
    if ((result.error = readHeader(bytes, header)) != MciSuccess)
        return result;
    MidiSequence &sequence = result.sequence;
    sequence.format = header.format;
    sequence.trackCount = header.trackCount;
    std::vector<Track> tracks;
    if ((result.error = readTracks(bytes, header, tracks, sequence.sysex)) != MciSuccess)
        return result;
    placeEvents(tracks, header, sequence);
    if (sequence.durationUs > MaxDurationUs) {
        result.error = MciDamagedFile;
        result.sequence = {};
    }
    return result;
}

} // namespace media
