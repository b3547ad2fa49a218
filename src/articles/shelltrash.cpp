// The desktop trash, as freedesktop file managers keep it: a "files" folder holding what was
// deleted and an "info" folder telling where each item came from and when, in the user's own
// trash for the home volume and in a trash at the top of every other volume.

#include "articles/shelltrash.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "articles/shellplaces.h"

namespace Shell::detail {

namespace {

bool sameDevice(const QByteArray &path, dev_t device)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && st.st_dev == device;
}

/// Makes a folder and the folders above it that are missing, each only for the user (0700, as
/// the trash's folders must be). True when the folder is there.
bool makeFolders(const QByteArray &path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (path != "/" && !makeFolders(folderOf(path)))
        return false;
    return ::mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}

/// The user's trash: $XDG_DATA_HOME/Trash, or ~/.local/share/Trash without an absolute
/// XDG_DATA_HOME.
QByteArray homeTrash()
{
    QByteArray data = qgetenv("XDG_DATA_HOME");
    if (!data.startsWith('/'))
        data = QFile::encodeName(QDir::homePath()) + "/.local/share";
    return data + "/Trash";
}

/// The nearest folder at or above `path` that exists.
QByteArray nearestExisting(QByteArray path)
{
    struct stat st;
    while (path != "/" && ::lstat(path.constData(), &st) != 0)
        path = folderOf(path);
    return path;
}

/// The top folder of the volume that holds `folder`: the highest folder above it on its device.
QByteArray volumeTop(const QByteArray &folder, dev_t device)
{
    QByteArray top = folder;
    while (top != "/") {
        const QByteArray up = folderOf(top);
        if (!sameDevice(up, device))
            break;
        top = up;
    }
    return top;
}

/// A trash at the top of another volume: $topdir/.Trash/$uid when the administrator has made
/// $topdir/.Trash (a real folder with the sticky bit), otherwise $topdir/.Trash-$uid.
QByteArray volumeTrash(const QByteArray &top)
{
    const QByteArray uid = QByteArray::number(static_cast<qulonglong>(::getuid()));
    const QByteArray base = top == "/" ? QByteArray() : top;
    const QByteArray shared = base + "/.Trash";
    struct stat st;
    if (::lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QByteArray mine = shared + '/' + uid;
        if (makeFolders(mine) && ::lstat(mine.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == ::getuid())
            return mine;
    }
    const QByteArray own = base + "/.Trash-" + uid;
    if (::lstat(own.constData(), &st) != 0 && ::mkdir(own.constData(), 0700) != 0)
        return QByteArray();
    if (::lstat(own.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return QByteArray();
    return own;
}

QByteArray deletionDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

} // namespace

QByteArray encodeTrashPath(const QByteArray &path)
{
    return path.toPercentEncoding("/");
}

std::optional<TrashedItem> trashPath(const QByteArray &path)
{
    struct stat item;
    if (path.isEmpty() || path.endsWith('/') || ::lstat(path.constData(), &item) != 0)
        return std::nullopt;
    const QByteArray folder = folderOf(path);
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);

    // The user's own trash where it is on the item's volume (or would be, once made); otherwise
    // the volume's, where the item can be moved without copying a byte.
    QByteArray trash = homeTrash();
    QByteArray shownPath = path;
    if (!sameDevice(nearestExisting(trash), item.st_dev)) {
        const QByteArray top = volumeTop(folder, item.st_dev);
        trash = volumeTrash(top);
        if (trash.isEmpty())
            return std::nullopt;
        // Inside a volume's trash the path is kept relative to the volume's top, so that it holds
        // wherever the volume is mounted next.
        shownPath = top == "/" ? path.mid(1) : path.mid(top.size() + 1);
    }
    const QByteArray files = trash + "/files";
    const QByteArray info = trash + "/info";
    if (!makeFolders(files) || !makeFolders(info))
        return std::nullopt;

    const QByteArray record =
        "[Trash Info]\nPath=" + encodeTrashPath(shownPath) + "\nDeletionDate=" + deletionDate() + '\n';
    // The stored name may be any name with a record of the same name beside it: a long name gives
    // up its end, so that the record's name fits the volume too.
    const QByteArray infoSuffix = ".trashinfo";
    const qsizetype limit = std::min(nameLimit(files), nameLimit(info)) - infoSuffix.size();
    for (int n = 1; n < 10000; ++n) {
        const QByteArray stored =
            fittedName(name, n == 1 ? QByteArray() : '.' + QByteArray::number(n), limit);
        const QByteArray infoPath = info + '/' + stored + infoSuffix;
        // The info file is the claim on the name: made exclusively, before the item moves.
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return std::nullopt;
        }
        const bool written = writeAll(fd, record) && ::fsync(fd) == 0;
        ::close(fd);
        const QByteArray filePath = files + '/' + stored;
        if (written && renameNoReplace(path, filePath))
            return TrashedItem{filePath, infoPath};
        const int failure = errno;
        ::unlink(infoPath.constData());
        if (written && failure == EEXIST)
            continue; // a left-over item without its info holds the name
        return std::nullopt;
    }
    return std::nullopt;
}

bool restoreFromTrash(const TrashedItem &item, const QByteArray &path)
{
    if (!renameNoReplace(item.file, path))
        return false;
    ::unlink(item.info.constData());
    return true;
}

} // namespace Shell::detail
