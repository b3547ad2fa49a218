#include "support/shelltree.h"

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QDirIterator>
#include <QFile>
#include <QMenu>
#include <QTest>

namespace {

std::filesystem::path native(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

} // namespace

ShellTree::ShellTree()
{
    root = QDir::cleanPath(QFile::decodeName(QByteArray::fromStdString(m_dir.path().string())));
    home = root + QStringLiteral("/home");
    desktop = home + QStringLiteral("/Рабочий стол");
    dataHome = home + QStringLiteral("/.local/share");
    folder(QStringLiteral("home/Рабочий стол"));
    folder(QStringLiteral("home/.local/share"));
    file(QStringLiteral("home/.config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Рабочий стол\"\n");
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
}

QString ShellTree::folder(const QString &relative) const
{
    const QString path = root + QLatin1Char('/') + relative;
    m_dir.folder(native(relative));
    return path;
}

QString ShellTree::file(const QString &relative, const QByteArray &content) const
{
    const QString path = root + QLatin1Char('/') + relative;
    m_dir.file(native(relative), std::string_view(content.constData(), std::size_t(content.size())));
    return path;
}

void ShellTree::write(const QString &path, const QByteArray &content)
{
    TempFolder::write(native(path), std::string_view(content.constData(), std::size_t(content.size())));
}

QByteArray ShellTree::read(const QString &path)
{
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
}

QMap<QString, QByteArray> ShellTree::snapshot(const QString &root)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString relative = QDir(root).relativeFilePath(entry.filePath());
        if (entry.isSymLink()) {
            char target[4096];
            const ssize_t length =
                ::readlink(QFile::encodeName(entry.filePath()).constData(), target, sizeof target);
            out.insert(relative + QStringLiteral(" -> "), QByteArray(target, length > 0 ? length : 0));
        } else if (entry.isDir()) {
            out.insert(relative + QLatin1Char('/'), QByteArray());
        } else {
            out.insert(relative, read(entry.filePath()));
        }
    }
    return out;
}

MenuChooser::MenuChooser(const QString &caption) : m_caption(caption)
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
