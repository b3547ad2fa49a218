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

/// Renames without ever replacing what is at `to`.
bool renameNoReplace(const QByteArray &from, const QByteArray &to);

} // namespace Shell::detail
