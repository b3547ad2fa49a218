#pragma once

#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

/// One property of a widget as the layout gives it: a value read already (a string, boolean,
/// number, rectangle, font, colour or palette), the name of an enumeration key or of a set of
/// flags, which only the widget's own class can resolve, or the path of a picture, which only a
/// program with a screen can load.
struct LayoutProperty {
    enum class Kind { Value, Enum, Set, Pixmap };
    QByteArray name;
    Kind kind = Kind::Value;
    QVariant value;
    QString keys; ///< the keys of an Enum or a Set, the path of a Pixmap
};

/// One widget of a layout: its class and name, its properties in the layout's order and the
/// widgets inside it.
struct LayoutWidget {
    QString className;
    QString name;
    std::vector<LayoutProperty> properties;
    std::vector<std::unique_ptr<LayoutWidget>> children;

    /// The property of that name; nullptr when the layout gives none.
    const LayoutProperty *property(QByteArrayView propertyName) const;
};

/// A window's layout (the designer's XML form) read whole, strictly, into a tree of widgets with
/// their properties, before anything is made of it; Qt Core and Gui only, so that the program's
/// windows and the database tools read one format with one reader.
///
/// The root <widget> is the window itself. Properties are strings, booleans, numbers, rectangles,
/// enumerations and flag sets, fonts, colours, palettes and pixmaps; any other element is a fault.
/// A font's size in pixels, which the designer's format cannot say, is the widget's dynamic
/// property "fontPixelSize" (a number), taken here into the widget's "font". <customwidgets> is
/// passed over; <tabstops> gives the order of the window's tab chain.
struct LayoutTree {
    std::unique_ptr<LayoutWidget> root; ///< nullptr when the layout could not be read
    QStringList tabStops;
    QString error; ///< why the layout could not be read: its XML, or a value, with its place

    static LayoutTree parse(const QByteArray &layout);

    /// The widgets from the root down to the one of that name, the root first; empty when no
    /// widget has that name.
    std::vector<const LayoutWidget *> pathTo(QStringView name) const;
};
