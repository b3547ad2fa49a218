// FluidSynth in one place: the synthesizer and the sound devices reached through its drivers.

#include "synthesizer.h"

#include <algorithm>
#include <cstdarg>
#include <mutex>
#include <string_view>

#include <dlfcn.h>
#include <sys/stat.h>

#include <fluidsynth.h>

#include "audiooutput.h"
#include "mcierror.h"

namespace media {

namespace {

void quietLog(int, const char *, void *) {}

void quietAlsa(const char *, int, const char *, int, const char *, ...) {}

bool isFile(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::vector<std::string> defaultSoundFontPlaces()
{
    return {
        "/usr/share/sounds/sf2/default-GM.sf2",   // Debian's alternative
        "/usr/share/sounds/sf3/default-GM.sf3",
        "/usr/share/sounds/sf2/FluidR3_GM.sf2",
        "/usr/share/sounds/sf2/TimGM6mb.sf2",
        "/usr/share/sounds/sf3/MuseScore_General.sf3",
        "/usr/share/soundfonts/default.sf2",      // Fedora, Arch
        "/usr/share/soundfonts/FluidR3_GM.sf2",
        "/usr/share/soundfonts/FluidR3_GM2-2.sf2",
        "/usr/share/soundfonts/freepats-general-midi.sf2",
        "/usr/share/sounds/sf2/FluidR3_GS.sf2",
    };
}

void silenceAudioLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, quietLog, nullptr);
        // alsa-lib prints its failures to stderr unless its handler is replaced. It is loaded with
        // FluidSynth when FluidSynth was built with ALSA; without it there is nothing to silence.
        if (void *alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD)) {
            using Handler = void (*)(const char *, int, const char *, int, const char *, ...);
            using SetHandler = int (*)(Handler);
            if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler")))
                set(quietAlsa);
            ::dlclose(alsa);
        }
    });
}

std::unique_ptr<Synthesizer> Synthesizer::create(const std::vector<std::string> &places, int sampleRate, int &error)
{
    silenceAudioLibraries();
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
    synth->m_settings = new_fluid_settings();
    if (synth->m_settings == nullptr) {
        error = MciSynthesizerFailed;
        return nullptr;
    }
    fluid_settings_setnum(synth->m_settings, "synth.sample-rate", sampleRate);
    // The service serialises every call; FluidSynth's own lock would only cost time.
    fluid_settings_setint(synth->m_settings, "synth.threadsafe-api", 0);
    synth->m_synth = new_fluid_synth(synth->m_settings);
    if (synth->m_synth == nullptr) {
        error = MciSynthesizerFailed;
        return nullptr;
    }
    if (fluid_synth_sfload(synth->m_synth, found.c_str(), 1) == FLUID_FAILED) {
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
        delete_fluid_synth(m_synth);
    if (m_settings)
        delete_fluid_settings(m_settings);
}

void Synthesizer::reset() { fluid_synth_system_reset(m_synth); }

void Synthesizer::releaseNotes()
{
    // A held pedal would keep the released notes sounding.
    const int channels = fluid_synth_count_midi_channels(m_synth);
    for (int channel = 0; channel < channels; ++channel) {
        fluid_synth_cc(m_synth, channel, 64, 0);
        fluid_synth_cc(m_synth, channel, 66, 0);
    }
    fluid_synth_all_notes_off(m_synth, -1);
}

void Synthesizer::send(const MidiEvent &event, const std::vector<std::uint8_t> &sysex)
{
    const int channel = event.status & 0x0F;
    switch (event.status & 0xF0) {
    case 0x80: fluid_synth_noteoff(m_synth, channel, event.data1); break;
    case 0x90:
        if (event.data2 == 0)
            fluid_synth_noteoff(m_synth, channel, event.data1);
        else
            fluid_synth_noteon(m_synth, channel, event.data1, event.data2);
        break;
    case 0xA0: fluid_synth_key_pressure(m_synth, channel, event.data1, event.data2); break;
    case 0xB0: fluid_synth_cc(m_synth, channel, event.data1, event.data2); break;
    case 0xC0: fluid_synth_program_change(m_synth, channel, event.data1); break;
    case 0xD0: fluid_synth_channel_pressure(m_synth, channel, event.data1); break;
    case 0xE0: fluid_synth_pitch_bend(m_synth, channel, event.data1 | (event.data2 << 7)); break;
    case 0xF0:
        if (event.sysexLength > 0)
            fluid_synth_sysex(m_synth, reinterpret_cast<const char *>(sysex.data() + event.sysexOffset),
                              static_cast<int>(event.sysexLength), nullptr, nullptr, nullptr, 0);
        break;
    }
}

void Synthesizer::write(float *left, float *right, int frames)
{
    fluid_synth_write_float(m_synth, frames, left, 0, 1, right, 0, 1);
}

int Synthesizer::activeVoices() const { return fluid_synth_get_active_voice_count(m_synth); }

namespace {

class FluidDeviceOutput final : public AudioOutput {
public:
    FluidDeviceOutput(fluid_settings_t *settings, std::string driver)
        : m_settings(settings), m_driverName(std::move(driver)) {}
    ~FluidDeviceOutput() override
    {
        stop();
        delete_fluid_settings(m_settings);
    }

    bool start(AudioSource &source, int sampleRate) override
    {
        m_source = &source;
        fluid_settings_setnum(m_settings, "synth.sample-rate", sampleRate);
        m_driver = new_fluid_audio_driver2(m_settings, &FluidDeviceOutput::callback, this);
        return m_driver != nullptr;
    }
    void stop() override
    {
        if (m_driver) {
            delete_fluid_audio_driver(m_driver);
            m_driver = nullptr;
        }
    }
    const char *name() const override { return m_driverName.c_str(); }

private:
    static int callback(void *data, int len, int, float *[], int nout, float *out[])
    {
        auto *self = static_cast<FluidDeviceOutput *>(data);
        if (nout < 2)
            return FLUID_FAILED;
        self->m_source->render(out[0], out[1], len);
        return FLUID_OK;
    }

    fluid_settings_t *m_settings;
    std::string m_driverName;
    fluid_audio_driver_t *m_driver = nullptr;
    AudioSource *m_source = nullptr;
};

void collectOption(void *data, const char *, const char *option)
{
    static_cast<std::vector<std::string> *>(data)->emplace_back(option);
}

} // namespace

std::unique_ptr<AudioOutput> openDeviceOutput(AudioSource &source, int sampleRate)
{
    silenceAudioLibraries();
    fluid_settings_t *probe = new_fluid_settings();
    if (probe == nullptr)
        return nullptr;
    std::vector<std::string> available;
    fluid_settings_foreach_option(probe, "audio.driver", &available, collectOption);
    delete_fluid_settings(probe);
    // The sound servers first, then the hardware through ALSA's default device. JACK is left out:
    // trying it may start a JACK server.
    for (std::string_view driver : {"pipewire", "pulseaudio", "alsa"}) {
        if (std::find(available.begin(), available.end(), driver) == available.end())
            continue;
        fluid_settings_t *settings = new_fluid_settings();
        if (settings == nullptr)
            continue;
        fluid_settings_setstr(settings, "audio.driver", std::string(driver).c_str());
        fluid_settings_setstr(settings, "audio.pulseaudio.media-role", "music");
        auto output = std::make_unique<FluidDeviceOutput>(settings, std::string(driver));
        if (output->start(source, sampleRate))
            return output;
    }
    return nullptr;
}

} // namespace media
