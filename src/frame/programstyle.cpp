#include "frame/programstyle.h"

#include <cmath>

#include <QGroupBox>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <qdrawutil.h>

#include "layout/groupboxcaption.h"

namespace {

constexpr int CaptionIndent = 6;

// A control that is disabled only because its window is (while a secondary window or the error
// box stands over it) keeps the look it has while it takes input: the window takes no input, but
// nothing in it is greyed.
bool disabledByItsWindowOnly(const QStyleOption *option, const QWidget *widget)
{
    return widget && !(option->state & QStyle::State_Enabled) && !widget->isEnabled() &&
        widget->isEnabledTo(widget->window());
}

template <class Option, class Draw>
bool drawEnabledCopy(const QStyleOption *option, const QWidget *widget, Draw &draw)
{
    Option enabled(*static_cast<const Option *>(option));
    enabled.state |= QStyle::State_Enabled;
    enabled.palette.setCurrentColorGroup(widget->isActiveWindow() ? QPalette::Active : QPalette::Inactive);
    draw(&enabled);
    return true;
}

// Draws `option` as enabled when its control is disabled by its window only; false when it is
// drawn as it is. The options the main window's controls are drawn with are copied as what they
// are; any other kind is left to the style.
template <class Draw> bool drawnAsEnabled(const QStyleOption *option, const QWidget *widget, Draw &&draw)
{
    if (!disabledByItsWindowOnly(option, widget))
        return false;
    switch (option->type) {
    case QStyleOption::SO_Default:
        return drawEnabledCopy<QStyleOption>(option, widget, draw);
    case QStyleOption::SO_FocusRect:
        return drawEnabledCopy<QStyleOptionFocusRect>(option, widget, draw);
    case QStyleOption::SO_Button:
        return drawEnabledCopy<QStyleOptionButton>(option, widget, draw);
    case QStyleOption::SO_Frame:
        return drawEnabledCopy<QStyleOptionFrame>(option, widget, draw);
    case QStyleOption::SO_ViewItem:
        return drawEnabledCopy<QStyleOptionViewItem>(option, widget, draw);
    case QStyleOption::SO_Complex:
        return drawEnabledCopy<QStyleOptionComplex>(option, widget, draw);
    case QStyleOption::SO_Slider:
        return drawEnabledCopy<QStyleOptionSlider>(option, widget, draw);
    case QStyleOption::SO_GroupBox:
        return drawEnabledCopy<QStyleOptionGroupBox>(option, widget, draw);
    default:
        return false;
    }
}

} // namespace

ProgramStyle::ProgramStyle() = default;

void ProgramStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    if (drawnAsEnabled(option, widget,
                       [&](const QStyleOption *enabled) { drawControl(element, enabled, painter, widget); }))
        return;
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
    if (drawnAsEnabled(option, widget, [&](const QStyleOption *enabled) {
            drawPrimitive(element, enabled, painter, widget);
        }))
        return;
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
    if (element == PE_Frame && widget && !option->rect.isEmpty()) {
        const qreal ratio = painter->device()->devicePixelRatioF();
        if (ratio != std::floor(ratio)) {
            drawFrameOnWholePixels(option, painter);
            return;
        }
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void ProgramStyle::drawFrameOnWholePixels(const QStyleOption *option, QPainter *painter) const
{
    // At a scale such as 1.5 a control's edge may fall inside a device pixel; a one-pixel frame
    // drawn there lands on the row or column that the control does not own, and its top and
    // bottom lines vanish. Drawn in device pixels instead, on the outermost whole rows and
    // columns inside the edge, in the colour the desktop's style gives the frame.
    const QTransform toDevice = painter->deviceTransform();
    const QRectF edge = toDevice.mapRect(QRectF(option->rect));
    const int left = int(std::ceil(edge.left() - 0.01));
    const int top = int(std::ceil(edge.top() - 0.01));
    const int right = int(std::floor(edge.right() + 0.01)) - 1;
    const int bottom = int(std::floor(edge.bottom() + 0.01)) - 1;
    painter->save();
    painter->setWorldTransform(toDevice.inverted() * painter->worldTransform());
    QPen pen(option->palette.window().color().darker(140).lighter(108));
    pen.setCosmetic(true);
    pen.setWidth(1);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->drawRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
    painter->restore();
}

void ProgramStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                      QPainter *painter, const QWidget *widget) const
{
    if (drawnAsEnabled(option, widget, [&](const QStyleOption *enabled) {
            drawComplexControl(control, static_cast<const QStyleOptionComplex *>(enabled), painter, widget);
        }))
        return;
    const auto *box = qstyleoption_cast<const QStyleOptionGroupBox *>(option);
    if (control == CC_GroupBox && box && !(box->subControls & SC_GroupBoxCheckBox)) {
        drawGroupBox(box, painter, widget);
        return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void ProgramStyle::drawGroupBox(const QStyleOptionGroupBox *box, QPainter *painter,
                                const QWidget *widget) const
{
    // The caption stands centred in a gap of the frame line as wide as the caption and a space,
    // and as high as the style's caption place or a line of the font, whichever is more.
    const bool hasCaption = (box->subControls & SC_GroupBoxLabel) && !box->text.isEmpty();
    QRect captionRect = subControlRect(CC_GroupBox, box, SC_GroupBoxLabel, widget);
    if (hasCaption) {
        const QSize withSpace(
            box->fontMetrics.size(Qt::TextShowMnemonic, box->text + QLatin1Char(' ')).width(),
            box->fontMetrics.height());
        captionRect.setSize(captionRect.size().expandedTo(withSpace));
    }
    if (box->subControls & SC_GroupBoxFrame) {
        QStyleOptionFrame frame;
        frame.QStyleOption::operator=(*box);
        frame.features = box->features;
        frame.lineWidth = box->lineWidth;
        frame.midLineWidth = box->midLineWidth;
        frame.rect = subControlRect(CC_GroupBox, box, SC_GroupBoxFrame, widget);
        painter->save();
        QRegion outside(box->rect);
        if (hasCaption)
            outside -= captionRect;
        painter->setClipRegion(outside, Qt::IntersectClip);
        drawPrimitive(PE_FrameGroupBox, &frame, painter, widget);
        painter->restore();
    }
    if (hasCaption) {
        int alignment = Qt::AlignCenter | Qt::TextShowMnemonic;
        if (!styleHint(SH_UnderlineShortcut, box, widget))
            alignment |= Qt::TextHideMnemonic;
        QPalette palette = box->palette;
        if (box->textColor.isValid())
            palette.setColor(QPalette::WindowText, box->textColor);
        drawItemText(painter, captionRect, alignment, palette, box->state & State_Enabled, box->text,
                     QPalette::WindowText);
    }
}

QRect ProgramStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                                   const QWidget *widget) const
{
    QRect rect = QProxyStyle::subControlRect(control, option, part, widget);
    // The caption stands a little in from the frame's corner, so that the line runs on at its
    // left too, at the height the database builder keeps the panes' pictures clear of.
    const auto *box = qstyleoption_cast<const QStyleOptionGroupBox *>(option);
    if (control == CC_GroupBox && part == SC_GroupBoxLabel && !rect.isEmpty() && box) {
        rect.translate(CaptionIndent, 0);
        rect.moveTop(box->rect.top() + GroupBoxCaption::Top);
        rect.setHeight(GroupBoxCaption::height(box->fontMetrics));
    }
    return rect;
}
