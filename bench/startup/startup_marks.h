#pragma once

// Time marks that the start-up programs print on their standard output, one per line:
// "<name> <nanoseconds of CLOCK_MONOTONIC>", read by bench_startup; "cpu" gives instead the
// processor time used until the first paint was over.

#include <cstdio>
#include <ctime>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

inline long long monotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

/// Processor time the whole process has used so far, all its threads, in nanoseconds.
inline long long processCpuNow()
{
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<long long>(used.tv_sec) * 1000000000LL + used.tv_nsec;
}

inline void printMark(const char *name, long long at = monotonicNow())
{
    std::printf("%s %lld\n", name, at);
}

/// Notes the first paint of a window: when its paint event comes, and when that whole repaint is
/// over (the next turn of the loop, after the children have painted and the window is flushed).
/// Then runs `done`, which ends the program.
template<class Done>
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget *window, Done done) : QObject(window), m_window(window), m_done(done)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            printMark("paint");
            QMetaObject::invokeMethod(
                this,
                [this] {
                    printMark("painted");
                    printMark("cpu", processCpuNow());
                    m_done(m_window);
                    std::fflush(stdout);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget *m_window;
    Done m_done;
    bool m_seen = false;
};
