#pragma once

#include <QListWidget>
#include <QString>

class TClock;

/// The country list: one selection, rows of a fixed height, and type-ahead search. Click reports
/// every change of the selection made by the user (mouse, the keys that move the selection, a
/// type-ahead match even on the row already selected); selecting from the program reports nothing.
/// Once a row is selected, one stays selected: a click below the rows, Ctrl with a click or with
/// Space, a drag out of the rows leave it as it is. Only the left button acts on the list; the
/// others select nothing, take no focus and open no menu.
class TListBox : public QListWidget {
    Q_OBJECT
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE setItemHeight)

public:
    explicit TListBox(QWidget *parent = nullptr);

    int ItemHeight() const { return m_itemHeight; }
    void setItemHeight(int height);

    /// The selected row, or -1 when none is selected.
    int selectedRow() const;

    /// Selects a row from the program: Click is not emitted.
    void selectRow(int row);

    /// The time source of the type-ahead pauses (the system clock unless a test sets another).
    void setClock(TClock *clock);

    /// The pause after which the next character starts a new search.
    static constexpr qint64 TypeAheadPause = 500;

signals:
    void Click(QObject *Sender);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    void keyboardSearch(const QString &search) override;

private:
    void typeAhead(const QString &typed, bool backspace);
    void reportIfChanged(int rowBefore);

    TClock *m_clock;
    QString m_search;
    qint64 m_lastTyped = 0;
    bool m_typedBefore = false;
    int m_itemHeight = 16;
};
