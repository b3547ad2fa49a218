#include "media/mcierror.h"

namespace media {

std::optional<std::string> mciErrorText(MciError code)
{
    switch (code) {
    case MciSuccess:
        return std::string("The specified command was carried out");
    case MciUnknownDeviceType:
        return std::string("Cannot determine the device type from the given file name extension");
    case MciDeviceInUse:
        return std::string("The device is already in use by another application");
    case MciFileNotFound:
        return std::string("Cannot find the specified file. Make sure the path and file name are correct");
    case MciPathNotFound:
        return std::string("Cannot find the folder of the specified file. Make sure the path is correct");
    case MciAccessDenied:
        return std::string("Access to the specified file is denied");
    case MciTooManyOpenFiles:
        return std::string("Too many files are open to open the specified file");
    case MciFileReadError:
        return std::string("The specified file cannot be read");
    case MciNotMidiFile:
        return std::string("The specified file is not a MIDI file");
    case MciTruncatedFile:
        return std::string("The MIDI file ends before its data is complete");
    case MciDamagedFile:
        return std::string("The MIDI file is damaged");
    case MciUnsupportedFile:
        return std::string("The MIDI file uses a format that the sequencer cannot play");
    case MciNoSoundFont:
        return std::string("No General MIDI SoundFont was found to play MIDI files; install the "
                           "package timgm6mb-soundfont or fluid-soundfont-gm");
    case MciSynthesizerFailed:
        return std::string("The MIDI synthesizer cannot be started");
    case MciInvalidDevice:
        return std::string("The specified device is not open");
    case MciNotPaused:
        return std::string("The device is not paused");
    case MciNoSynthesizerLibrary:
        return std::string(
            "The MIDI synthesizer library libfluidsynth.so.3 cannot be loaded or is incomplete; "
            "install the package libfluidsynth3");
    case MciFileTooLarge:
        return std::string("The MIDI file is larger than the sequencer can play (8 MB)");
    default:
        return std::nullopt;
    }
}

std::string mciErrorMessage(MciError code)
{
    if (auto text = mciErrorText(code))
        return *text;
    return "Unknown error code";
}

} // namespace media
