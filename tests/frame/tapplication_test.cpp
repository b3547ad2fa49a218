// The application object: the title, the error box's text and the box itself, and what a whole
// process does at its end (exit codes and the last-resort report), seen through a small program
// built on the frame.

#include <memory>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include "support/boxwatcher.h"
#include "content/exceptions.h"
#include "frame/tapplication.h"

namespace {

/// A widget that fails on the event type given, after noting that it got the event.
class Failing : public QWidget {
public:
    // Raised before the throw, so an event counts as received even though its handling never
    // returns normally.
    int seen = 0;
    QEvent::Type failOn = QEvent::User;

protected:
    bool event(QEvent *e) override
    {
        // Events of other types go on to QWidget unharmed, so the window can be shown and painted
        // while the chosen type alone fails.
        if (e->type() == failOn) {
            ++seen;
            throw EReadError("Stream read error");
        }
        return QWidget::event(e);
    }
};

// What a run of the child program left behind. An exitCode of -1 means that it did not finish in
// time and -2 that it did not exit normally; the tests expect 0 or 1, so either one fails the
// comparison.
struct ProcessResult {
    int exitCode;
    QStringList lines;
};

// Runs the child program to its end with `mode` as its only argument and collects the non-empty
// lines of its standard output.
ProcessResult runTestProgram(const QString &mode)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Makes the child print each message box and dismiss it. Without it a box would wait for a
    // click that nobody gives, and the run would last until the time limit.
    env.insert(u"STRANARIUM_TEST_AUTO_ACCEPT"_qs, u"1"_qs);
    env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(FRAME_TEST_PROGRAM), {mode});
    if (!process.waitForFinished(60000))
        return {-1, {}};
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    // The exit code means something only after a normal exit, so a crash is mapped to -2 before
    // the code is looked at.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
            out.split(u'\n', Qt::SkipEmptyParts)};
}

} // namespace

class TApplicationTest : public QObject {
    Q_OBJECT

private slots:
    void titleFromExecutable_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        // The part before the first dot is "MyProg"; its first character stays and the rest is
        // lowered, which gives "Myprog".
        QTest::newRow("cut at the first dot") << u"MyProg.Setup.exe"_qs << u"Myprog"_qs;
        QTest::newRow("folder dropped") << u"/usr/bin/Stranarium"_qs << u"Stranarium"_qs;
        // The folder has to go before the cut at the dot: cut first, this path would leave only
        // "/opt/app".
        QTest::newRow("dot in a folder") << u"/opt/app.d/PROG"_qs << u"Prog"_qs;
        QTest::newRow("first kept as it is") << u"sTRANARIUM.bin"_qs << u"stranarium"_qs;
        QTest::newRow("one character") << u"X.exe"_qs << u"X"_qs;
        QTest::newRow("Cyrillic") << u"ПРОГРАММА.exe"_qs << u"Программа"_qs;
        QTest::newRow("nothing before the dot") << u".hidden"_qs << QString();
    }

    void titleFromExecutable()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        // The slot has the same name as the function under test and hides it; the leading ::
        // reaches the global one.
        QCOMPARE(::titleFromExecutable(path), title);
    }

    void errorBoxText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        // Whether a full stop is added depends on the code of the last character alone: above 46
        // it gets one, at 46 or below it does not. Hence "?" (63) gets one and "!" (33) does not.
        QTest::newRow("letter") << u"File not found"_qs << u"File not found."_qs;
        QTest::newRow("digit") << u"I/O error 32"_qs << u"I/O error 32."_qs;
        QTest::newRow("Cyrillic letter") << u"Ошибка"_qs << u"Ошибка."_qs;
        QTest::newRow("colon") << u"Rename to:"_qs << u"Rename to:."_qs;
        QTest::newRow("question mark") << u"Why?"_qs << u"Why?."_qs;
        // This row and the next two stand on both sides of the boundary: 47 is the lowest code
        // that gets a full stop, 46 is the full stop itself, and 45 gets none.
        QTest::newRow("slash, 47") << u"a/"_qs << u"a/."_qs;
        QTest::newRow("full stop, 46") << u"Done."_qs << u"Done."_qs;
        QTest::newRow("hyphen, 45") << u"a-"_qs << u"a-"_qs;
        QTest::newRow("closing parenthesis") << u"(x)"_qs << u"(x)"_qs;
        QTest::newRow("double quote") << u"Error setting path: \"x\""_qs << u"Error setting path: \"x\""_qs;
        QTest::newRow("exclamation mark") << u"Wow!"_qs << u"Wow!"_qs;
        QTest::newRow("space") << u"ends "_qs << u"ends "_qs;
        QTest::newRow("line break") << u"ends\n"_qs << u"ends\n"_qs;
        // An empty message has no last character to judge and stays empty.
        QTest::newRow("empty") << QString() << QString();
    }

    void errorBoxText()
    {
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(::errorBoxText(message), text);
    }

    void shortenedInTheMiddle_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("shortened");
        // A text of exactly the limit is left whole; the "…" appears only from one character more.
        QTest::newRow("at the limit") << u"abcdef"_qs << 6 << u"abcdef"_qs;
        // The "…" counts towards the limit. Of 6 places 5 remain, split into 2 for the head and 3
        // for the tail, the odd one going to the tail.
        QTest::newRow("one over") << u"abcdefg"_qs << 6 << u"ab…efg"_qs;
        QTest::newRow("odd limit") << u"0123456789"_qs << 5 << u"01…89"_qs;
        // A character outside the basic plane is two code units: never cut in two.
        QTest::newRow("pair at the head's end") << u"a😀bcdefgh"_qs << 6 << u"a…fgh"_qs;
        // The tail of 3 units would begin with the second half of the pair. That half is dropped,
        // so the result has 5 units and not 6; in the row above the head loses its half in the
        // same way.
        QTest::newRow("pair at the tail's start") << u"abcdef😀gh"_qs << 6 << u"ab…gh"_qs;
    }

    void shortenedInTheMiddle()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, shortened);
        QCOMPARE(::shortenedInTheMiddle(text, limit), shortened);
    }

    // A message with a name of a megabyte (a catalogue line without a line end) gives a box of a
    // readable size: the beginning and the end of the message with "…" between, wrapped within
    // the screen.
    void hugeMessageIsShortenedInTheMiddle()
    {
        const QString name(1 << 20, u'Ж');
        const QString message = u"Cannot open file database\\карты\\"_qs + name + u".bmp"_qs;
        QSize boxSize;
        int textWidth = 0, labelWidth = 0;
        // The box exists only while ShowException runs, so its sizes have to be taken in this
        // callback, while it is still up.
        BoxWatcher watcher([&](int) {
            QWidget *box = QApplication::activeModalWidget();
            QVERIFY(box);
            boxSize = box->size();
            // The name that Qt's message box gives to the label with its text.
            auto *label = box->findChild<QLabel *>(u"qt_msgbox_label"_qs);
            QVERIFY(label);
            // The narrowest width the text can be wrapped to. Were it greater than the label's
            // real width, a part of the text would be cut off.
            textWidth = label->minimumSizeHint().width();
            labelWidth = label->width();
        });
        Application->ShowException(EFOpenError(message.toStdString()));
        QCOMPARE(watcher.seen.size(), size_t(1));
        QString text = watcher.seen[0].text;
        text.remove(QChar(0x200B)); // where the box may break the name's line
        // The limit holds for the finished text, with the "…" and the added full stop counted in,
        // but without the break marks removed above.
        QCOMPARE(text.size(), ErrorBoxTextLimit);
        QVERIFY(text.startsWith(message.left(100)));
        QVERIFY(text.endsWith(u"ЖЖЖ.bmp."_qs));
        QCOMPARE(text.count(u'…'), 1);
        QVERIFY2(boxSize.width() <= QApplication::primaryScreen()->size().width(),
                 qPrintable(QStringLiteral("%1 wide").arg(boxSize.width())));
        QVERIFY2(textWidth <= labelWidth,
                 qPrintable(QStringLiteral("text %1, label %2").arg(textWidth).arg(labelWidth)));
    }

    // A screen reader hears every part of the box by a name: the text, the button, and the stop
    // icon in Russian as the program's own pictures are named.
    void errorBoxNamesItsIcon()
    {
        QStringList graphics;
        BoxWatcher watcher([&](int) {
            QAccessibleInterface *box =
                QAccessible::queryAccessibleInterface(QApplication::activeModalWidget());
            QVERIFY(box);
            for (int i = 0; i < box->childCount(); ++i) {
                QAccessibleInterface *child = box->child(i);
                auto *label = qobject_cast<QLabel *>(child->object());
                // The text label is a QLabel too, but has no pixmap, so only the icon's name is
                // gathered.
                if (label && !label->pixmap().isNull())
                    graphics << child->text(QAccessible::Name);
            }
        });
        Application->ShowException(EFOpenError("Cannot open file x.bmp"));
        QCOMPARE(watcher.seen.size(), size_t(1));
        // Comparing the whole list also checks that the box has exactly one picture.
        QCOMPARE(graphics, QStringList{u"Ошибка"_qs});
    }

    void lastResortText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("tail");
        QTest::newRow("letter") << u"Resource TMAINFORM not found"_qs << u"Resource TMAINFORM not found."_qs;
        // Unlike the error box, this report adds a full stop after "!" as well; a closing full
        // stop and an empty message are left alone.
        QTest::newRow("exclamation mark gets one too") << u"Wow!"_qs << u"Wow!."_qs;
        QTest::newRow("full stop") << u"Done."_qs << u"Done."_qs;
        QTest::newRow("empty") << QString() << QString();
    }

    void lastResortText()
    {
        QFETCH(QString, message);
        QFETCH(QString, tail);
        // The address is padded to eight upper-case hexadecimal digits: 0x4a2b becomes 00004A2B.
        // The message starts on a line of its own.
        QCOMPARE(::lastResortText("EInOutError", u"stranarium"_qs, 0x4a2bu, message),
                 u"Exception EInOutError in module stranarium at 00004A2B.\n"_qs + tail);
    }

    void failureInAnEventHandlerShowsTheBoxAndTheProgramGoesOn()
    {
        QWidget window;
        auto *edit = new QLineEdit(&window);
        auto *button = new QPushButton(u"Кнопка"_qs, &window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(button);
        int clicks = 0;
        // The click is counted before the failure, so the count tells a slot that ran and failed
        // from one that was not reached.
        connect(button, &QPushButton::clicked, [&] {
            ++clicks;
            throw EInOutError(WinError::FileNotFound);
        });
        window.show();
        QTRY_VERIFY(window.isActiveWindow());
        edit->setFocus();

        // Has to exist before the click: the box opens and closes within mouseClick, and its
        // record is checked right after it without waiting.
        BoxWatcher watcher;
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        QCOMPARE(watcher.seen.size(), size_t(1));
        const BoxWatcher::Seen &box = watcher.seen[0];
        QCOMPARE(box.title, Application->Title());
        QCOMPARE(box.text, u"File not found."_qs);
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QStringList{u"OK"_qs}); // so in Qt's Russian translation too
        QCOMPARE(box.modality, Qt::ApplicationModal);
        QCOMPARE(box.transientParent, window.windowHandle());

        // The focus is back where it was: on the button the click gave it to.
        QTRY_VERIFY(window.isActiveWindow());
        QCOMPARE(QApplication::focusWidget(), button);
        // The exception broke out of the button's own release handling, which must not leave it
        // pressed.
        QVERIFY(!button->isDown());

        // The program goes on: the next event is handled as usual.
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(clicks, 2);
        QCOMPARE(watcher.seen.size(), size_t(2));
    }

    void toolkitTextsAreRussian()
    {
        QTextEdit pane;
        pane.setPlainText(u"текст"_qs);
        pane.selectAll();
        // The caller owns the menu that createStandardContextMenu returns.
        std::unique_ptr<QMenu> menu(pane.createStandardContextMenu());
        QStringList texts;
        for (QAction *action : menu->actions())
            if (!action->isSeparator())
                texts << action->text();
        // Without this check an empty menu would pass the loop below unexamined.
        QVERIFY(!texts.isEmpty());
        for (const QString &text : texts)
            QVERIFY2(text.contains(QRegularExpression(u"[А-Яа-я]"_qs)), qPrintable(text));
    }

    void failureWhileABoxIsUpGetsASecondBox()
    {
        Failing window;
        window.show();
        std::vector<BoxWatcher::Seen> second;
        BoxWatcher watcher([&](int) {
            // A timer does not fire again while its own event is being handled: the box over
            // this one needs a watcher of its own.
            BoxWatcher inner;
            // sendEvent handles the event at once and leaves it to the caller, so it may live on
            // the stack; postEvent below takes ownership and needs one from the heap.
            QEvent again(QEvent::User);
            QCoreApplication::sendEvent(&window, &again);
            second = inner.seen;
        });
        QCoreApplication::postEvent(&window, new QEvent(QEvent::User));
        QTRY_COMPARE(watcher.seen.size(), size_t(1));
        // One event was posted and one sent from within the first box, and both reached the
        // handler.
        QCOMPARE(window.seen, 2);
        QCOMPARE(watcher.seen[0].openBoxes, 1);
        QCOMPARE(second.size(), size_t(1));
        QCOMPARE(second[0].openBoxes, 2);
        QCOMPARE(second[0].text, u"Stream read error."_qs);
    }

    void processEndsWithItsExitCode_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines");
        // %1 is the exception's class and %2 the message as a pattern. The address differs between
        // builds, so any eight digits will do. The child prints a line break as a backslash and an
        // n, and the icon as a number, 3 being QMessageBox::Critical.
        const QString box =
            u"BOX Application Error\\|Exception %1 in module frame_test_program at [0-9A-F]{8}\\.\\\\n%2\\|3\\|OK"_qs;
        QTest::newRow("normal end") << u"run"_qs << 0 << QStringList{u"destroyed TestTool"_qs};
        // The first window already exists when the second one's layout is not found. The box comes
        // first, then that window is still destroyed in order, and the exit code is 1.
        QTest::newRow("missing layout")
            << u"layout"_qs << 1
            << QStringList{box.arg(u"Exception"_qs, u"Resource TTESTMISSING not found\\."_qs),
                           u"destroyed TestTool"_qs};
        // The child throws before it creates a window, so no "destroyed" line follows the box.
        QTest::newRow("failure outside any event")
            << u"throw"_qs << 1 << QStringList{box.arg(u"EInOutError"_qs, u"File not found\\."_qs)};
    }

    void processEndsWithItsExitCode()
    {
        QFETCH(QString, mode);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);
        const ProcessResult result = runTestProgram(mode);
        QCOMPARE(result.exitCode, exitCode);
        // Comes before the loop, which reads both lists by the same index.
        QCOMPARE(result.lines.size(), lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // Anchored at both ends, so that extra text on a line is a failure too.
            const QRegularExpression pattern(u'^' + lines[i] + u'$');
            QVERIFY2(pattern.match(result.lines[i]).hasMatch(), qPrintable(result.lines[i]));
        }
    }
};

int main(int argc, char **argv)
{
    // Made here instead of by QTEST_MAIN, which would create a plain QApplication, while a process
    // may have only one application object.
    TApplication application(argc, argv);
    TApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tapplication_test.moc"
