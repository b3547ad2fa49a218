#include "trash.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <stdio.h> // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include "sourcefile.h"

namespace fs = std::filesystem;

namespace {

bool onDevice(const fs::path &path, dev_t device)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && st.st_dev == device;
}

// Makes a folder and those above it that are missing, each for the user alone, as the trash's
// folders must be. True when it is a folder.
bool makeFolders(const fs::path &path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (path.has_relative_path() && path.parent_path() != path && !makeFolders(path.parent_path()))
        return false;
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

fs::path homeTrash()
{
    const char *data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        return fs::path(data) / "Trash";
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/')
        return fs::path(home) / ".local/share/Trash";
    return {};
}

fs::path nearestExisting(fs::path path)
{
    struct stat st {};
    while (path.has_relative_path() && ::lstat(path.c_str(), &st) != 0)
        path = path.parent_path();
    return path;
}

// The highest folder above `folder` on the same device.
fs::path volumeTop(fs::path folder, dev_t device)
{
    while (folder.has_relative_path() && onDevice(folder.parent_path(), device))
        folder = folder.parent_path();
    return folder;
}

// $top/.Trash/$uid where the administrator made $top/.Trash (a folder, not a link, sticky), else
// $top/.Trash-$uid; empty when neither is the user's own folder.
fs::path volumeTrash(const fs::path &top)
{
    const std::string uid = std::to_string(::getuid());
    struct stat st {};
    const fs::path shared = top / ".Trash";
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const fs::path mine = shared / uid;
        if (makeFolders(mine) && ::lstat(mine.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == ::getuid())
            return mine;
    }
    const fs::path own = top / (".Trash-" + uid);
    if (::lstat(own.c_str(), &st) != 0)
        ::mkdir(own.c_str(), 0700);
    if (::lstat(own.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return {};
    return own;
}

// A path as a trash record holds it: every byte but the unreserved ones and "/" percent-encoded.
std::string encoded(const std::string &path)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~' || c == '/') {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

} // namespace

bool renameNoReplace(const fs::path &from, const fs::path &to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: the name was claimed by its record, so nothing else goes there.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

std::string localTimeNow(const char *format)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

bool moveToTrash(const fs::path &current, const fs::path &given)
{
    struct stat item {};
    std::error_code error;
    const fs::path original = fs::absolute(given, error).lexically_normal();
    if (error || ::lstat(current.c_str(), &item) != 0)
        return false;
    fs::path trash = homeTrash();
    std::string recorded = original.string();
    if (trash.empty() || !onDevice(nearestExisting(trash), item.st_dev)) {
        const fs::path top = volumeTop(original.parent_path(), item.st_dev);
        trash = volumeTrash(top);
        if (trash.empty())
            return false;
        // Relative to the volume's top, so that it holds wherever the volume is mounted next.
        recorded = original.lexically_relative(top).string();
    }
    const fs::path files = trash / "files";
    const fs::path info = trash / "info";
    if (!makeFolders(files) || !makeFolders(info))
        return false;
    const std::string record = "[Trash Info]\nPath=" + encoded(recorded) +
        "\nDeletionDate=" + localTimeNow("%Y-%m-%dT%H:%M:%S") + "\n";
    const std::string name = original.filename().string();
    for (int n = 1; n < 10000; ++n) {
        const std::string stored = n == 1 ? name : name + "." + std::to_string(n);
        const fs::path infoPath = info / (stored + ".trashinfo");
        // The record is the claim on the name: made exclusively, before the item moves.
        const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const bool written = writeAll(fd, record) == 0 && ::fsync(fd) == 0;
        ::close(fd);
        if (written && renameNoReplace(current, files / stored))
            return true;
        const int failure = errno;
        ::unlink(infoPath.c_str());
        if (written && failure == EEXIST)
            continue; // an item left without its record holds the name
        return false;
    }
    return false;
}
