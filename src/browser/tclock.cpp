/*
 * Runs delayed actions under numbered tickets, either on real single-shot timers or on a time that
 * moves when advance is called. Both clocks forget a ticket before running its action, so the
 * action may freely schedule or cancel. Tickets start at 1, which lets THints use 0 for no timer.
 */
#include "browser/tclock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

class SystemClock : public TClock {
public:
    SystemClock() { m_started.start(); }

    qint64 msecs() const override { return m_started.elapsed(); }

    Ticket schedule(qint64 delay, std::function<void()> action) override
    {
        const Ticket ticket = m_nextTicket++;
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [this, ticket, action = std::move(action)] {
            cancel(ticket);
            action();
        });
        m_timers.emplace(ticket, timer);
        timer->start(static_cast<int>(qMax<qint64>(0, delay)));
        return ticket;
    }

    void cancel(Ticket ticket) override
    {
        const auto found = m_timers.find(ticket);
        if (found == m_timers.end())
            return;
        found->second->stop();
        // cancel also runs inside this timer's own timeout, so deletion waits until the handler,
        // which holds the action, has returned.
        found->second->deleteLater();
        m_timers.erase(found);
    }

private:
    QElapsedTimer m_started;
    Ticket m_nextTicket = 1;
    std::map<Ticket, QTimer *> m_timers;
};

} // namespace

TClock &systemClock()
{
    static SystemClock clock;
    return clock;
}

TClock::Ticket TManualClock::schedule(qint64 delay, std::function<void()> action)
{
    const Ticket ticket = m_nextTicket++;
    m_pending.emplace(ticket, Pending{m_now + qMax<qint64>(0, delay), std::move(action)});
    return ticket;
}

void TManualClock::cancel(Ticket ticket)
{
    m_pending.erase(ticket);
}

void TManualClock::advance(qint64 delta)
{
    const qint64 target = m_now + delta;
    for (;;) {
        // An action may schedule or cancel others, so look for the earliest one afresh each time.
        auto next = m_pending.end();
        // The strict comparison lets the lower ticket win a tie, so actions due together run in
        // the order scheduled.
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
            if (it->second.due <= target && (next == m_pending.end() || it->second.due < next->second.due))
                next = it;
        if (next == m_pending.end())
            break;
        // New delays count from the due time: after advance(3000), a hint shown at 500 schedules
        // its hiding 2500 later, at 3000, and that runs too.
        m_now = next->second.due;
        std::function<void()> action = std::move(next->second.action);
        m_pending.erase(next);
        action();
    }
    m_now = target;
}
