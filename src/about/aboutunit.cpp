#include "about/aboutunit.h"

#include <QAccessible>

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
