#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

/// Types `text` into `target`, one key event with its text per character: the toolkit's
/// key-click helper cannot type Cyrillic.
inline void typeText(QWidget *target, const QString &text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &release);
    }
}
