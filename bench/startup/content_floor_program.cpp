// The toolkit's floor with the program's content: a maximised window with plain widgets showing
// what the main window shows at start (a list of the catalogue's 32 rows, a read-only text pane
// with the first country's description, its 640 by 378 map, three buttons), in the main window's
// fonts, painted once, then the end. The content is read from the database in the current folder.

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QWidget>

#include "startup_marks.h"

namespace {

QString fromCp1251(const QByteArray &bytes)
{
    QStringDecoder decoder("windows-1251");
    return decoder.isValid() ? decoder.decode(bytes) : QString::fromLatin1(bytes);
}

QFont fontOf(const char *family, int pixels, bool bold)
{
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

int main(int argc, char **argv)
{
    printMark("main");
    QApplication application(argc, argv);
    printMark("application");
    QWidget window;
    // The window's own background only, as the main window has it: a style sheet would pass to
    // every child and draw them all as flat sheet panels instead of the style's controls.
    QPalette navy = window.palette();
    navy.setColor(QPalette::Window, Qt::darkBlue);
    window.setPalette(navy);
    window.setAutoFillBackground(true);

    auto *list = new QListWidget(&window);
    list->setGeometry(8, 8, 129, 378);
    list->setFont(fontOf("Liberation Mono", 16, true));
    const QStringList names = fromCp1251(readAll(QStringLiteral("database/countries.dat")))
                                  .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString &name : names.mid(0, 32))
        list->addItem(name);
    list->setCurrentRow(0);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // as the country list

    const QString first = names.value(0);
    auto *map = new QLabel(&window);
    map->setGeometry(152, 8, 640, 378);
    map->setPixmap(QPixmap(QStringLiteral("database/карты/%1.bmp").arg(first)));

    auto *text = new QPlainTextEdit(&window);
    text->setGeometry(150, 403, 529, 185);
    text->setReadOnly(true);
    // As the description pane: a vertical scroll bar, always on view, and none across.
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setFont(fontOf("Liberation Sans", 13, true));
    text->setPlainText(fromCp1251(readAll(QStringLiteral("database/страны/%1.txt").arg(first)))
                           .replace(QStringLiteral("\r\n"), QStringLiteral(" ")));

    int top = 453;
    for (const char *caption : {"Статьи", "О программе", "Выход"}) {
        auto *button = new QPushButton(QString::fromUtf8(caption), &window);
        button->setGeometry(693, top, 100, 35);
        button->setFont(fontOf("Terminus (TTF)", 13, false));
        top += 50;
    }

    new FirstPaint(&window, [](QWidget *) { QCoreApplication::quit(); });
    window.showMaximized();
    printMark("shown");
    return application.exec();
}
