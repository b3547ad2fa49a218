// The MIDI reader takes any bytes: damage comes back as an error code, never as a crash or a hang.
#include <cstddef>
#include <cstdint>

#include "media/midifile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const media::MidiReadResult result = media::readMidiFile({data, size});
    if (result.error == 0 && result.sequence.durationUs > (std::uint64_t(1) << 40))
        __builtin_trap();
    for (const media::MidiEvent &event : result.sequence.events)
        if (event.timeUs > result.sequence.durationUs ||
            std::uint64_t(event.sysexOffset) + event.sysexLength > result.sequence.sysex.size())
            __builtin_trap();
    return 0;
}
