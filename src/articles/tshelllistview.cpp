#include "articles/tshelllistview.h"

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

#include "content/exceptions.h"

namespace {

const QString MyComputer = QStringLiteral("rfMyComputer");
const QString Desktop = QStringLiteral("rfDesktop");

/// The hourglass for as long as a folder is read.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

/// Makes a folder the process's current directory for a while and goes back whatever happens:
/// every database path of the main window is taken against the directory of the start. The way
/// back is held open, so that it is found even if its path changes meanwhile.
class CurrentDirectoryChange {
public:
    explicit CurrentDirectoryChange(const QByteArray &folder)
        : m_back(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        [[maybe_unused]] const int done = ::chdir(folder.constData());
    }
    ~CurrentDirectoryChange()
    {
        if (m_back >= 0) {
            [[maybe_unused]] const int done = ::fchdir(m_back);
            ::close(m_back);
        }
    }
    CurrentDirectoryChange(const CurrentDirectoryChange &) = delete;
    CurrentDirectoryChange &operator=(const CurrentDirectoryChange &) = delete;

private:
    int m_back;
};

/// The list's search comparison: the letters a to z equal to A to Z, every other character only
/// to itself.
bool captionBeginsWith(const QString &caption, const QString &search)
{
    if (search.size() > caption.size())
        return false;
    for (qsizetype i = 0; i < search.size(); ++i) {
        char16_t a = caption[i].unicode();
        char16_t b = search[i].unicode();
        if (a >= u'A' && a <= u'Z')
            a += u'a' - u'A';
        if (b >= u'A' && b <= u'Z')
            b += u'a' - u'A';
        if (a != b)
            return false;
    }
    return true;
}

} // namespace

TShellListView::TShellListView(QWidget *parent)
    : QListWidget(parent), m_root(Desktop), m_folder(ShellFolder::desktop()), m_opener(&Shell::desktopOpener())
{
    // Small icons with their captions beside them, laid out in rows (the icon theme is set up by
    // the first icon asked for).
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setIconSize(QSize(16, 16));
    setSpacing(1);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setDragEnabled(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    connect(this, &QListWidget::itemDoubleClicked, this, &TShellListView::onDoubleClicked);
    readFolder();
}

TShellListView::~TShellListView() = default;

void TShellListView::setRoot(const QString &root)
{
    std::optional<ShellFolder> folder;
    if (root == MyComputer)
        folder = ShellFolder::computer();
    else if (root == Desktop)
        folder = ShellFolder::desktop();
    else
        folder = Shell::resolvePath(root);
    if (!folder)
        throw Exception(QStringLiteral("Error setting path: \"%1\"").arg(root).toStdString());
    m_root = root;
    m_folder = *folder;
    readFolder();
}

void TShellListView::readFolder()
{
    ++m_generation;
    clear();
    WaitCursor hourglass;
    m_items = Shell::listFolder(m_folder);
    Shell::sortItems(m_items);
    for (const ShellItem &shellItem : m_items) {
        auto *entry = new QListWidgetItem(shellItem.name);
        Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        if (shellItem.canRename)
            flags |= Qt::ItemIsEditable;
        entry->setFlags(flags);
        addItem(entry);
    }
    // The list is read while its window is still hidden at start-up, and the first look-up in the
    // icon theme costs as much as the rest of the start-up of this window: icons come when the
    // list is first shown.
    m_iconsPending = true;
    if (isVisible())
        applyIcons();
}

void TShellListView::applyIcons()
{
    m_iconsPending = false;
    for (int row = 0; row < count() && row < static_cast<int>(m_items.size()); ++row)
        item(row)->setIcon(Shell::smallIcon(m_items[static_cast<std::size_t>(row)]));
}

void TShellListView::showEvent(QShowEvent *event)
{
    QListWidget::showEvent(event);
    if (m_iconsPending)
        applyIcons();
}

void TShellListView::enterFolder(const ShellFolder &folder)
{
    if (folder == m_folder)
        return;
    m_folder = folder;
    readFolder();
}

void TShellListView::goUp()
{
    if (const std::optional<ShellFolder> parent = Shell::parentOf(m_folder)) {
        m_folder = *parent;
        readFolder();
    }
}

int TShellListView::firstSelectedRow() const
{
    int first = -1;
    const QModelIndexList selected = selectedIndexes();
    for (const QModelIndex &index : selected) {
        if (first < 0 || index.row() < first)
            first = index.row();
    }
    return first;
}

void TShellListView::openItem(int row, bool byPath)
{
    const ShellItem shellItem = itemAt(row);
    if (shellItem.folder) {
        enterFolder(shellItem.target());
        return;
    }
    // By path the application starts in the item's folder; by the item itself, in ours.
    const QByteArray folder = shellItem.native.left(std::max<qsizetype>(shellItem.native.lastIndexOf('/'), 1));
    m_opener->open(shellItem.native, byPath ? folder : QByteArray(), this);
}

void TShellListView::onDoubleClicked(QListWidgetItem *clicked)
{
    // The item double-clicked becomes the selection, whatever was selected with it.
    setCurrentItem(clicked, QItemSelectionModel::ClearAndSelect);
    const int row = firstSelectedRow();
    if (row >= 0)
        openItem(row, true);
}

void TShellListView::keyPressEvent(QKeyEvent *event)
{
    if (state() == QAbstractItemView::EditingState) {
        QListWidget::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int row = firstSelectedRow();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers == Qt::AltModifier) {
            if (row >= 0)
                Shell::showProperties(itemAt(row), this);
        } else if (row >= 0) {
            openItem(row, false);
        }
        event->accept();
        return;
    case Qt::Key_Backspace:
        goUp();
        event->accept();
        return;
    case Qt::Key_F5:
        readFolder();
        event->accept();
        return;
    case Qt::Key_F10:
        if (modifiers != Qt::ShiftModifier)
            break;
        [[fallthrough]];
    case Qt::Key_Menu:
        if (row >= 0)
            showMenu(row, viewport()->mapToGlobal(visualItemRect(item(row)).center()));
        event->accept();
        return;
    default:
        break;
    }
    QListWidget::keyPressEvent(event);
}

void TShellListView::mousePressEvent(QMouseEvent *event)
{
    QListWidget::mousePressEvent(event);
    // A right-click on empty space leaves nothing selected at once, before the menu is asked
    // for, so that it shows none.
    if (event->button() == Qt::RightButton && !indexAt(event->position().toPoint()).isValid())
        clearSelection();
}

void TShellListView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    const int row = firstSelectedRow();
    if (row < 0)
        return;
    if (event->reason() == QContextMenuEvent::Mouse) {
        setFocus(Qt::MouseFocusReason);
        showMenu(row, event->globalPos());
    } else {
        showMenu(row, viewport()->mapToGlobal(visualItemRect(item(row)).center()));
    }
}

void TShellListView::showMenu(int row, const QPoint &globalPos)
{
    const ShellItem shellItem = itemAt(row);
    QMenu menu(this);
    for (const Shell::MenuCommand &command : Shell::contextMenu(shellItem)) {
        if (command.verb.isEmpty())
            menu.addSeparator();
        else
            menu.addAction(command.caption)->setData(command.verb);
    }
    const QAction *chosen = menu.exec(globalPos);
    if (!chosen)
        return;
    const QString verb = chosen->data().toString().toLower();
    if (verb == QLatin1String("rename")) {
        editItem(item(row));
        return;
    }
    bool done = false;
    if (verb == QLatin1String("open")) {
        // The application that the shell starts begins in the item's folder.
        CurrentDirectoryChange change(shellItem.native.left(std::max<qsizetype>(shellItem.native.lastIndexOf('/'), 1)));
        done = Shell::invokeCommand(verb, shellItem, *m_opener, this);
    } else {
        done = Shell::invokeCommand(verb, shellItem, *m_opener, this);
    }
    if (done && (verb == QLatin1String("delete") || verb == QLatin1String("paste")))
        readFolder();
}

void TShellListView::keyboardSearch(const QString &search)
{
    if (search.isEmpty() || count() == 0)
        return;
    if (!m_lastKey.isValid() || m_lastKey.elapsed() > QApplication::keyboardInputInterval())
        m_search.clear();
    m_lastKey.restart();
    // A new search starts after the current entry; a longer search text tries it again.
    const bool fresh = m_search.isEmpty();
    m_search += search;
    int start = currentRow();
    if (start < 0)
        start = 0;
    else if (fresh)
        ++start;
    for (int i = 0; i < count(); ++i) {
        const int row = (start + i) % count();
        if (captionBeginsWith(item(row)->text(), m_search)) {
            setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
            scrollToItem(item(row));
            return;
        }
    }
}

bool TShellListView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    const bool editing = QListWidget::edit(index, trigger, event);
    if (editing)
        m_editRow = index.row();
    return editing;
}

void TShellListView::commitData(QWidget *editor)
{
    const auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line || m_editRow < 0)
        return;
    // The rename runs once the editor is closed, so that a failure leaves no editor behind.
    const int row = m_editRow;
    const QString text = line->text();
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, row, text, generation] {
            if (generation == m_generation)
                renameRow(row, text);
        },
        Qt::QueuedConnection);
}

void TShellListView::renameRow(int row, const QString &newName)
{
    if (row < 0 || row >= count() || !itemAt(row).canRename)
        return;
    const std::optional<ShellItem> renamed = Shell::renameItem(itemAt(row), newName);
    if (!renamed)
        throw Exception(QStringLiteral("Rename to %1 failed").arg(newName).toStdString());
    // The entry stays where it is until the folder is next read.
    m_items[static_cast<std::size_t>(row)] = *renamed;
    item(row)->setText(renamed->name);
    item(row)->setIcon(Shell::smallIcon(*renamed));
}
