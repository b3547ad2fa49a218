#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "frame/controlclass.h"

class QWidget;

/// Builds a window's layout (the designer's XML form, read whole by LayoutTree) onto an existing
/// window.
///
/// The layout's root <widget> is the window itself: its geometry gives the window's size alone,
/// its other properties are the window's own. Nested widgets are made of the program's own
/// classes that the window lists (ControlClass), else of the toolkit's classes that the program's
/// layouts name (QWidget, QLabel, QPushButton, QGroupBox, QLineEdit, QTextEdit). Properties are
/// set with QObject::setProperty: strings, booleans, numbers, rectangles, enumerations and flag
/// sets (named after the property's own enumeration, else after one of the Qt namespace), fonts,
/// colours, palettes and pixmaps. A font's size in pixels, which the designer's format cannot
/// say, is the widget's dynamic property "fontPixelSize" (a number), set as a part of its font.
/// <customwidgets> is ignored; <tabstops> gives the order of the window's tab chain, which the
/// caller applies.
///
/// The whole layout is read before any widget is made: a layout that is not well formed leaves
/// the window as it was.
class LayoutReader {
public:
    LayoutReader(QWidget *root, ControlClasses controls);

    /// Builds the layout onto the root; false, with errorString() saying why, on a layout that is
    /// not well formed, on a widget of an unknown class or on a value that cannot be read.
    bool build(const QByteArray &layout);

    QString errorString() const { return m_error; }

    /// The names of the layout's <tabstops>, in order.
    QStringList tabStops() const { return m_tabStops; }

private:
    QWidget *m_root;
    ControlClasses m_controls;
    QString m_error;
    QStringList m_tabStops;
};

/// Puts the named controls of a window into this order in its tab chain (names that name no
/// control are passed over).
void applyTabOrder(QWidget *window, const QStringList &names);
