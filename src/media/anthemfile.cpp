#include "media/anthemfile.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "content/dbpath.h"
#include "content/filebytes.h"

namespace media {

namespace {

// Reads the next `count` bytes of the file onto `bytes`; fewer only at the end of the file.
bool readMore(int fd, std::vector<std::uint8_t> &bytes, std::size_t count)
{
    const std::size_t start = bytes.size();
    bytes.resize(start + count);
    const FileBytesRead read = readFileBytes(fd, start, bytes.data() + start, count);
    bytes.resize(start + read.count);
    return read.error == 0;
}

// A regular file whose first bytes are a MIDI file's (or a RIFF MIDI file's), read whole up to
// MaxAnthemBytes: a link to a device, or a huge file, is refused before its contents are read.
MciError readAnthemBytes(int fd, std::vector<std::uint8_t> &bytes)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return MciFileReadError;
    if (!S_ISREG(st.st_mode)) // the open refuses these already
        return MciAccessDenied;
    constexpr std::size_t HeaderBytes = 14; // "MThd", its length, format, tracks, division
    if (!readMore(fd, bytes, HeaderBytes))
        return MciFileReadError;
    const bool smf = bytes.size() >= 4 && std::memcmp(bytes.data(), "MThd", 4) == 0;
    const bool riff = bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
        std::memcmp(bytes.data() + 8, "RMID", 4) == 0;
    if (!smf && !riff)
        return readMidiFile(bytes).error; // what the reader makes of so short or so foreign a start
    if (static_cast<std::uint64_t>(st.st_size) > MaxAnthemBytes)
        return MciFileTooLarge;
    // Read to the end in slices, as far as one byte past the ceiling: the file may have grown.
    bytes.reserve(static_cast<std::size_t>(st.st_size) + 1);
    for (;;) {
        const std::size_t before = bytes.size();
        if (!readMore(fd, bytes, std::min<std::size_t>(std::size_t(1) << 16, MaxAnthemBytes + 1 - before)))
            return MciFileReadError;
        if (bytes.size() > MaxAnthemBytes)
            return MciFileTooLarge;
        if (bytes.size() == before)
            return MciSuccess;
    }
}

} // namespace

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

MciError loadMidiElement(const DatabasePath &path, MidiSequence &sequence)
{
    if (!isSequencerElement(path.formed()))
        return MciUnknownDeviceType;
    const OpenedFile file = openDatabaseFile(path);
    switch (file.error) {
    case WinError::Success:
        break;
    case WinError::FileNotFound:
        return MciFileNotFound;
    case WinError::PathNotFound:
        return MciPathNotFound;
    case WinError::AccessDenied:
        return MciAccessDenied;
    case WinError::TooManyOpenFiles:
        return MciTooManyOpenFiles;
    default:
        return MciFileReadError;
    }
    std::vector<std::uint8_t> bytes;
    const MciError error = readAnthemBytes(file.fd, bytes);
    ::close(file.fd);
    if (error != MciSuccess)
        return error;
    MidiReadResult read = readMidiFile(bytes);
    if (read.error == MciSuccess)
        sequence = std::move(read.sequence);
    return read.error;
}

std::string anthemFileProblem(const DatabasePath &path)
{
    MidiSequence sequence;
    const MciError error = loadMidiElement(path, sequence);
    return error == MciSuccess ? std::string() : mciErrorMessage(error);
}

} // namespace media
