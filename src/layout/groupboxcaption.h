#pragma once

#include <QFont>
#include <QFontMetrics>

/// Where a group box's caption stands: one pixel below the box's top, in a place three pixels
/// higher than a line of the box's font, the text centred in it. The program's style puts it
/// there, and the database builder keeps the pictures of the panes inside a group box clear of it;
/// both take the place from here.
struct GroupBoxCaption {
    static constexpr int Top = 1;

    static int height(const QFontMetrics &metrics) { return metrics.height() + 3; }

    /// The first row below the caption, counted from the box's top.
    static int bottom(const QFont &font) { return Top + height(QFontMetrics(font)); }
};
