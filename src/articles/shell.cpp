/*
 * Presents the Linux file system, the mounted volumes and the user's desktop folder as one tree of
 * folders and items, and carries out file operations on them. A listing goes from a ShellFolder
 * through listFolder to unsorted ShellItems, which sortItems puts in order; an item's target leads
 * down the tree and parentOf leads back up. Two fields steer the rest: an empty path marks
 * Computer, and canRename is false for places, so icons, menu entries and verbs are chosen from
 * them. contextMenu offers verbs, and invokeCommand checks the item again before it runs one. Cut
 * and copy reach paste only through the system clipboard, so files put there by other programs
 * arrive by the same route.
 */
#include "articles/shell.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QClipboard>
#include <QCollator>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QMimeDatabase>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString ComputerName = QStringLiteral("Компьютер");
const QString RootName = QStringLiteral("Файловая система");
const QString HomeName = QStringLiteral("Домашняя папка");
const QString ShellTitle = QStringLiteral("Проводник");

// Groups within a folder: the desktop's own places come before the items of the desktop folder.
constexpr int PlaceGroup = 0;
// Mounted volumes under Computer carry this group too, so they follow the fixed places and are
// sorted by name among themselves.
constexpr int FileGroup = 1;

QString homePath() { return QDir::cleanPath(QDir::homePath()); }

/// The user's desktop folder as the XDG user directories name it; nothing when it is the home
/// folder itself, which the desktop already holds as a place.
QString desktopFolderPath()
{
    // Both sides of the comparison below go through cleanPath, so a trailing slash or a doubled
    // separator cannot make the home folder look like a different one.
    const QString desktop = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    if (desktop.isEmpty() || desktop == homePath() || !QFileInfo(desktop).isDir())
        return QString();
    return desktop;
}

QByteArray nativeName(const QString &path) { return QFile::encodeName(path); }

bool exists(const QString &path)
{
    // lstat looks at the link itself, so a broken symbolic link still counts as something that
    // occupies the name.
    struct stat st;
    return ::lstat(nativeName(path).constData(), &st) == 0;
}

/// Names that a folder's ".hidden" file hides, one a line, as file managers read it.
QSet<QString> hiddenNames(const QString &folder)
{
    QSet<QString> names;
    QFile list(folder + QStringLiteral("/.hidden"));
    // A folder without a readable ".hidden" file hides nothing by name.
    if (!list.open(QIODevice::ReadOnly))
        return names;
    const QList<QByteArray> lines = list.readAll().split('\n');
    for (QByteArray line : lines) {
        // A list saved with Windows line ends would otherwise give names ending in a carriage
        // return, which match no file.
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
        // The fourth value is canRename: what is found on disk may be renamed, cut and trashed,
        // unlike the places. isDir follows symbolic links, so a link to a folder can be entered
        // like a folder.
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
    // This test has to come before the loop, because "/run" is in the system list:
    // "/run/media/anna/disk" is accepted here, while "/run/lock" falls through and is refused.
    if (root.startsWith(QLatin1String("/run/media/")))
        return true;
    for (const QString &prefix : system) {
        // The added slash keeps the match to whole path components: with the prefix "/var",
        // "/var/lib" is refused but "/variant" is not.
        if (root == prefix || root.startsWith(prefix + QLatin1Char('/')))
            return false;
    }
    return true;
}

// Gives the icon of the first name that the current theme has, so callers list names from the most
// specific to the most general. Empty names are skipped, and a null icon comes back when none is
// found.
QIcon themed(const QStringList &names)
{
    for (const QString &name : names) {
        if (!name.isEmpty() && QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    return QIcon();
}

bool removeAll(const QString &path)
{
    // isDir follows links, so without the isSymLink test a link to a folder would have the
    // contents of the folder it points to deleted. With it, only the link goes.
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

/// Copies a file, a link or a whole folder to a path that does not exist yet.
bool copyTree(const QString &from, const QString &to)
{
    const QFileInfo info(from);
    // Links are tested first, because isDir and copy would follow them. The link is made anew
    // rather than its target copied, and symLinkTarget gives an absolute path, so a relative link
    // becomes an absolute one in the copy.
    if (info.isSymLink())
        return QFile::link(info.symLinkTarget(), to);
    if (!info.isDir())
        return QFile::copy(from, to);
    // mkdir fails when the path is already taken, so a folder is not merged into an existing one.
    if (!QDir().mkdir(to))
        return false;
    // Hidden entries are asked for here, unlike in listPath: a copied folder must hold its
    // dot-files too, above all when the source is deleted after a move.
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
    // These two codes mean that the file system or the kernel does not know the flag. Other errors
    // are real answers, such as EEXIST for a taken name or EXDEV for a target on another file
    // system; the latter sends pasteOne on to copying.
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
    // The whole suffix is kept together: "report.tar.gz" splits into "report" and "tar.gz" and
    // gives "report (копия).tar.gz". A folder's name is not split, so a folder "v1.2" becomes
    // "v1.2 (копия)".
    const QString stem = suffix.isEmpty() || info.isDir() ? name : info.baseName();
    const QString dotSuffix = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    for (int n = 1;; ++n) {
        const QString mark = n == 1 ? QStringLiteral(" (копия)") : QStringLiteral(" (копия %1)").arg(n);
        // A stem equal to the name means that nothing was split off, so adding the suffix would
        // double it.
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
        // A rename is tried first because it moves a whole folder in one step. When it fails, for
        // instance between two file systems, the item is copied and the source is removed only
        // after the copy has succeeded.
        if (move && renameNoReplace(source, target))
            return true;
        if (!copyTree(source, target))
            return false;
        return !move || removeAll(source);
    }
    QString temporary;
    // The empty string forces the first pass, and the loop then goes on until a free name is
    // found: for "a.txt" it tries ".a.txt.paste-0", then ".a.txt.paste-1". The name lies in the
    // target folder, so the final rename stays within one directory.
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
    // rename can replace a file in one step but not a folder that has contents, so an old folder
    // has to be removed beforehand. A link to a folder is left for rename to replace.
    if (old.isDir() && !old.isSymLink() && !QDir(target).removeRecursively())
        return false;
    return ::rename(nativeName(temporary).constData(), nativeName(target).constData()) == 0;
}

bool isInside(const QString &path, const QString &folder)
{
    // Mind the order of the arguments: this is true when `folder` is `path` itself or lies below
    // it. For path "/a/b", folder "/a/b/c" gives true and "/a/bc" gives false, thanks to the
    // slash.
    return path == folder || folder.startsWith(path + QLatin1Char('/'));
}

class DesktopOpener : public Shell::Opener {
public:
    void open(const QString &target, const QString &workingDirectory) override
    {
        // xdg-open takes the target alone, while gio needs its subcommand "open" before it. A
        // successful detached start says only that the launcher is running, not that an
        // application has accepted the file.
        QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        QStringList arguments{target};
        if (program.isEmpty()) {
            program = QStandardPaths::findExecutable(QStringLiteral("gio"));
            arguments.prepend(QStringLiteral("open"));
        }
        if (program.isEmpty() || !QProcess::startDetached(program, arguments, workingDirectory))
            QMessageBox::warning(nullptr, ShellTitle,
                                 QStringLiteral("Не удалось открыть «%1»: на компьютере нет программы xdg-open.")
                                     .arg(target));
    }
};

} // namespace

ShellFolder ShellItem::target() const
{
    // Computer has no path on disk, so an empty path is its mark; atPath must not be given one.
    return path.isEmpty() ? ShellFolder::computer() : ShellFolder::atPath(path);
}

namespace Shell {

Opener::~Opener() = default;

Opener &desktopOpener()
{
    // The one instance is made on first use and lives until the program ends; callers get a
    // reference and own nothing.
    static DesktopOpener opener;
    return opener;
}

std::optional<ShellFolder> resolvePath(const QString &path)
{
    // A null character would cut the name short in the system calls, so that a different path
    // would be tested from the one given.
    if (path.isEmpty() || path.contains(QChar(0)))
        return std::nullopt;
    // An absolute path passes through absoluteFilePath unchanged. cleanPath then works on the text
    // alone: from "/srv", the path "a/../b/" becomes "/srv/b".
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
    // The root is its own parent in the file system, so without this case going up from "/" would
    // stay there and Computer would be out of reach.
    if (folder.path == QLatin1String("/"))
        return ShellFolder::computer();
    return ShellFolder::atPath(QFileInfo(folder.path).absolutePath());
}

std::vector<ShellItem> listFolder(const ShellFolder &folder)
{
    std::vector<ShellItem> items;
    switch (folder.kind) {
    case ShellFolder::Kind::Desktop: {
        // The values are name, path, folder, canRename and group. Computer is given an empty path,
        // which the rest of the code recognises it by.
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
    // Runs of digits compare by value, so "file2" comes before "file10".
    collator.setNumericMode(true);
    // The sort has to be stable: places compare as equal to each other, and stability is what
    // keeps them in the order in which listFolder added them.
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
        // The collator may treat names that differ as equal; comparing the strings themselves then
        // gives a fixed order.
        return a.name < b.name;
    });
}

void ensureIconTheme()
{
    // A theme that already knows "folder" is taken as working and is left untouched.
    if (QIcon::hasThemeIcon(QStringLiteral("folder")))
        return;
    // Without a desktop session (and on the offscreen platform) the toolkit knows neither where
    // icon themes live nor which one is the user's: the freedesktop folders and the Debian
    // default theme serve.
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList wanted = QStringList{QDir::homePath() + QStringLiteral("/.icons")}
        + QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                    QStandardPaths::LocateDirectory);
    for (const QString &path : wanted) {
        if (!paths.contains(path))
            paths.append(path);
    }
    QIcon::setThemeSearchPaths(paths);
    if (QIcon::fallbackThemeName().isEmpty())
        QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
    // This second test comes after the search paths are set, because the theme lookup depends on
    // them. Only when "folder" is still not found is the theme name changed.
    if (!QIcon::hasThemeIcon(QStringLiteral("folder")))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
}

QIcon smallIcon(const ShellItem &item)
{
    // The comma expression runs ensureIconTheme once, when the first icon is asked for, and stores
    // true merely to have a value to initialise the variable with.
    static const bool themeReady = (ensureIconTheme(), true);
    (void)themeReady;
    if (item.path.isEmpty())
        return themed({QStringLiteral("computer")});
    // A place: the root, the home folder, or else a mounted volume. Each list ends in "folder" for
    // themes that lack the special icon.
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
        return themed({QStringLiteral("folder")});
    }
    static QMimeDatabase mimeTypes;
    const QMimeType type = mimeTypes.mimeTypeForFile(item.path);
    // The type's own icon comes first, then that of its family, then two general ones, since few
    // themes have an icon for every type.
    return themed({type.iconName(), type.genericIconName(), QStringLiteral("text-x-generic"),
                   QStringLiteral("application-x-generic")});
}

std::optional<ShellItem> renameItem(const ShellItem &item, const QString &newName)
{
    // A name with a slash would move the item to another folder instead of renaming it, and "."
    // and ".." already stand for folders.
    if (!item.canRename || newName.isEmpty() || newName == QLatin1String(".") || newName == QLatin1String("..")
        || newName.contains(QLatin1Char('/')) || newName.contains(QChar(0)))
        return std::nullopt;
    // An unchanged name succeeds without touching the disk; renameNoReplace would refuse it, since
    // the target name is taken by the item itself.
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
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

namespace {

// The clipboard's contents as values: they stay as read even if the clipboard changes later, for
// instance while paste waits for an answer.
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
    // This format is preferred because it holds both the verb and the files. Without it, the URL
    // list is used with the KDE flag, and a missing flag reads as a copy.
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
        // Addresses that are not local files are dropped, so a clipboard with only remote ones
        // counts as holding no files.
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
    // An item that is skipped, because it is already there or the user declined to replace it,
    // enters neither `failed` nor `pasted`. If all are skipped, the result is false without a
    // warning.
    QStringList failed;
    bool pasted = false;
    for (const QString &source : files.paths) {
        const QString sourceFolder = QFileInfo(source).absolutePath();
        QString name = QFileInfo(source).fileName();
        // The source may have gone since it was put on the clipboard. The second test stops a
        // folder from being copied into itself, where the copy would become part of what is being
        // copied.
        if (!exists(source) || isInside(source, into)) {
            failed.append(name);
            continue;
        }
        bool replace = false;
        // Within the same folder the name is bound to be taken by the source itself, so this case
        // comes before the question about replacing: a cut has nothing to do and a copy gets a
        // free name.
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

QWidget *showProperties(const ShellItem &item, QWidget *parent)
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    auto *dialog = new QDialog(parent ? parent->window() : nullptr,
                               Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The dialog deletes itself when closed, so the returned pointer is good only until then and
    // must not be deleted or kept by the caller without a guard.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Свойства: %1").arg(item.name));
    auto *form = new QFormLayout;
    auto addRow = [form](const QString &caption, const QString &text) {
        auto *value = new QLabel(text);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        form->addRow(caption, value);
    };
    addRow(QStringLiteral("Имя:"), item.name);
    if (item.path.isEmpty()) {
        addRow(QStringLiteral("Тип:"), ComputerName);
    } else {
        const QFileInfo info(item.path);
        static QMimeDatabase mimeTypes;
        addRow(QStringLiteral("Тип:"), item.folder ? QStringLiteral("Папка") : mimeTypes.mimeTypeForFile(info).comment());
        addRow(QStringLiteral("Расположение:"), info.absolutePath());
        if (item.folder) {
            // Counts direct entries only, not those of subfolders. Dot-names are left out, but
            // names listed in ".hidden" are counted, so the number can be higher than what the
            // list shows.
            const qsizetype count =
                QDir(item.path).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
            addRow(QStringLiteral("Содержит:"), QStringLiteral("объектов: %1").arg(count));
        } else {
            const QString bytes = QStringLiteral("%1 байт").arg(russian.toString(info.size()));
            // 500 bytes are shown as bytes alone; from 1024 upwards the rounded size comes first,
            // with the exact number of bytes in brackets.
            addRow(QStringLiteral("Размер:"), info.size() < 1024 ? bytes
                                                                 : QStringLiteral("%1 (%2)").arg(russian.formattedDataSize(info.size()), bytes));
        }
        addRow(QStringLiteral("Изменён:"), russian.toString(info.lastModified(), QStringLiteral("d MMMM yyyy, HH:mm")));
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    // The Close button has the reject role, so the box emits rejected; close then leads to the
    // deletion set above.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    auto *layout = new QVBoxLayout(dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    dialog->setMinimumWidth(320);
    dialog->setModal(false);
    dialog->show();
    return dialog;
}

std::vector<MenuCommand> contextMenu(const ShellItem &item)
{
    std::vector<MenuCommand> menu;
    // Computer can be entered but has no directory on disk to paste into, hence the test of the
    // path.
    const bool canPaste = item.folder && !item.path.isEmpty() && !clipboardFiles().isEmpty();
    if (!item.path.isEmpty())
        menu.push_back({QStringLiteral("Открыть"), QStringLiteral("open")});
    if (item.canRename) {
        // A pair of empty strings stands for a separator. A file gets open, then cut and copy,
        // then delete and rename, then properties, with a separator between the blocks.
        menu.push_back({QString(), QString()});
        menu.push_back({QStringLiteral("Вырезать"), QStringLiteral("cut")});
        menu.push_back({QStringLiteral("Копировать"), QStringLiteral("copy")});
    }
    if (canPaste) {
        // For a file-system folder, paste joins the block of cut and copy; a place has no such
        // block, so paste needs a separator of its own after open.
        if (!item.canRename)
            menu.push_back({QString(), QString()});
        menu.push_back({QStringLiteral("Вставить"), QStringLiteral("paste")});
    }
    if (item.canRename) {
        menu.push_back({QString(), QString()});
        menu.push_back({QStringLiteral("Удалить"), QStringLiteral("delete")});
        menu.push_back({QStringLiteral("Переименовать"), QStringLiteral("rename")});
    }
    // Computer has properties as its only entry, and a menu must not begin with a separator.
    if (!menu.empty())
        menu.push_back({QString(), QString()});
    menu.push_back({QStringLiteral("Свойства"), QStringLiteral("properties")});
    return menu;
}

bool invokeCommand(const QString &verb, const ShellItem &item, Opener &opener, QWidget *parent)
{
    // Verbs match in any letter case. The item is tested again under each verb, so one that it
    // does not allow falls through to the final false, as "rename" does.
    const QString key = verb.toLower();
    if (key == QLatin1String("open") && !item.path.isEmpty()) {
        // The empty working directory leaves the launcher in the program's current one.
        opener.open(item.path, QString());
        return true;
    }
    if ((key == QLatin1String("cut") || key == QLatin1String("copy")) && item.canRename) {
        putOnClipboard({item.path}, key == QLatin1String("cut"));
        return true;
    }
    if (key == QLatin1String("paste") && item.folder && !item.path.isEmpty())
        return paste(item.path, parent);
    if (key == QLatin1String("delete") && item.canRename) {
        if (moveToTrash(item))
            return true;
        QMessageBox::warning(parent, ShellTitle, QStringLiteral("Не удалось удалить «%1» в корзину.").arg(item.name));
        return false;
    }
    if (key == QLatin1String("properties")) {
        showProperties(item, parent);
        return true;
    }
    return false;
}

} // namespace Shell
