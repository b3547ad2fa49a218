#include "frame/layoutreader.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QPixmap>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>

#include "layout/layouttree.h"

namespace {

/// A fault of the layout's content met while it is built.
struct LayoutFault {
    QString reason;
};

/// Loads the layout's pictures into their properties, before any widget is made, so that a
/// picture that is missing leaves the window as it was.
void loadPictures(LayoutWidget &node)
{
    for (LayoutProperty &property : node.properties) {
        if (property.kind != LayoutProperty::Kind::Pixmap)
            continue;
        const QPixmap pixmap(property.keys);
        if (pixmap.isNull())
            throw LayoutFault{QStringLiteral("Picture %1 not found").arg(property.keys)};
        property.kind = LayoutProperty::Kind::Value;
        property.value = pixmap;
    }
    for (const auto &child : node.children)
        loadPictures(*child);
}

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
bool resolveKeys(const QObject *object, const LayoutProperty &property, int &value)
{
    const QByteArray keys = property.keys.toUtf8();
    const bool set = property.kind == LayoutProperty::Kind::Set;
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
    void build(const LayoutWidget &node, QWidget *parent)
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
        for (const LayoutProperty &property : node.properties)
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

    void apply(QWidget *widget, const LayoutProperty &property, bool isRoot)
    {
        if (property.kind != LayoutProperty::Kind::Value) {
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
    LayoutTree tree = LayoutTree::parse(layout);
    if (!tree.root) {
        m_error = tree.error;
        return false;
    }
    try {
        loadPictures(*tree.root);
        LayoutBuilder(m_root, m_controls).build(*tree.root, nullptr);
    } catch (const LayoutFault &fault) {
        m_error = fault.reason;
        return false;
    }
    m_tabStops = tree.tabStops;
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
        if (QWidget *control = window->findChild<QWidget *>(name))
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
