#include "media/mediaservice.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "media/mcierror.h"

using namespace media;

namespace {

const std::string Corpus = STRANARIUM_CORPUS_DIR "/midi/jazz-soft/";
const std::string Scale = Corpus + "test-c-major-scale.mid"; // eight quarter notes, 4 s
// Where a test only needs a real anthem: the sample database's, named as the database forms them
// (Windows-1251).
const std::string Anthems = STRANARIUM_SAMPLE_DIR "/database/\xE3\xE8\xEC\xED\xFB/";
const std::string Anthem = Anthems + "\xC0\xE2\xF1\xF2\xF0\xE8\xFF.mid";      // Austria
const std::string OtherAnthem = Anthems + "\xD4\xF0\xE0\xED\xF6\xE8\xFF.mid"; // France

// The real service over FluidSynth, with a virtual clock the test advances.
struct Offline {
    OfflineOutput *output = nullptr;
    std::vector<Notify> reports;
    MediaService service{MediaService::Options{{}, [this](AudioSource &source, int rate) {
                                                   auto out = std::make_unique<OfflineOutput>();
                                                   out->start(source, rate);
                                                   output = out.get();
                                                   return std::unique_ptr<AudioOutput>(std::move(out));
                                               }}};
    DeviceId id = 0;

    NotifyCallback notify()
    {
        return [this](DeviceId, Notify kind) { reports.push_back(kind); };
    }
    Mode mode()
    {
        Mode m = Mode::NotReady;
        EXPECT_EQ(service.mode(id, m), MciSuccess);
        return m;
    }
    double seconds() { return service.positionUs(id) / 1e6; }
};

struct Step {
    const char *what;
    std::function<MciError(Offline &)> act;
    MciError error;
    Mode mode;
    double position;             // seconds into the piece
    std::vector<Notify> reports; // reports that arrived during the step
};

MciError advance(Offline &f, double seconds)
{
    // Only a successful open makes the output.
    if (f.output == nullptr) {
        ADD_FAILURE() << "no output to advance";
        return MciInvalidDevice;
    }
    f.output->advanceSeconds(seconds);
    return MciSuccess;
}

} // namespace

TEST(MediaService, CommandsFollowTheStateTable)
{
    const std::vector<Step> steps = {
        {"open waits at the start",
         [](Offline &f) { return f.service.open(DatabasePath::fixed(Scale), f.id); },
         MciSuccess,
         Mode::Stopped,
         0,
         {}},
        {"time passes while stopped",
         [](Offline &f) { return advance(f, 0.5); },
         MciSuccess,
         Mode::Stopped,
         0,
         {}},
        {"play",
         [](Offline &f) { return f.service.play(f.id, f.notify()); },
         MciSuccess,
         Mode::Playing,
         0,
         {}},
        {"plays for a second", [](Offline &f) { return advance(f, 1); }, MciSuccess, Mode::Playing, 1, {}},
        {"stop keeps the position",
         [](Offline &f) { return f.service.stop(f.id); },
         MciSuccess,
         Mode::Stopped,
         1,
         {Notify::Aborted}},
        {"nothing moves while stopped",
         [](Offline &f) { return advance(f, 1); },
         MciSuccess,
         Mode::Stopped,
         1,
         {}},
        {"play goes on from the stop",
         [](Offline &f) { return f.service.play(f.id, f.notify()); },
         MciSuccess,
         Mode::Playing,
         1,
         {}},
        {"half a second more",
         [](Offline &f) { return advance(f, 0.5); },
         MciSuccess,
         Mode::Playing,
         1.5,
         {}},
        {"pause holds",
         [](Offline &f) { return f.service.pause(f.id); },
         MciSuccess,
         Mode::Paused,
         1.5,
         {Notify::Aborted}},
        {"nothing moves while paused",
         [](Offline &f) { return advance(f, 1); },
         MciSuccess,
         Mode::Paused,
         1.5,
         {}},
        {"resume",
         [](Offline &f) { return f.service.resume(f.id, f.notify()); },
         MciSuccess,
         Mode::Playing,
         1.5,
         {}},
        {"resumed play runs", [](Offline &f) { return advance(f, 0.5); }, MciSuccess, Mode::Playing, 2, {}},
        {"play during a play supersedes it",
         [](Offline &f) { return f.service.play(f.id, f.notify()); },
         MciSuccess,
         Mode::Playing,
         2,
         {Notify::Superseded}},
        {"resume of a playing device fails",
         [](Offline &f) { return f.service.resume(f.id, f.notify()); },
         MciNotPaused,
         Mode::Playing,
         2,
         {}},
        {"plays to the end",
         [](Offline &f) { return advance(f, 3); },
         MciSuccess,
         Mode::Stopped,
         4,
         {Notify::Successful}},
        {"play at the end reports at once",
         [](Offline &f) { return f.service.play(f.id, f.notify()); },
         MciSuccess,
         Mode::Stopped,
         4,
         {Notify::Successful}},
        {"and plays nothing", [](Offline &f) { return advance(f, 1); }, MciSuccess, Mode::Stopped, 4, {}},
        {"pause while stopped changes nothing",
         [](Offline &f) { return f.service.pause(f.id); },
         MciSuccess,
         Mode::Stopped,
         4,
         {}},
    };
    Offline f;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        f.reports.clear();
        EXPECT_EQ(step.act(f), step.error);
        EXPECT_EQ(f.mode(), step.mode);
        EXPECT_NEAR(f.seconds(), step.position, 0.03);
        EXPECT_EQ(f.reports, step.reports);
    }
    ASSERT_EQ(f.service.play(f.id, f.notify()), MciSuccess);
    f.reports.clear();
    EXPECT_EQ(f.service.close(f.id), MciSuccess);
    Mode m;
    EXPECT_EQ(f.service.mode(f.id, m), MciInvalidDevice);
    EXPECT_EQ(f.service.play(f.id, f.notify()), MciInvalidDevice);
}

TEST(MediaService, CloseOfAPlayingDeviceAbortsItsPlay)
{
    Offline f;
    ASSERT_EQ(f.service.open(DatabasePath::fixed(Anthem), f.id), MciSuccess);
    ASSERT_EQ(f.service.play(f.id, f.notify()), MciSuccess);
    f.output->advanceSeconds(0.3);
    EXPECT_EQ(f.service.close(f.id), MciSuccess);
    EXPECT_EQ(f.reports, std::vector<Notify>{Notify::Aborted});
    f.output->advanceSeconds(5);
    EXPECT_EQ(f.reports.size(), 1u);
}

TEST(MediaService, DeviceIsExclusive)
{
    Offline f;
    ASSERT_EQ(f.service.open(DatabasePath::fixed(Anthem), f.id), MciSuccess);
    DeviceId second = 0;
    EXPECT_EQ(f.service.open(DatabasePath::fixed(OtherAnthem), second), MciDeviceInUse);
    ASSERT_EQ(f.service.close(f.id), MciSuccess);
    EXPECT_EQ(f.service.open(DatabasePath::fixed(OtherAnthem), second), MciSuccess);
    EXPECT_NE(second, f.id);
}

TEST(MediaService, OpenFailuresHaveTheirCodes)
{
    Offline f;
    const std::pair<std::string, MciError> cases[] = {
        {Corpus + "no-such-anthem.mid", MciFileNotFound},
        {Corpus + "LICENSE.md", MciUnknownDeviceType},
        {Corpus + "test-not-a-midi-file.mid", MciNotMidiFile},
        {Corpus + "test-corrupt-file-missing-byte.mid", MciTruncatedFile},
        {Corpus + "test-illegal-message-f4.mid", MciDamagedFile},
    };
    for (const auto &[path, error] : cases) {
        DeviceId id = 0;
        EXPECT_EQ(f.service.open(DatabasePath::fixed(path), id), error) << path;
        EXPECT_TRUE(mciErrorText(error).has_value());
    }
}

TEST(MediaService, MissingSoundFontNamesThePackage)
{
    // Prepared in the background or not, the open reports it.
    for (bool prepared : {false, true}) {
        MediaService::Options options;
        options.soundFonts = {"/nonexistent/GM.sf2"};
        MediaService service(options);
        if (prepared)
            service.prepare();
        DeviceId id = 0;
        const MciError error = service.open(DatabasePath::fixed(Anthem), id);
        EXPECT_EQ(error, MciNoSoundFont) << prepared;
        EXPECT_NE(mciErrorMessage(error).find("timgm6mb-soundfont"), std::string::npos);
    }
}

TEST(MediaService, UnloadableSynthesizerNamesThePackage)
{
    // A library file that is not there, and one that loads but is not FluidSynth.
    for (const char *library : {"libfluidsynth-not-installed.so.3", "libm.so.6", "libm.so.6 prepared"}) {
        const std::string name = library;
        const bool prepared = name.ends_with(" prepared");
        MediaService::Options options;
        options.synthLibrary = name.substr(0, name.find(' '));
        MediaService service(options);
        if (prepared)
            service.prepare();
        DeviceId id = 0;
        const MciError error = service.open(DatabasePath::fixed(Anthem), id);
        EXPECT_EQ(error, MciNoSynthesizerLibrary) << library;
        EXPECT_NE(mciErrorMessage(error).find("libfluidsynth3"), std::string::npos);
        // Nothing half-made is left behind: the next open fails the same way.
        EXPECT_EQ(service.open(DatabasePath::fixed(Anthem), id), MciNoSynthesizerLibrary) << library;
        EXPECT_EQ(service.output(), nullptr);
    }
}

TEST(MediaService, PlayingSoundsAndStopReleasesTheNotes)
{
    Offline f;
    f.service.prepare(); // as the program does: the sound is the same
    ASSERT_EQ(f.service.open(DatabasePath::fixed(Scale), f.id), MciSuccess);
    f.output->advanceSeconds(0.2);
    EXPECT_EQ(f.output->takePeak(), 0.0f);
    ASSERT_EQ(f.service.play(f.id, f.notify()), MciSuccess);
    f.output->advanceSeconds(0.4); // inside the first note
    EXPECT_GT(f.output->takePeak(), 0.01f);
    EXPECT_GT(f.service.soundingVoices(), 0);
    ASSERT_EQ(f.service.stop(f.id), MciSuccess);
    f.output->advanceSeconds(3); // the release fades out
    EXPECT_EQ(f.service.soundingVoices(), 0);
    f.output->takePeak();
    f.output->advanceSeconds(0.1);
    EXPECT_LT(f.output->takePeak(), 1e-4f);
}

TEST(MediaService, HeldPedalDoesNotKeepPausedNotesSounding)
{
    // The damper file holds its notes with the sustain pedal.
    Offline f;
    ASSERT_EQ(f.service.open(DatabasePath::fixed(Corpus + "test-control-40-damper.mid"), f.id), MciSuccess);
    ASSERT_EQ(f.service.play(f.id, f.notify()), MciSuccess);
    f.output->advanceSeconds(2.5);
    ASSERT_GT(f.service.soundingVoices(), 0);
    ASSERT_EQ(f.service.pause(f.id), MciSuccess);
    f.output->advanceSeconds(3);
    EXPECT_EQ(f.service.soundingVoices(), 0);
}

namespace {
std::size_t threadCount()
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto &task : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}
} // namespace

TEST(MediaService, SilentOutputRunsOnlyWhileSoundIsWanted)
{
    // The machine without sound: the real-time silent output, whose thread must not outlive the
    // sound by more than the grace period.
    MediaService::Options options;
    options.output = [](AudioSource &, int) { return std::unique_ptr<AudioOutput>(new SilentOutput); };
    options.idleGrace = std::chrono::milliseconds(100);
    MediaService service(options);
    DeviceId id = 0;
    ASSERT_EQ(service.open(DatabasePath::fixed(Anthem), id), MciSuccess);
    const std::size_t idle = threadCount();
    EXPECT_FALSE(service.outputRunning());
    for (const char *end : {"pause", "stop", "close"}) {
        SCOPED_TRACE(end);
        ASSERT_EQ(service.play(id, nullptr), MciSuccess);
        ASSERT_TRUE(service.waitOutputRunning(true, std::chrono::seconds(5)));
        EXPECT_EQ(threadCount(), idle + 1);
        const std::string e = end;
        ASSERT_EQ(e == "pause"      ? service.pause(id)
                      : e == "stop" ? service.stop(id)
                                    : service.close(id),
                  MciSuccess);
        ASSERT_TRUE(service.waitOutputRunning(false, std::chrono::seconds(5)));
        EXPECT_EQ(threadCount(), idle);
    }
    // A quick Pause and Play within the grace keeps the output as it is.
    ASSERT_EQ(service.open(DatabasePath::fixed(Anthem), id), MciSuccess);
    ASSERT_EQ(service.play(id, nullptr), MciSuccess);
    ASSERT_TRUE(service.waitOutputRunning(true, std::chrono::seconds(5)));
    ASSERT_EQ(service.pause(id), MciSuccess);
    ASSERT_EQ(service.resume(id, nullptr), MciSuccess);
    EXPECT_FALSE(service.waitOutputRunning(false, std::chrono::milliseconds(300)));
}

TEST(MediaService, PieceOfAMillionNotesAtItsStartStillEnds)
{
    // Format 0, one track: a million note-ons at time 0 (running status), then a quarter note's
    // rest and the end of the track.
    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0,   0, 0, 6, 0, 0, 0,    1,  0,
                                      96,  'M', 'T', 'r', 'k', 0, 0, 0, 0, 0, 0x90, 60, 100};
    for (int i = 1; i < 1000000; ++i)
        file.insert(file.end(), {0, static_cast<std::uint8_t>(i % 128), 100});
    file.insert(file.end(), {96, 0xFF, 0x2F, 0});
    const std::uint32_t length = static_cast<std::uint32_t>(file.size() - 22);
    for (int i = 0; i < 4; ++i)
        file[18 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    const std::string path = testing::TempDir() + "million-notes.mid";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(file.data()), file.size());

    Offline f;
    ASSERT_EQ(f.service.open(DatabasePath::fixed(path), f.id), MciSuccess);
    ASSERT_EQ(f.service.play(f.id, f.notify()), MciSuccess);
    f.output->advanceSeconds(1);
    EXPECT_EQ(f.mode(), Mode::Stopped);
    EXPECT_EQ(f.reports, std::vector<Notify>{Notify::Successful});
    EXPECT_LE(f.service.positionUs(f.id), f.service.lengthUs(f.id));
    std::remove(path.c_str());
}
