#pragma once

#include <utility>
#include <vector>

#include <QSet>
#include <QString>
#include <QStringList>

/// Where the words of a query stand in a text as it is shown: every word that the query's words
/// find in the index (the same stem, or the same beginning for a word ending in *), without
/// regard to letter case and to ё or е. Words the query excludes (-word, NOT word) are not hits.
class HitFinder {
public:
    explicit HitFinder(const QString &query = QString());

    bool isEmpty() const { return m_stems.isEmpty() && m_prefixes.isEmpty(); }

    /// Every hit in `text`, as [start, end) character offsets, in order.
    std::vector<std::pair<qsizetype, qsizetype>> hits(const QString &text) const;

    /// The hit after (or before) `position`, wrapping round the text's ends; {-1, -1} when the
    /// text holds none.
    std::pair<qsizetype, qsizetype> next(const QString &text, qsizetype position, bool forward) const;

private:
    bool matches(const QString &foldedWord) const;

    QSet<QString> m_stems;
    QStringList m_prefixes;
    QStringList m_candidates; // the beginnings a hit must have: a stem or a prefix
};
