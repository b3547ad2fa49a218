// The paste: the clipboard's files copied or moved into a folder, each ending pasted or with
// everything as it was.

#include "articles/shell.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>

#include "articles/shellplaces.h"
#include "articles/shellreaders.h"
#include "articles/shelltrash.h"

using namespace Shell::detail;

namespace {

/// A working name of this process's own, never given out twice: the hidden name under which a
/// copy comes in, or under which a moved original waits to be removed.
QByteArray workingName(const QByteArray &folder, const QByteArray &name)
{
    static unsigned long counter = 0;
    const QByteArray mark = WorkMark + QByteArray::number(static_cast<qlonglong>(::getpid())) + '-' +
        QByteArray::number(counter++);
    return '.' + fittedName(name, mark, nameLimit(folder) - 1);
}

/// What the system tells of a process: whether it has ended (a killed process stays listed
/// until its parent takes note), and when it started, in seconds since the epoch.
struct ProcessState {
    bool ended = false;
    std::optional<long long> started;
};

std::optional<ProcessState> processState(pid_t pid)
{
    auto readAll = [](const QByteArray &path) {
        QFile file(QString::fromLatin1(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray stat = readAll("/proc/" + QByteArray::number(static_cast<qlonglong>(pid)) + "/stat");
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // After the command's closing parenthesis: the state, then the fields up to the start time.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 20)
        return std::nullopt;
    ProcessState state;
    state.ended = fields[0] == "Z" || fields[0] == "X";
    long long boot = -1;
    for (const QByteArray &line : readAll("/proc/stat").split('\n')) {
        if (line.startsWith("btime "))
            boot = line.mid(6).trimmed().toLongLong();
    }
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (boot >= 0 && ticks > 0)
        state.started = boot + fields[19].toLongLong() / ticks;
    return state;
}

/// Whether the paste that made a working item is over: no process of its number is running, or
/// the one running now started after the item was made, so that it only took over the number.
bool ownerGone(pid_t pid, const struct stat &item)
{
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    const std::optional<ProcessState> state = processState(pid);
    return state &&
        (state->ended ||
         (state->started && *state->started > static_cast<long long>(item.st_ctim.tv_sec) + 1));
}

/// The names a folder holds, "." and ".." left out: 0, or why it cannot be read.
int folderNames(const QByteArray &path, std::vector<QByteArray> &names)
{
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return errno;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return 0;
}

/// Removes a file, a link (not what it points to) or a whole folder. 0 when it is gone,
/// otherwise why a part of it stays.
int removeAll(const QByteArray &path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(path.constData()) == 0 ? 0 : errno;
    std::vector<QByteArray> names;
    if (const int error = folderNames(path, names))
        return error;
    int failure = 0;
    for (const QByteArray &name : names) {
        if (const int error = removeAll(joined(path, name)); error && !failure)
            failure = error;
    }
    if (failure)
        return failure;
    return ::rmdir(path.constData()) == 0 ? 0 : errno;
}

/// Removes what pastes that are over (a process killed, a machine that went down) left in a
/// folder under their working names. Such a name only ever holds a copy whose original is still
/// where it was, or the rest of an original already moved whole, so nothing is lost by it.
void removeStaleWork(const QByteArray &folder)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    std::vector<QByteArray> stale;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        const std::optional<pid_t> owner = workOwner(name);
        struct stat st;
        if (owner && ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            ownerGone(*owner, st))
            stale.push_back(joined(folder, name));
    }
    ::closedir(dir);
    for (const QByteArray &path : stale)
        removeAll(path);
}

/// Whether a failure to set permissions only shows that the volume keeps none (FAT, exFAT,
/// NTFS through FUSE): a copy onto it is whole without them.
bool noPermissionsHere(int error)
{
    return error == EPERM || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

/// Copies a file to a path that does not exist yet. 0 when done, otherwise why not; `made` tells
/// whether the copy was begun (and is then the caller's to remove).
int copyFile(const QByteArray &from, const QByteArray &to, const struct stat &st, bool &made)
{
    const int in = ::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return errno;
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    made = true;
    std::vector<char> buffer(1 << 20);
    int failure = 0;
    while (!failure) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            failure = got == 0 ? 0 : errno;
            break;
        }
        for (ssize_t done = 0; done < got && !failure;) {
            const ssize_t wrote = ::write(out, buffer.data() + done, static_cast<size_t>(got - done));
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                failure = wrote == 0 ? ENOSPC : errno; // a full volume, a file too big for it
            else
                done += wrote;
        }
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    if (::close(out) != 0 && !failure)
        failure = errno; // a full volume can show only here
    ::close(in);
    return failure;
}

/// Copies a file, a link (as a link) or a whole folder to a path that does not exist yet, made
/// exclusively, so that what is there already is never taken for the copy. 0 when done,
/// otherwise why not; `made` tells whether anything was made at `to`, which is then the
/// caller's to remove.
int copyTree(const QByteArray &from, const QByteArray &to, bool &made)
{
    struct stat st;
    if (::lstat(from.constData(), &st) != 0)
        return errno;
    if (S_ISLNK(st.st_mode)) {
        QByteArray target(static_cast<qsizetype>(st.st_size) + 1, Qt::Uninitialized);
        const ssize_t length =
            ::readlink(from.constData(), target.data(), static_cast<size_t>(target.size()));
        if (length < 0)
            return errno;
        if (length >= target.size())
            return EAGAIN; // the link changed while it was read
        target.truncate(length);
        if (::symlink(target.constData(), to.constData()) != 0)
            return errno;
        made = true;
        return 0;
    }
    if (S_ISREG(st.st_mode))
        return copyFile(from, to, st, made);
    if (!S_ISDIR(st.st_mode)) { // a pipe or a device node is made anew, never read
        if (::mknod(to.constData(), st.st_mode, st.st_rdev) != 0)
            return errno;
        made = true;
        return 0;
    }
    if (::mkdir(to.constData(), 0700) != 0)
        return errno;
    made = true;
    DIR *dir = ::opendir(from.constData());
    if (!dir)
        return errno;
    int failure = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        bool inner = false;
        if ((failure = copyTree(joined(from, name), joined(to, name), inner)))
            break;
    }
    ::closedir(dir);
    if (!failure && ::chmod(to.constData(), st.st_mode & 07777) != 0 && !noPermissionsHere(errno))
        failure = errno;
    return failure;
}

/// The mount that a path is on: what tells a folder that another volume (or a bind mount of the
/// same one) covers from the folders around it.
std::pair<dev_t, quint64> mountOf(const QByteArray &path, const struct stat &st)
{
    struct statx sx;
    if (::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &sx) == 0 &&
        (sx.stx_mask & STATX_MNT_ID))
        return {st.st_dev, sx.stx_mnt_id};
    return {st.st_dev, 0};
}

/// Why the item at `path` could not be removed from `folder` (of `folderStat`, on `folderMount`)
/// whole, as far as it can be told before anything is removed; 0 when it can.
int removalBlocker(const QByteArray &path, const struct stat &folderStat,
                   const std::pair<dev_t, quint64> &folderMount)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return errno;
    // In a sticky folder only the owners of the item or of the folder may remove it.
    const uid_t me = ::geteuid();
    if ((folderStat.st_mode & S_ISVTX) && me != 0 && st.st_uid != me && folderStat.st_uid != me)
        return EPERM;
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
        const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
            (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL))) {
            ::close(fd);
            return EPERM;
        }
        if (fd >= 0)
            ::close(fd);
    }
    if (!S_ISDIR(st.st_mode))
        return 0;
    const std::pair<dev_t, quint64> mount = mountOf(path, st);
    std::vector<QByteArray> names;
    if (const int error = folderNames(path, names))
        return error;
    if (!names.empty() && ::faccessat(AT_FDCWD, path.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return errno;
    if (mount != folderMount)
        return EBUSY; // a mount point is never removed
    for (const QByteArray &name : names) {
        if (const int error = removalBlocker(joined(path, name), st, mount))
            return error;
    }
    return 0;
}

/// Why the item at `path` could not be removed whole; 0 when it can.
int removalBlocker(const QByteArray &path)
{
    const QByteArray folder = folderOf(path);
    struct stat st;
    if (::stat(folder.constData(), &st) != 0)
        return errno;
    if (::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return errno;
    return removalBlocker(path, st, mountOf(folder, st));
}

/// A name for a copy beside the original: "name (копия).ext", "name (копия 2).ext", ...
QByteArray copyName(const QByteArray &folder, const QByteArray &name, bool isFolder)
{
    const qsizetype dot = isFolder ? -1 : name.indexOf('.', 1);
    const QByteArray stem = dot < 0 ? name : name.left(dot);
    const QByteArray suffix = dot < 0 ? QByteArray() : name.mid(dot);
    const qsizetype limit = nameLimit(folder);
    for (int n = 1;; ++n) {
        const QByteArray mark =
            n == 1 ? QStringLiteral(" (копия)").toUtf8() : QStringLiteral(" (копия %1)").arg(n).toUtf8();
        // A long name gives up the end of its stem, never its mark or its extension.
        const QByteArray candidate = suffix.size() + mark.size() < limit
            ? fittedName(stem, mark + suffix, limit)
            : fittedName(name, mark, limit);
        if (!exists(joined(folder, candidate)))
            return candidate;
    }
}

/// How one item's paste ended.
struct Outcome {
    enum class Kind {
        Pasted, ///< in its new place; after a cut, gone from the old one
        Failed, ///< everything as it was
        Copied, ///< after a cut: a whole copy in the new place, the original whole in the old one
        Remnant ///< after a cut: in its new place, a part of the original left under a working name
    };
    Kind kind;
    QString cause; ///< why, for every kind but Pasted
    QByteArray remnant = {};
};

Outcome failed(int error)
{
    return {Outcome::Kind::Failed, failureCause(error)};
}

const QString ReplacedStays = QStringLiteral("Прежний элемент не удалось переместить в корзину");

/// Puts one item into a folder under `name`, moved or copied, so that the paste ends either done
/// or with everything as it was. A move within a volume is one rename, done after what it
/// replaces has gone to the trash. Otherwise the item is copied in under a working name of this
/// paste's own, what it replaces goes to the trash, and only then does it take its name; a move
/// across volumes gives up the original last of all, and only when all of it can go.
Outcome pasteOne(const QByteArray &source, const QByteArray &folder, const QByteArray &name, bool move,
                 bool replace)
{
    const QByteArray target = joined(folder, name);
    struct stat item, into;
    if (::lstat(source.constData(), &item) != 0 || ::stat(folder.constData(), &into) != 0)
        return failed(errno);
    std::optional<TrashedItem> replaced;
    if (move && item.st_dev == into.st_dev) {
        if (replace && !(replaced = trashPath(target)))
            return {Outcome::Kind::Failed, ReplacedStays};
        if (renameNoReplace(source, target))
            return {Outcome::Kind::Pasted, QString()};
        const int error = errno;
        if (replaced)
            restoreFromTrash(*replaced, target);
        replaced.reset();
        if (error != EXDEV) // two mounts of one volume still need a copy
            return failed(error);
    }

    QByteArray working;
    for (int attempt = 0;; ++attempt) {
        working = joined(folder, workingName(folder, name));
        bool made = false;
        const int error = copyTree(source, working, made);
        if (!error)
            break;
        if (made)
            removeAll(working);
        if (made || error != EEXIST || attempt == 100)
            return failed(error);
    }
    if (replace && !(replaced = trashPath(target))) {
        removeAll(working);
        return {Outcome::Kind::Failed, ReplacedStays};
    }
    // Before anything of the original is removed, a look whether all of it can be.
    const int blocker = move ? removalBlocker(source) : 0;
    if (!renameNoReplace(working, target)) {
        const int error = errno;
        if (replaced)
            restoreFromTrash(*replaced, target);
        removeAll(working);
        return failed(error);
    }
    if (!move)
        return {Outcome::Kind::Pasted, QString()};
    if (blocker)
        return {Outcome::Kind::Copied, failureCause(blocker)};
    // The original leaves its name at once, so that it is never seen half removed under it.
    QByteArray hidden;
    for (int attempt = 0;; ++attempt) {
        hidden = joined(folderOf(source), workingName(folderOf(source), nameOf(source)));
        if (renameNoReplace(source, hidden))
            break;
        if (errno != EEXIST || attempt == 100)
            return {Outcome::Kind::Copied, failureCause(errno)};
    }
    if (const int error = removeAll(hidden))
        return {Outcome::Kind::Remnant, failureCause(error), hidden};
    return {Outcome::Kind::Pasted, QString()};
}

struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId &) const = default;
};

std::optional<FileId> idOf(const QByteArray &path)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

/// Whether `folder` is the folder at `source` or lies inside it, by the file system's own
/// identity of each folder along its real path, so that links and other spellings of a path do
/// not hide it.
bool isInside(const QByteArray &source, const QByteArray &folder)
{
    struct stat st;
    if (::lstat(source.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false; // a link to a folder is copied as a link
    const FileId sourceId{st.st_dev, st.st_ino};
    char *real = ::realpath(folder.constData(), nullptr);
    if (!real)
        return false;
    QByteArray path(real);
    std::free(real);
    for (;;) {
        if (idOf(path) == sourceId)
            return true;
        if (path == "/")
            return false;
        path = folderOf(path);
    }
}

bool isFolder(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

/// The question before an item is replaced, saying what each of the two is when they differ.
QString replaceQuestion(const QString &folder, const QString &name, bool oldIsFolder, bool newIsFolder)
{
    const QString where = QStringLiteral("В папке «%1» уже есть ").arg(folder);
    if (oldIsFolder && newIsFolder)
        return where +
            QStringLiteral(
                "папка «%1». Заменить её вставляемой папкой? Прежняя папка будет перемещена в корзину.")
                .arg(name);
    if (oldIsFolder)
        return where +
            QStringLiteral("папка «%1», а вставляется файл. Заменить папку файлом? Папка со всем, что в ней "
                           "есть, будет перемещена в корзину.")
                .arg(name);
    if (newIsFolder)
        return where +
            QStringLiteral(
                "файл «%1», а вставляется папка. Заменить файл папкой? Файл будет перемещён в корзину.")
                .arg(name);
    return where +
        QStringLiteral("файл «%1». Заменить его? Прежний файл будет перемещён в корзину.").arg(name);
}

} // namespace

namespace Shell {

namespace {

ClipboardFiles readClipboard()
{
    return clipboardFilesOf(QGuiApplication::clipboard()->mimeData());
}

} // namespace

QStringList clipboardFiles()
{
    QStringList paths;
    for (const QByteArray &path : readClipboard().paths)
        paths.append(QFile::decodeName(path));
    return paths;
}

bool paste(const QByteArray &folder, QWidget *parent)
{
    const ClipboardFiles files = readClipboard();
    if (files.paths.isEmpty())
        return false;
    QByteArray into = folder;
    while (into.size() > 1 && into.endsWith('/'))
        into.chop(1);
    const std::optional<FileId> intoId = idOf(into);
    if (intoId)
        removeStaleWork(into);
    QStringList reports;
    bool pasted = false, allMoved = true, anyFailed = false;
    for (const QByteArray &source : files.paths) {
        QByteArray name = nameOf(source);
        const QString shownName = displayName(name);
        auto fails = [&](const QString &cause) {
            reports.append(QStringLiteral("Не удалось вставить «%1».\n%2.").arg(shownName, cause));
            allMoved = false;
            anyFailed = true;
        };
        if (!exists(source)) {
            fails(failureCause(ENOENT));
            continue;
        }
        if (!intoId) {
            fails(QStringLiteral("Папка «%1» не найдена").arg(displayName(nameOf(into))));
            continue;
        }
        if (isInside(source, into)) {
            fails(QStringLiteral("Папку нельзя вставить в неё саму"));
            continue;
        }
        bool replace = false;
        if (idOf(folderOf(source)) == intoId) {
            if (files.cut)
                continue; // already there
            name = copyName(into, name, isFolder(source));
        } else if (exists(joined(into, name))) {
            const QString question =
                replaceQuestion(into == "/" ? QStringLiteral("/") : displayName(nameOf(into)), shownName,
                                isFolder(joined(into, name)), isFolder(source));
            const auto answer = QMessageBox::question(parent, ShellTitle, question,
                                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (answer != QMessageBox::Yes) {
                allMoved = false;
                continue;
            }
            replace = true;
        }
        const Outcome outcome = pasteOne(source, into, name, files.cut, replace);
        switch (outcome.kind) {
        case Outcome::Kind::Pasted:
            pasted = true;
            break;
        case Outcome::Kind::Failed:
            fails(outcome.cause);
            break;
        case Outcome::Kind::Copied:
            pasted = true;
            allMoved = false;
            reports.append(QStringLiteral("Вставлена копия «%1», а оригинал остался на месте.\n%2.")
                               .arg(shownName, outcome.cause));
            break;
        case Outcome::Kind::Remnant:
            pasted = true;
            reports.append(
                QStringLiteral(
                    "«%1» вставлено, но часть оригинала удалить не удалось: она осталась в «%2».\n%3.")
                    .arg(shownName, displayName(outcome.remnant), outcome.cause));
            break;
        }
    }
    if (files.cut && allMoved)
        QGuiApplication::clipboard()->clear(); // moved items are no longer where the clipboard says
    if (!reports.isEmpty())
        QMessageBox::warning(parent, ShellTitle, reports.join(QStringLiteral("\n\n")));
    return pasted && !anyFailed;
}

bool paste(const QString &folder, QWidget *parent)
{
    return paste(nativeName(QDir::cleanPath(folder)), parent);
}

} // namespace Shell
