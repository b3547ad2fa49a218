#pragma once

#include <QObject>

class QSocketNotifier;

/// The signals by which the desktop ends the session: a logout or shutdown sends SIGTERM, a
/// closed terminal SIGHUP, Ctrl+C in one SIGINT. Caught from construction on, they are handed to
/// the message loop through a self-pipe and reported by `ended` once taking them is switched on;
/// a hang-up or interrupt that the starter chose to ignore stays ignored, as with nohup. One
/// watch per process; the signals' former handling comes back when it is destroyed.
class SessionEndWatch : public QObject {
    Q_OBJECT

public:
    explicit SessionEndWatch(QObject *parent = nullptr);
    ~SessionEndWatch() override;

    /// Whether the signals that arrived are reported (they wait in the pipe meanwhile).
    void setTaking(bool taking);

signals:
    void ended();

private:
    QSocketNotifier *m_notifier = nullptr;
};
