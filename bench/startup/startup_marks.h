#pragma once

// Time marks that the start-up programs print on their standard output, one per line:
// "<name> <nanoseconds of CLOCK_MONOTONIC>", read by bench_startup; "cpu" gives instead the
// processor time used until the first paint was over, and "resident" the resident memory's peak
// until then, in KiB.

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

/// The process's resident memory at its highest so far (VmHWM), in KiB; 0 when unknown.
inline long long residentPeakKiB()
{
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    long long kib = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %lld kB", &kib) == 1)
            break;
    std::fclose(status);
    return kib;
}

inline void printMark(const char *name, long long at = monotonicNow())
{
    std::printf("%s %lld\n", name, at);
}

/// Notes the first paint of a window: when its paint event comes, and when that whole repaint is
/// over (the next turn of the loop, after the children have painted and the window is flushed).
/// Then runs `done`, which ends the program.
template <class Done> class FirstPaint : public QObject {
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
                    printMark("resident", residentPeakKiB());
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
