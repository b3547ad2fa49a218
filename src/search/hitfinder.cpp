#include "search/hitfinder.h"
#include "search/searchindex.h"

namespace {

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QChar(0x0301); // a stress mark stays within its word
}

QString fold(const QString &word)
{
    return foldYo(word.toLower());
}

QString stemOf(const QString &foldedWord)
{
    return QString::fromStdString(russianStem(foldedWord.toStdString()));
}

} // namespace

HitFinder::HitFinder(const QString &query)
{
    const qsizetype size = std::min<qsizetype>(query.size(), QueryLimit);
    bool excluded = false;
    for (qsizetype i = 0; i < size;) {
        const QChar c = query.at(i);
        if (!isWordCharacter(c)) {
            if (c == QLatin1Char('-') && (i + 1 < size) && isWordCharacter(query.at(i + 1)) &&
                (i == 0 || query.at(i - 1).isSpace()))
                excluded = true;
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < size && isWordCharacter(query.at(end)))
            ++end;
        const QString word = query.mid(i, end - i);
        const bool prefix = end < size && query.at(end) == QLatin1Char('*');
        i = end;
        if (word == QLatin1String("NOT")) {
            excluded = true;
            continue;
        }
        if (isQueryOperator(word.toStdString()))
            continue;
        if (excluded) {
            excluded = false;
            continue;
        }
        const QString folded = fold(word);
        if (prefix) {
            m_prefixes.append(folded);
            m_candidates.append(folded);
        } else {
            const QString stem = stemOf(folded);
            m_stems.insert(stem);
            m_candidates.append(stem.isEmpty() ? folded : stem);
        }
    }
}

bool HitFinder::matches(const QString &folded) const
{
    // A word is stemmed only when it could match: most words of a long text start otherwise.
    bool candidate = false;
    for (const QString &start : m_candidates) {
        if (folded.startsWith(start)) {
            candidate = true;
            break;
        }
    }
    if (!candidate)
        return false;
    for (const QString &prefix : m_prefixes) {
        if (folded.startsWith(prefix))
            return true;
    }
    return m_stems.contains(stemOf(folded));
}

std::vector<std::pair<qsizetype, qsizetype>> HitFinder::hits(const QString &text) const
{
    std::vector<std::pair<qsizetype, qsizetype>> found;
    if (isEmpty())
        return found;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        if (!isWordCharacter(text.at(i))) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < size && isWordCharacter(text.at(end)))
            ++end;
        if (matches(fold(text.mid(i, end - i))))
            found.emplace_back(i, end);
        i = end;
    }
    return found;
}

std::pair<qsizetype, qsizetype> HitFinder::next(const QString &text, qsizetype position, bool forward) const
{
    const auto all = hits(text);
    if (all.empty())
        return {-1, -1};
    if (forward) {
        for (const auto &hit : all) {
            if (hit.first >= position)
                return hit;
        }
        return all.front();
    }
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->first < position)
            return *it;
    }
    return all.back();
}
