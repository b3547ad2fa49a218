#pragma once

// What a screen reader asks of the program's text interfaces, and the rules every answer keeps.

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QElapsedTimer>
#include <QString>

/// Every boundary kind a screen reader asks for.
inline constexpr QAccessible::TextBoundaryType EveryBoundaryKind[] = {
    QAccessible::CharBoundary,      QAccessible::WordBoundary, QAccessible::SentenceBoundary,
    QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary};

/// The item of `type` before (step -1), at (0) or after (1) `offset`, as a screen reader asks.
inline QString askAround(QAccessibleTextInterface *text, int offset, QAccessible::TextBoundaryType type,
                         int step, int *start, int *end)
{
    return step < 0 ? text->textBeforeOffset(offset, type, start, end)
        : step > 0  ? text->textAfterOffset(offset, type, start, end)
                    : text->textAtOffset(offset, type, start, end);
}

/// Asks once and checks the answer: given at all (within a bound far above any answer's time, so
/// that only a search that does not end reaches it), nothing or a range of the text whose
/// characters it is, lying before, about or after the place asked. Empty when the answer keeps
/// every rule, else what it broke.
inline QString boundaryAnswerFault(QAccessibleTextInterface *text, int offset,
                                   QAccessible::TextBoundaryType type, int step)
{
    int start = -2, end = -2;
    QElapsedTimer timer;
    timer.start();
    const QString found = askAround(text, offset, type, step, &start, &end);
    const QString where = QStringLiteral("offset %1, kind %2, step %3: [%4, %5) ")
                              .arg(offset)
                              .arg(int(type))
                              .arg(step)
                              .arg(start)
                              .arg(end);
    if (timer.elapsed() >= 10'000)
        return where + QStringLiteral("took more than 10 s");
    if (start == -1 && end == -1)
        return found.isEmpty() ? QString() : where + QStringLiteral("no range, yet a text");
    if (!(0 <= start && start <= end && end <= text->characterCount()))
        return where + QStringLiteral("outside the text");
    if (found != text->text(start, end))
        return where + QStringLiteral("not the range's characters");
    if (step < 0 ? end > offset : step > 0 ? start < offset : !(start <= offset && offset <= end))
        return where + QStringLiteral("not on the side asked");
    return {};
}
