#include "frame/layoutreader.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>
#include <QXmlStreamReader>

namespace {

constexpr char FontPixelSize[] = "fontPixelSize";

/// A property as the layout gives it: a value read already, or the name of an enumeration key
/// (or of a set of flags), which only the widget's own class can resolve.
struct PropertyNode {
    enum class Kind { Value, Enum, Set };
    QByteArray name;
    Kind kind = Kind::Value;
    QVariant value;
    QString keys;
};

struct WidgetNode {
    QString className;
    QString name;
    std::vector<PropertyNode> properties;
    std::vector<std::unique_ptr<WidgetNode>> children;
};

/// A fault of the layout's content, as opposed to one of its XML.
struct LayoutFault {
    QString reason;
};

class Parser {
public:
    explicit Parser(const QByteArray &layout) : m_xml(layout) {}

    /// The root widget, or nullptr with error() set.
    std::unique_ptr<WidgetNode> parse(QStringList &tabStops)
    {
        std::unique_ptr<WidgetNode> root;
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

    std::unique_ptr<WidgetNode> widget()
    {
        auto node = std::make_unique<WidgetNode>();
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
    static void takeFontPixelSize(WidgetNode &node)
    {
        auto &properties = node.properties;
        const auto isPixelSize = [](const PropertyNode &p) { return p.name == FontPixelSize; };
        const auto pixelSize = std::find_if(properties.begin(), properties.end(), isPixelSize);
        if (pixelSize == properties.end())
            return;
        if (pixelSize->kind != PropertyNode::Kind::Value || pixelSize->value.typeId() != QMetaType::Int)
            throw LayoutFault{
                QStringLiteral("Property %1 is not a number").arg(QLatin1String(FontPixelSize))};
        const int size = pixelSize->value.toInt();
        const auto font = std::find_if(properties.begin(), properties.end(),
                                       [](const PropertyNode &p) { return p.name == "font"; });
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

    PropertyNode property()
    {
        PropertyNode node;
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
                node.kind = PropertyNode::Kind::Enum;
                node.keys = text().trimmed();
            } else if (kind == u"set") {
                node.kind = PropertyNode::Kind::Set;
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
                const QString path = text().trimmed();
                const QPixmap pixmap(path);
                if (pixmap.isNull())
                    throw LayoutFault{QStringLiteral("Picture %1 not found").arg(path)};
                node.value = pixmap;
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

/// The toolkit's own classes that a layout may name.
QWidget *toolkitWidget(const QString &className, QWidget *parent)
{
    if (className == u"QWidget")
        return new QWidget(parent);
    if (className == u"QLabel")
        return new QLabel(parent);
    if (className == u"QPushButton")
        return new QPushButton(parent);
    if (className == u"QGroupBox")
        return new QGroupBox(parent);
    if (className == u"QLineEdit")
        return new QLineEdit(parent);
    if (className == u"QTextEdit")
        return new QTextEdit(parent);
    return nullptr;
}

/// The value of an enumeration key, or of a set of flags joined by '|', as an integer: by the
/// property's own enumeration, else by the first enumeration of the Qt namespace that knows it.
bool resolveKeys(const QObject *object, const PropertyNode &property, int &value)
{
    const QByteArray keys = property.keys.toUtf8();
    const bool set = property.kind == PropertyNode::Kind::Set;
    auto resolve = [&](const QMetaEnum &enumeration) {
        bool ok = false;
        value = set ? enumeration.keysToValue(keys.constData(), &ok)
                    : enumeration.keyToValue(keys.constData(), &ok);
        return ok;
    };
    const QMetaObject *meta = object->metaObject();
    const int index = meta->indexOfProperty(property.name.constData());
    if (index >= 0 && meta->property(index).isEnumType())
        return resolve(meta->property(index).enumerator());
    const QMetaObject &qt = Qt::staticMetaObject;
    for (int i = qt.enumeratorOffset(); i < qt.enumeratorCount(); ++i) {
        if (resolve(qt.enumerator(i)))
            return true;
    }
    return false;
}

class LayoutBuilder {
public:
    LayoutBuilder(QWidget *root, ControlClasses controls) : m_root(root), m_controls(controls) {}

    /// Builds the node and its children under parent (the root node onto the root itself).
    void build(const WidgetNode &node, QWidget *parent)
    {
        QWidget *widget = nullptr;
        if (!parent) {
            widget = m_root;
        } else {
            widget = ownControl(node.className, parent);
            if (!widget)
                widget = toolkitWidget(node.className, parent);
            if (!widget)
                throw LayoutFault{QStringLiteral("Class %1 not found").arg(node.className)};
        }
        widget->setObjectName(node.name);
        for (const PropertyNode &property : node.properties)
            apply(widget, property, !parent);
        for (const auto &child : node.children)
            build(*child, widget);
    }

private:
    QWidget *ownControl(const QString &className, QWidget *parent) const
    {
        for (const ControlClass &control : m_controls) {
            if (className == QLatin1String(control.name))
                return control.create(parent);
        }
        return nullptr;
    }

    void apply(QWidget *widget, const PropertyNode &property, bool isRoot)
    {
        if (property.kind != PropertyNode::Kind::Value) {
            int value = 0;
            if (!resolveKeys(widget, property, value))
                throw LayoutFault{QStringLiteral("Invalid property value %1").arg(property.keys)};
            widget->setProperty(property.name.constData(), value);
            return;
        }
        // The window's place is the window system's or its position rule's: the layout gives
        // only its size.
        if (isRoot && property.name == "geometry") {
            widget->resize(property.value.toRect().size());
            return;
        }
        widget->setProperty(property.name.constData(), property.value);
    }

    QWidget *m_root;
    ControlClasses m_controls;
};

} // namespace

LayoutReader::LayoutReader(QWidget *root, ControlClasses controls) : m_root(root), m_controls(controls) {}

bool LayoutReader::build(const QByteArray &layout)
{
    m_error.clear();
    m_tabStops.clear();
    Parser parser(layout);
    QStringList tabStops;
    const std::unique_ptr<WidgetNode> root = parser.parse(tabStops);
    if (!root) {
        m_error = parser.error();
        return false;
    }
    try {
        LayoutBuilder(m_root, m_controls).build(*root, nullptr);
    } catch (const LayoutFault &fault) {
        m_error = fault.reason;
        return false;
    }
    m_tabStops = tabStops;
    return true;
}

/// Puts the named controls into this order in the window's tab chain. The toolkit's reordering
/// leaves the chain unchanged when the control to be followed is the last one of the chain that
/// takes the focus; a focusable stand-in at the end of the chain, while the order is made, keeps
/// every control clear of that place.
void applyTabOrder(QWidget *window, const QStringList &names)
{
    QList<QWidget *> controls;
    for (const QString &name : names) {
        QWidget *control = window->findChild<QWidget *>(name);
        if (control && control->focusPolicy() != Qt::NoFocus)
            controls << control;
    }
    if (controls.size() < 2)
        return;
    auto *standIn = new QWidget(window);
    standIn->setFocusPolicy(Qt::TabFocus);
    for (qsizetype i = 1; i < controls.size(); ++i)
        QWidget::setTabOrder(controls[i - 1], controls[i]);
    delete standIn;
}
