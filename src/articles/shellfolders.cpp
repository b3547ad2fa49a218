// The namespace of folders: the desktop, Computer and its places, and the file system's folders.

#include "articles/shell.h"

#include <algorithm>

#include <sys/stat.h>

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>
#include <QStorageInfo>

#include "articles/shellplaces.h"

namespace Shell::detail {

QString homePath() { return QDir::cleanPath(QDir::homePath()); }

QString desktopFolderPath()
{
    const QString desktop = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    if (desktop.isEmpty() || desktop == homePath() || !QFileInfo(desktop).isDir())
        return QString();
    return desktop;
}

bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(nativeName(path).constData(), &st) == 0;
}

} // namespace Shell::detail

using namespace Shell::detail;

namespace {

/// Names that a folder's ".hidden" file hides, one a line, as file managers read it.
QSet<QString> hiddenNames(const QString &folder)
{
    QSet<QString> names;
    QFile list(folder + QStringLiteral("/.hidden"));
    if (!list.open(QIODevice::ReadOnly))
        return names;
    const QList<QByteArray> lines = list.readAll().split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            names.insert(QFile::decodeName(line));
    }
    return names;
}

void listPath(const QString &folder, int group, std::vector<ShellItem> &items)
{
    const QSet<QString> hidden = hiddenNames(folder);
    // Dot-names are the hidden ones here; System keeps sockets, pipes and broken links listed.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (name.startsWith(QLatin1Char('.')) || hidden.contains(name))
            continue;
        items.push_back({name, entry.filePath(), entry.isDir(), true, group});
    }
}

/// A mounted volume that a file manager shows among the computer's places: real storage, not
/// the kernel's pseudo file systems nor the system's own mounts.
bool isUserVolume(const QStorageInfo &volume)
{
    if (!volume.isValid() || !volume.isReady())
        return false;
    static const QSet<QByteArray> pseudo = {
        "proc", "sysfs", "devtmpfs", "devpts", "tmpfs", "ramfs", "cgroup", "cgroup2", "securityfs",
        "debugfs", "tracefs", "pstore", "bpf", "mqueue", "hugetlbfs", "fusectl", "configfs",
        "binfmt_misc", "autofs", "nsfs", "efivarfs", "rpc_pipefs", "nfsd", "overlay", "squashfs",
        "fuse.gvfsd-fuse", "fuse.portal", "selinuxfs", "rootfs", "devfs"};
    if (pseudo.contains(volume.fileSystemType()))
        return false;
    const QString root = QDir::cleanPath(volume.rootPath());
    if (root == QLatin1String("/") || root == homePath())
        return false; // listed as places of their own
    static const QStringList system = {QStringLiteral("/proc"), QStringLiteral("/sys"), QStringLiteral("/dev"),
                                       QStringLiteral("/run"), QStringLiteral("/boot"), QStringLiteral("/snap"),
                                       QStringLiteral("/var"), QStringLiteral("/usr"), QStringLiteral("/etc")};
    if (root.startsWith(QLatin1String("/run/media/")))
        return true;
    for (const QString &prefix : system) {
        if (root == prefix || root.startsWith(prefix + QLatin1Char('/')))
            return false;
    }
    return true;
}

} // namespace

ShellFolder ShellItem::target() const
{
    return path.isEmpty() ? ShellFolder::computer() : ShellFolder::atPath(path);
}

namespace Shell {


std::optional<ShellFolder> resolvePath(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return std::nullopt;
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    if (!QFileInfo(absolute).isDir())
        return std::nullopt;
    return ShellFolder::atPath(absolute);
}

std::optional<ShellFolder> parentOf(const ShellFolder &folder)
{
    switch (folder.kind) {
    case ShellFolder::Kind::Desktop:
        return std::nullopt;
    case ShellFolder::Kind::Computer:
        return ShellFolder::desktop();
    case ShellFolder::Kind::Path:
        break;
    }
    if (folder.path == QLatin1String("/"))
        return ShellFolder::computer();
    return ShellFolder::atPath(QFileInfo(folder.path).absolutePath());
}

std::vector<ShellItem> listFolder(const ShellFolder &folder)
{
    std::vector<ShellItem> items;
    switch (folder.kind) {
    case ShellFolder::Kind::Desktop: {
        items.push_back({ComputerName, QString(), true, false, PlaceGroup});
        items.push_back({HomeName, homePath(), true, false, PlaceGroup});
        const QString desktop = desktopFolderPath();
        if (!desktop.isEmpty())
            listPath(desktop, FileGroup, items);
        break;
    }
    case ShellFolder::Kind::Computer: {
        items.push_back({RootName, QStringLiteral("/"), true, false, PlaceGroup});
        items.push_back({HomeName, homePath(), true, false, PlaceGroup});
        const QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
        for (const QStorageInfo &volume : volumes) {
            if (isUserVolume(volume))
                items.push_back({volume.displayName(), QDir::cleanPath(volume.rootPath()), true, false, FileGroup});
        }
        break;
    }
    case ShellFolder::Kind::Path:
        listPath(folder.path, FileGroup, items);
        break;
    }
    return items;
}

void sortItems(std::vector<ShellItem> &items)
{
    // Without a language of its own (the C locale) the collator only compares code points; the
    // program's own language then gives the order, as file managers sort whatever the locale.
    QCollator collator;
    if (collator.locale().language() == QLocale::C)
        collator.setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    collator.setNumericMode(true);
    std::stable_sort(items.begin(), items.end(), [&collator](const ShellItem &a, const ShellItem &b) {
        if (a.folder != b.folder)
            return a.folder;
        if (a.group != b.group)
            return a.group < b.group;
        if (a.group == PlaceGroup)
            return false; // places keep their own order
        const int order = collator.compare(a.name, b.name);
        if (order != 0)
            return order < 0;
        return a.name < b.name;
    });
}

} // namespace Shell
