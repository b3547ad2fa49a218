#include "browser/tmemo.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>

#include "content/cp1251.h"

namespace {

// The text's distance from the pane's edges, as the toolkit's text panes keep it.
constexpr qreal Margin = 4;
// Lines are laid out from a piece of the text that starts where the first of them starts: at
// least this many characters, four times as many while the piece is too short to tell where the
// first line ends (only runs of characters of no width need more), and a line of the longest
// piece is cut there. So a line costs the same whatever the words' lengths, and a word longer than the pane
// is broken anywhere, line by line.
constexpr qsizetype LineWindow = 512;
constexpr qsizetype MaxLineWindow = 65536;
// Lines wanted together are laid out from one piece of at most this many characters.
constexpr qsizetype MaxLinePiece = 8192;
// How far back a word start is looked for when lines before the run are laid out, or when a jump
// starts a new run.
constexpr qsizetype SyncReach = 4096;
// Scrolling or moving the caret up to this many lines (or characters) beyond the run lays the
// lines in between out; farther, the run is started afresh where the view goes.
constexpr qsizetype NearLines = 1000;
constexpr qsizetype NearChars = 65536;
// How many lines into the run the lines laid out before it may go to fall in step with it.
constexpr int ConvergeLines = 64;

struct CodePage {
    std::array<char16_t, 256> chars{};
    std::array<bool, 256> wordChar{};
};

const CodePage &codePage()
{
    static const CodePage page = [] {
        CodePage p;
        for (int b = 0; b < 256; ++b) {
            const QString decoded =
                QString::fromStdString(cp1251ToUtf8(std::string(1, static_cast<char>(b))));
            const QChar c = decoded.isEmpty() ? QChar(u'\uFFFD') : decoded.front();
            p.chars[static_cast<std::size_t>(b)] = c.unicode();
            p.wordChar[static_cast<std::size_t>(b)] = c.isLetterOrNumber() || c == u'_';
        }
        return p;
    }();
    return page;
}

bool isWordByte(char byte)
{
    return codePage().wordChar[static_cast<unsigned char>(byte)];
}

QString withShortcut(const char *text, QKeySequence::StandardKey key)
{
    QString label = QCoreApplication::translate("QWidgetTextControl", text);
    const QKeySequence sequence(key);
    if (!sequence.isEmpty())
        label += QLatin1Char('\t') + sequence.toString(QKeySequence::NativeText);
    return label;
}

// A piece of the pane's text around a place, for the toolkit's search of characters, words and
// sentences, which would otherwise copy the whole text at every step of a screen reader.
class TextPiece : public QAccessibleTextInterface {
public:
    TextPiece(QString text, int cursor) : m_text(std::move(text)), m_cursor(cursor) {}
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return m_cursor; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        return m_text.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(m_text.size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        return {};
    }

private:
    QString m_text;
    int m_cursor;
};

// How far either side of a place the piece for characters, words and sentences reaches.
constexpr int PieceReach = 4096;

// What a screen reader reads: the pane's text, caret and selection.
class TMemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TMemoAccessible(TMemo *memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

    TMemo *memo() const { return static_cast<TMemo *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        s.editable = false;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return memo()->toPlainText();
        return QAccessibleWidget::text(t);
    }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && memo()->selectionStart() != memo()->selectionEnd()) {
            *startOffset = static_cast<int>(memo()->selectionStart());
            *endOffset = static_cast<int>(memo()->selectionEnd());
        }
    }
    int selectionCount() const override { return memo()->selectionStart() != memo()->selectionEnd() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override
    {
        memo()->setSelection(startOffset, endOffset);
    }
    void removeSelection(int) override
    {
        memo()->setSelection(memo()->cursorPosition(), memo()->cursorPosition());
    }
    void setSelection(int, int startOffset, int endOffset) override
    {
        memo()->setSelection(startOffset, endOffset);
    }
    int cursorPosition() const override { return static_cast<int>(memo()->cursorPosition()); }
    void setCursorPosition(int position) override { memo()->setSelection(position, position); }
    QString text(int startOffset, int endOffset) const override
    {
        return memo()->textRange(startOffset, endOffset);
    }
    int characterCount() const override { return static_cast<int>(memo()->text().size()); }
    QRect characterRect(int offset) const override
    {
        const QRect local = memo()->characterRect(offset);
        if (local.isEmpty())
            return {};
        return QRect(memo()->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint local = memo()->viewport()->mapFromGlobal(point);
        if (!memo()->viewport()->rect().contains(local))
            return -1;
        return static_cast<int>(memo()->offsetAt(local));
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        memo()->ensureVisible(endIndex);
        memo()->ensureVisible(startIndex);
    }
    // Lines are the pane's own, as wrapped on screen; characters, words and sentences are the
    // toolkit's, found in a piece of the text about the place; the paragraph is the whole text.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                             int *endOffset) const override
    {
        if (type == QAccessible::LineBoundary)
            return line(offset, -1, startOffset, endOffset);
        if (!inPieces(type))
            return QAccessibleTextInterface::textBeforeOffset(offset, type, startOffset, endOffset);
        return inPiece(offset, startOffset, endOffset, [&](TextPiece &piece, int at, int *s, int *e) {
            return piece.textBeforeOffset(at, type, s, e);
        });
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                            int *endOffset) const override
    {
        if (type == QAccessible::LineBoundary)
            return line(offset, 1, startOffset, endOffset);
        if (!inPieces(type))
            return QAccessibleTextInterface::textAfterOffset(offset, type, startOffset, endOffset);
        return inPiece(offset, startOffset, endOffset, [&](TextPiece &piece, int at, int *s, int *e) {
            return piece.textAfterOffset(at, type, s, e);
        });
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                         int *endOffset) const override
    {
        if (type == QAccessible::LineBoundary)
            return line(offset, 0, startOffset, endOffset);
        if (!inPieces(type))
            return QAccessibleTextInterface::textAtOffset(offset, type, startOffset, endOffset);
        return inPiece(offset, startOffset, endOffset, [&](TextPiece &piece, int at, int *s, int *e) {
            return piece.textAtOffset(at, type, s, e);
        });
    }
    static bool inPieces(QAccessible::TextBoundaryType type)
    {
        return type == QAccessible::CharBoundary || type == QAccessible::WordBoundary ||
            type == QAccessible::SentenceBoundary;
    }
    template <class Find> QString inPiece(int offset, int *startOffset, int *endOffset, Find find) const
    {
        const int count = characterCount();
        if (offset == -2) // the caret's place
            offset = cursorPosition();
        const int from = std::clamp(offset - PieceReach, 0, count);
        const int to = std::clamp(offset + PieceReach, from, count);
        TextPiece piece(memo()->textRange(from, to), cursorPosition() - from);
        const QString found = find(piece, offset - from, startOffset, endOffset);
        if (*startOffset >= 0)
            *startOffset += from;
        if (*endOffset >= 0)
            *endOffset += from;
        return found;
    }
    QString line(int offset, int lines, int *startOffset, int *endOffset) const
    {
        const auto [start, end] = memo()->lineAround(offset, lines);
        *startOffset = static_cast<int>(start);
        *endOffset = static_cast<int>(end);
        return memo()->textRange(start, end);
    }
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        (void)offset;
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }
};

QAccessibleInterface *memoAccessible(const QString &key, QObject *object)
{
    if (key == u"TMemo" && object && object->isWidgetType())
        return new TMemoAccessible(static_cast<TMemo *>(object));
    return nullptr;
}

} // namespace

TMemo::TMemo(QWidget *parent) : QAbstractScrollArea(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(memoAccessible);
        return true;
    }();
    (void)factoryInstalled;
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    // A read-only pane takes no composed input: input methods stay off, as over any read-only text.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    updateMetrics();
    syncScrollBar();
}

TMemo::~TMemo() = default;

void TMemo::setText(std::string text)
{
    m_text = std::move(text);
    m_length = static_cast<qsizetype>(m_text.size());
    m_anchor = m_caret = 0;
    m_wantedX = -1;
    resetLines();
    syncScrollBar();
    viewport()->update();
    if (QAccessible::isActive()) {
        // A screen reader hears of a new text; a huge one it reads through the text interface.
        QAccessibleTextUpdateEvent update(this, 0, QString(),
                                          m_length <= NearChars ? toPlainText() : QString());
        QAccessible::updateAccessibility(&update);
    }
}

QString TMemo::decode(qsizetype from, qsizetype to) const
{
    from = std::clamp<qsizetype>(from, 0, m_length);
    to = std::clamp<qsizetype>(to, from, m_length);
    QString out(to - from, Qt::Uninitialized);
    const auto &chars = codePage().chars;
    QChar *target = out.data();
    const char *source = m_text.data();
    for (qsizetype i = from; i < to; ++i)
        *target++ = QChar(chars[static_cast<unsigned char>(source[i])]);
    return out;
}

QString TMemo::toPlainText() const
{
    return decode(0, m_length);
}

QString TMemo::textRange(qsizetype from, qsizetype to) const
{
    return decode(from, to);
}

QString TMemo::selectedText() const
{
    return decode(selectionStart(), selectionEnd());
}

void TMemo::setSelection(qsizetype anchor, qsizetype position)
{
    const qsizetype oldStart = selectionStart(), oldEnd = selectionEnd(), oldCaret = m_caret;
    m_anchor = std::clamp<qsizetype>(anchor, 0, m_length);
    m_caret = std::clamp<qsizetype>(position, 0, m_length);
    m_wantedX = -1;
    ensureCaretVisible();
    selectionChangedBy(oldStart, oldEnd, oldCaret);
}

void TMemo::selectAll()
{
    const qsizetype oldStart = selectionStart(), oldEnd = selectionEnd(), oldCaret = m_caret;
    m_anchor = 0;
    m_caret = m_length;
    m_wantedX = -1;
    ensureCaretVisible();
    selectionChangedBy(oldStart, oldEnd, oldCaret);
}

void TMemo::copy()
{
    if (selectionStart() == selectionEnd())
        return;
    QGuiApplication::clipboard()->setText(selectedText());
}

void TMemo::selectionChangedBy(qsizetype oldStart, qsizetype oldEnd, qsizetype oldCaret)
{
    restartBlink();
    viewport()->update();
    if (!QAccessible::isActive())
        return;
    if (oldStart != selectionStart() || oldEnd != selectionEnd()) {
        QAccessibleTextSelectionEvent event(this, static_cast<int>(selectionStart()),
                                            static_cast<int>(selectionEnd()));
        event.setCursorPosition(static_cast<int>(m_caret));
        QAccessible::updateAccessibility(&event);
    } else if (oldCaret != m_caret) {
        QAccessibleTextCursorEvent event(this, static_cast<int>(m_caret));
        QAccessible::updateAccessibility(&event);
    }
}

// ---- Lines ----

qreal TMemo::wrapWidth() const
{
    return std::max<qreal>(1, viewport()->width() - 2 * Margin);
}

void TMemo::updateMetrics()
{
    QTextLayout probe(QStringLiteral("x"), font(), viewport());
    probe.beginLayout();
    QTextLine line = probe.createLine();
    line.setLeadingIncluded(true);
    line.setLineWidth(1000);
    probe.endLayout();
    m_lineHeight = std::max<qreal>(1, line.height());
}

int TMemo::pageLines() const
{
    // Whole lines that fit between the margins, as the toolkit's plain text pane counts them.
    return std::max(1, static_cast<int>(std::floor((viewport()->height() - 2 * Margin - 1) / m_lineHeight)));
}

double TMemo::charsPerLine() const
{
    if (m_starts.size() >= 8 && m_runEnd > m_starts.front())
        return static_cast<double>(m_runEnd - m_starts.front()) / static_cast<double>(m_starts.size());
    const double average = QFontMetricsF(font(), viewport()).averageCharWidth();
    return std::max(1.0, wrapWidth() / std::max(1.0, average));
}

qsizetype TMemo::estimatedLineCount() const
{
    const double perLine = charsPerLine();
    if (m_starts.empty())
        return std::max<qsizetype>(
            1, static_cast<qsizetype>(std::ceil(static_cast<double>(m_length) / perLine)));
    qsizetype count = m_firstIndex + static_cast<qsizetype>(m_starts.size());
    if (m_runEnd < m_length)
        count += std::max<qsizetype>(
            1, static_cast<qsizetype>(std::ceil(static_cast<double>(m_length - m_runEnd) / perLine)));
    return count;
}

qsizetype TMemo::lineEnd(qsizetype start) const
{
    const std::vector<qsizetype> ends = lineEnds(start, 1);
    return ends.empty() ? m_length : ends.front();
}

std::vector<qsizetype> TMemo::lineEnds(qsizetype start, qsizetype wanted) const
{
    std::vector<qsizetype> ends;
    if (start >= m_length)
        return ends;
    const qreal width = wrapWidth();
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // One piece for the lines wanted and two more, by the characters a line holds so far.
    const auto guess = static_cast<qsizetype>(static_cast<double>(wanted + 2) * charsPerLine() * 1.5);
    for (qsizetype window = std::clamp<qsizetype>(guess, LineWindow, MaxLinePiece);; window *= 4) {
        const qsizetype stop = std::min(m_length, start + window);
        QTextLayout layout(decode(start, stop), font(), viewport());
        layout.setTextOption(option);
        layout.beginLayout();
        std::vector<qsizetype> pieceEnds;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(width);
            pieceEnds.push_back(start + std::max(line.textStart() + line.textLength(), line.textStart() + 1));
            if (static_cast<qsizetype>(pieceEnds.size()) > wanted + 1)
                break;
        }
        layout.endLayout();
        // A line's end is certain when the piece holds the rest of the text, or when the line
        // after it ends inside the piece too: the word that did not fit is then whole.
        for (std::size_t i = 0; i < pieceEnds.size() && static_cast<qsizetype>(ends.size()) < wanted; ++i) {
            const bool certain = stop == m_length || (i + 1 < pieceEnds.size() && pieceEnds[i + 1] < stop);
            if (!certain)
                break;
            ends.push_back(std::min(m_length, pieceEnds[i]));
        }
        if (!ends.empty())
            return ends;
        if (window >= MaxLineWindow) {
            ends.push_back(std::min(m_length, pieceEnds.empty() ? start + 1 : pieceEnds.front()));
            return ends;
        }
    }
}

qsizetype TMemo::lineEndAt(qsizetype i) const
{
    return i + 1 < static_cast<qsizetype>(m_starts.size()) ? m_starts[static_cast<std::size_t>(i + 1)]
                                                           : m_runEnd;
}

qsizetype TMemo::syncBefore(qsizetype offset) const
{
    // A line starts before the text's end (the empty text's one line aside).
    offset = std::clamp<qsizetype>(offset, 0, std::max<qsizetype>(0, m_length - 1));
    const qsizetype stop = std::max<qsizetype>(0, offset - SyncReach);
    for (qsizetype i = offset; i > stop; --i) {
        if (m_text[static_cast<std::size_t>(i - 1)] == ' ')
            return i;
    }
    return stop == 0 ? 0 : offset; // inside a long word a line may start anywhere
}

void TMemo::resetLines()
{
    m_starts.clear();
    m_runEnd = 0;
    m_firstIndex = 0;
    m_top = 0;
    m_layouts.clear();
    m_layoutWidth = wrapWidth();
}

void TMemo::startRunAt(qsizetype start, qsizetype index)
{
    m_starts.assign(1, start);
    m_runEnd = lineEnd(start);
    m_firstIndex = start == 0 ? 0 : std::max<qsizetype>(1, index);
    m_top = 0;
}

void TMemo::extendDown(qsizetype lines)
{
    if (m_starts.empty())
        startRunAt(0, 0);
    while (lines > 0 && m_runEnd < m_length) {
        for (const qsizetype end : lineEnds(m_runEnd, lines)) {
            m_starts.push_back(m_runEnd);
            m_runEnd = end;
            --lines;
        }
    }
}

qsizetype TMemo::extendUp()
{
    if (m_starts.empty() || m_starts.front() == 0)
        return 0;
    const qsizetype target = m_starts.front();
    const qsizetype from = std::max<qsizetype>(0, target - SyncReach);
    qsizetype sync = from;
    if (from > 0) {
        const auto begin = m_text.begin() + from;
        const auto end = m_text.begin() + (target - 1);
        const auto space = std::find(begin, end, ' ');
        if (space != end)
            sync = (space - m_text.begin()) + 1;
    }
    // Lines from a word start up to the run. They mostly fall in step with the run's lines within
    // a line or two; where the run was started at a word of no line start of its own (after a
    // jump), they fall in step a few lines into the run, and those first lines of the run are
    // replaced. Where they never do (a long word broken anywhere), the last line before the run
    // ends where the run begins.
    std::vector<qsizetype> fresh;
    qsizetype s = sync;
    while (s < target) {
        for (const qsizetype end : lineEnds(s, 64)) {
            fresh.push_back(s);
            s = end;
            if (s >= target)
                break;
        }
    }
    std::size_t joinAt = 0;
    if (s != target) {
        bool joined = false;
        for (int n = 0; n < ConvergeLines; ++n, s = lineEnd(s)) {
            if (s >= m_runEnd) { // past the whole run: the fresh lines take its place
                joinAt = m_starts.size();
                joined = joinAt <= static_cast<std::size_t>(m_top);
                if (joined)
                    m_runEnd = s;
                break;
            }
            const auto it = std::lower_bound(m_starts.begin(), m_starts.end(), s);
            if (it != m_starts.end() && *it == s) {
                joinAt = static_cast<std::size_t>(it - m_starts.begin());
                joined = true;
                break;
            }
            fresh.push_back(s);
        }
        // Lines on view are never laid out anew under the user's eyes: joining below the top of
        // the view is given up for the short line before the run.
        if (joined && joinAt > static_cast<std::size_t>(m_top))
            joined = false;
        if (!joined) {
            while (!fresh.empty() && fresh.back() >= target)
                fresh.pop_back();
            joinAt = 0;
        }
    }
    const qsizetype topStart = m_starts[static_cast<std::size_t>(m_top)];
    const auto shift = static_cast<qsizetype>(fresh.size()) - static_cast<qsizetype>(joinAt);
    m_starts.erase(m_starts.begin(), m_starts.begin() + static_cast<std::ptrdiff_t>(joinAt));
    m_starts.insert(m_starts.begin(), fresh.begin(), fresh.end());
    m_top = static_cast<qsizetype>(std::upper_bound(m_starts.begin(), m_starts.end(), topStart) -
                                   m_starts.begin()) -
        1;
    m_firstIndex = sync == 0 ? 0 : std::max<qsizetype>(1, m_firstIndex - shift);
    return shift;
}

qsizetype TMemo::lineOf(qsizetype offset)
{
    offset = std::clamp<qsizetype>(offset, 0, m_length);
    if (m_starts.empty())
        startRunAt(0, 0);
    for (;;) {
        const qsizetype first = m_starts.front();
        if (offset >= first && (offset < m_runEnd || (offset == m_runEnd && m_runEnd == m_length))) {
            const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), offset);
            return static_cast<qsizetype>(it - m_starts.begin()) - 1;
        }
        // A jump starts the run a little before the place, so that its lines about the place
        // follow from those before it as they would from the text's start.
        const auto jump = [&] {
            const qsizetype start = syncBefore(std::max<qsizetype>(0, offset - SyncReach));
            startRunAt(start, static_cast<qsizetype>(static_cast<double>(start) / charsPerLine()));
        };
        if (offset < first) {
            if (first - offset <= NearChars)
                extendUp();
            else
                jump();
        } else if (offset - m_runEnd <= NearChars) {
            extendDown(1 + static_cast<qsizetype>(static_cast<double>(offset - m_runEnd) / charsPerLine()));
        } else {
            jump();
        }
    }
}

qreal TMemo::topY() const
{
    // The top margin shows above the text's first line only.
    return !m_starts.empty() && m_starts[static_cast<std::size_t>(m_top)] == 0 ? Margin : 0;
}

void TMemo::setTop(qsizetype line)
{
    if (m_starts.empty())
        startRunAt(0, 0);
    const int page = pageLines();
    for (;;) {
        while (line < 0 && m_starts.front() > 0)
            line += extendUp();
        line = std::max<qsizetype>(0, line);
        extendDown(line + page + 1 - static_cast<qsizetype>(m_starts.size()));
        // At the text's end the last line stays at the bottom of the view.
        const qsizetype last = static_cast<qsizetype>(m_starts.size()) - page;
        if (m_runEnd == m_length && line > last) {
            line = last;
            if (line < 0 && m_starts.front() > 0)
                continue;
        }
        break;
    }
    m_top = std::clamp<qsizetype>(line, 0, static_cast<qsizetype>(m_starts.size()) - 1);
    syncScrollBar();
    viewport()->update();
}

void TMemo::syncScrollBar()
{
    QScrollBar *bar = verticalScrollBar();
    const qsizetype total = estimatedLineCount();
    const int page = pageLines();
    m_syncingBar = true;
    bar->setRange(0, static_cast<int>(std::max<qsizetype>(0, total - page)));
    bar->setPageStep(page);
    bar->setValue(static_cast<int>(m_starts.empty() ? 0 : m_firstIndex + m_top));
    m_syncingBar = false;
}

void TMemo::scrollContentsBy(int dx, int dy)
{
    (void)dx;
    (void)dy;
    if (!m_syncingBar)
        scrollToValue(verticalScrollBar()->value());
}

void TMemo::scrollToValue(int value)
{
    if (m_starts.empty())
        startRunAt(0, 0);
    const qsizetype relative = value - m_firstIndex;
    const auto size = static_cast<qsizetype>(m_starts.size());
    const bool reachable =
        (relative >= 0 && relative < size + NearLines) || (relative < 0 && -relative <= NearLines);
    if (reachable || (relative >= size && m_runEnd == m_length) || (relative < 0 && m_starts.front() == 0)) {
        setTop(relative);
        return;
    }
    // Far from the lines known: start afresh at the place of the text the scroll bar points at.
    const qsizetype total = std::max<qsizetype>(1, estimatedLineCount());
    const auto offset = static_cast<qsizetype>(static_cast<double>(value) / static_cast<double>(total) *
                                               static_cast<double>(m_length));
    // The run starts a little before the place, so that the lines on view follow from those
    // before them and the seam with lines laid out later above lies out of view.
    const qsizetype start = syncBefore(std::max<qsizetype>(0, offset - SyncReach));
    startRunAt(start, value);
    const qsizetype line = lineOf(offset);
    m_firstIndex = start == 0 ? 0 : std::max<qsizetype>(1, value - line);
    setTop(line);
}

void TMemo::ensureVisible(qsizetype offset)
{
    const qsizetype line = lineOf(offset);
    const int page = pageLines();
    if (line < m_top)
        setTop(line);
    else if (line >= m_top + page)
        setTop(line - page + 1);
    else
        setTop(m_top);
}

std::pair<qsizetype, qsizetype> TMemo::lineAround(qsizetype offset, int lines)
{
    qsizetype line = lineOf(offset) + lines;
    while (line < 0 && m_starts.front() > 0)
        line += extendUp();
    extendDown(line + 1 - static_cast<qsizetype>(m_starts.size()));
    if (line < 0)
        return {0, 0};
    if (line >= static_cast<qsizetype>(m_starts.size()))
        return {m_length, m_length};
    return {lineStartAt(line), lineEndAt(line)};
}

qsizetype TMemo::topLineStart() const
{
    return m_starts.empty() ? 0 : m_starts[static_cast<std::size_t>(m_top)];
}

std::vector<qsizetype> TMemo::visibleLineStarts()
{
    setTop(m_top);
    std::vector<qsizetype> starts;
    const qreal height = viewport()->height();
    qreal y = topY();
    for (auto i = m_top; i < static_cast<qsizetype>(m_starts.size()) && y < height; ++i, y += m_lineHeight)
        starts.push_back(lineStartAt(i));
    return starts;
}

QTextLayout &TMemo::layoutOf(qsizetype line)
{
    const qsizetype start = lineStartAt(line);
    const qsizetype end = lineEndAt(line);
    auto &slot = m_layouts[start];
    if (!slot || slot->text().size() != end - start) {
        slot = std::make_unique<QTextLayout>(decode(start, end), font(), viewport());
        // Laid out as wrapped text of the pane's width, so that the spaces that end a line hang
        // past its end as they do in the paragraph; a line that does not come out whole (it
        // should not) is laid out unwrapped.
        for (const auto mode : {QTextOption::WrapAtWordBoundaryOrAnywhere, QTextOption::NoWrap}) {
            QTextOption option;
            option.setWrapMode(mode);
            slot->setTextOption(option);
            slot->beginLayout();
            QTextLine textLine = slot->createLine();
            textLine.setLeadingIncluded(true);
            textLine.setLineWidth(wrapWidth());
            textLine.setPosition(QPointF(0, 0));
            slot->endLayout();
            if (textLine.textLength() == slot->text().size())
                break;
        }
    }
    return *slot;
}

// ---- Painting ----

void TMemo::paintEvent(QPaintEvent *event)
{
    (void)event;
    if (m_starts.empty())
        setTop(0);
    QPainter painter(viewport());
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    painter.setPen(palette().color(group, QPalette::Text));
    const qsizetype selStart = selectionStart(), selEnd = selectionEnd();
    const qreal height = viewport()->height();
    const int page = pageLines();
    extendDown(m_top + page + 2 - static_cast<qsizetype>(m_starts.size()));

    std::unordered_map<qsizetype, std::unique_ptr<QTextLayout>> kept;
    qreal y = topY();
    for (auto i = m_top; i < static_cast<qsizetype>(m_starts.size()) && y < height; ++i, y += m_lineHeight) {
        const qsizetype start = lineStartAt(i);
        const qsizetype end = lineEndAt(i);
        QTextLayout &layout = layoutOf(i);
        QList<QTextLayout::FormatRange> selections;
        // A wrapped line's selection is drawn up to its last character: the spaces that hang
        // past the line's end show no highlight, as in the toolkit's own paragraphs.
        qsizetype shown = end;
        if (end < m_length)
            while (shown > start && m_text[static_cast<std::size_t>(shown - 1)] == ' ')
                --shown;
        if (selEnd > start && selStart < shown) {
            QTextLayout::FormatRange range;
            range.start = static_cast<int>(std::max(selStart, start) - start);
            range.length = static_cast<int>(std::min(selEnd, shown) - start) - range.start;
            range.format.setForeground(palette().brush(group, QPalette::HighlightedText));
            if (selStart < start && selEnd >= end && end < m_length) {
                // A wrapped line selected whole is highlighted as one box up to its last
                // character, as the toolkit highlights a whole line inside a paragraph.
                const qreal width = layout.lineAt(0).cursorToX(static_cast<int>(shown - start));
                painter.fillRect(QRectF(Margin, y, width, std::ceil(m_lineHeight)),
                                 palette().brush(group, QPalette::Highlight));
            } else {
                range.format.setBackground(palette().brush(group, QPalette::Highlight));
            }
            selections.append(range);
        }
        const QPointF at(Margin, y);
        layout.draw(&painter, at, selections);
        const bool caretHere = m_caret >= start && (m_caret < end || (m_caret == end && end == m_length));
        if (caretHere && m_caretOn && hasFocus())
            layout.drawCursor(&painter, at, static_cast<int>(m_caret - start), 1);
        kept[start] = std::move(m_layouts[start]);
    }
    // Only the lines on view keep their layouts.
    m_layouts = std::move(kept);
}

void TMemo::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    viewportResized();
}

bool TMemo::viewportEvent(QEvent *event)
{
    // The viewport changes its size with the pane, and also on its own when the style gives
    // the frame another width.
    const bool handled = QAbstractScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Resize)
        viewportResized();
    return handled;
}

void TMemo::viewportResized()
{
    if (wrapWidth() != m_layoutWidth) {
        // Lines of another width: laid out afresh from the word at the top of the view.
        const bool laidOut = !m_starts.empty();
        const qsizetype top = topLineStart();
        const qsizetype index = m_firstIndex + m_top;
        resetLines();
        if (laidOut && top > 0)
            startRunAt(syncBefore(top), index);
    }
    syncScrollBar();
}

void TMemo::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateMetrics();
        resetLines();
        syncScrollBar();
        viewport()->update();
    } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange) {
        viewport()->update();
    }
}

// ---- Caret, keyboard and mouse ----

qreal TMemo::caretX(qsizetype line, qsizetype offset)
{
    const QTextLine textLine = layoutOf(line).lineAt(0);
    return textLine.cursorToX(static_cast<int>(offset - lineStartAt(line)));
}

qsizetype TMemo::offsetAtX(qsizetype line, qreal x)
{
    const qsizetype start = lineStartAt(line);
    const qsizetype end = lineEndAt(line);
    const QTextLine textLine = layoutOf(line).lineAt(0);
    qsizetype offset = start + textLine.xToCursor(x);
    // The end of a wrapped line is the next line's start: the caret stays on this line.
    if (offset >= end && end < m_length && end > start)
        offset = end - 1;
    return offset;
}

qsizetype TMemo::hitTest(QPoint point)
{
    if (m_starts.empty())
        setTop(0);
    const qreal relative = (point.y() - topY()) / m_lineHeight;
    qsizetype line = m_top + static_cast<qsizetype>(std::floor(relative));
    while (line < 0 && m_starts.front() > 0)
        line += extendUp();
    if (line < 0)
        return 0;
    extendDown(line + 1 - static_cast<qsizetype>(m_starts.size()));
    if (line >= static_cast<qsizetype>(m_starts.size()))
        return m_length;
    return offsetAtX(line, point.x() - Margin);
}

QRect TMemo::characterRect(qsizetype offset)
{
    if (m_starts.empty())
        setTop(0);
    offset = std::clamp<qsizetype>(offset, 0, m_length);
    if (offset < topLineStart() || offset > m_runEnd)
        return {};
    const qsizetype line = lineOf(offset);
    const qreal y = topY() + static_cast<qreal>(line - m_top) * m_lineHeight;
    if (line < m_top || y >= viewport()->height())
        return {};
    const qreal x = caretX(line, offset);
    const qreal next = offset < lineEndAt(line) ? caretX(line, offset + 1) : x + 1;
    return QRectF(Margin + x, y, std::max<qreal>(1, next - x), m_lineHeight).toAlignedRect();
}

void TMemo::moveCaret(qsizetype position, bool keepAnchor)
{
    const qsizetype oldStart = selectionStart(), oldEnd = selectionEnd(), oldCaret = m_caret;
    m_caret = std::clamp<qsizetype>(position, 0, m_length);
    if (!keepAnchor)
        m_anchor = m_caret;
    ensureCaretVisible();
    selectionChangedBy(oldStart, oldEnd, oldCaret);
}

void TMemo::moveVertically(qsizetype lines, bool keepAnchor)
{
    qsizetype line = lineOf(m_caret);
    const qreal wanted = m_wantedX >= 0 ? m_wantedX : caretX(line, m_caret);
    qsizetype target = line + lines;
    while (target < 0 && m_starts.front() > 0)
        target += extendUp();
    extendDown(target + 1 - static_cast<qsizetype>(m_starts.size()));
    target = std::clamp<qsizetype>(target, 0, static_cast<qsizetype>(m_starts.size()) - 1);
    moveCaret(offsetAtX(target, wanted), keepAnchor);
    m_wantedX = wanted;
}

qsizetype TMemo::wordStart(qsizetype offset) const
{
    while (offset > 0 && isWordByte(m_text[static_cast<std::size_t>(offset - 1)]))
        --offset;
    return offset;
}

qsizetype TMemo::wordEnd(qsizetype offset) const
{
    while (offset < m_length && isWordByte(m_text[static_cast<std::size_t>(offset)]))
        ++offset;
    return offset;
}

void TMemo::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    if (modifiers & (Qt::AltModifier | Qt::MetaModifier)) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const bool selection = m_anchor != m_caret;
    switch (event->key()) {
    case Qt::Key_Left:
        if (!shift && selection && !ctrl)
            moveCaret(selectionStart(), false);
        else if (ctrl) {
            qsizetype at = m_caret;
            while (at > 0 && !isWordByte(m_text[static_cast<std::size_t>(at - 1)]))
                --at;
            moveCaret(wordStart(at), shift);
        } else
            moveCaret(m_caret - 1, shift);
        break;
    case Qt::Key_Right:
        if (!shift && selection && !ctrl)
            moveCaret(selectionEnd(), false);
        else if (ctrl) {
            qsizetype at = wordEnd(m_caret);
            while (at < m_length && !isWordByte(m_text[static_cast<std::size_t>(at)]))
                ++at;
            moveCaret(at, shift);
        } else
            moveCaret(m_caret + 1, shift);
        break;
    case Qt::Key_Up:
        if (ctrl)
            setTop(m_top - 1);
        else
            moveVertically(-1, shift);
        break;
    case Qt::Key_Down:
        if (ctrl)
            setTop(m_top + 1);
        else
            moveVertically(1, shift);
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const qsizetype step = event->key() == Qt::Key_PageUp ? -pageLines() : pageLines();
        const qsizetype line = lineOf(m_caret);
        const qsizetype onView = std::clamp<qsizetype>(line - m_top, 0, pageLines() - 1);
        const qreal wanted = m_wantedX >= 0 ? m_wantedX : caretX(line, m_caret);
        setTop(m_top + step);
        // The caret keeps its place on the screen, as far as the text allows.
        qsizetype target = line + step;
        if (target < m_top || target >= m_top + pageLines())
            target = m_top + onView;
        if (event->key() == Qt::Key_PageUp && m_top == 0 && m_starts.front() == 0 && line + step < 0)
            target = 0;
        extendDown(target + 1 - static_cast<qsizetype>(m_starts.size()));
        target = std::clamp<qsizetype>(target, 0, static_cast<qsizetype>(m_starts.size()) - 1);
        moveCaret(offsetAtX(target, wanted), shift);
        m_wantedX = wanted;
        break;
    }
    case Qt::Key_Home:
        moveCaret(ctrl ? 0 : lineStartAt(lineOf(m_caret)), shift);
        break;
    case Qt::Key_End:
        if (ctrl) {
            moveCaret(m_length, shift);
        } else {
            const qsizetype line = lineOf(m_caret);
            const qsizetype end = lineEndAt(line);
            moveCaret(end < m_length && end > lineStartAt(line) ? end - 1 : end, shift);
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        break; // taken, and ignored: the pane is read only
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool TMemo::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // The pane's own keys go to the pane, not to a shortcut of the window.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key == QKeySequence::Copy || key == QKeySequence::SelectAll) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TMemo::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_selecting = true;
    m_wantedX = -1;
    moveCaret(hitTest(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
    event->accept();
}

void TMemo::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selecting || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    m_dragPoint = event->position().toPoint();
    if (m_dragPoint.y() < 0 || m_dragPoint.y() >= viewport()->height()) {
        if (!m_dragScroll.isActive())
            m_dragScroll.start(50, this);
    } else {
        m_dragScroll.stop();
    }
    moveCaret(hitTest(m_dragPoint), true);
    event->accept();
}

void TMemo::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_selecting) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    m_selecting = false;
    m_dragScroll.stop();
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (selectionStart() != selectionEnd() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
    event->accept();
}

void TMemo::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    const qsizetype at = hitTest(event->position().toPoint());
    qsizetype start = wordStart(at);
    qsizetype end = wordEnd(at);
    if (start == end) // not on a word: the one character
        end = std::min(m_length, at + 1);
    setSelection(start, end);
    m_selecting = false;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (start != end && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
    event->accept();
}

void TMemo::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blink.timerId()) {
        m_caretOn = !m_caretOn;
        viewport()->update();
    } else if (event->timerId() == m_dragScroll.timerId()) {
        if (m_dragPoint.y() < 0)
            setTop(m_top - 1);
        else if (m_dragPoint.y() >= viewport()->height())
            setTop(m_top + 1);
        moveCaret(hitTest(m_dragPoint), true);
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void TMemo::restartBlink()
{
    m_caretOn = hasFocus();
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash >= 2)
        m_blink.start(flash / 2, this);
    else
        m_blink.stop();
}

void TMemo::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    viewport()->update();
}

void TMemo::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_blink.stop();
    m_caretOn = false;
    viewport()->update();
}

void TMemo::contextMenuEvent(QContextMenuEvent *event)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    QAction *copyAction = menu->addAction(withShortcut("&Copy", QKeySequence::Copy), this, &TMemo::copy);
    copyAction->setEnabled(selectionStart() != selectionEnd());
    copyAction->setObjectName(QStringLiteral("edit-copy"));
    menu->addSeparator();
    QAction *allAction =
        menu->addAction(withShortcut("Select All", QKeySequence::SelectAll), this, &TMemo::selectAll);
    allAction->setEnabled(m_length > 0);
    allAction->setObjectName(QStringLiteral("select-all"));
    menu->popup(event->globalPos());
}
