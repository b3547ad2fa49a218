#pragma once

#include <vector>

#include <QElapsedTimer>
#include <QListWidget>

#include "articles/shell.h"

/// A list of the items of one folder of the desktop shell, with the shell's names and small
/// icons, folders first. Double-click and Enter enter a folder or open a file, Backspace goes up,
/// F5 reads the folder again, Alt+Enter shows an item's properties, the right button and the
/// context-menu key show an item's context menu, a click on the selected caption renames it, and
/// typed characters move the selection to a caption that begins with them. Actions on an item act
/// on the first selected one. The folder is not watched: it is read when set, entered, going up,
/// on F5 and after a delete or paste from the context menu; a hidden list reads when it is shown.
class TShellListView : public QListWidget {
    Q_OBJECT
    Q_PROPERTY(QString Root READ Root WRITE setRoot)

public:
    explicit TShellListView(QWidget *parent = nullptr);
    ~TShellListView() override;

    /// The text last assigned to Root: "rfMyComputer", "rfDesktop" or a path.
    QString Root() const { return m_root; }

    /// Shows the folder that the text names; throws Exception "Error setting path: "%s"" when it
    /// names none, keeping the old Root and the shown folder.
    void setRoot(const QString &root);

    /// The folder on view.
    const ShellFolder &shownFolder() const { return m_folder; }

    /// The item shown in a row.
    const ShellItem &itemAt(int row) const { return m_items.at(static_cast<std::size_t>(row)); }

    /// The application starter that opening an item uses (the desktop's by default).
    void setOpener(Shell::Opener *opener) { m_opener = opener ? opener : &Shell::desktopOpener(); }

    /// Opens an item by its path as a double-click does: its application starts in its folder.
    void openPath(const QByteArray &native, QWidget *parent);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyboardSearch(const QString &search) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void commitData(QWidget *editor) override;
    void showEvent(QShowEvent *event) override;

private:
    class ShellEntry;

    void readFolder();
    QSize uniformCellSize() const;
    QIcon iconOf(std::size_t index) const;
    void enterFolder(const ShellFolder &folder);
    void goUp();
    int firstSelectedRow() const;
    void openItem(int row, bool byPath);
    void showMenu(int row, const QPoint &globalPos);
    void renameRow(int row, const QString &newName);
    void onDoubleClicked(QListWidgetItem *item);

    QString m_root;
    ShellFolder m_folder;
    std::vector<ShellItem> m_items;
    Shell::Opener *m_opener;
    quint64 m_generation = 0; // counts the reads: a rename applies to the read it was edited in
    int m_editRow = -1;
    bool m_readPending = false; // set while hidden: read when first shown
    QSize m_cellSize;
    QString m_search;
    QElapsedTimer m_lastKey;
};
