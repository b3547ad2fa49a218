#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "media/mcierror.h"
#include "media/midifile.h"

// Opening an anthem's file in the database: the device its extension names, the path, the bytes
// and the MIDI data, everything an open checks before it needs the synthesizer.

namespace media {

/// Whether the service chooses the sequencer for this path's extension (".mid", ".midi", ".rmi").
bool isSequencerElement(std::string_view formed);

/// Opens, reads and checks an anthem as the open does; MciSuccess with `sequence` filled.
/// `formed` and `protectedPrefix` are as for openDatabaseFile.
MciError loadMidiElement(std::string_view formed, std::size_t protectedPrefix, MidiSequence &sequence);

/// Empty when the file opens; otherwise the exact text the open fails with.
std::string anthemFileProblem(std::string_view formed, std::size_t protectedPrefix = 0);

} // namespace media
