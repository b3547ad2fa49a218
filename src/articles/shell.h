#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QIcon>
#include <QString>
#include <QStringList>

class QWidget;

// The desktop shell as the articles list sees it: a namespace of folders over the Linux file
// system, following the conventions that freedesktop file managers share. At the top is the
// desktop, holding Computer, the home folder and the items of the user's desktop folder; Computer
// holds the computer's places (the root file system, the home folder, mounted volumes); below
// them is the file system.

/// A folder of the namespace: what the list keeps as its shown folder.
struct ShellFolder {
    enum class Kind { Desktop, Computer, Path };

    Kind kind = Kind::Computer;
    QString path;      ///< absolute and clean, for Kind::Path only; as shown
    QByteArray native; ///< the same path as the file system spells it, byte for byte

    static ShellFolder desktop() { return {Kind::Desktop, QString(), QByteArray()}; }
    static ShellFolder computer() { return {Kind::Computer, QString(), QByteArray()}; }
    static ShellFolder atPath(const QString &path);
    static ShellFolder atNative(const QByteArray &native, const QString &shown)
    {
        return {Kind::Path, shown, native};
    }

    bool operator==(const ShellFolder &other) const = default;
};

/// One item of a folder.
struct ShellItem {
    QString name;           ///< the display name: the file's name, or the place's title
    QString path;           ///< the full path as shown; empty for Computer
    bool folder = false;    ///< it can be entered
    bool canRename = false; ///< a file or folder of a file-system folder (places cannot be renamed)
    int group = 0;          ///< order within a folder before names: places before files
    QByteArray native;      ///< the full path byte for byte, which every operation acts on

    /// The folder that entering this item shows (meaningful when `folder`).
    ShellFolder target() const;
};

namespace Shell {

/// The folder at a path, when the path names a folder that exists. Relative paths are taken
/// against the current directory.
std::optional<ShellFolder> resolvePath(const QString &path);

/// The folder that going up from `folder` reaches: the parent folder, Computer from "/", the
/// desktop from Computer; nothing from the desktop.
std::optional<ShellFolder> parentOf(const ShellFolder &folder);

/// How a name on disk is shown: as UTF-8 where it is UTF-8, otherwise as Windows-1251, the
/// database's own code page (names from archives made on Windows).
QString displayName(const QByteArray &native);

/// The items of a folder, hidden ones left out (names beginning with "." and names listed in the
/// folder's ".hidden" file), in no particular order. A folder that cannot be read has none.
std::vector<ShellItem> listFolder(const ShellFolder &folder);

/// The folder's order: folders first, then the group, then names as file managers sort them
/// (locale-aware, numbers by value).
void sortItems(std::vector<ShellItem> &items);

/// The small (16-pixel) icon of an item, from the desktop icon theme by MIME type.
QIcon smallIcon(const ShellItem &item);

/// Makes sure icons come from an icon theme that has them, also where the platform names none.
void ensureIconTheme();

/// The item renamed in place; nothing when the name is refused (empty, ".", "..", a name with
/// "/"), when the item may not be renamed, or when the file system refuses. A file or folder
/// of the new name is never replaced. When the refusal is not about the name (the name is taken
/// or not allowed) but about the item, its folder or its volume, `cause` says why, as the user
/// is told (the folder has gone, the item has, the volume is read only ...); else it is emptied.
std::optional<ShellItem> renameItem(const ShellItem &item, const QString &newName, QString *cause = nullptr);

/// Moves an item to the desktop trash: the user's own for the home volume, the volume's own
/// trash on other volumes (freedesktop trash rules). False when it stays where it is; nothing is
/// ever deleted for good.
bool moveToTrash(const ShellItem &item);

/// Puts items on the clipboard as desktop file managers do (text/uri-list and
/// x-special/gnome-copied-files), to be copied or, with `cut`, moved by the next paste.
void putOnClipboard(const QList<QByteArray> &natives, bool cut);
void putOnClipboard(const QStringList &paths, bool cut);

/// The files on the clipboard, when it holds any.
QStringList clipboardFiles();

/// Pastes the clipboard's files into a folder: copied, or moved after a cut. An existing item of
/// the same name is replaced only when the user agrees (asked over `parent`), and goes to the
/// trash; a copy into the folder it comes from gets a new name; a folder is never pasted into
/// itself. Each item ends either pasted or with everything as it was; only a move across volumes
/// whose original cannot all be removed ends with a whole copy beside the whole original. The
/// user is told, over `parent`, what could not be done and why. False when something could not
/// be pasted or when nothing was pasted.
bool paste(const QByteArray &folder, QWidget *parent);
bool paste(const QString &folder, QWidget *parent);

/// The properties dialog of an item: name, type, location, size, modification time. Not modal:
/// it returns at once and the dialog lives on by itself.
QWidget *showProperties(const ShellItem &item, QWidget *parent);

/// Starts a file or folder with the desktop's default application for it.
class Opener {
public:
    virtual ~Opener();

    /// Opens the file or folder at `target` (byte for byte as the file system spells it) in a shown
    /// window of its application, started in `workingDirectory` (the program's current directory
    /// when empty). Failures are the opener's own to tell the user, over `parent`.
    virtual void open(const QByteArray &target, const QByteArray &workingDirectory, QWidget *parent) = 0;
};

/// Why the desktop could not open a file, as the user is told.
inline const QString NoApplicationCause = QStringLiteral("Нет приложения для открытия файлов этого типа");
inline const QString FileNotFoundCause = QStringLiteral("Файл не найден");

/// Tells the user that a file could not be opened, and why.
void reportOpenFailure(const QByteArray &target, const QString &cause, QWidget *parent);

/// The desktop's default application, through GIO (or xdg-open where GIO is missing). A file
/// that has gone or that no application takes is reported in a message box; what the launcher
/// prints is kept off the terminal.
Opener &desktopOpener();

/// One entry of an item's context menu: its Russian caption and its language-independent verb.
struct MenuCommand {
    QString caption;
    QString verb;
};

/// The context menu of an item: open, cut, copy, paste (a folder, while the clipboard holds
/// files), delete, rename, properties, as far as the item allows them.
std::vector<MenuCommand> contextMenu(const ShellItem &item);

/// Runs a verb of the context menu on an item ("rename" is the list's own). True when it did
/// what it was asked.
bool invokeCommand(const QString &verb, const ShellItem &item, Opener &opener, QWidget *parent);

} // namespace Shell
