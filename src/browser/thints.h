#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

#include "browser/tclock.h"

/// The hints of a window's controls: a control's tool-tip text is shown when the pointer has
/// rested on it for ShowPause, and hidden after HidePause or as soon as the pointer leaves it.
/// Controls without a text show nothing. The toolkit's own tool-tip timing is switched off for the
/// controls watched.
class THints : public QObject {
    Q_OBJECT

public:
    explicit THints(QObject *parent = nullptr);
    ~THints() override;

    static constexpr qint64 ShowPause = 500;
    static constexpr qint64 HidePause = 2500;

    /// Watches a control and everything inside it.
    void watch(QWidget *control);

    void setClock(TClock *clock);

    /// The control whose hint is on view, or nullptr.
    QWidget *shownFor() const { return m_shown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *controlOf(QObject *watched) const;
    void pointerAt(QWidget *control, const QPoint &globalPos);
    void pointerLeft();
    void show();
    void hide();
    void cancelTimer();

    TClock *m_clock;
    std::vector<QWidget *> m_controls;
    QPointer<QWidget> m_under; // the control under the pointer
    QPointer<QWidget> m_shown; // the control whose hint is on view
    bool m_done = false;       // the hint of m_under has been shown and hidden again
    QPoint m_globalPos;
    TClock::Ticket m_timer = 0;
};
