#include "frame/programstyle.h"

#include <QGroupBox>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <qdrawutil.h>

namespace {

constexpr int CaptionIndent = 6;

} // namespace

ProgramStyle::ProgramStyle() = default;

void ProgramStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    // Styles show a button's focus only after the keyboard has moved it, or not at all; the
    // program's buttons show it whenever they hold it, the way the player's buttons do.
    if (element == CE_PushButton && (option->state & State_HasFocus) &&
        qobject_cast<const QPushButton *>(widget)) {
        QPen dotted(option->palette.color(QPalette::Active, QPalette::WindowText));
        dotted.setDashPattern({1, 1});
        dotted.setCosmetic(true);
        painter->save();
        painter->setPen(dotted);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(3, 3, -4, -4));
        painter->restore();
    }
}

void ProgramStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    if (element == PE_FrameFocusRect && qobject_cast<const QPushButton *>(widget))
        return; // drawn with the button, above
    if (element == PE_FrameGroupBox) {
        // An etched line, dark then light, through the middle of the caption (which stands in a
        // gap of it), with nothing painted inside.
        int top = 0;
        auto *group = qobject_cast<const QGroupBox *>(widget);
        if (!group || !group->title().isEmpty())
            top = option->fontMetrics.height() / 2;
        const QRect frame = option->rect.adjusted(0, top, 0, 0);
        qDrawShadeRect(painter, frame, option->palette, true, 1, 0);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QRect ProgramStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                                   const QWidget *widget) const
{
    QRect rect = QProxyStyle::subControlRect(control, option, part, widget);
    // The caption stands a little in from the frame's corner, so that the line runs on at its
    // left too.
    if (control == CC_GroupBox && part == SC_GroupBoxLabel && !rect.isEmpty())
        rect.translate(CaptionIndent, 0);
    return rect;
}
