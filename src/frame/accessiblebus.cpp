#include "frame/accessiblebus.h"

#include <algorithm>
#include <tuple>

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QPointer>

#include "frame/accessibletext.h"

namespace {

// Where the toolkit's bridge answers for every accessible object, on its own connection.
const QString BusName = QStringLiteral("a11y");
const QString ObjectsPath = QStringLiteral("/org/a11y/atspi/accessible");

class BridgeGuard : public QDBusVirtualObject {
public:
    BridgeGuard(QDBusVirtualObject *bridge, QObject *parent) : QDBusVirtualObject(parent), m_bridge(bridge) {}

    QString introspect(const QString &path) const override
    {
        return m_bridge ? m_bridge->introspect(path) : QString();
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (!m_bridge)
            return false;
        if (message.type() == QDBusMessage::MethodCallMessage &&
            message.interface() == u"org.a11y.atspi.Text" && message.member() == u"GetRangeExtents" &&
            message.signature() == u"iiu")
            return m_bridge->handleMessage(narrowRange(message), connection);
        return m_bridge->handleMessage(message, connection);
    }

private:
    // The range cut to the places whose characters can have rectangles; the rest have none, so
    // the answer stays the same.
    static QDBusMessage narrowRange(const QDBusMessage &message)
    {
        const QString path = message.path();
        bool number = false;
        const QAccessible::Id id = path.mid(path.lastIndexOf(u'/') + 1).toUInt(&number);
        QAccessibleInterface *object = number ? QAccessible::accessibleInterface(id) : nullptr;
        QAccessibleTextInterface *text = object ? object->textInterface() : nullptr;
        if (!text)
            return message;
        QList<QVariant> arguments = message.arguments();
        const int start = arguments.at(0).toInt();
        int end = arguments.at(1).toInt();
        if (end == -1) // the text's end
            end = text->characterCount();
        int first = 0, last = text->characterCount();
        if (auto *own = dynamic_cast<AccessibleText *>(object))
            std::tie(first, last) = own->shownRange();
        arguments[0] = std::clamp(start, first, last);
        arguments[1] = std::clamp(end, first, last);
        if (start > end || end < first || start > last) // nothing of the range has a rectangle
            arguments[1] = arguments[0].toInt();
        // The same call with other arguments: the reply still goes to the one who asked.
        QDBusMessage narrowed = message;
        narrowed.setArguments(arguments);
        return narrowed;
    }

    QPointer<QDBusVirtualObject> m_bridge;
};

void placeGuard()
{
    QDBusConnection bus(BusName);
    if (!bus.isConnected())
        return;
    QObject *registered = bus.objectRegisteredAt(ObjectsPath);
    if (!registered || dynamic_cast<BridgeGuard *>(registered))
        return;
    auto *bridge = qobject_cast<QDBusVirtualObject *>(registered);
    if (!bridge)
        return;
    bus.unregisterObject(ObjectsPath, QDBusConnection::UnregisterTree);
    auto *guard = new BridgeGuard(bridge, bridge);
    if (!bus.registerVirtualObject(ObjectsPath, guard, QDBusConnection::SubPath)) {
        // Whatever went wrong, the bridge answers again as it did.
        delete guard;
        bus.registerVirtualObject(ObjectsPath, bridge, QDBusConnection::SubPath);
    }
}

// The bridge puts itself on the bus right after it turns accessibility on: the guard follows it
// there from the event loop.
class ActivationWatch : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override
    {
        if (active && QCoreApplication::instance())
            QMetaObject::invokeMethod(QCoreApplication::instance(), placeGuard, Qt::QueuedConnection);
    }
};

} // namespace

void guardAccessibilityBus()
{
    static ActivationWatch *const watch = [] {
        auto *observer = new ActivationWatch;
        QAccessible::installActivationObserver(observer);
        return observer;
    }();
    if (QAccessible::isActive())
        watch->accessibilityActiveChanged(true);
}
