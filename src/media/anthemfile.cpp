#include "media/anthemfile.h"

#include <cerrno>
#include <vector>

#include <unistd.h>

#include "content/dbpath.h"

namespace media {

bool isSequencerElement(std::string_view formed)
{
    const std::size_t slash = formed.find_last_of("\\/");
    const std::string_view name = slash == std::string_view::npos ? formed : formed.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    std::string extension(name.substr(dot));
    for (char &c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 0x20);
    return extension == ".mid" || extension == ".midi" || extension == ".rmi";
}

MciError loadMidiElement(std::string_view formed, std::size_t protectedPrefix, MidiSequence &sequence)
{
    if (!isSequencerElement(formed))
        return MciUnknownDeviceType;
    const OpenedFile file = openDatabaseFile(formed, protectedPrefix);
    switch (file.error) {
    case ErrorSuccess: break;
    case ErrorFileNotFound: return MciFileNotFound;
    case ErrorPathNotFound: return MciPathNotFound;
    case ErrorAccessDenied: return MciAccessDenied;
    case ErrorTooManyOpenFiles: return MciTooManyOpenFiles;
    default: return MciFileReadError;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    MciError error = MciSuccess;
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = MciFileReadError;
            break;
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(file.fd);
    if (error != MciSuccess)
        return error;
    MidiReadResult read = readMidiFile(bytes);
    if (read.error == MciSuccess)
        sequence = std::move(read.sequence);
    return read.error;
}

std::string anthemFileProblem(std::string_view formed, std::size_t protectedPrefix)
{
    MidiSequence sequence;
    const MciError error = loadMidiElement(formed, protectedPrefix, sequence);
    return error == MciSuccess ? std::string() : mciErrorMessage(error);
}

} // namespace media
