#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "content/database.h"
#include "media/mcierror.h"
#include "media/midifile.h"

// Opening an anthem's file in the database: the device its extension names, the path, the bytes
// and the MIDI data, everything an open checks before it needs the synthesizer.

namespace media {

/// The largest anthem file the sequencer reads: 8 MiB, some 2.8 million events at three bytes
/// each, which the sequence holds in about 70 MB. Anthems are a few kilobytes.
inline constexpr std::size_t MaxAnthemBytes = std::size_t(8) << 20;

/// Whether the service chooses the sequencer for this path's extension (".mid", ".midi", ".rmi").
bool isSequencerElement(std::string_view formed);

/// Opens, reads and checks an anthem as the open does; MciSuccess with `sequence` filled.
MciError loadMidiElement(const DatabasePath &path, MidiSequence &sequence);

/// Empty when the file opens; otherwise the exact text the open fails with.
std::string anthemFileProblem(const DatabasePath &path);

} // namespace media
