#pragma once

// A temporary folder tree with the home folder, the XDG folders and the trash pointed into it, so
// that the shell's desktop, trash and default applications are the test's own; and helpers that
// answer the boxes and menus the shell shows.

#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class ShellTree {
public:
    ShellTree()
    {
        root = QDir::cleanPath(m_dir.path());
        home = root + QStringLiteral("/home");
        desktop = home + QStringLiteral("/Рабочий стол");
        dataHome = home + QStringLiteral("/.local/share");
        QDir().mkpath(desktop);
        QDir().mkpath(dataHome);
        QDir().mkpath(home + QStringLiteral("/.config"));
        write(home + QStringLiteral("/.config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Рабочий стол\"\n");
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    }

    /// Makes a folder below the tree's root; returns its path.
    QString folder(const QString &relative) const
    {
        const QString path = root + QLatin1Char('/') + relative;
        QDir().mkpath(path);
        return path;
    }

    /// Writes a file below the tree's root; returns its path.
    QString file(const QString &relative, const QByteArray &content = "x") const
    {
        const QString path = root + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        write(path, content);
        return path;
    }

    static void write(const QString &path, const QByteArray &content)
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        out.write(content);
    }

    static QByteArray read(const QString &path)
    {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }

    QString root, home, desktop, dataHome;

private:
    QTemporaryDir m_dir;
};

/// Answers the next modal box with a button and remembers its text.
class BoxAnswerer : public QObject {
public:
    explicit BoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok) : m_answer(answer)
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            texts.append(box->text());
            QAbstractButton *button = box->button(m_answer);
            if (!button)
                button = box->defaultButton();
            button->click();
        });
        m_poll.start(10);
    }

    QStringList texts;

private:
    QMessageBox::StandardButton m_answer;
    QTimer m_poll;
};

/// Chooses an entry of the next pop-up menu by its caption, or closes it when the caption is
/// empty; remembers the captions the menu offered.
class MenuChooser : public QObject {
public:
    explicit MenuChooser(const QString &caption) : m_caption(caption)
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible() || shown)
                return;
            shown = true;
            QAction *wanted = nullptr;
            for (QAction *action : menu->actions()) {
                if (action->isSeparator())
                    continue;
                captions.append(action->text());
                if (action->text() == m_caption)
                    wanted = action;
            }
            if (!wanted) {
                QTest::keyClick(menu, Qt::Key_Escape);
                return;
            }
            menu->setActiveAction(wanted);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        m_poll.start(10);
    }

    bool shown = false;
    QStringList captions;

private:
    QString m_caption;
    QTimer m_poll;
};
