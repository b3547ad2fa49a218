#include "browser/tmemo.h"

#include <algorithm>
#include <cmath>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>

#include "browser/tmemoaccessible.h"

namespace {

// The text's distance from the pane's edges, as the toolkit's text panes keep it.
constexpr qreal Margin = 4;
// Scrolling up to this many lines beyond the run lays the lines in between out; farther, the run
// is started afresh where the view goes.
constexpr qsizetype NearLines = 1000;
// A text up to this long is handed whole to a screen reader when it is set.
constexpr qsizetype NearChars = 65536;
// How far back a word start is looked for when a jump of the scroll bar starts a new run.
constexpr qsizetype SyncReach = 4096;
// A text up to this long is laid out whole (in a few milliseconds), so that the scroll bar counts
// its lines exactly; a longer one only about the view, its line count estimated. (16 KB take
// about 3 ms here.)
constexpr qsizetype WholeTextChars = 16384;

QString withShortcut(const char *text, QKeySequence::StandardKey key)
{
    QString label = QCoreApplication::translate("QWidgetTextControl", text);
    const QKeySequence sequence(key);
    if (!sequence.isEmpty())
        label += QLatin1Char('\t') + sequence.toString(QKeySequence::NativeText);
    return label;
}

} // namespace

TMemo::TMemo(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    // Let go, the bar takes the range and place of the lines as they are now known.
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, &TMemo::syncScrollBar);
    // A read-only pane takes no composed input: input methods stay off, as over any read-only text.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    m_lines.setFont(font(), viewport());
    resetLines();
    syncScrollBar();
}

TMemo::~TMemo() = default;

void TMemo::setText(std::string text)
{
    m_lines.setText(std::move(text));
    m_anchor = m_caret = 0;
    m_wantedX = -1;
    resetLines();
    syncScrollBar();
    viewport()->update();
    if (QAccessible::isActive()) {
        // A screen reader hears of a new text; a huge one it reads through the text interface.
        QAccessibleTextUpdateEvent update(this, 0, QString(),
                                          m_lines.length() <= NearChars ? toPlainText() : QString());
        QAccessible::updateAccessibility(&update);
    }
}

QString TMemo::toPlainText() const
{
    return m_lines.decode(0, m_lines.length());
}

QString TMemo::textRange(qsizetype from, qsizetype to) const
{
    return m_lines.decode(from, to);
}

QString TMemo::selectedText() const
{
    return m_lines.decode(selectionStart(), selectionEnd());
}

void TMemo::setSelection(qsizetype anchor, qsizetype position)
{
    const qsizetype oldStart = selectionStart(), oldEnd = selectionEnd(), oldCaret = m_caret;
    m_anchor = std::clamp<qsizetype>(anchor, 0, m_lines.length());
    m_caret = std::clamp<qsizetype>(position, 0, m_lines.length());
    m_wantedX = -1;
    ensureCaretVisible();
    selectionChangedBy(oldStart, oldEnd, oldCaret);
}

void TMemo::selectAll()
{
    const qsizetype oldStart = selectionStart(), oldEnd = selectionEnd(), oldCaret = m_caret;
    m_anchor = 0;
    m_caret = m_lines.length();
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

int TMemo::pageLines() const
{
    // Whole lines that fit between the margins, as the toolkit's plain text pane counts them.
    return std::max(
        1, static_cast<int>(std::floor((viewport()->height() - 2 * Margin - 1) / m_lines.lineHeight())));
}

void TMemo::resetLines()
{
    m_lines.setWidth(wrapWidth());
    m_top = 0;
}

void TMemo::startRunAt(qsizetype start, qsizetype index)
{
    m_lines.startRunAt(start, index);
    m_top = 0;
}

qreal TMemo::topY() const
{
    // The top margin shows above the text's first line only.
    return !m_lines.isEmpty() && m_lines.start(m_top) == 0 ? Margin : 0;
}

void TMemo::setTop(qsizetype line)
{
    if (m_lines.isEmpty())
        startRunAt(0, 0);
    const int page = pageLines();
    for (;;) {
        while (line < 0 && m_lines.start(0) > 0)
            line += extendUp();
        line = std::max<qsizetype>(0, line);
        extendDown(line + page + 1 - m_lines.count());
        // At the text's end the last line stays at the bottom of the view.
        const qsizetype last = m_lines.count() - page;
        if (m_lines.runEnd() == m_lines.length() && line > last) {
            line = last;
            if (line < 0 && m_lines.start(0) > 0)
                continue;
        }
        break;
    }
    m_top = std::clamp<qsizetype>(line, 0, m_lines.count() - 1);
    syncScrollBar();
    viewport()->update();
}

void TMemo::layOutWholeText()
{
    if (m_lines.length() > WholeTextChars)
        return;
    if (!m_lines.isEmpty() && m_lines.start(0) == 0 && m_lines.runEnd() == m_lines.length())
        return; // laid out whole already
    const qsizetype top = topLineStart();
    if (!m_lines.layOutWhole()) {
        if (m_lines.isEmpty() || m_lines.start(0) != 0)
            startRunAt(0, 0);
        extendDown(m_lines.length() + 1);
    }
    m_top = lineOf(top);
}

void TMemo::syncScrollBar()
{
    QScrollBar *bar = verticalScrollBar();
    // While the user drags the slider, the bar is theirs: its range and place stay as they are.
    if (bar->isSliderDown())
        return;
    layOutWholeText();
    const qsizetype total = estimatedLineCount();
    const int page = pageLines();
    m_syncingBar = true;
    bar->setRange(0, static_cast<int>(std::max<qsizetype>(0, total - page)));
    bar->setPageStep(page);
    bar->setValue(static_cast<int>(m_lines.isEmpty() ? 0 : m_lines.firstIndex() + m_top));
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
    if (m_lines.isEmpty())
        startRunAt(0, 0);
    // The bar's bottom shows the text's last line, whatever the estimate of the lines before it.
    if (value >= verticalScrollBar()->maximum() && value > 0) {
        setTop(lineOf(m_lines.length()));
        return;
    }
    const qsizetype relative = value - m_lines.firstIndex();
    const auto size = m_lines.count();
    const bool reachable =
        (relative >= 0 && relative < size + NearLines) || (relative < 0 && -relative <= NearLines);
    if (reachable || (relative >= size && m_lines.runEnd() == m_lines.length()) ||
        (relative < 0 && m_lines.start(0) == 0)) {
        setTop(relative);
        return;
    }
    // Far from the lines known: start afresh at the place of the text the scroll bar points at.
    const qsizetype total = std::max<qsizetype>(1, estimatedLineCount());
    const auto offset = static_cast<qsizetype>(static_cast<double>(value) / static_cast<double>(total) *
                                               static_cast<double>(m_lines.length()));
    // The run starts a little before the place, so that the lines on view follow from those
    // before them and the seam with lines laid out later above lies out of view.
    const qsizetype start = syncBefore(std::max<qsizetype>(0, offset - SyncReach));
    startRunAt(start, value);
    const qsizetype line = lineOf(offset);
    m_lines.setFirstIndex(start == 0 ? 0 : std::max<qsizetype>(1, value - line));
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
    while (line < 0 && m_lines.start(0) > 0)
        line += extendUp();
    extendDown(line + 1 - m_lines.count());
    if (line < 0)
        return {0, 0};
    if (line >= m_lines.count())
        return {m_lines.length(), m_lines.length()};
    return {lineStartAt(line), lineEndAt(line)};
}

qsizetype TMemo::topLineStart() const
{
    return m_lines.isEmpty() ? 0 : m_lines.start(m_top);
}

std::vector<qsizetype> TMemo::visibleLineStarts()
{
    setTop(m_top);
    std::vector<qsizetype> starts;
    const qreal height = viewport()->height();
    qreal y = topY();
    for (auto i = m_top; i < m_lines.count() && y < height; ++i, y += m_lines.lineHeight())
        starts.push_back(lineStartAt(i));
    return starts;
}

// ---- Painting ----

void TMemo::paintEvent(QPaintEvent *event)
{
    (void)event;
    if (m_lines.isEmpty())
        setTop(0);
    QPainter painter(viewport());
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    painter.setPen(palette().color(group, QPalette::Text));
    const qsizetype selStart = selectionStart(), selEnd = selectionEnd();
    const qreal height = viewport()->height();
    const int page = pageLines();
    extendDown(m_top + page + 2 - m_lines.count());

    qreal y = topY();
    qsizetype last = m_top;
    for (auto i = m_top; i < m_lines.count() && y < height; ++i, y += m_lines.lineHeight()) {
        const qsizetype start = lineStartAt(i);
        const qsizetype end = lineEndAt(i);
        const QTextLine textLine = m_lines.textLine(i);
        QList<QTextLayout::FormatRange> selections;
        // A wrapped line's selection is drawn up to its last character: the spaces that hang
        // past the line's end show no highlight, as in the toolkit's own paragraphs.
        qsizetype shown = end;
        if (end < m_lines.length())
            while (shown > start && m_lines.text()[static_cast<std::size_t>(shown - 1)] == ' ')
                --shown;
        if (selEnd > start && selStart < shown) {
            QTextLayout::FormatRange range;
            range.start = static_cast<int>(std::max(selStart, start) - start);
            range.length = static_cast<int>(std::min(selEnd, shown) - start) - range.start;
            range.format.setForeground(palette().brush(group, QPalette::HighlightedText));
            if (selStart < start && selEnd >= end && end < m_lines.length()) {
                // A wrapped line selected whole is highlighted as one box up to its last
                // character, as the toolkit highlights a whole line inside a paragraph.
                const qreal width = textLine.cursorToX(static_cast<int>(shown - m_lines.layoutStart(i)));
                painter.fillRect(QRectF(Margin, y, width, std::ceil(m_lines.lineHeight())),
                                 palette().brush(group, QPalette::Highlight));
            } else {
                range.format.setBackground(palette().brush(group, QPalette::Highlight));
            }
            selections.append(range);
        }
        // A line is drawn from the layout that holds it, moved so that it lands at its place; a
        // line with a selection from a layout of its own, as the toolkit draws a selection only
        // over a whole layout.
        const QPointF at(Margin, y - textLine.y());
        if (selections.isEmpty())
            textLine.draw(&painter, at);
        else
            m_lines.lineLayout(i).draw(&painter, QPointF(Margin, y), selections);
        const bool caretHere =
            m_caret >= start && (m_caret < end || (m_caret == end && end == m_lines.length()));
        if (caretHere && m_caretOn && hasFocus())
            m_lines.layoutOf(i).drawCursor(&painter, at, static_cast<int>(m_caret - m_lines.layoutStart(i)),
                                           1);
        last = i + 1;
    }
    // Only the lines on view keep their layouts.
    m_lines.keepLayouts(m_top, last);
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
    if (wrapWidth() != m_lines.width()) {
        // Lines of another width: laid out afresh from the word at the top of the view.
        const bool laidOut = !m_lines.isEmpty();
        const qsizetype top = topLineStart();
        const qsizetype index = m_lines.firstIndex() + m_top;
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
        m_lines.setFont(font(), viewport());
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
    return m_lines.textLine(line).cursorToX(static_cast<int>(offset - m_lines.layoutStart(line)));
}

qsizetype TMemo::offsetAtX(qsizetype line, qreal x)
{
    const qsizetype start = lineStartAt(line);
    const qsizetype end = lineEndAt(line);
    qsizetype offset = m_lines.layoutStart(line) + m_lines.textLine(line).xToCursor(x);
    // The end of a wrapped line is the next line's start: the caret stays on this line.
    if (offset >= end && end < m_lines.length() && end > start)
        offset = end - 1;
    return offset;
}

qsizetype TMemo::hitTest(QPoint point)
{
    if (m_lines.isEmpty())
        setTop(0);
    const qreal relative = (point.y() - topY()) / m_lines.lineHeight();
    qsizetype line = m_top + static_cast<qsizetype>(std::floor(relative));
    while (line < 0 && m_lines.start(0) > 0)
        line += extendUp();
    if (line < 0)
        return 0;
    extendDown(line + 1 - m_lines.count());
    if (line >= m_lines.count())
        return m_lines.length();
    return offsetAtX(line, point.x() - Margin);
}

QRect TMemo::characterRect(qsizetype offset)
{
    if (m_lines.isEmpty())
        setTop(0);
    offset = std::clamp<qsizetype>(offset, 0, m_lines.length());
    if (offset < topLineStart() || offset > m_lines.runEnd())
        return {};
    const qsizetype line = lineOf(offset);
    const qreal y = topY() + static_cast<qreal>(line - m_top) * m_lines.lineHeight();
    if (line < m_top || y >= viewport()->height())
        return {};
    const qreal x = caretX(line, offset);
    const qreal next = offset < lineEndAt(line) ? caretX(line, offset + 1) : x + 1;
    return QRectF(Margin + x, y, std::max<qreal>(1, next - x), m_lines.lineHeight()).toAlignedRect();
}

void TMemo::moveCaret(qsizetype position, bool keepAnchor)
{
    const qsizetype oldStart = selectionStart(), oldEnd = selectionEnd(), oldCaret = m_caret;
    m_caret = std::clamp<qsizetype>(position, 0, m_lines.length());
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
    while (target < 0 && m_lines.start(0) > 0)
        target += extendUp();
    extendDown(target + 1 - m_lines.count());
    target = std::clamp<qsizetype>(target, 0, m_lines.count() - 1);
    moveCaret(offsetAtX(target, wanted), keepAnchor);
    m_wantedX = wanted;
}

qsizetype TMemo::wordStart(qsizetype offset) const
{
    while (offset > 0 && m_lines.isWordChar(offset - 1))
        --offset;
    return offset;
}

qsizetype TMemo::wordEnd(qsizetype offset) const
{
    while (offset < m_lines.length() && m_lines.isWordChar(offset))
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
            while (at > 0 && !m_lines.isWordChar(at - 1))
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
            while (at < m_lines.length() && !m_lines.isWordChar(at))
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
        if (event->key() == Qt::Key_PageUp && m_top == 0 && m_lines.start(0) == 0 && line + step < 0)
            target = 0;
        extendDown(target + 1 - m_lines.count());
        target = std::clamp<qsizetype>(target, 0, m_lines.count() - 1);
        moveCaret(offsetAtX(target, wanted), shift);
        m_wantedX = wanted;
        break;
    }
    case Qt::Key_Home:
        moveCaret(ctrl ? 0 : lineStartAt(lineOf(m_caret)), shift);
        break;
    case Qt::Key_End:
        if (ctrl) {
            moveCaret(m_lines.length(), shift);
        } else {
            const qsizetype line = lineOf(m_caret);
            const qsizetype end = lineEndAt(line);
            moveCaret(end < m_lines.length() && end > lineStartAt(line) ? end - 1 : end, shift);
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
        end = std::min(m_lines.length(), at + 1);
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
    allAction->setEnabled(m_lines.length() > 0);
    allAction->setObjectName(QStringLiteral("select-all"));
    menu->popup(event->globalPos());
}
