// Icons of the namespace's items, from the desktop icon theme.

#include "articles/shell.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QMimeDatabase>
#include <QStandardPaths>

#include "articles/shellplaces.h"

using namespace Shell::detail;

namespace {

QIcon themed(const QStringList &names)
{
    for (const QString &name : names) {
        if (!name.isEmpty() && QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    return QIcon();
}

} // namespace

namespace Shell {

void ensureIconTheme()
{
    if (QIcon::hasThemeIcon(QStringLiteral("folder")))
        return;
    // Without a desktop session (and on the offscreen platform) the toolkit knows neither where
    // icon themes live nor which one is the user's: the freedesktop folders and the Debian
    // default theme serve.
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList wanted = QStringList{QDir::homePath() + QStringLiteral("/.icons")} +
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                  QStandardPaths::LocateDirectory);
    for (const QString &path : wanted) {
        if (!paths.contains(path))
            paths.append(path);
    }
    QIcon::setThemeSearchPaths(paths);
    if (QIcon::fallbackThemeName().isEmpty())
        QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
    if (!QIcon::hasThemeIcon(QStringLiteral("folder")))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
}

QIcon smallIcon(const ShellItem &item)
{
    static const bool themeReady = (ensureIconTheme(), true);
    (void)themeReady;
    if (item.path.isEmpty())
        return themed({QStringLiteral("computer")});
    if (!item.canRename) {
        if (item.path == QLatin1String("/"))
            return themed({QStringLiteral("drive-harddisk"), QStringLiteral("folder")});
        if (item.path == homePath())
            return themed({QStringLiteral("user-home"), QStringLiteral("folder")});
        return themed({QStringLiteral("drive-removable-media"), QStringLiteral("drive-harddisk"),
                       QStringLiteral("folder")});
    }
    if (item.folder) {
        if (item.path == homePath())
            return themed({QStringLiteral("user-home"), QStringLiteral("folder")});
        if (item.path == desktopFolderPath())
            return themed({QStringLiteral("user-desktop"), QStringLiteral("folder")});
        static const QIcon folder = themed({QStringLiteral("folder")});
        return folder;
    }
    static QMimeDatabase mimeTypes;
    // The theme is asked once per type: a folder of thousands of files holds a handful of types.
    static QHash<QString, QIcon> byType;
    const QMimeType type = mimeTypes.mimeTypeForFile(QFile::decodeName(item.native));
    auto cached = byType.constFind(type.name());
    if (cached == byType.constEnd())
        cached =
            byType.insert(type.name(),
                          themed({type.iconName(), type.genericIconName(), QStringLiteral("text-x-generic"),
                                  QStringLiteral("application-x-generic")}));
    return *cached;
}

} // namespace Shell
