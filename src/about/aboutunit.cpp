#include "about/aboutunit.h"

#include <QAccessible>
#include <QEvent>
#include <QTimer>

#include "frame/tapplication.h"
#include "about/noticeaccessible.h"

TAbout::TAbout() : TForm(controls())
{
    static const bool factoryInstalled = (QAccessible::installFactory(noticeAccessibleFactory), true);
    (void)factoryInstalled;
    // The background is the system's button face, which a layout can only name by value.
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    // The labels' font is taken in while the user looks at the main window, once its first
    // frame is out.
    if (MainForm)
        MainForm->installEventFilter(this);
}

bool TAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == MainForm && event->type() == QEvent::Paint) {
        MainForm->removeEventFilter(this);
        QTimer::singleShot(0, this, &TApplication::prepareBitmapFont);
    }
    return TForm::eventFilter(watched, event);
}

void TAbout::FormClose(QObject *Sender, TCloseAction &Action)
{
    (void)Sender;
    (void)Action;
    MainForm->setEnabled(true);
}

void TAbout::setVisible(bool visible)
{
    if (visible)
        TApplication::addBitmapFont();
    TForm::setVisible(visible);
}
