/*
 * Turns termination signals into a Qt signal emitted from the event loop, where ordinary code may
 * run. The constructor opens the pipe before installing handlers, and the destructor restores the
 * former actions before closing it, so the handler has an open descriptor to write to. This state
 * is file-wide because a signal handler receives no object.
 */
#include "frame/sessionend.h"

#include <cerrno>
#include <csignal>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {

constexpr int sessionEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

/// The self-pipe between the signal handler and the loop: the handler may only write a byte,
/// the loop reads it. -1 while nothing watches.
int sessionPipe[2] = {-1, -1};
struct sigaction previousActions[std::size(sessionEndSignals)];
bool installed[std::size(sessionEndSignals)] = {};

extern "C" void noteSessionEnd(int)
{
    // The interrupted code may be about to read errno, which a failing write would change.
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a request: the byte that does not fit is not needed.
    [[maybe_unused]] const ssize_t written = ::write(sessionPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

SessionEndWatch::SessionEndWatch(QObject *parent) : QObject(parent)
{
    // On either early return m_notifier stays null, which turns setTaking and the destructor into
    // no-ops. O_NONBLOCK also lets the drain loop below end.
    if (sessionPipe[0] >= 0 || ::pipe2(sessionPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(sessionPipe[0], QSocketNotifier::Read, this);
    m_notifier->setEnabled(false);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Emptying the pipe merges waiting signals: three queued bytes give one ended().
        while (::read(sessionPipe[0], bytes, sizeof bytes) > 0) {}
        emit ended();
    });
    for (std::size_t i = 0; i < std::size(sessionEndSignals); ++i) {
        const int number = sessionEndSignals[i];
        struct sigaction action {};
        action.sa_handler = noteSessionEnd;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        // Only queries, so an ignored signal is never caught, even briefly.
        if (::sigaction(number, nullptr, &previousActions[i]) != 0)
            continue;
        if (number != SIGTERM && previousActions[i].sa_handler == SIG_IGN)
            continue;
        installed[i] = ::sigaction(number, &action, nullptr) == 0;
    }
}

SessionEndWatch::~SessionEndWatch()
{
    if (!m_notifier)
        return;
    for (std::size_t i = 0; i < std::size(sessionEndSignals); ++i) {
        if (installed[i])
            ::sigaction(sessionEndSignals[i], &previousActions[i], nullptr);
        installed[i] = false;
    }
    // The notifier goes before the descriptor it watches is closed.
    delete m_notifier;
    m_notifier = nullptr;
    ::close(sessionPipe[0]);
    ::close(sessionPipe[1]);
    sessionPipe[0] = sessionPipe[1] = -1;
}

void SessionEndWatch::setTaking(bool taking)
{
    if (m_notifier)
        m_notifier->setEnabled(taking);
}
