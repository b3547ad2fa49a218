// The namespace of folders: the desktop, Computer and its places, and the file system's folders.

#include "articles/shell.h"

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>
#include <QStorageInfo>

#include "articles/shellplaces.h"
#include "articles/shellreaders.h"
#include "content/cp1251.h"

namespace Shell::detail {

QString homePath()
{
    return QDir::cleanPath(QDir::homePath());
}

QString desktopFolderPath()
{
    const QString desktop =
        QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    if (desktop.isEmpty() || desktop == homePath() || !QFileInfo(desktop).isDir())
        return QString();
    return desktop;
}

bool exists(const QString &path)
{
    return exists(nativeName(path));
}

bool exists(const QByteArray &native)
{
    struct stat st;
    return ::lstat(native.constData(), &st) == 0;
}

} // namespace Shell::detail

using namespace Shell::detail;

namespace {

// The text form below stands beside the shell's native one.
using Shell::detail::joined;

/// Names that a folder's ".hidden" file hides (hiddenNamesIn), read from at most its first MiB.
QSet<QByteArray> hiddenNames(int folder)
{
    QSet<QByteArray> names;
    const int fd = ::openat(folder, ".hidden", O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return names;
    QFile list;
    struct stat st;
    // A list, not a device or a pipe: read only what a regular file holds.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !list.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle)) {
        ::close(fd);
        return names;
    }
    return hiddenNamesIn(list.read(1 << 20));
}

QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

/// Lists a folder from its raw names, so that names in any encoding are listed and can be acted on.
void listPath(const QByteArray &native, const QString &shown, int group, std::vector<ShellItem> &items)
{
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    const QSet<QByteArray> hidden = hiddenNames(fd);
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        // Dot-names are the hidden ones here; sockets, pipes and broken links stay listed.
        if (name.startsWith('.') || hidden.contains(name))
            continue;
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st; // a link to a folder is entered like the folder
            folder = ::fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        const QString display = Shell::displayName(name);
        items.push_back({display, joined(shown, display), folder, true, group, joined(native, name)});
    }
    ::closedir(dir);
}

/// A mounted volume that a file manager shows among the computer's places: real storage, not
/// the kernel's pseudo file systems nor the system's own mounts.
bool isUserVolume(const QStorageInfo &volume)
{
    if (!volume.isValid() || !volume.isReady())
        return false;
    static const QSet<QByteArray> pseudo = {
        "proc",       "sysfs",      "devtmpfs", "devpts",      "tmpfs",           "ramfs",       "cgroup",
        "cgroup2",    "securityfs", "debugfs",  "tracefs",     "pstore",          "bpf",         "mqueue",
        "hugetlbfs",  "fusectl",    "configfs", "binfmt_misc", "autofs",          "nsfs",        "efivarfs",
        "rpc_pipefs", "nfsd",       "overlay",  "squashfs",    "fuse.gvfsd-fuse", "fuse.portal", "selinuxfs",
        "rootfs",     "devfs"};
    if (pseudo.contains(volume.fileSystemType()))
        return false;
    const QString root = QDir::cleanPath(volume.rootPath());
    if (root == QLatin1String("/") || root == homePath())
        return false; // listed as places of their own
    static const QStringList system = {
        QStringLiteral("/proc"), QStringLiteral("/sys"),  QStringLiteral("/dev"),
        QStringLiteral("/run"),  QStringLiteral("/boot"), QStringLiteral("/snap"),
        QStringLiteral("/var"),  QStringLiteral("/usr"),  QStringLiteral("/etc")};
    if (root.startsWith(QLatin1String("/run/media/")))
        return true;
    for (const QString &prefix : system) {
        if (root == prefix || root.startsWith(prefix + QLatin1Char('/')))
            return false;
    }
    return true;
}

} // namespace

ShellFolder ShellFolder::atPath(const QString &path)
{
    return {Kind::Path, path, nativeName(path)};
}

ShellFolder ShellItem::target() const
{
    return path.isEmpty() ? ShellFolder::computer() : ShellFolder::atNative(native, path);
}

namespace Shell {

QString displayName(const QByteArray &native)
{
    const std::string_view bytes(native.constData(), static_cast<std::size_t>(native.size()));
    if (isValidUtf8(bytes))
        return QString::fromUtf8(native);
    return QString::fromStdString(cp1251ToUtf8(bytes));
}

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
    if (folder.native == "/")
        return ShellFolder::computer();
    // Shown names never hold a separator, so both spellings lose their last part alike.
    const qsizetype cut = folder.native.lastIndexOf('/');
    const qsizetype shownCut = folder.path.lastIndexOf(QLatin1Char('/'));
    return ShellFolder::atNative(cut <= 0 ? QByteArray("/") : folder.native.left(cut),
                                 shownCut <= 0 ? QStringLiteral("/") : folder.path.left(shownCut));
}

std::vector<ShellItem> listFolder(const ShellFolder &folder)
{
    std::vector<ShellItem> items;
    switch (folder.kind) {
    case ShellFolder::Kind::Desktop: {
        items.push_back({ComputerName, QString(), true, false, PlaceGroup, QByteArray()});
        items.push_back({HomeName, homePath(), true, false, PlaceGroup, nativeName(homePath())});
        const QString desktop = desktopFolderPath();
        if (!desktop.isEmpty())
            listPath(nativeName(desktop), desktop, FileGroup, items);
        break;
    }
    case ShellFolder::Kind::Computer: {
        items.push_back({RootName, QStringLiteral("/"), true, false, PlaceGroup, QByteArray("/")});
        items.push_back({HomeName, homePath(), true, false, PlaceGroup, nativeName(homePath())});
        const QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
        for (const QStorageInfo &volume : volumes) {
            if (isUserVolume(volume)) {
                const QString root = QDir::cleanPath(volume.rootPath());
                items.push_back({volume.displayName(), root, true, false, FileGroup, nativeName(root)});
            }
        }
        break;
    }
    case ShellFolder::Kind::Path:
        listPath(folder.native, folder.path, FileGroup, items);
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
    // One key per name, made once: a collation per comparison costs the most in a big folder.
    struct Entry {
        QCollatorSortKey key;
        std::size_t index;
    };
    std::vector<Entry> entries;
    entries.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        entries.push_back({collator.sortKey(items[i].group == PlaceGroup ? QString() : items[i].name), i});
    std::stable_sort(entries.begin(), entries.end(), [&items](const Entry &x, const Entry &y) {
        const ShellItem &a = items[x.index];
        const ShellItem &b = items[y.index];
        if (a.folder != b.folder)
            return a.folder;
        if (a.group != b.group)
            return a.group < b.group;
        if (a.group == PlaceGroup)
            return false; // places keep their own order
        const int order = x.key.compare(y.key);
        if (order != 0)
            return order < 0;
        return a.native < b.native;
    });
    std::vector<ShellItem> sorted;
    sorted.reserve(items.size());
    for (const Entry &entry : entries)
        sorted.push_back(std::move(items[entry.index]));
    items = std::move(sorted);
}

} // namespace Shell
