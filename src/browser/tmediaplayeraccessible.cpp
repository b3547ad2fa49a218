#include "browser/tmediaplayeraccessible.h"

#include <array>

#include <QAccessible>
#include <QAccessibleWidget>

#include "browser/tmediaplayer.h"

namespace {

// What a screen reader says: the player, and each button with the player's name before it, since
// a button is often read out alone.
const char *const PlayerName = "Гимн";
const char *const ButtonNames[] = {"Гимн: воспроизвести", "Гимн: пауза", "Гимн: стоп"};

class PlayerButtonAccessible;

// The player with its three buttons as children, for screen readers and tests.
class PlayerAccessible : public QAccessibleWidget {
public:
    explicit PlayerAccessible(TMediaPlayer *player);
    ~PlayerAccessible() override;

    TMediaPlayer *player() const { return static_cast<TMediaPlayer *>(widget()); }
    int childCount() const override { return 3; }
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return QString::fromUtf8(PlayerName);
        return QAccessibleWidget::text(t);
    }

private:
    mutable std::array<QAccessible::Id, 3> m_children{};
};

class PlayerButtonAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PlayerButtonAccessible(PlayerAccessible *parent, int button) : m_parent(parent), m_button(button) {}

    bool isValid() const override { return m_parent->isValid(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_parent->window(); }
    QAccessibleInterface *parent() const override { return m_parent; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? QString::fromUtf8(ButtonNames[m_button]) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        TMediaPlayer *player = m_parent->player();
        const QRect local = player->buttonRect(static_cast<TMediaPlayer::Button>(m_button));
        return QRect(player->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        TMediaPlayer *player = m_parent->player();
        const auto button = static_cast<TMediaPlayer::Button>(m_button);
        QAccessible::State state;
        state.disabled = !player->isEnabled() || !player->isAvailable(button);
        state.focusable = true;
        state.focused = player->hasFocus() && player->focusedButton() == button;
        state.invisible = !player->isVisible();
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &action) override
    {
        if (action == pressAction() && m_parent->player()->isEnabled())
            m_parent->player()->pressButton(static_cast<TMediaPlayer::Button>(m_button));
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    PlayerAccessible *m_parent;
    int m_button;
};

PlayerAccessible::PlayerAccessible(TMediaPlayer *player) : QAccessibleWidget(player, QAccessible::ToolBar) {}

PlayerAccessible::~PlayerAccessible()
{
    for (QAccessible::Id id : m_children)
        if (id != 0)
            QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface *PlayerAccessible::child(int index) const
{
    if (index < 0 || index >= 3)
        return nullptr;
    if (m_children[index] == 0) {
        auto *self = const_cast<PlayerAccessible *>(this);
        m_children[index] = QAccessible::registerAccessibleInterface(new PlayerButtonAccessible(self, index));
    }
    return QAccessible::accessibleInterface(m_children[index]);
}

int PlayerAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    for (int i = 0; i < 3; ++i)
        if (m_children[i] != 0 && QAccessible::accessibleInterface(m_children[i]) == child)
            return i;
    return -1;
}

QAccessibleInterface *PlayerAccessible::childAt(int x, int y) const
{
    for (int i = 0; i < 3; ++i)
        if (child(i)->rect().contains(x, y))
            return child(i);
    return nullptr;
}

QAccessibleInterface *PlayerAccessible::focusChild() const
{
    return player()->hasFocus() ? child(static_cast<int>(player()->focusedButton())) : nullptr;
}

} // namespace

QAccessibleInterface *playerAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("TMediaPlayer") && object && object->isWidgetType())
        return new PlayerAccessible(static_cast<TMediaPlayer *>(object));
    return nullptr;
}
