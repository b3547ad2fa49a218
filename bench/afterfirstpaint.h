#pragma once

#include <functional>
#include <utility>

#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QWidget>

/// Runs `done` once the widget's first paint is over (the next turn of the loop after it).
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget *widget, std::function<void()> done)
        : QObject(widget), m_widget(widget), m_done(std::move(done))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QMetaObject::invokeMethod(this, m_done, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget *m_widget;
    std::function<void()> m_done;
    bool m_seen = false;
};
