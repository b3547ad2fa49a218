#pragma once

// What the description pane's line breaks are held to: the toolkit's own layout of the whole
// text as one paragraph.

#include <vector>

#include <QFont>
#include <QPaintDevice>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

/// Where the toolkit's layout of the whole text as one paragraph, `width` wide, starts its lines
/// (measured for `device`, or the screen when there is none).
inline std::vector<qsizetype> paragraphLineStarts(const QString &text, const QFont &font, qreal width,
                                                  QPaintDevice *device = nullptr)
{
    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<qsizetype> starts;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        starts.push_back(line.textStart());
    }
    layout.endLayout();
    return starts;
}
