// File operations: renaming, the trash, the clipboard and pasting.

#include "articles/shell.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>

#include "articles/shellplaces.h"
#include "articles/shelltrash.h"

using namespace Shell::detail;

namespace {

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype cut = path.lastIndexOf('/');
    return cut <= 0 ? QByteArray("/") : path.left(cut);
}

QByteArray nameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

/// Removes a file, a link (not what it points to) or a whole folder.
bool removeAll(const QByteArray &path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(path.constData()) == 0;
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return false;
    bool removed = true;
    std::vector<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    for (const QByteArray &name : names)
        removed = removeAll(joined(path, name)) && removed;
    return removed && ::rmdir(path.constData()) == 0;
}

bool copyFile(const QByteArray &from, const QByteArray &to, const struct stat &st)
{
    const int in = ::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    std::vector<char> buffer(1 << 20);
    bool copied = true;
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            copied = got == 0;
            break;
        }
        for (ssize_t done = 0; done < got && copied;) {
            const ssize_t wrote = ::write(out, buffer.data() + done, static_cast<size_t>(got - done));
            if (wrote < 0 && errno == EINTR)
                continue;
            copied = wrote > 0; // a full volume, a file too big: the copy fails
            done += wrote;
        }
        if (!copied)
            break;
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    copied = ::close(out) == 0 && copied; // a full volume can show only here
    ::close(in);
    return copied;
}

/// Copies a file, a link (as a link) or a whole folder to a path that does not exist yet. What
/// it leaves behind when it fails is the caller's to remove.
bool copyTree(const QByteArray &from, const QByteArray &to)
{
    struct stat st;
    if (::lstat(from.constData(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode)) {
        QByteArray target(static_cast<qsizetype>(st.st_size) + 1, Qt::Uninitialized);
        const ssize_t length =
            ::readlink(from.constData(), target.data(), static_cast<size_t>(target.size()));
        if (length < 0 || length >= target.size())
            return false;
        target.truncate(length);
        return ::symlink(target.constData(), to.constData()) == 0;
    }
    if (S_ISREG(st.st_mode))
        return copyFile(from, to, st);
    if (!S_ISDIR(st.st_mode)) // a pipe or a device node is made anew, never read
        return ::mknod(to.constData(), st.st_mode, st.st_rdev) == 0;
    if (::mkdir(to.constData(), 0700) != 0)
        return false;
    DIR *dir = ::opendir(from.constData());
    if (!dir)
        return false;
    bool copied = true;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (!copyTree(joined(from, name), joined(to, name))) {
            copied = false;
            break;
        }
    }
    ::closedir(dir);
    return ::chmod(to.constData(), st.st_mode & 07777) == 0 && copied;
}

/// A name for a copy beside the original: "name (копия).ext", "name (копия 2).ext", ...
QByteArray copyName(const QByteArray &folder, const QByteArray &name, bool isFolder)
{
    const qsizetype dot = isFolder ? -1 : name.indexOf('.', 1);
    const QByteArray stem = dot < 0 ? name : name.left(dot);
    const QByteArray suffix = dot < 0 ? QByteArray() : name.mid(dot);
    for (int n = 1;; ++n) {
        const QByteArray mark =
            n == 1 ? QStringLiteral(" (копия)").toUtf8() : QStringLiteral(" (копия %1)").arg(n).toUtf8();
        const QByteArray candidate = stem + mark + suffix;
        if (!exists(joined(folder, candidate)))
            return candidate;
    }
}

/// Puts one item into a folder under `name`, moved or copied, so that the paste ends either done
/// or with everything as it was: the item comes in under a hidden name, what it replaces goes to
/// the trash, and only then does it take its name. A move across volumes gives up the original
/// last of all.
bool pasteOne(const QByteArray &source, const QByteArray &folder, const QByteArray &name, bool move,
              bool replace)
{
    const QByteArray target = joined(folder, name);
    QByteArray temporary;
    for (int n = 0; temporary.isEmpty() || exists(temporary); ++n)
        temporary = joined(folder, '.' + name + ".paste-" + QByteArray::number(n));
    const bool renamed = move && renameNoReplace(source, temporary);
    if (!renamed && !copyTree(source, temporary)) {
        removeAll(temporary);
        return false;
    }
    auto undo = [&] { return renamed ? renameNoReplace(temporary, source) : removeAll(temporary); };
    std::optional<TrashedItem> replaced;
    if (replace) {
        replaced = trashPath(target);
        if (!replaced) {
            undo();
            return false;
        }
    }
    if (!renameNoReplace(temporary, target)) {
        if (replaced)
            restoreFromTrash(*replaced, target);
        undo();
        return false;
    }
    // The item is whole in its new place; a failure now leaves a part of the original behind.
    return !move || renamed || removeAll(source);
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

namespace Shell::detail {

bool renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace flag: the check and the rename are then two steps.
    if (exists(to))
        return false;
    return ::rename(from.constData(), to.constData()) == 0;
}

} // namespace Shell::detail

namespace Shell {

std::optional<ShellItem> renameItem(const ShellItem &item, const QString &newName)
{
    if (!item.canRename || newName.isEmpty() || newName == QLatin1String(".") ||
        newName == QLatin1String("..") || newName.contains(QLatin1Char('/')) || newName.contains(QChar(0)))
        return std::nullopt;
    if (newName == item.name)
        return item;
    const QByteArray target = joined(folderOf(item.native), nativeName(newName));
    if (!renameNoReplace(item.native, target))
        return std::nullopt;
    ShellItem renamed = item;
    renamed.name = newName;
    renamed.path = QFileInfo(item.path).absolutePath() + QLatin1Char('/') + newName;
    renamed.native = target;
    return renamed;
}

bool moveToTrash(const ShellItem &item)
{
    return item.canRename && trashPath(item.native).has_value();
}

void putOnClipboard(const QList<QByteArray> &natives, bool cut)
{
    // The names' own bytes, percent-encoded, so that a name in any encoding comes back the same.
    QByteArray gnome = cut ? "cut" : "copy";
    QByteArray uris;
    QStringList shown;
    for (const QByteArray &native : natives) {
        const QByteArray uri = "file://" + native.toPercentEncoding("/");
        gnome += '\n' + uri;
        uris += uri + "\r\n";
        shown.append(QFile::decodeName(native));
    }
    auto *data = new QMimeData;
    data->setData(QStringLiteral("text/uri-list"), uris);
    data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    data->setData(QStringLiteral("application/x-kde-cutselection"), cut ? "1" : "0");
    data->setText(shown.join(QLatin1Char('\n')));
    QGuiApplication::clipboard()->setMimeData(data);
}

void putOnClipboard(const QStringList &paths, bool cut)
{
    QList<QByteArray> natives;
    for (const QString &path : paths)
        natives.append(nativeName(path));
    putOnClipboard(natives, cut);
}

namespace {

struct ClipboardFiles {
    QList<QByteArray> paths;
    bool cut = false;
};

/// The local path of a file URI, byte for byte; nothing for other URIs.
std::optional<QByteArray> localPath(QByteArray uri)
{
    uri = uri.trimmed();
    if (!uri.startsWith("file://"))
        return std::nullopt;
    uri = uri.mid(7);
    if (uri.startsWith("localhost/"))
        uri = uri.mid(9);
    if (!uri.startsWith('/'))
        return std::nullopt; // another host's file
    QByteArray path = QByteArray::fromPercentEncoding(uri);
    if (path.contains('\0'))
        return std::nullopt;
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

ClipboardFiles readClipboard()
{
    ClipboardFiles files;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return files;
    QList<QByteArray> uris;
    const QString gnomeFormat = QStringLiteral("x-special/gnome-copied-files");
    if (data->hasFormat(gnomeFormat)) {
        uris = data->data(gnomeFormat).split('\n');
        files.cut = !uris.isEmpty() && uris.front().trimmed() == "cut";
        if (!uris.isEmpty())
            uris.removeFirst();
    } else {
        uris = data->data(QStringLiteral("text/uri-list")).split('\n');
        files.cut = data->data(QStringLiteral("application/x-kde-cutselection")).startsWith('1');
    }
    for (const QByteArray &uri : uris) {
        if (const std::optional<QByteArray> path = localPath(uri))
            files.paths.append(*path);
    }
    return files;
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
    QStringList failed;
    bool pasted = false;
    for (const QByteArray &source : files.paths) {
        QByteArray name = nameOf(source);
        const QString shownName = displayName(name);
        if (!exists(source) || !intoId || isInside(source, into)) {
            failed.append(shownName);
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
            if (answer != QMessageBox::Yes)
                continue;
            replace = true;
        }
        if (pasteOne(source, into, name, files.cut, replace))
            pasted = true;
        else
            failed.append(shownName);
    }
    if (files.cut && failed.isEmpty())
        QGuiApplication::clipboard()->clear(); // moved items are no longer where the clipboard says
    if (!failed.isEmpty()) {
        QMessageBox::warning(
            parent, ShellTitle,
            QStringLiteral("Не удалось вставить: %1.").arg(failed.join(QStringLiteral(", "))));
        return false;
    }
    return pasted;
}

bool paste(const QString &folder, QWidget *parent)
{
    return paste(nativeName(QDir::cleanPath(folder)), parent);
}

} // namespace Shell
