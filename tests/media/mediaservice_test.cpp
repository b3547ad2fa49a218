#include "media/mediaservice.h"

#include <functional>

#include <gtest/gtest.h>

#include "media/mcierror.h"

using namespace media;

namespace {

const std::string Corpus = STRANARIUM_CORPUS_DIR "/midi/jazz-soft/";
const std::string Scale = Corpus + "test-c-major-scale.mid"; // eight quarter notes, 4 s

// The real service over FluidSynth, with a virtual clock the test advances.
struct Offline {
    OfflineOutput *output = nullptr;
    std::vector<Notify> reports;
    MediaService service{MediaService::Options{
        {}, [this](AudioSource &source, int rate) {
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
    std::function<int(Offline &)> act;
    int error;
    Mode mode;
    double position;                 // seconds into the piece
    std::vector<Notify> reports;     // reports that arrived during the step
};

int advance(Offline &f, double seconds)
{
    f.output->advanceSeconds(seconds);
    return MciSuccess;
}

} // namespace

TEST(MediaService, CommandsFollowTheStateTable)
{
    const std::vector<Step> steps = {
        {"open waits at the start", [](Offline &f) { return f.service.open(DatabasePath::fixed(Scale), f.id); }, 0, Mode::Stopped, 0, {}},
        {"time passes while stopped", [](Offline &f) { return advance(f, 0.5); }, 0, Mode::Stopped, 0, {}},
        {"play", [](Offline &f) { return f.service.play(f.id, f.notify()); }, 0, Mode::Playing, 0, {}},
        {"plays for a second", [](Offline &f) { return advance(f, 1); }, 0, Mode::Playing, 1, {}},
        {"stop keeps the position", [](Offline &f) { return f.service.stop(f.id); }, 0, Mode::Stopped, 1, {Notify::Aborted}},
        {"nothing moves while stopped", [](Offline &f) { return advance(f, 1); }, 0, Mode::Stopped, 1, {}},
        {"play goes on from the stop", [](Offline &f) { return f.service.play(f.id, f.notify()); }, 0, Mode::Playing, 1, {}},
        {"half a second more", [](Offline &f) { return advance(f, 0.5); }, 0, Mode::Playing, 1.5, {}},
        {"pause holds", [](Offline &f) { return f.service.pause(f.id); }, 0, Mode::Paused, 1.5, {Notify::Aborted}},
        {"nothing moves while paused", [](Offline &f) { return advance(f, 1); }, 0, Mode::Paused, 1.5, {}},
        {"resume", [](Offline &f) { return f.service.resume(f.id, f.notify()); }, 0, Mode::Playing, 1.5, {}},
        {"resumed play runs", [](Offline &f) { return advance(f, 0.5); }, 0, Mode::Playing, 2, {}},
        {"play during a play supersedes it", [](Offline &f) { return f.service.play(f.id, f.notify()); }, 0,
         Mode::Playing, 2, {Notify::Superseded}},
        {"resume of a playing device fails", [](Offline &f) { return f.service.resume(f.id, f.notify()); },
         MciNotPaused, Mode::Playing, 2, {}},
        {"plays to the end", [](Offline &f) { return advance(f, 3); }, 0, Mode::Stopped, 4, {Notify::Successful}},
        {"play at the end reports at once", [](Offline &f) { return f.service.play(f.id, f.notify()); }, 0,
         Mode::Stopped, 4, {Notify::Successful}},
        {"and plays nothing", [](Offline &f) { return advance(f, 1); }, 0, Mode::Stopped, 4, {}},
        {"pause while stopped changes nothing", [](Offline &f) { return f.service.pause(f.id); }, 0, Mode::Stopped, 4, {}},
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
    ASSERT_EQ(f.service.open(DatabasePath::fixed(Scale), f.id), MciSuccess);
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
    ASSERT_EQ(f.service.open(DatabasePath::fixed(Scale), f.id), MciSuccess);
    DeviceId second = 0;
    EXPECT_EQ(f.service.open(DatabasePath::fixed(Corpus + "test-vlq-2-byte.mid"), second), MciDeviceInUse);
    ASSERT_EQ(f.service.close(f.id), MciSuccess);
    EXPECT_EQ(f.service.open(DatabasePath::fixed(Corpus + "test-vlq-2-byte.mid"), second), MciSuccess);
    EXPECT_NE(second, f.id);
}

TEST(MediaService, OpenFailuresHaveTheirCodes)
{
    Offline f;
    const std::pair<std::string, int> cases[] = {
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
    MediaService::Options options;
    options.soundFonts = {"/nonexistent/GM.sf2"};
    MediaService service(options);
    DeviceId id = 0;
    const int error = service.open(DatabasePath::fixed(Scale), id);
    EXPECT_EQ(error, MciNoSoundFont);
    EXPECT_NE(mciErrorMessage(error).find("timgm6mb-soundfont"), std::string::npos);
}

TEST(MediaService, UnloadableSynthesizerNamesThePackage)
{
    // A library file that is not there, and one that loads but is not FluidSynth.
    for (const char *library : {"libfluidsynth-not-installed.so.3", "libm.so.6"}) {
        MediaService::Options options;
        options.synthLibrary = library;
        MediaService service(options);
        DeviceId id = 0;
        const int error = service.open(DatabasePath::fixed(Scale), id);
        EXPECT_EQ(error, MciNoSynthesizerLibrary) << library;
        EXPECT_NE(mciErrorMessage(error).find("libfluidsynth3"), std::string::npos);
        // Nothing half-made is left behind: the next open fails the same way.
        EXPECT_EQ(service.open(DatabasePath::fixed(Scale), id), MciNoSynthesizerLibrary) << library;
        EXPECT_EQ(service.output(), nullptr);
    }
}

TEST(MediaService, PlayingSoundsAndStopReleasesTheNotes)
{
    Offline f;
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
