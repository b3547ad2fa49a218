// Ctrl+P in the main window: the desktop's print dialog for the card of the country on view, from
// whichever control has the focus, and a print to file that gives that country's card.

#include <filesystem>
#include <functional>
#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "browser/mainunit.h"
#include "browser/tbitbtn.h"
#include "browser/tlistbox.h"
#include "browser/tmemo.h"
#include "frame/tapplication.h"
#include "support/boxwatcher.h"
#include "support/cp1251text.h"
#include "support/tempfolder.h"

namespace {

const QStringList Countries = {QStringLiteral("Австрия"), QStringLiteral("Бельгия")};

class StandInForm : public TForm {
public:
    StandInForm() { resize(200, 100); }
};

/// Runs `inDialog` on the print dialog once it is up, while `open` waits in it; false when no
/// dialog came.
bool withPrintDialog(const std::function<void()> &open, const std::function<void(QPrintDialog *)> &inDialog)
{
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        seen = true;
        inDialog(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    poll.start();
    // A bound, not a wait: a dialog that never came leaves the test rather than hanging it.
    QTimer::singleShot(20'000, [&] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    open();
    return seen;
}

} // namespace

class PrintCardTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempFolder> m_dir;
    std::unique_ptr<TMainForm> m_form;
    StandInForm m_articles;
    StandInForm m_about;

    void write(const QString &relative, const QByteArray &bytes)
    {
        QFile file(QString::fromStdString((m_dir->path() / relative.toStdString()).string()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    void picture(const QString &relative, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(QString::fromStdString((m_dir->path() / relative.toStdString()).string()), "BMP"));
    }

private slots:
    void initTestCase()
    {
        Articles = &m_articles;
        About = &m_about;
    }

    void init()
    {
        m_dir = std::make_unique<TempFolder>();
        for (const char *folder : {"карты", "флаги", "гербы", "гимны", "страны"})
            m_dir->folder(std::filesystem::path("database") / folder);
        QByteArray catalogue;
        for (const QString &name : Countries) {
            catalogue += cp1251(name) + "\r\n";
            picture(QStringLiteral("database/карты/%1.bmp").arg(name), {120, 60});
            picture(QStringLiteral("database/флаги/%1.bmp").arg(name), {60, 40});
            picture(QStringLiteral("database/гербы/%1.bmp").arg(name), {30, 40});
            write(QStringLiteral("database/страны/%1.txt").arg(name),
                  cp1251(QStringLiteral("О стране ") + name));
        }
        QVERIFY(QFile::copy(QStringLiteral(STRANARIUM_SAMPLE_DIR "/database/гимны/Австрия.mid"),
                            QStringLiteral("database/гимны/Бельгия.mid")));
        write(QStringLiteral("database/countries.dat"), catalogue);
        m_form = std::make_unique<TMainForm>();
        MainForm = m_form.get();
        m_form->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        QCOMPARE(answeringBoxes([this] { m_form->create(); }), QStringList());
        m_form->setVisible(true);
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }

    void cleanup()
    {
        m_form.reset();
        MainForm = nullptr;
        m_dir.reset();
    }

    void cleanupTestCase()
    {
        Articles = nullptr;
        About = nullptr;
    }

    void ctrlPOpensThePrintDialogForTheCountryOnView_data()
    {
        QTest::addColumn<QString>("focused");
        QTest::newRow("the list") << QStringLiteral("ListBox1");
        QTest::newRow("the description") << QStringLiteral("Memo1");
        QTest::newRow("the toggle") << QStringLiteral("BitBtn1");
    }

    void ctrlPOpensThePrintDialogForTheCountryOnView()
    {
        QFETCH(QString, focused);
        m_form->ListBox1->selectRow(1);
        m_form->ListBox1Click(m_form->ListBox1);
        auto *control = m_form->findChild<QWidget *>(focused);
        QVERIFY(control);
        control->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), control);
        QString docName;
        QWidget *parent = nullptr;
        const bool seen = withPrintDialog([&] { QTest::keyClick(control, Qt::Key_P, Qt::ControlModifier); },
                                          [&](QPrintDialog *dialog) {
                                              docName = dialog->printer()->docName();
                                              parent = dialog->parentWidget();
                                          });
        QVERIFY(seen);
        QCOMPARE(docName, Countries[1]);
        QCOMPARE(parent, m_form.get());
        QVERIFY(!QApplication::activeModalWidget());
    }

    void printToFileGivesTheCardWithWhatLoaded()
    {
        // The country's map is missing: the window reports it once, the card names it and no
        // second error box comes.
        QVERIFY(QFile::remove(QStringLiteral("database/карты/Бельгия.bmp")));
        const QString mapPath = QStringLiteral("database\\карты\\Бельгия.bmp");
        QCOMPARE(answeringBoxes([&] {
                     m_form->ListBox1->setFocus();
                     QTest::keyClick(m_form->ListBox1, Qt::Key_Down);
                 }),
                 QStringList{QStringLiteral("Cannot open file ") + mapPath + u'.'});
        // Off screen, no window manager gives the window back its activation once the box is gone.
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        const QString pdf = QString::fromStdString((m_dir->path() / "Карточка.pdf").string());
        bool seen = false;
        const QStringList boxes = answeringBoxes([&] {
            seen = withPrintDialog([&] { QTest::keyClick(m_form->ListBox1, Qt::Key_P, Qt::ControlModifier); },
                                   [&](QPrintDialog *dialog) {
                                       // The desktop's dialog: print to file, into the file named in
                                       // its field.
                                       auto *printers =
                                           dialog->findChild<QComboBox *>(QStringLiteral("printers"));
                                       auto *file =
                                           dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
                                       QVERIFY(printers && file);
                                       printers->setCurrentIndex(printers->count() - 1);
                                       file->setText(pdf);
                                       dialog->accept();
                                   });
        });
        QVERIFY(seen);
        QCOMPARE(boxes, QStringList());
        QVERIFY(QFile::exists(pdf));
        QProcess text;
        text.start(QStringLiteral("pdftotext"),
                   {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60'000));
        const QString card = QString::fromUtf8(text.readAllStandardOutput()).simplified();
        QVERIFY2(card.startsWith(Countries[1] + QStringLiteral(" Нет карты: Cannot open file ") + mapPath),
                 qPrintable(card));
        QVERIFY2(card.contains(QStringLiteral("Флаг и герб Описание О стране ") + Countries[1]),
                 qPrintable(card));
    }
};

int main(int argc, char **argv)
{
    TApplication application(argc, argv);
    PrintCardTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "printcard_test.moc"
