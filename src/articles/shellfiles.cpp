// File operations: renaming, the trash, the clipboard and pasting.

#include "articles/shell.h"

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

#include "articles/shellplaces.h"

using namespace Shell::detail;

namespace {

bool removeAll(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

/// Copies a file, a link or a whole folder to a path that does not exist yet.
bool copyTree(const QString &from, const QString &to)
{
    const QFileInfo info(from);
    if (info.isSymLink())
        return QFile::link(info.symLinkTarget(), to);
    if (!info.isDir())
        return QFile::copy(from, to);
    if (!QDir().mkdir(to))
        return false;
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (!copyTree(entry.filePath(), to + QLatin1Char('/') + entry.fileName()))
            return false;
    }
    return true;
}

/// Renames without ever replacing what is at `to`.
bool renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = nativeName(from);
    const QByteArray target = nativeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace flag: the check and the rename are then two steps.
    if (exists(to))
        return false;
    return ::rename(source.constData(), target.constData()) == 0;
}

/// A name for a copy beside the original: "name (копия).ext", "name (копия 2).ext", ...
QString copyName(const QString &folder, const QString &name)
{
    const QFileInfo info(folder + QLatin1Char('/') + name);
    const QString suffix = info.completeSuffix();
    const QString stem = suffix.isEmpty() || info.isDir() ? name : info.baseName();
    const QString dotSuffix = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    for (int n = 1;; ++n) {
        const QString mark = n == 1 ? QStringLiteral(" (копия)") : QStringLiteral(" (копия %1)").arg(n);
        const QString candidate = stem + mark + (stem == name ? QString() : dotSuffix);
        if (!exists(folder + QLatin1Char('/') + candidate))
            return candidate;
    }
}

/// Puts one item into a folder under `name`: moved or copied through a hidden temporary name, so
/// that an item it replaces is given up only once its replacement is complete.
bool pasteOne(const QString &source, const QString &folder, const QString &name, bool move, bool replace)
{
    const QString target = folder + QLatin1Char('/') + name;
    if (!replace) {
        if (move && renameNoReplace(source, target))
            return true;
        if (!copyTree(source, target))
            return false;
        return !move || removeAll(source);
    }
    QString temporary;
    for (int n = 0; temporary.isEmpty() || exists(temporary); ++n)
        temporary = folder + QStringLiteral("/.%1.paste-%2").arg(name).arg(n);
    if (!(move && renameNoReplace(source, temporary))) {
        if (!copyTree(source, temporary)) {
            removeAll(temporary);
            return false;
        }
        if (move && !removeAll(source))
            return false;
    }
    const QFileInfo old(target);
    if (old.isDir() && !old.isSymLink() && !QDir(target).removeRecursively())
        return false;
    return ::rename(nativeName(temporary).constData(), nativeName(target).constData()) == 0;
}

bool isInside(const QString &path, const QString &folder)
{
    return path == folder || folder.startsWith(path + QLatin1Char('/'));
}

} // namespace

namespace Shell {

std::optional<ShellItem> renameItem(const ShellItem &item, const QString &newName)
{
    if (!item.canRename || newName.isEmpty() || newName == QLatin1String(".") || newName == QLatin1String("..")
        || newName.contains(QLatin1Char('/')) || newName.contains(QChar(0)))
        return std::nullopt;
    if (newName == item.name)
        return item;
    const QString target = QFileInfo(item.path).absolutePath() + QLatin1Char('/') + newName;
    if (!renameNoReplace(item.path, target))
        return std::nullopt;
    ShellItem renamed = item;
    renamed.name = newName;
    renamed.path = target;
    return renamed;
}

bool moveToTrash(const ShellItem &item)
{
    if (!item.canRename)
        return false;
    return QFile::moveToTrash(item.path);
}

void putOnClipboard(const QStringList &paths, bool cut)
{
    QList<QUrl> urls;
    QByteArray gnome = cut ? "cut" : "copy";
    for (const QString &path : paths) {
        const QUrl url = QUrl::fromLocalFile(path);
        urls.append(url);
        gnome += '\n' + url.toEncoded();
    }
    auto *data = new QMimeData;
    data->setUrls(urls);
    data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    data->setData(QStringLiteral("application/x-kde-cutselection"), cut ? "1" : "0");
    data->setText(paths.join(QLatin1Char('\n')));
    QGuiApplication::clipboard()->setMimeData(data);
}

namespace {

struct ClipboardFiles {
    QStringList paths;
    bool cut = false;
};

ClipboardFiles readClipboard()
{
    ClipboardFiles files;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return files;
    QList<QUrl> urls;
    const QString gnomeFormat = QStringLiteral("x-special/gnome-copied-files");
    if (data->hasFormat(gnomeFormat)) {
        const QList<QByteArray> lines = data->data(gnomeFormat).split('\n');
        files.cut = !lines.isEmpty() && lines.front().trimmed() == "cut";
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (!lines[i].trimmed().isEmpty())
                urls.append(QUrl::fromEncoded(lines[i].trimmed()));
        }
    } else {
        urls = data->urls();
        files.cut = data->data(QStringLiteral("application/x-kde-cutselection")).startsWith('1');
    }
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            files.paths.append(QDir::cleanPath(url.toLocalFile()));
    }
    return files;
}

} // namespace

QStringList clipboardFiles()
{
    return readClipboard().paths;
}

bool paste(const QString &folder, QWidget *parent)
{
    const ClipboardFiles files = readClipboard();
    if (files.paths.isEmpty())
        return false;
    const QString into = QDir::cleanPath(folder);
    QStringList failed;
    bool pasted = false;
    for (const QString &source : files.paths) {
        const QString sourceFolder = QFileInfo(source).absolutePath();
        QString name = QFileInfo(source).fileName();
        if (!exists(source) || isInside(source, into)) {
            failed.append(name);
            continue;
        }
        bool replace = false;
        if (sourceFolder == into) {
            if (files.cut)
                continue; // already there
            name = copyName(into, name);
        } else if (exists(into + QLatin1Char('/') + name)) {
            const auto answer = QMessageBox::question(
                parent, ShellTitle,
                QStringLiteral("В папке «%1» уже есть «%2». Заменить?").arg(QFileInfo(into).fileName(), name),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (answer != QMessageBox::Yes)
                continue;
            replace = true;
        }
        if (pasteOne(source, into, name, files.cut, replace))
            pasted = true;
        else
            failed.append(name);
    }
    if (files.cut && failed.isEmpty())
        QGuiApplication::clipboard()->clear(); // moved items are no longer where the clipboard says
    if (!failed.isEmpty()) {
        QMessageBox::warning(parent, ShellTitle,
                             QStringLiteral("Не удалось вставить: %1.").arg(failed.join(QStringLiteral(", "))));
        return false;
    }
    return pasted;
}

} // namespace Shell
