#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QFont>
#include <QString>
#include <QTextLayout>

class QPaintDevice;

/// The lines of the description pane: one long paragraph of Windows-1251 text wrapped at a width
/// (words longer than a line are broken anywhere), as the toolkit's own paragraph layout wraps it.
/// It knows nothing of widgets: the pane gives it a font, the device it draws on and a width.
///
/// Only the lines asked for are laid out, each from a bounded piece of the text, so setting a text
/// costs nothing that grows with its size and reaching any part of it costs what a screenful
/// costs. The lines known form one run of consecutive lines; the lines before the run are counted
/// exactly when the run starts at the text's start and estimated from the run's characters per
/// line otherwise. A place far outside the run starts a new run at a word start near it.
///
/// It also keeps the pane's view over the lines: the run's line at the view's top, which stays on
/// its line as lines are laid out before it, so the pane asks it for the lines about the view.
class TextLines {
public:
    TextLines();
    ~TextLines();
    TextLines(const TextLines &) = delete;
    TextLines &operator=(const TextLines &) = delete;

    /// Replaces the text (Windows-1251 bytes); no line is known afterwards.
    void setText(std::string text);
    const std::string &text() const { return m_text; }
    qsizetype length() const { return m_length; }
    /// Characters [from, to) as shown.
    QString decode(qsizetype from, qsizetype to) const;
    /// Whether the character at `offset` belongs to a word (a letter, a digit or an underscore).
    bool isWordChar(qsizetype offset) const;

    /// The font the lines are shaped in, on the device they are drawn on; no line is known afterwards.
    void setFont(const QFont &font, QPaintDevice *device);
    const QFont &font() const { return m_font; }
    /// The width lines wrap at; no line is known afterwards.
    void setWidth(qreal width);
    qreal width() const { return m_width; }
    /// The pixel height of one line.
    qreal lineHeight() const { return m_lineHeight; }

    /// The end of the line that starts at `start` (the next line's start).
    qsizetype lineEnd(qsizetype start) const;
    /// The ends of up to `wanted` consecutive lines from `start` (at least one unless at the end).
    std::vector<qsizetype> lineEnds(qsizetype start, qsizetype wanted) const;
    /// A place at or a little before `offset` where a line can be taken to start.
    qsizetype syncBefore(qsizetype offset) const;
    /// The characters a line holds on average, from the run when it is long enough.
    double charsPerLine() const;
    /// The number of lines of the whole text: exact within the run, estimated outside it.
    qsizetype estimatedLineCount() const;

    // The run of lines known: line i of the run starts at start(i) and ends at end(i); firstIndex()
    // lines come before it.
    bool isEmpty() const { return m_starts.empty(); }
    qsizetype count() const { return static_cast<qsizetype>(m_starts.size()); }
    qsizetype start(qsizetype i) const { return m_starts[static_cast<std::size_t>(i)]; }
    qsizetype end(qsizetype i) const;
    qsizetype runEnd() const { return m_runEnd; }
    qsizetype firstIndex() const { return m_firstIndex; }

    /// Forgets every line.
    void reset();
    /// Starts a new run of one line at `start`, which is taken to be line `index` of the text; the
    /// view's top is on it.
    void startRunAt(qsizetype start, qsizetype index);
    /// Lays out up to `lines` more lines after the run.
    void extendDown(qsizetype lines);
    /// Lays out every line, as one paragraph where it can (the paragraph then holds every line and
    /// is drawn from as it is: each line is shaped once); the view's top stays on its line.
    void layOutAll();

    // The view: the run's line at its top, kept on its line as lines are laid out before it.
    qsizetype top() const { return m_top; }
    qsizetype topStart() const { return m_starts.empty() ? 0 : start(m_top); }
    /// Puts the run's line `line` at the top of a view of `page` lines, laying out the lines
    /// before and on it; at the text's end the last line stays at the bottom of the view.
    void setTop(qsizetype line, qsizetype page);
    /// Puts line `index` of the whole text (as counted, or estimated outside the run) at the top
    /// of the view: the lines up to it are laid out when it is near the run; farther, the run
    /// starts afresh where the estimate puts that line.
    void showIndex(qsizetype index, qsizetype page);

    /// The run's line `line` (an index that may lie outside the run) once the lines up to it are
    /// laid out, as an index of the run; still outside [0, count()) where the text has no such line.
    qsizetype reach(qsizetype line);
    /// The index in the run of the line holding `offset`, laying out or starting a new run as
    /// needed.
    qsizetype lineOf(qsizetype offset);
    /// The start and end of the line `lines` lines after (or before) the one holding `offset`;
    /// an empty range at the text's edges when there is none.
    std::pair<qsizetype, qsizetype> lineAround(qsizetype offset, qsizetype lines);

    /// The layout that holds the run's line `line`, made when first asked for: the line's own, or
    /// the paragraph of the whole text.
    QTextLayout &layoutOf(qsizetype line);
    /// A layout of the run's line `line` alone, made when first asked for.
    QTextLayout &lineLayout(qsizetype line);
    /// The line `line` in the layout that holds it.
    QTextLine textLine(qsizetype line);
    /// Where the text of the layout that holds the line `line` starts in the text.
    qsizetype layoutStart(qsizetype line) const { return m_paragraph ? 0 : start(line); }
    /// Only the lines [first, last) of the run keep layouts of their own.
    void keepLayouts(qsizetype first, qsizetype last);

private:
    void updateMetrics();
    /// Lays out lines before the run and returns by how many lines the run's indices moved. The
    /// lines from the view's top down are never laid out anew.
    qsizetype extendUp();
    /// Starts the run afresh a little before `offset`, so that its lines about the place follow
    /// from those before it as they would from the text's start; the line holding `offset` is
    /// taken to be line `index` of the text. Returns that line's index in the run.
    qsizetype jumpTo(qsizetype offset, qsizetype index);
    /// Lays the whole text out as one paragraph. False (and nothing changed) where the paragraph
    /// has a line of no characters, which the run never has.
    bool layOutWhole();

    std::string m_text;
    qsizetype m_length = 0;
    QFont m_font;
    QPaintDevice *m_device = nullptr;
    qreal m_width = 1;
    qreal m_lineHeight = 15;

    std::vector<qsizetype> m_starts;
    qsizetype m_runEnd = 0;
    qsizetype m_firstIndex = 0;
    qsizetype m_top = 0; ///< the run's line at the top of the view

    std::unordered_map<qsizetype, std::unique_ptr<QTextLayout>> m_layouts; ///< by the line's start
    std::unique_ptr<QTextLayout> m_paragraph; ///< the whole text, when laid out whole
};
