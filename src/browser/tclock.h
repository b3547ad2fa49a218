#pragma once

#include <functional>
#include <map>

#include <QtGlobal>

/// The time source of the main window's timed behaviour (type-ahead pauses, hint delays), so that
/// tests can move time on by hand instead of waiting.
class TClock {
public:
    using Ticket = int;

    virtual ~TClock() = default;

    /// Milliseconds on a steady scale; only differences mean anything.
    virtual qint64 msecs() const = 0;

    /// Runs `action` once, `delay` milliseconds from now, on the user-interface thread.
    virtual Ticket schedule(qint64 delay, std::function<void()> action) = 0;

    /// Forgets a scheduled action that has not run yet; an unknown ticket is ignored.
    virtual void cancel(Ticket ticket) = 0;
};

/// The real clock: a steady timer and the toolkit's single-shot timers.
TClock &systemClock();

/// A clock that stands still until advance() moves it, running the actions that fall due.
class TManualClock : public TClock {
public:
    qint64 msecs() const override { return m_now; }
    Ticket schedule(qint64 delay, std::function<void()> action) override;
    void cancel(Ticket ticket) override;

    /// Moves time on by `delta` milliseconds, running every action due by then in time order.
    void advance(qint64 delta);

private:
    struct Pending {
        qint64 due;
        std::function<void()> action;
    };
    qint64 m_now = 1000000;
    Ticket m_nextTicket = 1;
    std::map<Ticket, Pending> m_pending;
};
