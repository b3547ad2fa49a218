#pragma once

#include <optional>
#include <string>

namespace media {

/// Error codes of the media-control service; 0 is success. Every code here has an English text.
enum MciError : int {
    MciSuccess = 0,
    MciUnknownDeviceType = 1001, ///< the extension names no device
    MciDeviceInUse,              ///< the exclusive device is already open
    MciFileNotFound,
    MciPathNotFound,
    MciAccessDenied,
    MciTooManyOpenFiles,
    MciFileReadError,
    MciNotMidiFile,
    MciTruncatedFile,
    MciDamagedFile,
    MciUnsupportedFile,
    MciNoSoundFont,
    MciSynthesizerFailed,
    MciInvalidDevice,        ///< the device identifier names no open device
    MciNotPaused,            ///< resume asked of a device that is not paused
    MciNoSynthesizerLibrary, ///< FluidSynth cannot be loaded, or lacks a call the sequencer makes
    MciFileTooLarge,         ///< over MaxAnthemBytes
};

/// The service's text for an error code, or nothing when the code has no text.
std::optional<std::string> mciErrorText(MciError code);

/// The text a failed command shows: the service's text, or "Unknown error code".
std::string mciErrorMessage(MciError code);

} // namespace media
