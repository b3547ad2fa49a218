#include "media/midifile.h"
#include "media/anthemfile.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "media/mcierror.h"

using namespace media;

namespace {

using Bytes = std::vector<std::uint8_t>;

void append(Bytes &out, std::initializer_list<int> bytes)
{
    for (int b : bytes)
        out.push_back(static_cast<std::uint8_t>(b));
}

Bytes header(int format, int tracks, int division)
{
    Bytes b = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    append(b, {0, format, tracks >> 8, tracks & 0xFF, division >> 8, division & 0xFF});
    return b;
}

void track(Bytes &out, const Bytes &events)
{
    append(out, {'M', 'T', 'r', 'k'});
    const std::size_t n = events.size();
    append(out, {int(n >> 24), int((n >> 16) & 0xFF), int((n >> 8) & 0xFF), int(n & 0xFF)});
    out.insert(out.end(), events.begin(), events.end());
}

Bytes file(int format, int division, std::initializer_list<Bytes> tracks)
{
    Bytes b = header(format, static_cast<int>(tracks.size()), division);
    for (const Bytes &t : tracks)
        track(b, t);
    return b;
}

Bytes readAll(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const Bytes EndOfTrack = {0x00, 0xFF, 0x2F, 0x00};

Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(MidiFile, RunningStatusSurvivesMetaAndSysex)
{
    // Note on, then running status after a text event and after a system exclusive message.
    const Bytes events = Bytes{0x00, 0x90, 60, 100} + Bytes{0x00, 0xFF, 0x01, 0x01, 'x'} +
        Bytes{0x10, 62, 100} + Bytes{0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7} + Bytes{0x10, 64, 0} + EndOfTrack;
    const MidiReadResult r = readMidiFile(file(0, 96, {events}));
    ASSERT_EQ(r.error, 0);
    ASSERT_EQ(r.sequence.events.size(), 4u);
    EXPECT_EQ(r.sequence.events[1].status, 0x90);
    EXPECT_EQ(r.sequence.events[1].data1, 62);
    EXPECT_EQ(r.sequence.events[2].status, 0xF0);
    ASSERT_EQ(r.sequence.events[2].sysexLength, 2u); // the closing 0xF7 is not part of the message
    EXPECT_EQ(r.sequence.sysex[r.sequence.events[2].sysexOffset + 1], 0x7F);
    EXPECT_EQ(r.sequence.events[3].data1, 64);
}

TEST(MidiFile, TempoChangesApplyToAllTracksOfFormat1)
{
    // 96 ticks a quarter; the tempo track doubles the speed after the first quarter.
    const Bytes tempo = Bytes{0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90} + EndOfTrack;     // 250000 us
    const Bytes notes = Bytes{0x00, 0x90, 60, 100, 0x81, 0x40, 0x80, 60, 0} + EndOfTrack; // off at 192
    const MidiReadResult r = readMidiFile(file(1, 96, {tempo, notes}));
    ASSERT_EQ(r.error, 0);
    ASSERT_EQ(r.sequence.events.size(), 2u);
    EXPECT_EQ(r.sequence.events[1].timeUs, 500000u + 250000u);
    EXPECT_EQ(r.sequence.durationUs, 750000u);
}

TEST(MidiFile, Format2PatternsPlayOneAfterAnother)
{
    const Bytes a = Bytes{0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0} + EndOfTrack;
    const Bytes b = Bytes{0x00, 0x91, 62, 100, 0x60, 0x81, 62, 0} + EndOfTrack;
    const MidiReadResult r = readMidiFile(file(2, 96, {a, b}));
    ASSERT_EQ(r.error, 0);
    ASSERT_EQ(r.sequence.events.size(), 4u);
    EXPECT_EQ(r.sequence.events[2].status, 0x91);
    EXPECT_EQ(r.sequence.events[2].timeUs, 500000u);
    EXPECT_EQ(r.sequence.durationUs, 1000000u);
}

TEST(MidiFile, SmpteDivisionCountsTicksPerSecond)
{
    // 25 frames a second, 40 ticks a frame: 1000 ticks a second, tempo ignored.
    const Bytes events =
        Bytes{0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x87, 0x68, 0x90, 60, 1} + EndOfTrack;
    const MidiReadResult r = readMidiFile(file(0, (0xE7 << 8) | 40, {events}));
    ASSERT_EQ(r.error, 0);
    ASSERT_EQ(r.sequence.events.size(), 1u);
    EXPECT_EQ(r.sequence.events[0].timeUs, 1000000u);
}

TEST(MidiFile, RiffWrappedFileIsRead)
{
    const Bytes smf = file(0, 96, {Bytes{0x00, 0x90, 60, 100} + EndOfTrack});
    Bytes riff = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'};
    const std::size_t n = smf.size();
    append(riff, {int(n & 0xFF), int(n >> 8), 0, 0});
    riff = riff + smf;
    const MidiReadResult r = readMidiFile(riff);
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.sequence.events.size(), 1u);
}

struct DamageCase {
    const char *name;
    Bytes bytes;
    int error;
};

class MidiFileDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(MidiFileDamage, FailsWithItsCode)
{
    EXPECT_EQ(readMidiFile(GetParam().bytes).error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MidiFileDamage,
    testing::Values(
        DamageCase{"Empty", {}, MciNotMidiFile},
        DamageCase{"Text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, MciNotMidiFile},
        DamageCase{"HeaderCut", {'M', 'T', 'h', 'd', 0, 0}, MciTruncatedFile},
        DamageCase{"HeaderTooShort", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 2, 0, 0}, MciDamagedFile},
        DamageCase{"FormatThree", file(3, 96, {EndOfTrack}), MciUnsupportedFile},
        DamageCase{"ZeroDivision", file(0, 0, {EndOfTrack}), MciDamagedFile},
        DamageCase{"MissingTrack", header(1, 2, 96) + Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 4} + EndOfTrack,
                   MciTruncatedFile},
        DamageCase{"TrackLongerThanFile",
                   header(0, 1, 96) + Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 9} + EndOfTrack, MciTruncatedFile},
        DamageCase{"EventCutByChunkEnd", file(0, 96, {Bytes{0x00, 0x90, 60}}), MciDamagedFile},
        DamageCase{"DataWithoutStatus", file(0, 96, {Bytes{0x00, 60, 100} + EndOfTrack}), MciDamagedFile},
        DamageCase{"DataByteAbove127", file(0, 96, {Bytes{0x00, 0x90, 60, 0x90} + EndOfTrack}),
                   MciDamagedFile},
        DamageCase{"FiveByteDelta",
                   file(0, 96, {Bytes{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1} + EndOfTrack}),
                   MciDamagedFile},
        DamageCase{"SystemCommonMessage", file(0, 96, {Bytes{0x00, 0xF2, 0x00, 0x00} + EndOfTrack}),
                   MciDamagedFile},
        DamageCase{"BadTempoLength", file(0, 96, {Bytes{0x00, 0xFF, 0x51, 0x02, 1, 2} + EndOfTrack}),
                   MciDamagedFile},
        DamageCase{"MetaLongerThanTrack", file(0, 96, {Bytes{0x00, 0xFF, 0x01, 0x40, 'a'}}), MciDamagedFile},
        DamageCase{"RiffWithoutData", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'R', 'M', 'I', 'D'},
                   MciNotMidiFile}),
    [](const testing::TestParamInfo<DamageCase> &info) { return std::string(info.param.name); });

// Every file of the public corpus opens or fails with a clear code; the damaged ones are named here.
TEST(MidiFile, CorpusOpensOrFailsCleanly)
{
    const std::filesystem::path dir = STRANARIUM_CORPUS_DIR "/midi/jazz-soft";
    const std::map<std::string, int> failing = {
        {"test-corrupt-file-missing-byte.mid", MciTruncatedFile},
        {"test-empty-file.mid", MciNotMidiFile},
        {"test-not-a-midi-file.mid", MciNotMidiFile},
        {"test-illegal-message-all.mid", MciDamagedFile},
        {"test-illegal-message-f1-xx.mid", MciDamagedFile},
        {"test-illegal-message-f2-xx-xx.mid", MciDamagedFile},
        {"test-illegal-message-f3-xx.mid", MciDamagedFile},
        {"test-illegal-message-f4.mid", MciDamagedFile},
        {"test-illegal-message-f5.mid", MciDamagedFile},
        {"test-illegal-message-f6.mid", MciDamagedFile},
        {"test-illegal-message-f8.mid", MciDamagedFile},
        {"test-illegal-message-f9.mid", MciDamagedFile},
        {"test-illegal-message-fa.mid", MciDamagedFile},
        {"test-illegal-message-fb.mid", MciDamagedFile},
        {"test-illegal-message-fc.mid", MciDamagedFile},
        {"test-illegal-message-fd.mid", MciDamagedFile},
        {"test-illegal-message-fe.mid", MciDamagedFile},
    };
    // Pieces whose length shows that tracks, tempo and the end of the track were all taken in.
    const std::map<std::string, std::uint64_t> lengths = {
        {"test-c-major-scale.mid", 4000000},        {"test-corrupt-file-extra-byte.mid", 4000000},
        {"test-2-tracks-type-2.mid", 9000000},      {"test-track-length.mid", 1500000},
        {"test-silence-end-of-track.mid", 5000000}, {"test-empty.mid", 0},
        {"test-non-midi-track.mid", 4000000},       {"test-running-status-metaevent.mid", 4000000},
    };
    int seen = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".mid")
            continue;
        ++seen;
        SCOPED_TRACE(name);
        const MidiReadResult r = readMidiFile(readAll(entry.path()));
        const auto fails = failing.find(name);
        EXPECT_EQ(r.error, fails == failing.end() ? 0 : fails->second);
        if (auto length = lengths.find(name); length != lengths.end()) {
            EXPECT_EQ(r.sequence.durationUs, length->second);
        }
    }
    EXPECT_EQ(seen, 72);
}

TEST(MidiFile, AnthemProblemGivesTheOpenFailureText)
{
    const std::string dir = STRANARIUM_CORPUS_DIR "/midi/jazz-soft/";
    EXPECT_EQ(anthemFileProblem(DatabasePath::fixed(dir + "test-c-major-scale.mid")), "");
    EXPECT_EQ(anthemFileProblem(DatabasePath::fixed(dir + "test-not-a-midi-file.mid")),
              mciErrorMessage(MciNotMidiFile));
    EXPECT_EQ(anthemFileProblem(DatabasePath::fixed(dir + "no-such-anthem.mid")),
              mciErrorMessage(MciFileNotFound));
    EXPECT_EQ(anthemFileProblem(DatabasePath::fixed(dir + "LICENSE.md")),
              mciErrorMessage(MciUnknownDeviceType));
    EXPECT_EQ(mciErrorMessage(static_cast<MciError>(4242)), "Unknown error code");
}

TEST(MidiFile, DeviceIsChosenByExtension)
{
    for (const char *name : {"a\\b.mid", "a\\b.MIDI", "b.Rmi", "x.y\\b.mid"})
        EXPECT_TRUE(isSequencerElement(name)) << name;
    for (const char *name : {"a\\b.wav", "a.mid\\b", "b", "b.mid.txt", "b.mi"})
        EXPECT_FALSE(isSequencerElement(name)) << name;
}

TEST(MidiFile, AnthemThatIsNoFileOrTooBigIsRefusedUnread)
{
    // Each ends at once: nothing is read past the header of a file that cannot be an anthem.
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "anthem-bounds";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::create_symlink("/dev/zero", dir / "zero.mid");
    ASSERT_EQ(::mkfifo((dir / "fifo.mid").c_str(), 0600), 0);
    auto sparse = [&](const char *name, std::string_view start, std::uintmax_t size) {
        std::ofstream(dir / name, std::ios::binary) << start;
        std::filesystem::resize_file(dir / name, size);
    };
    sparse("huge.mid", std::string_view("MThd\0\0\0\6\0\0\0\1\0\x60", 14), MaxAnthemBytes + 1);
    sparse("zeros.mid", "", std::uintmax_t(2) << 30);
    sparse("largest.mid", std::string_view("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\0", 22), MaxAnthemBytes);
    const std::pair<const char *, MciError> cases[] = {
        {"zero.mid", MciAccessDenied}, {"fifo.mid", MciAccessDenied}, {"huge.mid", MciFileTooLarge},
        {"zeros.mid", MciNotMidiFile}, {"largest.mid", MciSuccess}, // at the ceiling, read; its one track is
                                                                    // empty, the rest ignored
    };
    for (const auto &[name, error] : cases) {
        MidiSequence sequence;
        EXPECT_EQ(loadMidiElement(DatabasePath::fixed((dir / name).string()), sequence), error) << name;
    }
    EXPECT_TRUE(mciErrorText(MciFileTooLarge).has_value());
    std::filesystem::remove_all(dir);
}
