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
#include <QAbstractItemDelegate>

#include "content/exceptions.h"

namespace {

/// The folder an item lies in, where the application that opens it starts.
QByteArray itemFolder(const QByteArray &native)
{
    return native.left(std::max<qsizetype>(native.lastIndexOf('/'), 1));
}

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

/// An entry of the list: its icon is looked up only when the entry is painted.
class TShellListView::ShellEntry : public QListWidgetItem {
public:
    ShellEntry(TShellListView *view, std::size_t index)
        : QListWidgetItem(view->m_items[index].name, nullptr, QListWidgetItem::UserType), m_view(view),
          m_index(index)
    {
        Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        if (view->m_items[index].canRename)
            flags |= Qt::ItemIsEditable;
        setFlags(flags);
    }

    QVariant data(int role) const override
    {
        if (role == Qt::DecorationRole)
            return m_view->iconOf(m_index);
        if (role == Qt::SizeHintRole && m_view->m_cellSize.isValid())
            return m_view->m_cellSize;
        return QListWidgetItem::data(role);
    }

    /// Tells the list that what data() gives has changed.
    void refresh() { setData(Qt::UserRole, QVariant(++m_changes)); }

private:
    TShellListView *m_view;
    std::size_t m_index;
    int m_changes = 0;
};

TShellListView::TShellListView(QWidget *parent)
    : QListWidget(parent), m_root(Desktop), m_folder(ShellFolder::desktop()),
      m_opener(&Shell::desktopOpener())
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
    // Every cell has the size of the widest caption's: the rows are laid out without measuring
    // each entry, which in a folder of thousands of files costs more than reading it.
    setUniformItemSizes(true);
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
    m_items.clear();
    m_cellSize = QSize();
    // A hidden list reads nothing: the folder is read when the list is first shown, so that
    // neither start-up nor a hidden window waits for a big folder.
    m_readPending = !isVisible();
    if (m_readPending)
        return;
    WaitCursor hourglass;
    m_items = Shell::listFolder(m_folder);
    Shell::sortItems(m_items);
    for (std::size_t index = 0; index < m_items.size(); ++index)
        addItem(new ShellEntry(this, index));
    m_cellSize = uniformCellSize();
}

QSize TShellListView::uniformCellSize() const
{
    if (m_items.empty())
        return QSize();
    // Every entry gets the cell of the widest caption, so that the list lays out rows without
    // measuring each entry; the widest is sought among the longest captions only.
    std::vector<std::pair<qsizetype, int>> longest;
    longest.reserve(m_items.size());
    for (std::size_t row = 0; row < m_items.size(); ++row)
        longest.emplace_back(m_items[row].name.size(), static_cast<int>(row));
    const std::size_t candidates = std::min<std::size_t>(longest.size(), 64);
    std::partial_sort(longest.begin(), longest.begin() + static_cast<std::ptrdiff_t>(candidates),
                      longest.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QSize cell;
    for (std::size_t i = 0; i < candidates; ++i) {
        const QModelIndex index = model()->index(longest[i].second, 0);
        cell = cell.expandedTo(itemDelegate()->sizeHint(option, index));
    }
    // A caption wider than the list is cut short rather than widening every cell beyond it.
    const int widest = std::max(viewport()->width() - 2 * spacing() - 2, 32);
    return QSize(std::min(cell.width(), widest), cell.height());
}

QIcon TShellListView::iconOf(std::size_t index) const
{
    return index < m_items.size() ? Shell::smallIcon(m_items[index]) : QIcon();
}

void TShellListView::showEvent(QShowEvent *event)
{
    QListWidget::showEvent(event);
    if (m_readPending)
        readFolder();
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
    if (byPath)
        openPath(shellItem.native, this);
    else
        m_opener->open(shellItem.native, QByteArray(), this);
}

void TShellListView::openPath(const QByteArray &native, QWidget *parent)
{
    m_opener->open(native, itemFolder(native), parent);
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
        CurrentDirectoryChange change(itemFolder(shellItem.native));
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
    QString cause;
    const std::optional<ShellItem> renamed = Shell::renameItem(itemAt(row), newName, &cause);
    if (!renamed && cause.isEmpty())
        throw Exception(QStringLiteral("Rename to %1 failed").arg(newName).toStdString());
    // A refusal that is not about the name says why, as the paste's messages do.
    if (!renamed)
        throw Exception(QStringLiteral("Rename to %1 failed.\n%2").arg(newName, cause).toStdString());
    // The entry stays where it is until the folder is next read.
    m_items[static_cast<std::size_t>(row)] = *renamed;
    item(row)->setText(renamed->name);
    static_cast<ShellEntry *>(item(row))->refresh(); // its icon may change with its name
}
