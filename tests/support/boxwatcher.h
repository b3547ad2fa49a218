#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <vector>

class QWindow;

/// Watches for message boxes while a test runs, notes what each shows and answers it (with OK
/// unless told otherwise), so that a test can raise a failure or a question and go on.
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
        int openBoxes; ///< boxes on view at that moment, this one included
    };

    /// `onBox` runs while a box is up, before it is answered; the number of the box is given.
    explicit BoxWatcher(std::function<void(int)> onBox = {});
    /// Answers every box with `answer`, or with its default button where it has no such button.
    explicit BoxWatcher(QMessageBox::StandardButton answer);

    std::vector<Seen> seen;

    /// The texts of the boxes seen, in order.
    QStringList texts() const;

private:
    void look();

    QTimer m_timer;
    std::function<void(int)> m_onBox;
    QMessageBox::StandardButton m_answer = QMessageBox::Ok;
    QList<QPointer<QMessageBox>> m_handled;
};

/// Runs `action` and answers every box it raises with OK; returns the boxes' texts.
QStringList answeringBoxes(const std::function<void()> &action);
