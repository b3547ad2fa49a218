#include "browser/thints.h"

#include <algorithm>

#include <QEnterEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QToolTip>

THints::THints(QObject *parent) : QObject(parent), m_clock(&systemClock()) {}

THints::~THints()
{
    cancelTimer();
}

void THints::watch(QWidget *control)
{
    m_controls.push_back(control);
    // Without tracking a control hears of pointer movements only while a button is down, and the
    // rest before a hint could not be timed.
    QList<QWidget *> widgets = control->findChildren<QWidget *>();
    widgets.prepend(control);
    for (QWidget *widget : widgets) {
        widget->setMouseTracking(true);
        widget->installEventFilter(this);
    }
}

void THints::setClock(TClock *clock)
{
    cancelTimer();
    m_clock = clock;
}

QWidget *THints::controlOf(QObject *watched) const
{
    for (QObject *o = watched; o; o = o->parent()) {
        const auto found = std::find(m_controls.begin(), m_controls.end(), o);
        if (found != m_controls.end())
            return *found;
    }
    return nullptr;
}

bool THints::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip:
        // The hint's timing is ours; the toolkit would show the same text on its own schedule.
        return controlOf(watched) != nullptr;
    case QEvent::Enter:
        if (QWidget *control = controlOf(watched))
            pointerAt(control, static_cast<QEnterEvent *>(event)->globalPosition().toPoint());
        break;
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (QWidget *control = controlOf(watched); control && mouse->buttons() == Qt::NoButton)
            pointerAt(control, mouse->globalPosition().toPoint());
        break;
    }
    case QEvent::Leave:
        if (watched == m_under)
            pointerLeft();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
        if (controlOf(watched)) {
            // Using the control ends its hint until the pointer comes to it afresh.
            hide();
            cancelTimer();
            m_done = true;
        }
        break;
    case QEvent::Hide:
        if (watched == m_under)
            pointerLeft();
        break;
    default:
        break;
    }
    return false;
}

void THints::pointerAt(QWidget *control, const QPoint &globalPos)
{
    m_globalPos = globalPos;
    if (control != m_under) {
        hide();
        m_under = control;
        m_done = false;
    }
    if (m_done || m_shown)
        return;
    // The pointer has to rest: every movement starts the pause again.
    cancelTimer();
    m_timer = m_clock->schedule(ShowPause, [this] {
        m_timer = 0;
        show();
    });
}

void THints::pointerLeft()
{
    hide();
    cancelTimer();
    m_under = nullptr;
    m_done = false;
}

void THints::show()
{
    if (!m_under || m_under->toolTip().isEmpty()) {
        m_done = true;
        return;
    }
    m_shown = m_under;
    // The tip's own display time is kept longer than ours, so that only our clock hides it.
    QToolTip::showText(m_globalPos, m_under->toolTip(), m_under, QRect(), int(HidePause) * 10);
    m_timer = m_clock->schedule(HidePause, [this] {
        m_timer = 0;
        hide();
        m_done = true;
    });
}

void THints::hide()
{
    if (!m_shown)
        return;
    m_shown = nullptr;
    QToolTip::hideText();
}

void THints::cancelTimer()
{
    if (m_timer != 0) {
        m_clock->cancel(m_timer);
        m_timer = 0;
    }
}
