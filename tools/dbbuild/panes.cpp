#include "panes.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QRect>
#include <QString>

#include <array>
#include <stdexcept>
#include <string>

#include "layout/groupboxcaption.h"
#include "layout/layouttree.h"

namespace {

constexpr std::array<const char *, 3> PaneNames = {"Image1", "Image2", "Image3"};

/// A widget's own background in the layout: its "Color", else its palette's window colour.
QColor backgroundOf(const LayoutWidget &widget)
{
    if (const LayoutProperty *colour = widget.property("Color");
        colour && colour->kind == LayoutProperty::Kind::Value && colour->value.canConvert<QColor>())
        return colour->value.value<QColor>();
    if (const LayoutProperty *palette = widget.property("palette");
        palette && palette->value.canConvert<QPalette>()) {
        const QPalette value = palette->value.value<QPalette>();
        if (value.isBrushSet(QPalette::Active, QPalette::Window))
            return value.color(QPalette::Active, QPalette::Window);
    }
    return QColor();
}

QRect geometryOf(const LayoutWidget &widget)
{
    const LayoutProperty *geometry = widget.property("geometry");
    return geometry && geometry->value.typeId() == QMetaType::QRect ? geometry->value.toRect() : QRect();
}

Pane readPane(const LayoutTree &layout, const char *name)
{
    const std::vector<const LayoutWidget *> path = layout.pathTo(QString::fromLatin1(name));
    const std::string missing = std::string("the main window's layout has no picture pane ") + name;
    if (path.size() < 2)
        throw std::runtime_error(missing);
    Pane pane;
    const QRect place = geometryOf(*path.back());
    pane.size = place.size();
    // The nearest widget around the pane that has a colour of its own shows through.
    for (auto it = path.rbegin() + 1; it != path.rend() && !pane.background.isValid(); ++it)
        pane.background = backgroundOf(**it);
    if (pane.size.isEmpty() || !pane.background.isValid())
        throw std::runtime_error(missing);

    // A group box's caption stands at its top (GroupBoxCaption) and is drawn under the pane's
    // picture: the rows of the pane it reaches are no place for the picture. The font is the
    // layout's, each part of it that the layout leaves open taken from the widget around.
    QFont font = QGuiApplication::font();
    int top = 0; // the pane's top in the nearest group box with a caption
    int caption = 0;
    for (const LayoutWidget *widget : path) {
        if (const LayoutProperty *own = widget->property("font"); own && own->value.canConvert<QFont>())
            font = own->value.value<QFont>().resolve(font);
        if (widget == path.back())
            break;
        const LayoutProperty *title = widget->property("title");
        if (widget->className == u"QGroupBox" && title && !title->value.toString().isEmpty()) {
            caption = GroupBoxCaption::bottom(font);
            top = 0;
        } else if (widget != path.front()) {
            top += geometryOf(*widget).top();
        }
    }
    top += place.top();
    const int covered = caption > top ? caption - top : 0;
    pane.size.setHeight(pane.size.height() - 2 * covered);
    if (pane.size.height() < 1)
        throw std::runtime_error(std::string("the main window's layout leaves no room under the caption "
                                             "in picture pane ") +
                                 name);
    return pane;
}

std::array<Pane, 3> readPanes()
{
    QFile file(QStringLiteral(":/layouts/TMAINFORM.ui"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the main window's layout is not built into the builder");
    const LayoutTree layout = LayoutTree::parse(file.readAll());
    if (!layout.root)
        throw std::runtime_error("the main window's layout cannot be read: " + layout.error.toStdString());
    return {readPane(layout, PaneNames[0]), readPane(layout, PaneNames[1]), readPane(layout, PaneNames[2])};
}

} // namespace

const Pane &paneFor(CountryFile kind)
{
    static const std::array<Pane, 3> panes = readPanes();
    switch (kind) {
    case CountryFile::Map:
        return panes[0];
    case CountryFile::Flag:
        return panes[1];
    case CountryFile::Arms:
        return panes[2];
    default:
        throw std::logic_error("no pane shows this kind of file");
    }
}

void printPanes(std::FILE *out)
{
    const std::array<CountryFile, 3> kinds = {CountryFile::Map, CountryFile::Flag, CountryFile::Arms};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const QSize size = paneFor(kinds[i]).size;
        std::fprintf(out, "%s %d %d\n", PaneNames[i], size.width(), size.height());
    }
}
