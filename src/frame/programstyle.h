#pragma once

#include <QProxyStyle>

class QStyleOptionGroupBox;

/// The desktop's style with the looks that the program's windows keep whatever style the desktop
/// has: a push button that holds the keyboard focus shows it by a dotted rectangle inside its
/// edge, as the anthem player does; a group's frame is an etched line that leaves the inside in
/// the group's own background colour, broken where the caption stands.
class ProgramStyle : public QProxyStyle {
    Q_OBJECT

public:
    ProgramStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                         const QWidget *widget = nullptr) const override;

private:
    void drawGroupBox(const QStyleOptionGroupBox *box, QPainter *painter, const QWidget *widget) const;
    void drawFrameOnWholePixels(const QStyleOption *option, QPainter *painter) const;
};
