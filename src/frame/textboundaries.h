#pragma once

#include <utility>

#include <QAccessible>
#include <QString>

/// The item of the kind `type` (a character, a word, a sentence) of `text` that holds the place
/// `at` (step 0), or the one before (step -1) or after (step 1) it, as the start and end of the
/// item, {-1, -1} when there is none. Words are found by the word rules; a run of spaces and
/// punctuation is no word of its own but trails the word before it (the text before the first word
/// leads that one), so a word runs from its start to the next word's.
/// At the text's end the item held is the last one, save for a character: there is none there.
/// The search always ends, whatever the text: the toolkit's own one, behind its text interfaces,
/// never ends at the end of a text.
std::pair<int, int> textItemAround(const QString &text, int at, QAccessible::TextBoundaryType type, int step);
