#pragma once

// A temporary folder tree with the home folder, the XDG folders and the trash pointed into it, so
// that the shell's desktop, trash and default applications are the test's own; and a helper that
// answers the menus the shell shows.

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "support/tempfolder.h"

class ShellTree {
public:
    ShellTree();

    /// Makes a folder below the tree's root; returns its path.
    QString folder(const QString &relative) const;
    /// Writes a file below the tree's root; returns its path.
    QString file(const QString &relative, const QByteArray &content = "x") const;

    /// Writes a file, making its folders; throws std::runtime_error when it cannot.
    static void write(const QString &path, const QByteArray &content);
    /// A file's bytes, or "<missing>".
    static QByteArray read(const QString &path);
    /// Everything below a folder, hidden items too: "name/" for a folder, "name -> " with the
    /// target for a link, the bytes of a file. Two equal snapshots mean nothing was lost, moved
    /// or left behind.
    static QMap<QString, QByteArray> snapshot(const QString &root);

    QString root, home, desktop, dataHome;

private:
    TempFolder m_dir{TempFolder::Enter::No};
};

/// Chooses an entry of the next pop-up menu by its caption, or closes it when the caption is
/// empty; remembers the captions the menu offered.
class MenuChooser : public QObject {
public:
    explicit MenuChooser(const QString &caption);

    bool shown = false;
    QStringList captions;

private:
    QString m_caption;
    QTimer m_poll;
};
