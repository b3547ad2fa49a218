#pragma once

#include <cstdint>

// The numbers of the MIDI protocol and of Standard MIDI Files that the reader and the synthesizer
// both speak.

namespace media::midi {

/// Status bytes: the high nibble of a channel message, and the whole byte of the others.
enum Status : std::uint8_t {
    NoteOff = 0x80,
    NoteOn = 0x90,
    KeyPressure = 0xA0,
    ControlChange = 0xB0,
    ProgramChange = 0xC0,
    ChannelPressure = 0xD0,
    PitchBend = 0xE0,
    SystemExclusive = 0xF0,
    EndOfExclusive = 0xF7, ///< also the escape packet of a file
    Meta = 0xFF,           ///< a meta event in a file (a reset on the wire)
};

constexpr std::uint8_t StatusBit = 0x80; ///< set in status bytes, clear in data bytes
constexpr std::uint8_t KindMask = 0xF0;
constexpr std::uint8_t ChannelMask = 0x0F;

/// Meta event types of a track.
enum MetaType : std::uint8_t {
    EndOfTrack = 0x2F,
    SetTempo = 0x51,
};

/// Controller numbers.
enum Controller : std::uint8_t {
    SustainPedal = 64,
    SostenutoPedal = 66,
};

} // namespace media::midi
