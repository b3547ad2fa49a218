#include "content/dbpath.h"

#include "content/cp1251.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// POSIX errno values and the Windows system error numbers that mean the same. Anything not listed
// here is reported as ERROR_GEN_FAILURE.
constexpr std::array<std::pair<int, WinError>, 27> ErrnoTable = {{
    {0, WinError::Success},
    {ENOENT, WinError::FileNotFound},
    {ENOTDIR, WinError::PathNotFound}, // a file where a folder should be
    {EMFILE, WinError::TooManyOpenFiles},
    {ENFILE, WinError::TooManyOpenFiles}, // Windows has one number for both limits
    {EACCES, WinError::AccessDenied},
    {EPERM, WinError::AccessDenied},
    {EISDIR, WinError::AccessDenied}, // Windows refuses to open a folder as a file this way
    {EBADF, WinError::InvalidHandle},
    {ENOMEM, WinError::NotEnoughMemory},
    {EROFS, WinError::WriteProtect},
    {ENXIO, WinError::NotReady},
    {ENOMEDIUM, WinError::NotReady},
    {ESPIPE, WinError::Seek},
    {ETXTBSY, WinError::SharingViolation},
    {EAGAIN, WinError::LockViolation},
    {ENOSYS, WinError::NotSupported},
    {EOPNOTSUPP, WinError::NotSupported},
    {EEXIST, WinError::FileExists},
    {EINVAL, WinError::InvalidParameter},
    {ENOSPC, WinError::DiskFull},
    {EBUSY, WinError::Busy},
    {ENAMETOOLONG, WinError::FilenameExcedRange},
    {EFBIG, WinError::FileTooLarge},
    {EOVERFLOW, WinError::FileTooLarge},
    {EIO, WinError::IoDevice},
    {ELOOP, WinError::CantResolveFilename},
}};

// Windows matches names through its upper-case table; these are the letters a database can hold in
// practice (Latin, Latin-1, Latin Extended-A, Greek, Cyrillic), folded to their small forms.
char32_t foldCase(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
    if (c >= 0x00C0 && c <= 0x00DE && c != 0x00D7)
        return c + 0x20;
    if (c >= 0x0100 && c <= 0x017F) {
        if (c == 0x0178)
            return 0x00FF;
        const bool oddIsCapital = (c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E);
        if (c == 0x0138 || c == 0x0149 || c == 0x017F)
            return c;
        return ((c & 1) != 0) == oddIsCapital ? c + 1 : c;
    }
    if (c >= 0x0391 && c <= 0x03A9 && c != 0x03A2)
        return c + 0x20;
    if (c >= 0x0400 && c <= 0x040F)
        return c + 0x50;
    if (c >= 0x0410 && c <= 0x042F)
        return c + 0x20;
    if ((c >= 0x0460 && c <= 0x0481) || (c >= 0x048A && c <= 0x04BF) || (c >= 0x04D0 && c <= 0x052F))
        return (c & 1) == 0 ? c + 1 : c;
    if (c == 0x04C0)
        return 0x04CF;
    if (c >= 0x04C1 && c <= 0x04CE)
        return (c & 1) != 0 ? c + 1 : c;
    return c;
}

std::u32string foldedUtf8(std::string_view utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();)
        out += foldCase(decodeUtf8(utf8, pos));
    return out;
}

// Compares a name on disk with a folded name. A name on disk that is not UTF-8 was most likely
// unpacked from a Windows archive without conversion, so it is read as Windows-1251.
bool sameNameIgnoringCase(std::string_view onDisk, const std::u32string &folded)
{
    std::size_t i = 0;
    if (isValidUtf8(onDisk)) {
        for (std::size_t pos = 0; pos < onDisk.size(); ++i) {
            if (i == folded.size() || foldCase(decodeUtf8(onDisk, pos)) != folded[i])
                return false;
        }
    } else {
        const std::string decoded = cp1251ToUtf8(onDisk);
        for (std::size_t pos = 0; pos < decoded.size(); ++i) {
            if (i == folded.size() || foldCase(decodeUtf8(decoded, pos)) != folded[i])
                return false;
        }
    }
    return i == folded.size();
}

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

// A formed path taken apart: where it starts and the names below that, already in UTF-8.
struct ParsedPath {
    std::string base;               // "", "/" or a run of "../"
    std::vector<std::string> names; // UTF-8
    WinError error = WinError::Success;
};

ParsedPath parse(const DatabasePath &path)
{
    ParsedPath parsed;
    std::string_view formed = path.formed();
    const std::size_t protectedPrefix = path.protectedPrefix();
    // The path reaches the file system as a C string, so a NUL byte ends it there too.
    formed = formed.substr(0, formed.find('\0'));
    // A longer path is one that Windows' file functions cannot take: they answer "path not found",
    // before they look at the disk.
    if (formed.empty() || formed.size() > MaxPathLength) {
        parsed.error = WinError::PathNotFound;
        return parsed;
    }
    const bool absolute = isSeparator(formed.front());
    std::size_t ups = 0;
    std::size_t protectedDepth = 0;
    bool pastPrefix = protectedPrefix == 0;
    for (std::size_t start = 0; start <= formed.size();) {
        std::size_t end = start;
        while (end < formed.size() && !isSeparator(formed[end]))
            ++end;
        const std::string_view component = formed.substr(start, end - start);
        if (!pastPrefix && end > protectedPrefix) {
            pastPrefix = true;
            protectedDepth = parsed.names.size();
        }
        // Repeated separators and "." are dropped and ".." takes back one name, by the text alone,
        // as Windows makes a path whole before it looks at the disk.
        if (component == "..") {
            if (pastPrefix && parsed.names.size() <= protectedDepth) {
                parsed.error = WinError::AccessDenied;
                return parsed;
            }
            if (!parsed.names.empty())
                parsed.names.pop_back();
            else if (!absolute)
                ++ups;
        } else if (!component.empty() && component != ".") {
            parsed.names.push_back(cp1251ToUtf8(component));
        }
        start = end + 1;
    }
    if (absolute)
        parsed.base.push_back('/');
    for (std::size_t i = 0; i < ups; ++i)
        parsed.base += "../";
    return parsed;
}

std::string join(const std::string &folder, std::string_view name)
{
    if (folder.empty())
        return std::string(name);
    std::string out;
    out.reserve(folder.size() + 1 + name.size());
    out.append(folder);
    if (folder.back() != '/')
        out.push_back('/');
    out.append(name);
    return out;
}

std::string exactPath(const ParsedPath &parsed)
{
    std::string out = parsed.base;
    for (const std::string &name : parsed.names)
        out = join(out, name);
    if (out.empty())
        out.push_back('.');
    return out;
}

bool mayMatchOtherCase(int error)
{
    return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG;
}

bool isFolder(const std::string &path, unsigned char type)
{
    if (type == DT_DIR)
        return true;
    if (type != DT_LNK && type != DT_UNKNOWN)
        return false;
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The slow road, taken only when the exact name is not there: component by component, the exact
// name first, then a scan of the folder for a name that differs only in letter case.
ResolvedPath walk(const ParsedPath &parsed)
{
    std::string current = parsed.base;
    for (std::size_t i = 0; i < parsed.names.size(); ++i) {
        const bool last = i + 1 == parsed.names.size();
        const std::string candidate = join(current, parsed.names[i]);
        struct stat st;
        if (::stat(candidate.c_str(), &st) == 0) {
            if (last || S_ISDIR(st.st_mode)) {
                current = candidate;
                continue;
            }
        } else if (!mayMatchOtherCase(errno)) {
            return {candidate, winErrorFromErrno(errno)};
        }
        DIR *folder = ::opendir(current.empty() ? "." : current.c_str());
        if (!folder)
            return {current, winErrorFromErrno(errno)};
        const std::u32string wanted = foldedUtf8(parsed.names[i]);
        std::string best;
        bool found = false;
        while (const dirent *entry = ::readdir(folder)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == ".." || !sameNameIgnoringCase(name, wanted))
                continue;
            // Of several names that differ only in case, the same one is taken every time.
            if (found && name >= best)
                continue;
            const std::string path = join(current, name);
            if (!last && !isFolder(path, entry->d_type))
                continue;
            best = name;
            found = true;
        }
        ::closedir(folder);
        if (!found) {
            if (last)
                return {candidate, WinError::FileNotFound};
            return {candidate, WinError::PathNotFound};
        }
        current = join(current, best);
    }
    return {current.empty() ? std::string(".") : current, WinError::Success};
}

} // namespace

WinError winErrorFromErrno(int errnoValue)
{
    for (const auto &[from, to] : ErrnoTable) {
        if (from == errnoValue)
            return to;
    }
    return WinError::GenFailure;
}

std::u32string foldedName(std::string_view utf8)
{
    return foldedUtf8(utf8);
}

ResolvedPath resolveDatabasePath(const DatabasePath &path)
{
    const ParsedPath parsed = parse(path);
    if (parsed.error != WinError::Success)
        return {std::string(), parsed.error};
    std::string exact = exactPath(parsed);
    struct stat st;
    if (::stat(exact.c_str(), &st) == 0)
        return {std::move(exact), WinError::Success};
    if (!mayMatchOtherCase(errno))
        return {std::move(exact), winErrorFromErrno(errno)};
    return walk(parsed);
}

OpenedFile openDatabaseFile(const DatabasePath &path)
{
    const ParsedPath parsed = parse(path);
    if (parsed.error != WinError::Success)
        return {-1, parsed.error};
    // O_NONBLOCK keeps a FIFO (with or without a writer) from hanging the open; only a regular
    // file is kept, and it reads blocking again.
    constexpr int Flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = ::open(exactPath(parsed).c_str(), Flags);
    if (fd < 0) {
        if (!mayMatchOtherCase(errno))
            return {-1, winErrorFromErrno(errno)};
        const ResolvedPath resolved = walk(parsed);
        if (resolved.error != WinError::Success)
            return {-1, resolved.error};
        fd = ::open(resolved.nativePath.c_str(), Flags);
        if (fd < 0)
            return {-1, winErrorFromErrno(errno)};
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const WinError error = winErrorFromErrno(errno);
        ::close(fd);
        return {-1, error};
    }
    // A folder, a FIFO, a device or a socket is no file of the database: it is refused as Windows
    // refuses to open a folder as a file.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return {-1, WinError::AccessDenied};
    }
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        const WinError error = winErrorFromErrno(errno);
        ::close(fd);
        return {-1, error};
    }
    return {fd, WinError::Success};
}
