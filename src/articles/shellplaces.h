#pragma once

// What the parts of the shell layer share: the names of the namespace's places, the paths they
// stand for, and the file system's checks that every part makes.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace Shell::detail {

inline const QString ComputerName = QStringLiteral("Компьютер");
inline const QString RootName = QStringLiteral("Файловая система");
inline const QString HomeName = QStringLiteral("Домашняя папка");
/// The title of the shell's own boxes.
inline const QString ShellTitle = QStringLiteral("Проводник");

// Groups within a folder: the desktop's own places come before the items of the desktop folder.
constexpr int PlaceGroup = 0;
constexpr int FileGroup = 1;

/// The home folder, clean.
QString homePath();

/// The user's desktop folder as the XDG user directories name it; nothing when it is the home
/// folder itself, which the desktop already holds as a place.
QString desktopFolderPath();

inline QByteArray nativeName(const QString &path)
{
    return QFile::encodeName(path);
}

/// Whether anything (a dangling link too) is at the path.
bool exists(const QString &path);
bool exists(const QByteArray &native);

/// The last name of a path.
inline QByteArray nameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

/// The folder that holds a path ("/" for what lies right under the root).
inline QByteArray folderOf(const QByteArray &path)
{
    const qsizetype cut = path.lastIndexOf('/');
    return cut <= 0 ? QByteArray("/") : path.left(cut);
}

/// A name in a folder.
inline QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

/// Renames without ever replacing what is at `to`; errno tells why when it does not.
bool renameNoReplace(const QByteArray &from, const QByteArray &to);

/// The longest name, in bytes, that every file system takes.
constexpr qsizetype NameMax = 255;

/// The longest name a folder's volume takes, never more than `NameMax`.
qsizetype nameLimit(const QByteArray &folder);

/// `name` followed by `mark`, the end of the name given up (never a part of a character) where
/// both would not fit in `limit` bytes.
QByteArray fittedName(const QByteArray &name, const QByteArray &mark, qsizetype limit);

/// Why a file operation failed, as the user is told, from the error number the system gave.
QString failureCause(int error);

} // namespace Shell::detail
