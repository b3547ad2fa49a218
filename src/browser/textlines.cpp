#include "browser/textlines.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QFontMetricsF>
#include <QTextLayout>

#include "content/cp1251.h"

namespace {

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
// Moving to a place up to this many characters beyond the run lays the lines in between out;
// farther, the run is started afresh there.
constexpr qsizetype NearChars = 65536;
// The same for a line aimed at by its index (the scroll bar's place): up to this many lines
// beyond the run they are laid out, farther the run starts afresh.
constexpr qsizetype NearLines = 1000;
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

} // namespace

TextLines::TextLines() = default;

TextLines::~TextLines() = default;

void TextLines::setText(std::string text)
{
    m_text = std::move(text);
    m_length = static_cast<qsizetype>(m_text.size());
    reset();
}

QString TextLines::decode(qsizetype from, qsizetype to) const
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

bool TextLines::isWordChar(qsizetype offset) const
{
    return codePage().wordChar[static_cast<unsigned char>(m_text[static_cast<std::size_t>(offset)])];
}

void TextLines::setFont(const QFont &font, QPaintDevice *device)
{
    m_font = font;
    m_device = device;
    updateMetrics();
    reset();
}

void TextLines::setWidth(qreal width)
{
    m_width = width;
    reset();
}

void TextLines::updateMetrics()
{
    QTextLayout probe(QStringLiteral("x"), m_font, m_device);
    probe.beginLayout();
    QTextLine line = probe.createLine();
    line.setLeadingIncluded(true);
    line.setLineWidth(1000);
    probe.endLayout();
    m_lineHeight = std::max<qreal>(1, line.height());
}

double TextLines::charsPerLine() const
{
    if (m_starts.size() >= 8 && m_runEnd > m_starts.front())
        return static_cast<double>(m_runEnd - m_starts.front()) / static_cast<double>(m_starts.size());
    const double average = QFontMetricsF(m_font, m_device).averageCharWidth();
    return std::max(1.0, m_width / std::max(1.0, average));
}

qsizetype TextLines::estimatedLineCount() const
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

qsizetype TextLines::lineEnd(qsizetype start) const
{
    const std::vector<qsizetype> ends = lineEnds(start, 1);
    return ends.empty() ? m_length : ends.front();
}

std::vector<qsizetype> TextLines::lineEnds(qsizetype start, qsizetype wanted) const
{
    std::vector<qsizetype> ends;
    if (start >= m_length)
        return ends;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // One piece for the lines wanted and two more, by the characters a line holds so far.
    const auto guess = static_cast<qsizetype>(static_cast<double>(wanted + 2) * charsPerLine() * 1.5);
    for (qsizetype window = std::clamp<qsizetype>(guess, LineWindow, MaxLinePiece);; window *= 4) {
        const qsizetype stop = std::min(m_length, start + window);
        QTextLayout layout(decode(start, stop), m_font, m_device);
        layout.setTextOption(option);
        layout.beginLayout();
        std::vector<qsizetype> pieceEnds;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(m_width);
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

qsizetype TextLines::end(qsizetype i) const
{
    return i + 1 < static_cast<qsizetype>(m_starts.size()) ? m_starts[static_cast<std::size_t>(i + 1)]
                                                           : m_runEnd;
}

qsizetype TextLines::syncBefore(qsizetype offset) const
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

void TextLines::reset()
{
    m_starts.clear();
    m_runEnd = 0;
    m_firstIndex = 0;
    m_top = 0;
    m_layouts.clear();
    m_paragraph.reset();
}

bool TextLines::layOutWhole()
{
    if (m_length == 0)
        return false;
    auto paragraph = std::make_unique<QTextLayout>(decode(0, m_length), m_font, m_device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    paragraph->setTextOption(option);
    // Kept shaped: the toolkit would otherwise throw the glyphs away when the lines are made and
    // shape every line once more to draw it.
    paragraph->setCacheEnabled(true);
    std::vector<qsizetype> starts;
    paragraph->beginLayout();
    // Each line where the pane draws it, so that a line is drawn from the paragraph at its place.
    qreal y = 0;
    for (QTextLine line = paragraph->createLine(); line.isValid(); line = paragraph->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(m_width);
        line.setPosition(QPointF(0, y));
        y += m_lineHeight;
        starts.push_back(line.textStart());
    }
    paragraph->endLayout();
    if (starts.empty() || starts.front() != 0)
        return false;
    for (std::size_t i = 0; i + 1 < starts.size(); ++i)
        if (starts[i + 1] <= starts[i])
            return false;
    if (starts.back() >= m_length)
        return false;
    const qsizetype top = topStart();
    m_starts = std::move(starts);
    m_runEnd = m_length;
    m_firstIndex = 0;
    m_top =
        static_cast<qsizetype>(std::upper_bound(m_starts.begin(), m_starts.end(), top) - m_starts.begin()) -
        1;
    m_layouts.clear();
    m_paragraph = std::move(paragraph);
    return true;
}

void TextLines::layOutAll()
{
    if (layOutWhole())
        return;
    const qsizetype top = topStart();
    if (m_starts.empty() || m_starts.front() != 0)
        startRunAt(0, 0);
    extendDown(m_length + 1);
    m_top = std::max<qsizetype>(
        0,
        static_cast<qsizetype>(std::upper_bound(m_starts.begin(), m_starts.end(), top) - m_starts.begin()) -
            1);
}

void TextLines::startRunAt(qsizetype start, qsizetype index)
{
    m_paragraph.reset();
    m_starts.assign(1, start);
    m_runEnd = lineEnd(start);
    m_firstIndex = start == 0 ? 0 : std::max<qsizetype>(1, index);
    m_top = 0;
}

void TextLines::extendDown(qsizetype lines)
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

qsizetype TextLines::extendUp()
{
    qsizetype &top = m_top;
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
                joined = joinAt <= static_cast<std::size_t>(top);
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
        if (joined && joinAt > static_cast<std::size_t>(top))
            joined = false;
        if (!joined) {
            while (!fresh.empty() && fresh.back() >= target)
                fresh.pop_back();
            joinAt = 0;
        }
    }
    const qsizetype topAt = m_starts[static_cast<std::size_t>(top)];
    const auto shift = static_cast<qsizetype>(fresh.size()) - static_cast<qsizetype>(joinAt);
    m_starts.erase(m_starts.begin(), m_starts.begin() + static_cast<std::ptrdiff_t>(joinAt));
    m_starts.insert(m_starts.begin(), fresh.begin(), fresh.end());
    top =
        static_cast<qsizetype>(std::upper_bound(m_starts.begin(), m_starts.end(), topAt) - m_starts.begin()) -
        1;
    m_firstIndex = sync == 0 ? 0 : std::max<qsizetype>(1, m_firstIndex - shift);
    return shift;
}

qsizetype TextLines::lineOf(qsizetype offset)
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
        if (offset < first ? first - offset > NearChars : offset - m_runEnd > NearChars)
            return jumpTo(offset, static_cast<qsizetype>(static_cast<double>(offset) / charsPerLine()));
        if (offset < first)
            extendUp();
        else
            extendDown(1 + static_cast<qsizetype>(static_cast<double>(offset - m_runEnd) / charsPerLine()));
    }
}

qsizetype TextLines::jumpTo(qsizetype offset, qsizetype index)
{
    const qsizetype start = syncBefore(std::max<qsizetype>(0, offset - SyncReach));
    startRunAt(start, index);
    const qsizetype line = lineOf(offset);
    m_firstIndex = start == 0 ? 0 : std::max<qsizetype>(1, index - line);
    return line;
}

qsizetype TextLines::reach(qsizetype line)
{
    if (m_starts.empty())
        startRunAt(0, 0);
    while (line < 0 && m_starts.front() > 0)
        line += extendUp();
    if (line >= count())
        extendDown(line + 1 - count());
    return line;
}

void TextLines::setTop(qsizetype line, qsizetype page)
{
    for (;;) {
        line = std::max<qsizetype>(0, reach(line));
        reach(line + page); // the lines on view and the one after them
        // At the text's end the last line stays at the bottom of the view.
        const qsizetype last = count() - page;
        if (m_runEnd == m_length && line > last) {
            line = last;
            if (line < 0 && m_starts.front() > 0)
                continue;
        }
        break;
    }
    m_top = std::clamp<qsizetype>(line, 0, count() - 1);
}

void TextLines::showIndex(qsizetype index, qsizetype page)
{
    if (m_starts.empty())
        startRunAt(0, 0);
    const qsizetype relative = index - m_firstIndex;
    const bool near = relative < 0 ? -relative <= NearLines : relative < count() + NearLines;
    if (near || (relative >= count() && m_runEnd == m_length) || (relative < 0 && m_starts.front() == 0)) {
        setTop(relative, page);
        return;
    }
    // Far from the lines known: the place of the text the index points at, by the estimate.
    const qsizetype total = std::max<qsizetype>(1, estimatedLineCount());
    const auto offset = static_cast<qsizetype>(static_cast<double>(index) / static_cast<double>(total) *
                                               static_cast<double>(m_length));
    setTop(jumpTo(offset, index), page);
}

std::pair<qsizetype, qsizetype> TextLines::lineAround(qsizetype offset, qsizetype lines)
{
    const qsizetype line = reach(lineOf(offset) + lines);
    if (line < 0)
        return {0, 0};
    if (line >= count())
        return {m_length, m_length};
    return {start(line), end(line)};
}

QTextLayout &TextLines::layoutOf(qsizetype line)
{
    return m_paragraph ? *m_paragraph : lineLayout(line);
}

QTextLayout &TextLines::lineLayout(qsizetype line)
{
    const qsizetype start = this->start(line);
    const qsizetype end = this->end(line);
    auto &slot = m_layouts[start];
    if (!slot || slot->text().size() != end - start) {
        slot = std::make_unique<QTextLayout>(decode(start, end), m_font, m_device);
        slot->setCacheEnabled(true); // shaped once, drawn as often as it is on view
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
            textLine.setLineWidth(m_width);
            textLine.setPosition(QPointF(0, 0));
            slot->endLayout();
            if (textLine.textLength() == slot->text().size())
                break;
        }
    }
    return *slot;
}

QTextLine TextLines::textLine(qsizetype line)
{
    return m_paragraph ? m_paragraph->lineAt(static_cast<int>(line)) : layoutOf(line).lineAt(0);
}

void TextLines::keepLayouts(qsizetype first, qsizetype last)
{
    std::unordered_map<qsizetype, std::unique_ptr<QTextLayout>> kept;
    for (qsizetype i = std::max<qsizetype>(0, first); i < std::min(last, count()); ++i) {
        const auto it = m_layouts.find(start(i));
        if (it != m_layouts.end())
            kept[start(i)] = std::move(it->second);
    }
    m_layouts = std::move(kept);
}
