#include "browser/tlistbox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "browser/tclock.h"

namespace {

// Rows as high as the list's ItemHeight, whatever the font would ask for.
class FixedRowDelegate : public QStyledItemDelegate {
public:
    FixedRowDelegate(const TListBox *list) : QStyledItemDelegate(const_cast<TListBox *>(list)), m_list(list)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(m_list->ItemHeight());
        return size;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The current row shows the list's focus by a dotted frame whenever the list holds it,
        // not only after the keyboard has moved it there as styles have it; the style's own frame
        // is left out so that there is one.
        QStyleOptionViewItem row(option);
        row.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, row, index);
        if (!(option.state & QStyle::State_HasFocus))
            return;
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group =
            option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        QPen dotted(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        dotted.setDashPattern({1, 1});
        dotted.setCosmetic(true);
        painter->save();
        painter->setPen(dotted);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }

private:
    const TListBox *m_list;
};

} // namespace

TListBox::TListBox(QWidget *parent) : QListWidget(parent), m_clock(&systemClock())
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The focus comes by Tab and by the left button alone (mousePressEvent), and there is no
    // menu: the toolkit would give a list the focus on a press of any button.
    setFocusPolicy(Qt::TabFocus);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setUniformItemSizes(true);
    setItemDelegate(new FixedRowDelegate(this));
}

void TListBox::setItemHeight(int height)
{
    m_itemHeight = height;
    doItemsLayout();
}

int TListBox::selectedRow() const
{
    const QList<QListWidgetItem *> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.first());
}

void TListBox::selectRow(int row)
{
    setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

void TListBox::setClock(TClock *clock)
{
    m_clock = clock;
}

void TListBox::keyPressEvent(QKeyEvent *event)
{
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Backspace carries a control character as its text, which fails the isPrint() test below, so
    // it is caught here.
    if (!command && event->key() == Qt::Key_Backspace) {
        typeAhead(QString(), true);
        return;
    }
    const QString text = event->text();
    if (!command && !text.isEmpty() && text.at(0).isPrint()) {
        typeAhead(text, false);
        return;
    }
    const int before = selectedRow();
    QListWidget::keyPressEvent(event);
    reportIfChanged(before);
}

void TListBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const int before = selectedRow();
    QListWidget::mousePressEvent(event);
    reportIfChanged(before);
}

void TListBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const int before = selectedRow();
    QListWidget::mouseReleaseEvent(event);
    reportIfChanged(before);
}

void TListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const int before = selectedRow();
    QListWidget::mouseDoubleClickEvent(event);
    reportIfChanged(before);
}

QItemSelectionModel::SelectionFlags TListBox::selectionCommand(const QModelIndex &index,
                                                               const QEvent *event) const
{
    const QItemSelectionModel::SelectionFlags command = QListWidget::selectionCommand(index, event);
    // The toolkit's single selection may be emptied (a press beside the rows, Ctrl on the selected
    // one): once a row is selected, only another row takes its place.
    const bool empties =
        !index.isValid() || (command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle));
    if (empties && selectedRow() >= 0)
        return QItemSelectionModel::NoUpdate;
    return command;
}

void TListBox::mouseMoveEvent(QMouseEvent *event)
{
    const int before = selectedRow();
    QListWidget::mouseMoveEvent(event);
    reportIfChanged(before);
}

void TListBox::keyboardSearch(const QString &search)
{
    // The list's own search is replaced by typeAhead().
    (void)search;
}

void TListBox::typeAhead(const QString &typed, bool backspace)
{
    const qint64 now = m_clock->msecs();
    // The pause runs from the last key, Backspace included: after keys at 1000 and 1400 ms, one at
    // 1899 extends the prefix and one at 1900 starts anew.
    if (!m_typedBefore || now - m_lastTyped >= TypeAheadPause)
        m_search.clear();
    m_typedBefore = true;
    m_lastTyped = now;

    if (backspace)
        m_search.chop(1);
    else
        m_search += typed;

    if (m_search.isEmpty()) {
        if (count() > 0)
            selectRow(0);
        emit Click(this);
        return;
    }
    // The first match from the top wins. Without one the selection stays, yet m_search keeps the
    // typed text, so further characters find nothing until Backspace or a pause.
    for (int r = 0; r < count(); ++r) {
        if (item(r)->text().startsWith(m_search, Qt::CaseInsensitive)) {
            selectRow(r);
            scrollToItem(item(r));
            emit Click(this);
            return;
        }
    }
}

void TListBox::reportIfChanged(int rowBefore)
{
    if (rowBefore >= 0 && selectedRow() < 0) {
        // Whatever emptied the selection, the row stays: nothing has changed for the window.
        selectRow(rowBefore);
        return;
    }
    if (selectedRow() != rowBefore)
        emit Click(this);
}
