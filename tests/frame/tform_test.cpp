// The window base and the application object's handling of windows: layouts loaded onto the
// window itself, creation failures, the secondary-window protocol, the run step and shutdown.

#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "support/boxwatcher.h"
#include "content/exceptions.h"
#include "frame/tapplication.h"

namespace {

QStringList g_destroyed; // windows destroyed, in order, with their visibility then
// Makes TTestMain::FormCreate fail; it has to be set before the form is created, and cleanup()
// resets it.
bool g_failInCreate = false;

} // namespace

/// A control class of the program's own, named in a layout.
class TMarker : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
};

// The main window of these tests. It records whether its creation handler ran and how often
// Button1 was clicked, so that the order of binding and creation can be checked.
class TTestMain : public TForm {
    Q_OBJECT

public:
    TTestMain() : TForm(controls()) {}
    ~TTestMain() override { g_destroyed << objectName() + (isVisible() ? u":shown"_qs : u":hidden"_qs); }

    bool createRan = false;
    int button1Clicks = 0;

    // Static because it is called for the base class's constructor argument, before the form
    // itself exists. The table is static as well, so it outlives the call.
    static ControlClasses controls()
    {
        static constexpr ControlClass classes[] = {{"TMarker", makeControl<TMarker>}};
        return classes;
    }

protected:
    void bindEvents() override
    {
        // Looked up by name and type; control() throws if the layout has no such button. This
        // connection is in place before FormCreate runs.
        connect(control<QPushButton>("Button1"), &QPushButton::clicked, this, [this] { ++button1Clicks; });
    }

    void FormCreate(QObject *Sender) override
    {
        (void)Sender;
        // Set before the failure, so a test can tell a handler that failed from one that was not
        // called.
        createRan = true;
        if (g_failInCreate)
            throw EInOutError(WinError::PathNotFound);
    }

    friend class TFormTest;
};

// The secondary window of these tests, opened over a disabled main window.
class TTestTool : public TForm {
    Q_OBJECT

public:
    ~TTestTool() override { g_destroyed << objectName() + (isVisible() ? u":shown"_qs : u":hidden"_qs); }

protected:
    void FormClose(QObject *Sender, TCloseAction &Action) override
    {
        (void)Sender;
        (void)Action;
        // The other half of the protocol: whoever opens this window disables the main one, and
        // closing it gives the input back. MainForm must therefore still exist when this window
        // closes. Action stays as it came, and the window is hidden and can be shown again.
        MainForm->setEnabled(true);
    }
};

// This class and the three after it each fail at a different point of loading: no layout at all, a
// property value that is not known, a layout that breaks off, and a control class that is not
// registered.
class TTestMissing : public TForm {
    Q_OBJECT
};
class TTestBadPosition : public TForm {
    Q_OBJECT
};
class TTestTruncated : public TForm {
    Q_OBJECT
};
class TTestUnknownClass : public TForm {
    Q_OBJECT
};

class TFormTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        // Shutdown comes first because the destructors of the forms still write to g_destroyed;
        // cleared earlier, the list would carry their entries into the next test.
        Application->shutdown();
        g_destroyed.clear();
        g_failInCreate = false;
    }

    void layoutIsLoadedOntoTheFormItself()
    {
        Application->CreateForm<TTestMain>(MainForm);
        auto *form = qobject_cast<TTestMain *>(MainForm);
        QVERIFY(form);
        // Three names are kept apart: the layout is found by the class name in upper case, the
        // object name lacks the leading T, and the caption comes from the layout.
        QCOMPARE(form->layoutName(), u"TTESTMAIN"_qs);
        QCOMPARE(form->objectName(), u"TestMain"_qs);
        QCOMPARE(form->windowTitle(), u"MainForm"_qs);
        QCOMPARE(form->size(), QSize(536, 348));
        QVERIFY(!form->isVisible());
        QVERIFY(form->createRan);

        auto *marker = form->findChild<TMarker *>(u"Marker1"_qs);
        QVERIFY(marker);
        // The control is a direct child of the form, with no container between them, so its layout
        // coordinates are those of the form.
        QCOMPARE(marker->parentWidget(), form);
        QCOMPARE(marker->geometry(), QRect(8, 80, 50, 30));

        // The first window is the main window: no frame, and its native title is the
        // application's title while its caption stays the layout's.
        QCOMPARE(Application->mainForm(), form);
        QVERIFY(form->windowFlags() & Qt::FramelessWindowHint);
        // The native window exists already, although the form has not been shown.
        QCOMPARE(form->windowHandle()->title(), Application->Title());

        // Both ways of a failed lookup throw: Label1 exists but is not a button, and Button9 does
        // not exist.
        QVERIFY_THROWS_EXCEPTION(Exception, form->control<QPushButton>("Label1"));
        QVERIFY_THROWS_EXCEPTION(Exception, form->control<QPushButton>("Button9"));
    }

    void layoutFailuresLeaveTheRequest_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("message");
        // The number picks the case in the test below, since the form's class is a template
        // argument and cannot be a column of the table.
        QTest::newRow("missing") << 0 << u"Resource TTESTMISSING not found"_qs;
        QTest::newRow("bad position")
            << 1 << u"Error reading TTESTBADPOSITION: Invalid property value poSomewhere"_qs;
        QTest::newRow("truncated") << 2 << u"Error reading TTESTTRUNCATED"_qs;
        QTest::newRow("unknown class")
            << 3 << u"Error reading TTESTUNKNOWNCLASS: Class TNoSuchControl not found"_qs;
    }

    void layoutFailuresLeaveTheRequest()
    {
        QFETCH(int, form);
        QFETCH(QString, message);
        // A window that loads well comes first, so that the count of forms at the end shows
        // whether a failed one was left in the list.
        Application->CreateForm<TTestMain>(MainForm);
        TForm *reference = reinterpret_cast<TForm *>(this); // anything but nullptr
        QString caught;
        try {
            switch (form) {
            case 0:
                Application->CreateForm<TTestMissing>(reference);
                break;
            case 1:
                Application->CreateForm<TTestBadPosition>(reference);
                break;
            case 2:
                Application->CreateForm<TTestTruncated>(reference);
                break;
            case 3:
                Application->CreateForm<TTestUnknownClass>(reference);
                break;
            }
        } catch (const Exception &failure) {
            caught = QString::fromStdString(failure.message());
        }
        // Only the beginning is compared: for the truncated layout the row leaves open what
        // follows the layout's name.
        QVERIFY2(caught.startsWith(message), qPrintable(caught));
        // The pointer was not null before the call, so CreateForm itself must have cleared it on
        // failure.
        QCOMPARE(reference, nullptr);
        QCOMPARE(Application->forms().size(), size_t(1));
    }

    void creationHandlerFailureIsShownAndCreationGoesOn()
    {
        g_failInCreate = true;
        BoxWatcher watcher;
        Application->CreateForm<TTestMain>(MainForm);
        // Checked right after CreateForm returns: the box was shown and closed inside it, and the
        // failure did not come out to the caller.
        QCOMPARE(watcher.seen.size(), size_t(1));
        const BoxWatcher::Seen &box = watcher.seen[0];
        QCOMPARE(box.text, u"Invalid filename."_qs);
        QCOMPARE(box.title, Application->Title());
        QCOMPARE(box.icon, QMessageBox::Critical);
        // No window is on view yet: the box stands alone.
        QCOMPARE(box.transientParent, nullptr);
        QCOMPARE(box.parent, nullptr);

        auto *form = qobject_cast<TTestMain *>(MainForm);
        // Unlike a layout failure, a failing creation handler leaves the form in place, and it
        // still becomes the main window.
        QVERIFY(form && form->createRan);
        QCOMPARE(Application->mainForm(), form);
        // The bindings were made before the handler ran, and stay.
        form->control<QPushButton>("Button1")->click();
        QCOMPARE(form->button1Clicks, 1);
    }

    void secondaryWindowProtocol()
    {
        // The order matters: the first form created becomes the main window, and those after it
        // are secondary.
        Application->CreateForm<TTestMain>(MainForm);
        Application->CreateForm<TTestTool>(Articles);
        auto *main = qobject_cast<TTestMain *>(MainForm);
        TForm *tool = Articles;

        QCOMPARE(tool->windowType(), Qt::Tool);
        QVERIFY(!(tool->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        // Equal minimum and maximum sizes fix the window at 200 by 100.
        QCOMPARE(tool->minimumSize(), QSize(200, 100));
        QCOMPARE(tool->maximumSize(), QSize(200, 100));
        // Without a widget parent the main window does not own this one; only the native windows
        // are tied, which keeps the tool above the main window.
        QCOMPARE(tool->parentWidget(), nullptr);
        QCOMPARE(tool->windowHandle()->transientParent(), main->windowHandle());
        QCOMPARE(tool->Position(), TPosition::poScreenCenter);

        main->setVisible(true);
        QTRY_VERIFY(main->isActiveWindow());
        auto *button1 = main->control<QPushButton>("Button1");
        // The click also gives the button the focus, which has to come back to it when the tool
        // closes.
        QTest::mouseClick(button1, Qt::LeftButton);
        QCOMPARE(main->button1Clicks, 1);
        QCOMPARE(QApplication::focusWidget(), button1);

        // Opening: shown centred and active, then the main window disabled.
        tool->setVisible(true);
        MainForm->setEnabled(false);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QSize outer = tool->frameGeometry().size();
        // The frame is centred, not the area inside it. On a screen of 800 by 800 an outer size of
        // 200 by 100 would put the corner at (300, 350).
        QCOMPARE(tool->frameGeometry().topLeft(),
                 QPoint((screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2));
        QVERIFY(tool->isEnabled());
        QTRY_VERIFY(tool->isActiveWindow());
        QCOMPARE(QApplication::focusWidget(), tool->findChild<QWidget *>(u"Edit1"_qs));

        // The disabled main window takes no input.
        QTest::mouseClick(button1, Qt::LeftButton);
        QCOMPARE(main->button1Clicks, 1);

        auto *edit2 = tool->findChild<QLineEdit *>(u"Edit2"_qs);
        // Focus and position are changed from what the first opening gave, so that the second
        // opening can show whether they are kept.
        edit2->setFocus();
        tool->move(10, 20);
        // Read back, as the window system may have placed the window elsewhere than asked.
        const QPoint left = tool->pos();

        // Closing: the close handler enables the main window, which takes the activation back
        // with the focus where it was.
        const WId native = tool->winId();
        tool->close();
        QVERIFY(!tool->isVisible());
        QVERIFY(main->isEnabled());
        // The close handler has run by the time close() returns, but activation comes from the
        // window system and has to be waited for.
        QTRY_VERIFY(main->isActiveWindow());
        QCOMPARE(QApplication::focusWidget(), button1);

        // Shown again: where it was left, not centred, the focus on the control that had it.
        tool->setVisible(true);
        QCOMPARE(tool->winId(), native);
        QCOMPARE(tool->pos(), left);
        QTRY_VERIFY(tool->isActiveWindow());
        QCOMPARE(QApplication::focusWidget(), edit2);
    }

    void disabledWindowKeepsItsLook()
    {
        Application->CreateForm<TTestMain>(MainForm);
        auto *button = MainForm->findChild<QPushButton *>(u"Button1"_qs);
        auto *label = MainForm->findChild<QWidget *>(u"Label1"_qs);
        // A palette of the label's own, while the button inherits its colours: the two cases have
        // to be restored differently.
        QPalette own = label->palette();
        own.setColor(QPalette::WindowText, Qt::red);
        label->setPalette(own);
        MainForm->setVisible(true);
        // The reference picture for the end of the test.
        const QImage enabled = MainForm->grab().toImage();

        // Disabled, the controls draw with their active colours (the style may still shade a
        // bevel of its own).
        MainForm->setEnabled(false);
        // The button is truly disabled; only its look stays.
        QVERIFY(!button->isEnabled());
        for (auto role : {QPalette::ButtonText, QPalette::Button, QPalette::Text, QPalette::Base})
            QCOMPARE(button->palette().color(QPalette::Disabled, role),
                     button->palette().color(QPalette::Active, role));
        QCOMPARE(label->palette().color(QPalette::Disabled, QPalette::WindowText), QColor(Qt::red));

        // Enabled again, every control has the palette it had: its own, or the inherited one,
        // which follows the window's again.
        MainForm->setEnabled(true);
        // Were the button left with a palette set on it, it would no longer follow the window's,
        // and the blue below would not reach it.
        QVERIFY(!button->testAttribute(Qt::WA_SetPalette));
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::red));
        QPalette changed = MainForm->palette();
        changed.setColor(QPalette::ButtonText, Qt::blue);
        MainForm->setPalette(changed);
        QCOMPARE(button->palette().color(QPalette::ButtonText), QColor(Qt::blue));
        // Shows that the pictures do differ when a colour does, so the equality that follows means
        // something.
        QVERIFY(MainForm->grab().toImage() != enabled);
        // An empty palette takes the window's own colours away again.
        MainForm->setPalette(QPalette());
        QCOMPARE(MainForm->grab().toImage(), enabled);
    }

    void failureWhileSecondaryIsOpenLeavesTheMainWindowDisabled()
    {
        Application->CreateForm<TTestMain>(MainForm);
        Application->CreateForm<TTestTool>(Articles);
        MainForm->setVisible(true);
        Articles->setVisible(true);
        MainForm->setEnabled(false);
        QTRY_VERIFY(Articles->isActiveWindow());
        auto *edit2 = Articles->findChild<QLineEdit *>(u"Edit2"_qs);
        edit2->setFocus();

        bool blocked = false;
        // Sampled while the box is up, since both signs of blocking are gone once it closes.
        BoxWatcher watcher(
            [&](int) { blocked = !Articles->isEnabled() || QApplication::activeModalWidget() != nullptr; });
        // Thrown from the event loop, which runs inside the wait below, and not from the test
        // function itself.
        QTimer::singleShot(0, Articles, [] { throw EFOpenError("Cannot open file x.bmp"); });
        QTRY_COMPARE(watcher.seen.size(), size_t(1));
        QCOMPARE(watcher.seen[0].text, u"Cannot open file x.bmp."_qs);
        QCOMPARE(watcher.seen[0].transientParent, Articles->windowHandle());
        QCOMPARE(watcher.seen[0].parent, nullptr);
        QCOMPARE(watcher.seen[0].modality, Qt::ApplicationModal);
        QVERIFY(blocked);

        QTRY_VERIFY(Articles->isActiveWindow());
        QVERIFY(Articles->isEnabled());
        // The box must give back the state it found: enabling every window at its end would open
        // the main one behind the tool.
        QVERIFY(!MainForm->isEnabled());
        QCOMPARE(QApplication::focusWidget(), edit2);
    }

    void runShowsTheMainWindowAndShutdownDestroysLastFirst()
    {
        Application->CreateForm<TTestMain>(MainForm);
        Application->CreateForm<TTestTool>(Articles);
        TForm *main = MainForm;
        QRect geometry;
        Qt::WindowStates state;
        QString focus; // the control's name: the control itself is gone after the run
        bool active = false;
        // Activation comes from the window system in its own time: wait for it inside the loop.
        QTimer poll;
        // At most 500 rounds of 10 ms, about five seconds. After that the test goes on without
        // activation and fails on `active` below instead of hanging in the loop.
        int polls = 0;
        // What the test needs to know of the windows is copied out here, because they are
        // destroyed before Run() returns.
        connect(&poll, &QTimer::timeout, main, [&] {
            if (!main->isActiveWindow() && ++polls < 500)
                return;
            poll.stop();
            geometry = main->geometry();
            state = main->windowState();
            if (QWidget *f = QApplication::focusWidget())
                focus = f->objectName();
            active = main->isActiveWindow();
            // The close command of the taskbar entry works while a secondary window is open.
            Articles->setVisible(true);
            MainForm->setEnabled(false);
            MainForm->close();
        });
        // Started before Run(), but it can fire only once the loop runs there.
        poll.start(10);
        Application->Run();

        QCOMPARE(geometry, QGuiApplication::primaryScreen()->geometry());
        QVERIFY(state & Qt::WindowFullScreen);
        QVERIFY(active);
        // The first control in the layout's tab order.
        QCOMPARE(focus, u"Button2"_qs);

        // The tool was created last and goes first. It was on view when the main window closed,
        // yet both are hidden before they are destroyed.
        QCOMPARE(g_destroyed, QStringList({u"TestTool:hidden"_qs, u"TestMain:hidden"_qs}));
        // The pointers handed to CreateForm are cleared along with their windows, so none is left
        // dangling.
        QCOMPARE(MainForm, nullptr);
        QCOMPARE(Articles, nullptr);
        QCOMPARE(Application->mainForm(), nullptr);
    }
};

int main(int argc, char **argv)
{
    TApplication application(argc, argv);
    TFormTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tform_test.moc"
