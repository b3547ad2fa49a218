#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "media/mcierror.h"

// Standard MIDI Files (formats 0, 1 and 2, also wrapped in a RIFF "RMID" file), read into one
// time-ordered list of events. Format 2 holds independent patterns: they are played one after the
// other, in the order of their tracks.

namespace media {

struct MidiEvent {
    std::uint64_t timeUs = 0; ///< from the start of the piece, tempo changes applied
    std::uint8_t status = 0;  ///< channel message status, or 0xF0 for a system exclusive message
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint32_t sysexOffset = 0; ///< for 0xF0: the message's bytes in MidiSequence::sysex,
    std::uint32_t sysexLength = 0; ///< without the leading 0xF0 and the closing 0xF7
};

struct MidiSequence {
    int format = 0;
    int trackCount = 0;
    std::vector<MidiEvent> events; ///< sorted by time; events of equal time keep file order
    std::vector<std::uint8_t> sysex;
    std::uint64_t durationUs = 0; ///< up to the last track's end, silence at the end included
};

struct MidiReadResult {
    MciError error = MciSuccess; ///< MciNotMidiFile, MciTruncatedFile, MciDamagedFile or MciUnsupportedFile
    MidiSequence sequence;
};

/// Reads a whole file's bytes. Never throws for bad data: damage comes back as the error code.
MidiReadResult readMidiFile(std::span<const std::uint8_t> bytes);

} // namespace media
