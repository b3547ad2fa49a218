#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <vector>

/// Watches for the program's message boxes while a test runs, notes what each shows and
/// dismisses it with its OK button, so that a test can raise a failure and go on.
class BoxWatcher : public QObject {
public:
    struct Seen {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QStringList buttons;
        Qt::WindowModality modality;
        QWidget *parent;
        QWindow *transientParent;
        int openBoxes;   // boxes on view at that moment, this one included
    };

    /// `onBox` runs while a box is up, before it is dismissed; the number of the box is given.
    explicit BoxWatcher(std::function<void(int)> onBox = {}) : m_onBox(std::move(onBox))
    {
        connect(&m_timer, &QTimer::timeout, this, &BoxWatcher::look);
        m_timer.start(5);
    }

    std::vector<Seen> seen;

private:
    void look()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || m_handled.contains(box))
            return;
        m_handled.append(box);
        Seen s{box->windowTitle(), box->text(), box->icon(), {}, box->windowModality(), box->parentWidget(),
               box->windowHandle() ? box->windowHandle()->transientParent() : nullptr, 0};
        for (QAbstractButton *b : box->buttons())
            s.buttons << b->text();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox *>(w) && w->isVisible())
                ++s.openBoxes;
        seen.push_back(s);
        QPointer<QMessageBox> guard(box);
        if (m_onBox)
            m_onBox(int(seen.size()));
        // A box opened by onBox was dismissed inside it; this one goes next.
        if (guard) {
            if (QAbstractButton *ok = guard->button(QMessageBox::Ok))
                ok->click();
            else
                guard->reject();
        }
    }

    QTimer m_timer;
    std::function<void(int)> m_onBox;
    QList<QPointer<QMessageBox>> m_handled;
};
