#include "browser/tresultlist.h"

#include <algorithm>

#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

struct Run {
    QString text;
    bool marked;
};

QString unescaped(QString text)
{
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

/// A snippet as runs of plain and marked text, on one line.
std::vector<Run> runsOf(const QString &snippet)
{
    std::vector<Run> runs;
    qsizetype i = 0;
    bool marked = false;
    while (i < snippet.size()) {
        const QString tag = marked ? QStringLiteral("</b>") : QStringLiteral("<b>");
        qsizetype end = snippet.indexOf(tag, i);
        if (end < 0)
            end = snippet.size();
        QString text = unescaped(snippet.mid(i, end - i));
        text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
        if (!text.isEmpty())
            runs.push_back({text, marked});
        i = end + tag.size();
        marked = !marked;
    }
    return runs;
}

/// Draws a row: where, and under it the snippet with its matched words in bold, cut with "…"
/// where the row ends.
class ResultDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int line = option.fontMetrics.height();
        const bool place = index.data(ResultModel::PlaceRole).toBool();
        return {option.rect.width(), (place ? 2 * line : line) + 6};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : nullptr;
        if (style)
            style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QRect area = option.rect.adjusted(4, 3, -4, -3);
        const int line = option.fontMetrics.height();
        QFont plain = option.font;
        QFont bold = option.font;
        bold.setBold(true);
        const QString where = index.data(Qt::DisplayRole).toString();
        if (!index.data(ResultModel::PlaceRole).toBool()) {
            QFont italic = option.font;
            italic.setItalic(true);
            painter->setFont(italic);
            painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                              QFontMetrics(italic).elidedText(where, Qt::ElideRight, area.width()));
            painter->restore();
            return;
        }
        painter->setFont(bold);
        painter->drawText(QRect(area.left(), area.top(), area.width(), line),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          QFontMetrics(bold).elidedText(where, Qt::ElideMiddle, area.width()));
        const QString snippet = index.data(ResultModel::SnippetRole).toString();
        int x = area.left();
        const int y = area.top() + line;
        const int right = area.right();
        std::vector<Run> runs = runsOf(snippet);
        // The first marked word stays in sight: the text before it is cut from the left, down to
        // a quarter of the row.
        const auto marked = std::find_if(runs.begin(), runs.end(), [](const Run &run) { return run.marked; });
        if (marked != runs.end() && marked != runs.begin()) {
            const QFontMetrics plainMetrics(plain);
            const int markedWidth = QFontMetrics(bold).horizontalAdvance(marked->text);
            QString before;
            for (auto run = runs.begin(); run != marked; ++run)
                before += run->text;
            if (plainMetrics.horizontalAdvance(before) + markedWidth > area.width()) {
                const QString kept = plainMetrics.elidedText(before, Qt::ElideLeft, area.width() / 4);
                runs.erase(runs.begin(), marked);
                runs.insert(runs.begin(), Run{kept, false});
            }
        }
        for (const Run &run : runs) {
            const QFont &font = run.marked ? bold : plain;
            const QFontMetrics metrics(font);
            painter->setFont(font);
            const int width = metrics.horizontalAdvance(run.text);
            if (x + width <= right) {
                painter->drawText(QRect(x, y, width + 1, line), Qt::AlignLeft | Qt::AlignVCenter, run.text);
                x += width;
                continue;
            }
            const QString cut = metrics.elidedText(run.text, Qt::ElideRight, right - x);
            painter->drawText(QRect(x, y, right - x + 1, line), Qt::AlignLeft | Qt::AlignVCenter, cut);
            break;
        }
        painter->restore();
    }
};

} // namespace

QString snippetPlainText(const QString &snippet)
{
    QString text;
    for (const Run &run : runsOf(snippet))
        text += run.text;
    return text;
}

void ResultModel::setResults(SearchResults results, const QString &query)
{
    beginResetModel();
    m_results = std::move(results);
    m_queried = !query.trimmed().isEmpty();
    m_snippets.assign(m_results.hits.size(), std::nullopt);
    endResetModel();
}

QString ResultModel::lastLine() const
{
    if (!m_queried)
        return {};
    if (m_results.hits.empty())
        return QStringLiteral("Ничего не найдено");
    const int more = m_results.total - static_cast<int>(m_results.hits.size());
    if (more > 0)
        return QStringLiteral("и ещё %1").arg(more);
    return {};
}

int ResultModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return static_cast<int>(m_results.hits.size()) + (lastLine().isEmpty() ? 0 : 1);
}

QVariant ResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    const bool place = row < m_results.hits.size();
    if (role == PlaceRole)
        return place;
    if (!place) {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return lastLine();
        return {};
    }
    auto snippet = [&] {
        if (!m_snippets[row])
            m_snippets[row] = m_results.snippet(row);
        return *m_snippets[row];
    };
    switch (role) {
    case Qt::DisplayRole:
        return m_results.hits[row].where;
    case SnippetRole:
        return snippet();
    case Qt::AccessibleTextRole: {
        const QString text = snippetPlainText(snippet());
        return text.isEmpty() ? m_results.hits[row].where
                              : m_results.hits[row].where + QStringLiteral(": ") + text;
    }
    default:
        return {};
    }
}

Qt::ItemFlags ResultModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (static_cast<std::size_t>(index.row()) < m_results.hits.size())
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::ItemIsEnabled;
}

TResultList::TResultList(QWidget *parent) : QListView(parent), m_model(new ResultModel(this))
{
    setModel(m_model);
    setItemDelegate(new ResultDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    setTextElideMode(Qt::ElideRight);
    connect(this, &QListView::doubleClicked, this, [this](const QModelIndex &index) {
        if (hitAt(index.row()))
            emit chosen(index.row());
    });
}

void TResultList::setResults(SearchResults results, const QString &query)
{
    m_model->setResults(std::move(results), query);
}

const SearchHit *TResultList::hitAt(int row) const
{
    const auto &hits = m_model->results().hits;
    if (row < 0 || static_cast<std::size_t>(row) >= hits.size())
        return nullptr;
    return &hits[static_cast<std::size_t>(row)];
}

int TResultList::currentRow() const
{
    const int row = currentIndex().row();
    return hitAt(row) ? row : -1;
}

void TResultList::selectFirst()
{
    if (hitAt(0))
        setCurrentIndex(m_model->index(0));
}

void TResultList::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        if (currentRow() >= 0)
            emit chosen(currentRow());
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Up && modifiers == Qt::NoModifier && currentIndex().row() <= 0) {
        emit leftAtTop();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}
