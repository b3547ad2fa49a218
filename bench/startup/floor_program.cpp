// The toolkit's floor: one maximised empty widget, painted once, then the end.

#include <QApplication>
#include <QWidget>

#include "startup_marks.h"

int main(int argc, char **argv)
{
    printMark("main");
    QApplication application(argc, argv);
    printMark("application");
    QWidget window;
    new FirstPaint(&window, [](QWidget *) { QCoreApplication::quit(); });
    window.showMaximized();
    printMark("shown");
    return application.exec();
}
