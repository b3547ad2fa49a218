#pragma once

#include <memory>
#include <string>
#include <vector>

#include "media/mcierror.h"
#include "media/midifile.h"

// FluidSynth behind the few calls the sequencer makes, loaded with the first synthesizer.
// Not thread-safe: the service serialises.

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;

namespace media {

struct FluidCalls;

/// Where Linux distributions put a General MIDI SoundFont, Debian's default first.
std::vector<std::string> defaultSoundFontPlaces();

class Synthesizer {
public:
    /// Loads the first SoundFont of `places` that exists; an MciError in `error` when none loads,
    /// or when FluidSynth itself cannot be loaded. `library` names the FluidSynth library file;
    /// empty means the system's.
    static std::unique_ptr<Synthesizer> create(const std::vector<std::string> &places, int sampleRate,
                                               MciError &error, const std::string &library = {});
    ~Synthesizer();

    /// Everything back to power-on: programs, controllers, tuning; no voice sounding.
    void reset();
    /// Pedals up and note-offs on every channel: sounding notes fade out through their release,
    /// without a click.
    void releaseNotes();
    void send(const MidiEvent &event, const std::vector<std::uint8_t> &sysex);
    void write(float *left, float *right, int frames);
    int activeVoices() const;
    const std::string &soundFont() const { return m_soundFont; }

private:
    Synthesizer() = default;
    const FluidCalls *m_fluid = nullptr;
    fluid_settings_t *m_settings = nullptr;
    fluid_synth_t *m_synth = nullptr;
    std::string m_soundFont;
};

} // namespace media
