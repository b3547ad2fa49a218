#include "panes.h"

#include <QFile>
#include <QString>
#include <QXmlStreamReader>

#include <array>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::array<const char *, 3> PaneNames = {"Image1", "Image2", "Image3"};

struct Widget {
    QString name;
    QColor colour; ///< its own background, if the layout gives it one
};

QColor readColor(QXmlStreamReader &xml)
{
    // <color alpha="255"><red>0</red><green>0</green><blue>128</blue></color>
    int rgb[3] = {0, 0, 0};
    while (xml.readNextStartElement()) {
        const QStringView tag = xml.name();
        const int i = tag == u"red" ? 0 : tag == u"green" ? 1 : tag == u"blue" ? 2 : -1;
        const int value = xml.readElementText().toInt();
        if (i >= 0)
            rgb[i] = value;
    }
    return QColor(rgb[0], rgb[1], rgb[2]);
}

QSize readRectSize(QXmlStreamReader &xml)
{
    QSize size;
    while (xml.readNextStartElement()) {
        if (xml.name() != u"rect") {
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement()) {
            const QStringView tag = xml.name();
            const int value = xml.readElementText().toInt();
            if (tag == u"width")
                size.setWidth(value);
            else if (tag == u"height")
                size.setHeight(value);
        }
    }
    return size;
}

// The window's colour of a palette: <palette><active><colorrole role="Window"><brush><color>.
QColor readPaletteWindow(QXmlStreamReader &xml)
{
    QColor found;
    int depth = 1;
    bool active = false;
    bool windowRole = false;
    while (depth > 0 && !xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (xml.name() == u"active")
                active = true;
            else if (xml.name() == u"colorrole")
                windowRole = xml.attributes().value(QLatin1String("role")) == u"Window";
            else if (xml.name() == u"color" && active && windowRole && !found.isValid()) {
                found = readColor(xml);
                --depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
            if (xml.name() == u"active")
                active = false;
        }
    }
    return found;
}

std::array<Pane, 3> readPanes()
{
    QFile file(QStringLiteral(":/layouts/TMAINFORM.ui"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the main window's layout is not built into the builder");
    QXmlStreamReader xml(&file);
    std::array<Pane, 3> panes;
    std::vector<Widget> open; // the widgets around the current element, outermost first
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == u"widget") {
            open.pop_back();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"widget") {
            open.push_back({xml.attributes().value(QLatin1String("name")).toString(), QColor()});
            continue;
        }
        if (xml.name() != u"property" || open.empty())
            continue;
        const QStringView property = xml.attributes().value(QLatin1String("name"));
        Widget &widget = open.back();
        if (property == u"geometry") {
            const QSize size = readRectSize(xml);
            for (std::size_t i = 0; i < PaneNames.size(); ++i) {
                if (widget.name != QLatin1String(PaneNames[i]))
                    continue;
                panes[i].size = size;
                // The nearest widget around the pane that has a colour of its own shows through.
                for (auto it = open.rbegin() + 1; it != open.rend(); ++it) {
                    if (it->colour.isValid()) {
                        panes[i].background = it->colour;
                        break;
                    }
                }
            }
        } else if (property == u"Color" && xml.readNextStartElement() && xml.name() == u"color") {
            widget.colour = readColor(xml);
            xml.skipCurrentElement();
        } else if (property == u"palette") {
            if (const QColor colour = readPaletteWindow(xml); colour.isValid())
                widget.colour = colour;
        }
    }
    if (xml.hasError())
        throw std::runtime_error("the main window's layout is not well-formed: " +
                                 xml.errorString().toStdString());
    for (std::size_t i = 0; i < panes.size(); ++i) {
        if (panes[i].size.isEmpty() || !panes[i].background.isValid())
            throw std::runtime_error(std::string("the main window's layout has no picture pane ") +
                                     PaneNames[i]);
    }
    return panes;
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
