// File operations: renaming, the trash and the clipboard; the paste is shellpaste.cpp's.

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
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>

#include "articles/shellplaces.h"
#include "articles/shelltrash.h"

using namespace Shell::detail;

namespace {

bool isFolder(const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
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
    if (exists(to)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

qsizetype nameLimit(const QByteArray &folder)
{
    const long limit = ::pathconf(folder.constData(), _PC_NAME_MAX);
    return limit > 0 && limit < NameMax ? limit : NameMax;
}

QByteArray fittedName(const QByteArray &name, const QByteArray &mark, qsizetype limit)
{
    qsizetype keep = std::max<qsizetype>(0, limit - mark.size());
    if (keep >= name.size())
        return name + mark;
    // Cut before a whole UTF-8 character, not inside one (at most three bytes go back).
    for (int back = 0; back < 3 && keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80;
         ++back)
        --keep;
    return name.left(keep) + mark;
}

QString failureCause(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("На томе нет места");
    case EDQUOT:
        return QStringLiteral("На томе исчерпана квота");
    case EFBIG:
        return QStringLiteral("Файл слишком велик для тома");
    case EROFS:
        return QStringLiteral("Том только для чтения");
    case EACCES:
    case EPERM:
        return QStringLiteral("Нет прав");
    case ENAMETOOLONG:
        return QStringLiteral("Слишком длинное имя");
    case EINVAL:
        return QStringLiteral("Имя недопустимо на этом томе");
    case EEXIST:
    case ENOTEMPTY:
        return QStringLiteral("Элемент с таким именем уже есть");
    case ENOENT:
        return QStringLiteral("Элемент не найден");
    case ENOTDIR:
        return QStringLiteral("Папка не найдена");
    case EBUSY:
        return QStringLiteral("Элемент занят");
    case EIO:
        return QStringLiteral("Ошибка ввода-вывода");
    case ENOSYS:
    case EOPNOTSUPP:
        return QStringLiteral("Том не поддерживает такие элементы");
    case ELOOP:
        return QStringLiteral("Слишком много ссылок");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Открыто слишком много файлов");
    case ENOMEM:
        return QStringLiteral("Не хватает памяти");
    default:
        return QStringLiteral("Ошибка системы %1 (%2)")
            .arg(error)
            .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

} // namespace Shell::detail

namespace Shell {

std::optional<ShellItem> renameItem(const ShellItem &item, const QString &newName, QString *cause)
{
    if (cause)
        cause->clear();
    if (!item.canRename || newName.isEmpty() || newName == QLatin1String(".") ||
        newName == QLatin1String("..") || newName.contains(QLatin1Char('/')) || newName.contains(QChar(0)))
        return std::nullopt;
    if (newName == item.name)
        return item;
    const QByteArray folder = folderOf(item.native);
    const QByteArray target = joined(folder, nativeName(newName));
    if (!renameNoReplace(item.native, target)) {
        const int error = errno;
        if (!cause || error == EEXIST || error == ENOTEMPTY || error == EINVAL || error == ENAMETOOLONG)
            return std::nullopt; // the name is taken, or not one the volume allows
        if (error == ENOENT && !isFolder(folder))
            *cause = QStringLiteral("Папка «%1» не найдена").arg(displayName(nameOf(folder)));
        else if (error == ENOENT)
            *cause = QStringLiteral("Элемент не найден: нажмите F5, чтобы прочитать папку заново");
        else
            *cause = failureCause(error);
        return std::nullopt;
    }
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

} // namespace Shell
