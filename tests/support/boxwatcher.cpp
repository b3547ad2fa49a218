#include "support/boxwatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QWindow>

BoxWatcher::BoxWatcher(std::function<void(int)> onBox) : m_onBox(std::move(onBox))
{
    connect(&m_timer, &QTimer::timeout, this, &BoxWatcher::look);
    m_timer.start(5);
}

BoxWatcher::BoxWatcher(QMessageBox::StandardButton answer) : BoxWatcher()
{
    m_answer = answer;
}

QStringList BoxWatcher::texts() const
{
    QStringList out;
    for (const Seen &s : seen)
        out << s.text;
    return out;
}

void BoxWatcher::look()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || m_handled.contains(box))
        return;
    m_handled.append(box);
    Seen s{box->windowTitle(),
           box->text(),
           box->icon(),
           {},
           box->windowModality(),
           box->parentWidget(),
           box->windowHandle() ? box->windowHandle()->transientParent() : nullptr,
           0};
    for (QAbstractButton *b : box->buttons())
        s.buttons << b->text();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox *>(w) && w->isVisible())
            ++s.openBoxes;
    seen.push_back(s);
    qInfo("message box: %s", qPrintable(s.text));
    QPointer<QMessageBox> guard(box);
    if (m_onBox)
        m_onBox(int(seen.size()));
    // A box opened by onBox was answered inside it; this one goes next.
    if (!guard)
        return;
    QAbstractButton *button = guard->button(m_answer);
    if (!button)
        button = guard->defaultButton();
    if (button)
        button->click();
    else
        guard->reject();
}

QStringList answeringBoxes(const std::function<void()> &action)
{
    BoxWatcher watcher;
    action();
    return watcher.texts();
}
