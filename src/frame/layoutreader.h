#pragma once

#include <functional>

#include <QByteArray>
#include <QString>
#include <QStringList>

class QWidget;

/// Reads a window's layout (the designer's XML form) and builds it onto an existing window.
/// The XML is read by a small reader of its own (frame/layoutxml.h), a fifth of the toolkit's
/// XML reader's cost for the same layouts.
///
/// The layout's root <widget> is the window itself: its geometry gives the window's size alone,
/// its other properties are the window's own. Nested widgets are made of the toolkit's classes
/// that the program's layouts name (QWidget, QLabel, QPushButton, QGroupBox, QLineEdit,
/// QTextEdit), or of the program's own classes, asked of the window first. Properties are set
/// with QObject::setProperty: strings, booleans, numbers, rectangles, enumerations and flag sets
/// (named after the property's own enumeration, else after one of the Qt namespace), fonts (with
/// a <pixelsize> beside the designer's <pointsize>), colours, palettes and pixmaps.
/// <customwidgets> is ignored; <tabstops> gives the order of the window's tab chain, which the
/// caller applies.
///
/// The whole layout is read before any widget is made: a layout that is not well formed leaves
/// the window as it was.
class LayoutReader {
public:
    /// Makes a control of the program's own class, or returns nullptr for a class it does not
    /// know.
    using ControlFactory =
        std::function<QWidget *(const QString &className, QWidget *parent, const QString &name)>;

    LayoutReader(QWidget *root, ControlFactory createControl);

    /// Builds the layout onto the root; false, with errorString() saying why, on a layout that is
    /// not well formed, on a widget of an unknown class or on a value that cannot be read.
    bool build(const QByteArray &layout);

    QString errorString() const { return m_error; }

    /// The names of the layout's <tabstops>, in order.
    QStringList tabStops() const { return m_tabStops; }

private:
    QWidget *m_root;
    ControlFactory m_createControl;
    QString m_error;
    QStringList m_tabStops;
};

/// Puts the named controls of a window into this order in its tab chain (names that name no
/// control are passed over).
void applyTabOrder(QWidget *window, const QStringList &names);
