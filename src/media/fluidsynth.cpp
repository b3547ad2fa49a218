// FluidSynth in one place: the synthesizer and the sound devices reached through its drivers.
// The library is loaded when the first piece is opened, not at exec: linked in, it and the ~40
// libraries it brings (sound servers, JACK, SDL, libsndfile, GLib...) cost every start-up time and
// memory, while most sessions never play an anthem.

#include "media/synthesizer.h"

#include <algorithm>
#include <cstdarg>
#include <map>
#include <mutex>
#include <string_view>

#include <dlfcn.h>
#include <sys/stat.h>

#include <fluidsynth.h>

#include "media/audiooutput.h"
#include "media/mcierror.h"
#include "media/midiconstants.h"

namespace media {

// Every FluidSynth function the media code calls, as a pointer resolved from the loaded library.
#define STRANARIUM_FLUID_CALLS(X)                                                                            \
    X(fluid_set_log_function)                                                                                \
    X(new_fluid_settings)                                                                                    \
    X(delete_fluid_settings)                                                                                 \
    X(fluid_settings_setnum)                                                                                 \
    X(fluid_settings_setint)                                                                                 \
    X(fluid_settings_setstr)                                                                                 \
    X(fluid_settings_foreach_option)                                                                         \
    X(new_fluid_synth)                                                                                       \
    X(delete_fluid_synth)                                                                                    \
    X(fluid_synth_sfload)                                                                                    \
    X(fluid_synth_system_reset)                                                                              \
    X(fluid_synth_count_midi_channels)                                                                       \
    X(fluid_synth_all_notes_off)                                                                             \
    X(fluid_synth_noteon)                                                                                    \
    X(fluid_synth_noteoff)                                                                                   \
    X(fluid_synth_key_pressure)                                                                              \
    X(fluid_synth_cc)                                                                                        \
    X(fluid_synth_program_change)                                                                            \
    X(fluid_synth_channel_pressure)                                                                          \
    X(fluid_synth_pitch_bend)                                                                                \
    X(fluid_synth_sysex)                                                                                     \
    X(fluid_synth_write_float)                                                                               \
    X(fluid_synth_get_active_voice_count)                                                                    \
    X(new_fluid_audio_driver2)                                                                               \
    X(delete_fluid_audio_driver)

struct FluidCalls {
#define STRANARIUM_FLUID_POINTER(name) decltype(&::name) name = nullptr;
    STRANARIUM_FLUID_CALLS(STRANARIUM_FLUID_POINTER)
#undef STRANARIUM_FLUID_POINTER
    /// OpenMP's, from the runtime FluidSynth brings when it was built with it; may be null.
    void (*omp_set_num_threads)(int) = nullptr;
};

namespace {

constexpr const char *SystemFluidSynth = "libfluidsynth.so.3";
constexpr double SynthGain = 4.5;

void quietLog(int, const char *, void *) {}

void quietAlsa(const char *, int, const char *, int, const char *, ...) {}

bool isFile(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

/// Keeps the library's and alsa-lib's complaints off the terminal.
void silence(const FluidCalls &fluid)
{
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid.fluid_set_log_function(level, quietLog, nullptr);
    // alsa-lib prints its failures to stderr unless its handler is replaced. It has come with
    // FluidSynth when FluidSynth was built with ALSA; without it there is nothing to silence.
    if (void *alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD)) {
        using Handler = void (*)(const char *, int, const char *, int, const char *, ...);
        using SetHandler = int (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler")))
            set(quietAlsa);
        ::dlclose(alsa);
    }
}

/// The calls of the library `file` (the system's FluidSynth when empty), loaded on the first request
/// and kept for the life of the process: synthesizers and drivers may live until exit. Null when the
/// library cannot be loaded or lacks one of the calls; a later request tries again.
const FluidCalls *fluidCalls(const std::string &file)
{
    // Never destroyed: the process's service outlives the statics made after it, and still deletes
    // its synthesizer at exit.
    struct Registry {
        std::mutex mutex;
        std::map<std::string, FluidCalls> loaded;
    };
    static Registry &registry = *new Registry;
    const std::string name = file.empty() ? std::string(SystemFluidSynth) : file;
    std::lock_guard lock(registry.mutex);
    auto &loaded = registry.loaded;
    if (auto it = loaded.find(name); it != loaded.end())
        return &it->second;
    void *library = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return nullptr;
    FluidCalls calls;
    bool complete = true;
#define STRANARIUM_FLUID_RESOLVE(name)                                                                       \
    calls.name = reinterpret_cast<decltype(calls.name)>(::dlsym(library, #name));                            \
    complete = complete && calls.name != nullptr;
    STRANARIUM_FLUID_CALLS(STRANARIUM_FLUID_RESOLVE)
#undef STRANARIUM_FLUID_RESOLVE
    if (!complete) {
        ::dlclose(library);
        return nullptr;
    }
    // Searched in the library's own dependencies: that is where FluidSynth's OpenMP runtime is.
    calls.omp_set_num_threads = reinterpret_cast<void (*)(int)>(::dlsym(library, "omp_set_num_threads"));
    silence(calls);
    return &loaded.emplace(name, calls).first->second;
}

} // namespace

std::vector<std::string> defaultSoundFontPlaces()
{
    return {
        "/usr/share/sounds/sf2/default-GM.sf2", // Debian's alternative
        "/usr/share/sounds/sf3/default-GM.sf3",
        "/usr/share/sounds/sf2/FluidR3_GM.sf2",
        "/usr/share/sounds/sf2/TimGM6mb.sf2",
        "/usr/share/sounds/sf3/MuseScore_General.sf3",
        "/usr/share/soundfonts/default.sf2", // Fedora, Arch
        "/usr/share/soundfonts/FluidR3_GM.sf2",
        "/usr/share/soundfonts/FluidR3_GM2-2.sf2",
        "/usr/share/soundfonts/freepats-general-midi.sf2",
        "/usr/share/sounds/sf2/FluidR3_GS.sf2",
    };
}

std::unique_ptr<Synthesizer> Synthesizer::create(const std::vector<std::string> &places, int sampleRate,
                                                 MciError &error, const std::string &library)
{
    const FluidCalls *fluid = fluidCalls(library);
    if (fluid == nullptr) {
        error = MciNoSynthesizerLibrary;
        return nullptr;
    }
    std::string found;
    for (const std::string &place : places) {
        if (isFile(place)) {
            found = place;
            break;
        }
    }
    if (found.empty()) {
        error = MciNoSoundFont;
        return nullptr;
    }
    std::unique_ptr<Synthesizer> synth(new Synthesizer);
    synth->m_fluid = fluid;
    synth->m_settings = fluid->new_fluid_settings();
    if (synth->m_settings == nullptr) {
        error = MciSynthesizerFailed;
        return nullptr;
    }
    fluid->fluid_settings_setnum(synth->m_settings, "synth.sample-rate", sampleRate);
    // The service serialises every call; FluidSynth's own lock would only cost time.
    fluid->fluid_settings_setint(synth->m_settings, "synth.threadsafe-api", 0);
    // Rendering stays on the output's thread (FluidSynth's default, made sure of here): an anthem is
    // a handful of voices, far below what handing blocks to helper threads would repay.
    fluid->fluid_settings_setint(synth->m_settings, "synth.cpu-cores", 1);
    // FluidSynth's default gain of 0.2 leaves General MIDI pieces some 25 dB below ordinary desktop
    // audio. This brings quiet anthems to peaks near -3 dBFS; the service's limiter holds the loud
    // ones under its ceiling.
    fluid->fluid_settings_setnum(synth->m_settings, "synth.gain", SynthGain);
    // Samples are loaded when a piece selects their instrument, not all with the SoundFont: the
    // load takes a few milliseconds instead of tens, and the memory holds what anthems play.
    fluid->fluid_settings_setint(synth->m_settings, "synth.dynamic-sample-loading", 1);
    synth->m_synth = fluid->new_fluid_synth(synth->m_settings);
    if (synth->m_synth == nullptr) {
        error = MciSynthesizerFailed;
        return nullptr;
    }
    // FluidSynth loads the samples in an OpenMP region as wide as the machine. Its workers mostly
    // spin waiting for the one thread that hands out the samples: on a 15-core machine the load cost
    // 0.15 to 0.27 s of CPU for 0.03 s of wall time, against 0.02 s on this thread alone, no slower.
    // The setting is this thread's own and only affects regions it starts.
    if (fluid->omp_set_num_threads)
        fluid->omp_set_num_threads(1);
    if (fluid->fluid_synth_sfload(synth->m_synth, found.c_str(), 1) == FLUID_FAILED) {
        error = MciNoSoundFont;
        return nullptr;
    }
    synth->m_soundFont = found;
    error = MciSuccess;
    return synth;
}

Synthesizer::~Synthesizer()
{
    if (m_synth)
        m_fluid->delete_fluid_synth(m_synth);
    if (m_settings)
        m_fluid->delete_fluid_settings(m_settings);
}

void Synthesizer::reset()
{
    m_fluid->fluid_synth_system_reset(m_synth);
}

void Synthesizer::releaseNotes()
{
    // A held pedal would keep the released notes sounding.
    const int channels = m_fluid->fluid_synth_count_midi_channels(m_synth);
    for (int channel = 0; channel < channels; ++channel) {
        m_fluid->fluid_synth_cc(m_synth, channel, midi::SustainPedal, 0);
        m_fluid->fluid_synth_cc(m_synth, channel, midi::SostenutoPedal, 0);
    }
    m_fluid->fluid_synth_all_notes_off(m_synth, -1);
}

void Synthesizer::send(const MidiEvent &event, const std::vector<std::uint8_t> &sysex)
{
    const FluidCalls &f = *m_fluid;
    const int channel = event.status & midi::ChannelMask;
    switch (event.status & midi::KindMask) {
    case midi::NoteOff:
        f.fluid_synth_noteoff(m_synth, channel, event.data1);
        break;
    case midi::NoteOn:
        if (event.data2 == 0)
            f.fluid_synth_noteoff(m_synth, channel, event.data1);
        else
            f.fluid_synth_noteon(m_synth, channel, event.data1, event.data2);
        break;
    case midi::KeyPressure:
        f.fluid_synth_key_pressure(m_synth, channel, event.data1, event.data2);
        break;
    case midi::ControlChange:
        f.fluid_synth_cc(m_synth, channel, event.data1, event.data2);
        break;
    case midi::ProgramChange:
        f.fluid_synth_program_change(m_synth, channel, event.data1);
        break;
    case midi::ChannelPressure:
        f.fluid_synth_channel_pressure(m_synth, channel, event.data1);
        break;
    case midi::PitchBend:
        f.fluid_synth_pitch_bend(m_synth, channel, event.data1 | (event.data2 << 7));
        break;
    case midi::SystemExclusive:
        if (event.sysexLength > 0)
            f.fluid_synth_sysex(m_synth, reinterpret_cast<const char *>(sysex.data() + event.sysexOffset),
                                static_cast<int>(event.sysexLength), nullptr, nullptr, nullptr, 0);
        break;
    }
}

void Synthesizer::write(float *left, float *right, int frames)
{
    m_fluid->fluid_synth_write_float(m_synth, frames, left, 0, 1, right, 0, 1);
}

int Synthesizer::activeVoices() const
{
    return m_fluid->fluid_synth_get_active_voice_count(m_synth);
}

namespace {

class FluidDeviceOutput final : public AudioOutput {
public:
    FluidDeviceOutput(const FluidCalls &fluid, fluid_settings_t *settings, const char *driver)
        : m_fluid(fluid), m_settings(settings), m_driverName(driver)
    {
    }
    ~FluidDeviceOutput() override
    {
        stop();
        m_fluid.delete_fluid_settings(m_settings);
    }

    bool start(AudioSource &source, int sampleRate) override
    {
        m_source = &source;
        m_fluid.fluid_settings_setnum(m_settings, "synth.sample-rate", sampleRate);
        m_driver = m_fluid.new_fluid_audio_driver2(m_settings, &FluidDeviceOutput::callback, this);
        return m_driver != nullptr;
    }
    void stop() override
    {
        if (m_driver) {
            m_fluid.delete_fluid_audio_driver(m_driver);
            m_driver = nullptr;
        }
    }
    const char *name() const override { return m_driverName; }

private:
    static int callback(void *data, int len, int, float *[], int nout, float *out[])
    {
        auto *self = static_cast<FluidDeviceOutput *>(data);
        if (nout < 2)
            return FLUID_FAILED;
        self->m_source->render(out[0], out[1], len);
        return FLUID_OK;
    }

    const FluidCalls &m_fluid;
    fluid_settings_t *m_settings;
    const char *m_driverName;
    fluid_audio_driver_t *m_driver = nullptr;
    AudioSource *m_source = nullptr;
};

void collectOption(void *data, const char *, const char *option)
{
    static_cast<std::vector<std::string> *>(data)->emplace_back(option);
}

} // namespace

std::unique_ptr<AudioOutput> openFluidOutput(const char *driver, AudioSource &source, int sampleRate)
{
    const FluidCalls *fluid = fluidCalls({});
    if (fluid == nullptr)
        return nullptr;
    fluid_settings_t *probe = fluid->new_fluid_settings();
    if (probe == nullptr)
        return nullptr;
    std::vector<std::string> available;
    fluid->fluid_settings_foreach_option(probe, "audio.driver", &available, collectOption);
    fluid->delete_fluid_settings(probe);
    if (std::find(available.begin(), available.end(), driver) == available.end())
        return nullptr;
    fluid_settings_t *settings = fluid->new_fluid_settings();
    if (settings == nullptr)
        return nullptr;
    fluid->fluid_settings_setstr(settings, "audio.driver", driver);
    // Two periods of 1024 frames: 43 wake-ups a second, under 50 ms from Play to sound.
    fluid->fluid_settings_setint(settings, "audio.period-size", 1024);
    fluid->fluid_settings_setint(settings, "audio.periods", 2);
    auto output = std::make_unique<FluidDeviceOutput>(*fluid, settings, driver);
    if (!output->start(source, sampleRate))
        return nullptr;
    return output;
}

} // namespace media
