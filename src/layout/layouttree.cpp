#include "layout/layouttree.h"

#include <algorithm>

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QMetaEnum>
#include <QPalette>
#include <QRect>
#include <QXmlStreamReader>

namespace {

constexpr char FontPixelSize[] = "fontPixelSize";

/// A fault of the layout's content, as opposed to one of its XML.
struct LayoutFault {
    QString reason;
};

class Parser {
public:
    explicit Parser(const QByteArray &layout) : m_xml(layout) {}

    /// The root widget, or nullptr with error() set.
    std::unique_ptr<LayoutWidget> parse(QStringList &tabStops)
    {
        std::unique_ptr<LayoutWidget> root;
        try {
            if (!m_xml.readNextStartElement())
                throw LayoutFault{};
            if (m_xml.name() != u"ui")
                throw LayoutFault{QStringLiteral("The root element <ui> is missing")};
            while (m_xml.readNextStartElement()) {
                if (m_xml.name() == u"widget" && !root)
                    root = widget();
                else if (m_xml.name() == u"tabstops")
                    tabStops = tabStopList();
                else // <class>, <customwidgets>, <resources>, <connections>: nothing to build
                    m_xml.skipCurrentElement();
            }
            if (m_xml.hasError())
                throw LayoutFault{};
            if (!root)
                throw LayoutFault{QStringLiteral("The layout has no widget")};
        } catch (const LayoutFault &fault) {
            m_error = m_xml.hasError() ? xmlError() : fault.reason;
            return nullptr;
        }
        return root;
    }

    QString error() const { return m_error; }

private:
    QString xmlError() const
    {
        return QStringLiteral("Line %1, column %2: %3")
            .arg(m_xml.lineNumber())
            .arg(m_xml.columnNumber())
            .arg(m_xml.errorString());
    }

    /// Reads the text of the current element; a fault of the XML is raised.
    QString text()
    {
        const QString value = m_xml.readElementText();
        if (m_xml.hasError())
            throw LayoutFault{};
        return value;
    }

    int number()
    {
        const QString value = text();
        bool ok = false;
        const int result = value.trimmed().toInt(&ok);
        if (!ok)
            throw LayoutFault{QStringLiteral("Invalid number %1").arg(value)};
        return result;
    }

    /// Ends a loop over child elements: a fault of the XML is raised.
    void checkEnd()
    {
        if (m_xml.hasError())
            throw LayoutFault{};
    }

    [[noreturn]] void unsupported() const
    {
        throw LayoutFault{QStringLiteral("Element <%1> not supported").arg(m_xml.name())};
    }

    std::unique_ptr<LayoutWidget> widget()
    {
        auto node = std::make_unique<LayoutWidget>();
        node->className = m_xml.attributes().value(QLatin1String("class")).toString();
        node->name = m_xml.attributes().value(QLatin1String("name")).toString();
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"property")
                node->properties.push_back(property());
            else if (m_xml.name() == u"widget")
                node->children.push_back(widget());
            else
                unsupported();
        }
        checkEnd();
        takeFontPixelSize(*node);
        return node;
    }

    /// The program's fonts are given in pixels, as their character heights are, which the
    /// designer's font knows nothing of (it has point sizes only): a layout gives the pixel size
    /// as the widget's dynamic property "fontPixelSize" beside its "font". It is no property of
    /// the widget's own but a part of its font, set with it in one go.
    static void takeFontPixelSize(LayoutWidget &node)
    {
        auto &properties = node.properties;
        const auto isPixelSize = [](const LayoutProperty &p) { return p.name == FontPixelSize; };
        const auto pixelSize = std::find_if(properties.begin(), properties.end(), isPixelSize);
        if (pixelSize == properties.end())
            return;
        if (pixelSize->kind != LayoutProperty::Kind::Value || pixelSize->value.typeId() != QMetaType::Int)
            throw LayoutFault{
                QStringLiteral("Property %1 is not a number").arg(QLatin1String(FontPixelSize))};
        const int size = pixelSize->value.toInt();
        const auto font = std::find_if(properties.begin(), properties.end(),
                                       [](const LayoutProperty &p) { return p.name == "font"; });
        if (font == properties.end()) {
            // A font of the pixel size alone; the rest resolves against the parent's.
            QFont sized;
            if (size > 0)
                sized.setPixelSize(size);
            pixelSize->name = "font";
            pixelSize->value = sized;
        } else {
            QFont sized = font->value.value<QFont>();
            if (size > 0)
                sized.setPixelSize(size);
            font->value = sized;
            properties.erase(pixelSize);
        }
        if (std::find_if(properties.begin(), properties.end(), isPixelSize) != properties.end())
            throw LayoutFault{QStringLiteral("Property %1 is given twice").arg(QLatin1String(FontPixelSize))};
    }

    LayoutProperty property()
    {
        LayoutProperty node;
        node.name = m_xml.attributes().value(QLatin1String("name")).toUtf8();
        bool valueRead = false;
        while (m_xml.readNextStartElement()) {
            if (valueRead)
                unsupported();
            valueRead = true;
            const QStringView kind = m_xml.name();
            if (kind == u"string") {
                node.value = text();
            } else if (kind == u"bool") {
                node.value = text() == u"true";
            } else if (kind == u"number") {
                node.value = number();
            } else if (kind == u"enum") {
                node.kind = LayoutProperty::Kind::Enum;
                node.keys = text().trimmed();
            } else if (kind == u"set") {
                node.kind = LayoutProperty::Kind::Set;
                node.keys = text().trimmed();
            } else if (kind == u"rect") {
                node.value = rect();
            } else if (kind == u"font") {
                node.value = font();
            } else if (kind == u"palette") {
                node.value = palette();
            } else if (kind == u"color") {
                node.value = color();
            } else if (kind == u"pixmap") {
                node.kind = LayoutProperty::Kind::Pixmap;
                node.keys = text().trimmed();
            } else {
                unsupported();
            }
        }
        checkEnd();
        if (!valueRead)
            throw LayoutFault{QStringLiteral("Property %1 has no value").arg(QString::fromUtf8(node.name))};
        return node;
    }

    QRect rect()
    {
        int x = 0, y = 0, width = 0, height = 0;
        while (m_xml.readNextStartElement()) {
            const QStringView part = m_xml.name();
            if (part == u"x")
                x = number();
            else if (part == u"y")
                y = number();
            else if (part == u"width")
                width = number();
            else if (part == u"height")
                height = number();
            else
                unsupported();
        }
        checkEnd();
        return QRect(x, y, width, height);
    }

    /// Only what the layout names is set on the font: the rest resolves against the widget's
    /// parent, as for a font the designer wrote.
    QFont font()
    {
        QFont result;
        while (m_xml.readNextStartElement()) {
            const QStringView part = m_xml.name();
            if (part == u"family") {
                const QString family = text();
                if (!family.isEmpty())
                    result.setFamily(family);
            } else if (part == u"pointsize") {
                const int size = number();
                if (size > 0)
                    result.setPointSize(size);
            } else if (part == u"bold") {
                result.setBold(text() == u"true");
            } else if (part == u"italic") {
                result.setItalic(text() == u"true");
            } else if (part == u"underline") {
                result.setUnderline(text() == u"true");
            } else if (part == u"strikeout") {
                result.setStrikeOut(text() == u"true");
            } else {
                unsupported();
            }
        }
        checkEnd();
        return result;
    }

    QPalette palette()
    {
        QPalette result;
        while (m_xml.readNextStartElement()) {
            const QStringView group = m_xml.name();
            if (group == u"active")
                colorGroup(result, QPalette::Active);
            else if (group == u"inactive")
                colorGroup(result, QPalette::Inactive);
            else if (group == u"disabled")
                colorGroup(result, QPalette::Disabled);
            else
                unsupported();
        }
        checkEnd();
        result.setCurrentColorGroup(QPalette::Active);
        return result;
    }

    void colorGroup(QPalette &palette, QPalette::ColorGroup group)
    {
        static const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() != u"colorrole")
                unsupported();
            const QString roleName = m_xml.attributes().value(QLatin1String("role")).toString();
            bool ok = false;
            const int role = roles.keyToValue(roleName.toLatin1().constData(), &ok);
            if (!ok)
                throw LayoutFault{QStringLiteral("Invalid colour role %1").arg(roleName)};
            bool brushRead = false;
            while (m_xml.readNextStartElement()) {
                if (m_xml.name() != u"brush" || brushRead)
                    unsupported();
                brushRead = true;
                palette.setBrush(group, QPalette::ColorRole(role), brush());
            }
            checkEnd();
        }
        checkEnd();
    }

    QBrush brush()
    {
        static const QMetaEnum styles = QMetaEnum::fromType<Qt::BrushStyle>();
        const QString styleName = m_xml.attributes().value(QLatin1String("brushstyle")).toString();
        bool ok = false;
        const int style = styles.keyToValue(styleName.toLatin1().constData(), &ok);
        if (!ok || style == Qt::TexturePattern || style >= Qt::LinearGradientPattern)
            throw LayoutFault{QStringLiteral("Invalid brush style %1").arg(styleName)};
        QBrush result;
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() != u"color")
                unsupported();
            result.setColor(color());
        }
        checkEnd();
        result.setStyle(Qt::BrushStyle(style));
        return result;
    }

    QColor color()
    {
        const QString alphaText = m_xml.attributes().value(QLatin1String("alpha")).toString();
        int alpha = 255;
        if (!alphaText.isEmpty()) {
            bool ok = false;
            alpha = alphaText.toInt(&ok);
            if (!ok)
                throw LayoutFault{QStringLiteral("Invalid number %1").arg(alphaText)};
        }
        int red = 0, green = 0, blue = 0;
        while (m_xml.readNextStartElement()) {
            const QStringView part = m_xml.name();
            if (part == u"red")
                red = number();
            else if (part == u"green")
                green = number();
            else if (part == u"blue")
                blue = number();
            else
                unsupported();
        }
        checkEnd();
        return QColor(red, green, blue, alpha);
    }

    QStringList tabStopList()
    {
        QStringList names;
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() != u"tabstop")
                unsupported();
            names << text().trimmed();
        }
        checkEnd();
        return names;
    }

    QXmlStreamReader m_xml;
    QString m_error;
};

} // namespace

const LayoutProperty *LayoutWidget::property(QByteArrayView propertyName) const
{
    const auto found = std::find_if(properties.begin(), properties.end(),
                                    [&](const LayoutProperty &p) { return p.name == propertyName; });
    return found == properties.end() ? nullptr : &*found;
}

LayoutTree LayoutTree::parse(const QByteArray &layout)
{
    LayoutTree tree;
    Parser parser(layout);
    tree.root = parser.parse(tree.tabStops);
    if (!tree.root) {
        tree.error = parser.error();
        tree.tabStops.clear();
    }
    return tree;
}

namespace {

bool findPath(const LayoutWidget &widget, QStringView name, std::vector<const LayoutWidget *> &path)
{
    path.push_back(&widget);
    if (widget.name == name)
        return true;
    for (const auto &child : widget.children) {
        if (findPath(*child, name, path))
            return true;
    }
    path.pop_back();
    return false;
}

} // namespace

std::vector<const LayoutWidget *> LayoutTree::pathTo(QStringView name) const
{
    std::vector<const LayoutWidget *> path;
    if (root)
        findPath(*root, name, path);
    return path;
}
