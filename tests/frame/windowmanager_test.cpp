// The program itself under a real window manager (openbox on the X display that the test command
// starts, named by STRANARIUM_TEST_DISPLAY), driven as a user drives it with the mouse and the
// keyboard through xdotool. It covers what an offscreen run cannot show: which window the window
// manager activates, and where the keys then go.

#include <csignal>
#include <filesystem>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The main window's title is the executable's name; the secondary windows show their captions.
const QString MainTitle = u"Странарий"_qs;
const QString ArticlesCaption = u"Статьи"_qs;
const QString AboutCaption = u"О программе"_qs;
const QString ViewerTitle = u"viewer"_qs;

// Where the layout puts what the tests click, in screen pixels of the full-screen main window:
// «Статьи», «О программе», and a spot on the map that no secondary window covers.
const QPoint ArticlesButton(743, 470);
const QPoint AboutButton(743, 520);
const QPoint OnTheMap(300, 100);

// The desktop's application for every article type: it notes the file it was given and its own
// process, then shows the name in a small window of its own until it is closed.
const char ViewerScript[] = R"(#!/bin/sh
printf '%s\n' "$1" >> "$(dirname "$0")/opened.log"
echo $$ >> "$(dirname "$0")/viewers.pid"
exec xmessage -title viewer "$1"
)";

} // namespace

class WindowManagerTest : public QObject {
    Q_OBJECT

private:
    QString m_display;
    QTemporaryDir m_folder; // the working folder with a copy of the sample database
    QTemporaryDir m_home;   // the user's data, configuration and runtime folders
    QProcess m_program;
    QProcess m_spy; // follows the window manager's active window

    QProcessEnvironment desktopEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DISPLAY"_qs, m_display);
        env.insert(u"QT_QPA_PLATFORM"_qs, u"xcb"_qs);
        env.insert(u"XDG_DATA_HOME"_qs, m_home.filePath(u"data"_qs));
        env.insert(u"XDG_CONFIG_HOME"_qs, m_home.filePath(u"config"_qs));
        env.insert(u"XDG_RUNTIME_DIR"_qs, m_home.filePath(u"runtime"_qs));
        // No desktop named: the opener goes by the user's own associations above.
        env.remove(u"XDG_CURRENT_DESKTOP"_qs);
        env.remove(u"DESKTOP_SESSION"_qs);
        return env;
    }

    QString xdotool(const QStringList &arguments) const
    {
        QProcess tool;
        tool.setProcessEnvironment(desktopEnvironment());
        tool.start(u"xdotool"_qs, arguments);
        if (!tool.waitForFinished(10000))
            return QString();
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    QString activeTitle() const { return xdotool({u"getactivewindow"_qs, u"getwindowname"_qs}); }

    void click(QPoint at) const
    {
        xdotool({u"mousemove"_qs, QString::number(at.x()), QString::number(at.y()), u"click"_qs, u"1"_qs});
    }

    void keys(const QStringList &names) const { xdotool(QStringList{u"key"_qs} + names); }

    /// The names of the files that the desktop's application was given, in order.
    QStringList opened() const
    {
        QFile log(m_home.filePath(u"opened.log"_qs));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QStringList names;
        for (const QString &line : QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts))
            names << QFileInfo(line).fileName();
        return names;
    }

    /// How often the active window has changed since the spy started.
    int activations() { return int(m_spy.peek(1 << 20).count('\n')); }

    /// Clicks on the main window, and waits until the window manager has taken the click: the
    /// activation has moved at least once since.
    void clickTheMainWindow()
    {
        const int before = activations();
        click(OnTheMap);
        QTRY_VERIFY_WITH_TIMEOUT(activations() > before, 10000);
    }

private slots:
    void initTestCase()
    {
#ifndef STRANARIUM_PROGRAM
        QSKIP("the program is not part of this build");
#else
        m_display = qEnvironmentVariable("STRANARIUM_TEST_DISPLAY");
        if (m_display.isEmpty())
            QSKIP(
                "no desktop to run on: the test command starts one and names it in STRANARIUM_TEST_DISPLAY");
        QVERIFY(m_folder.isValid() && m_home.isValid());
        std::filesystem::copy(STRANARIUM_SAMPLE_DIR "/database",
                              std::filesystem::path(m_folder.path().toStdString()) / "database",
                              std::filesystem::copy_options::recursive);
        QDir home(m_home.path());
        QVERIFY(home.mkpath(u"data/applications"_qs) && home.mkpath(u"config"_qs) &&
                home.mkpath(u"runtime"_qs));
        QFile::setPermissions(home.filePath(u"runtime"_qs),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        QFile viewer(home.filePath(u"viewer.sh"_qs));
        QVERIFY(viewer.open(QIODevice::WriteOnly));
        viewer.write(ViewerScript);
        viewer.close();
        viewer.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile entry(home.filePath(u"data/applications/stranarium-test-viewer.desktop"_qs));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Viewer\nExec=%1 %f\n"
                                   "MimeType=text/plain;text/html;application/pdf;\n")
                        .arg(viewer.fileName())
                        .toUtf8());
        entry.close();
        const QByteArray defaults = "[Default Applications]\n"
                                    "text/plain=stranarium-test-viewer.desktop\n"
                                    "text/html=stranarium-test-viewer.desktop\n"
                                    "application/pdf=stranarium-test-viewer.desktop\n";
        for (const QString &place : {u"config/mimeapps.list"_qs, u"data/applications/mimeapps.list"_qs}) {
            QFile list(home.filePath(place));
            QVERIFY(list.open(QIODevice::WriteOnly));
            list.write(defaults);
        }

        m_spy.setProcessEnvironment(desktopEnvironment());
        m_spy.start(u"xprop"_qs, {u"-spy"_qs, u"-root"_qs, u"_NET_ACTIVE_WINDOW"_qs});
        QVERIFY2(m_spy.waitForStarted(), "xprop is missing");
#endif
    }

    void init()
    {
        QFile::remove(m_home.filePath(u"opened.log"_qs));
        m_program.setProcessEnvironment(desktopEnvironment());
        m_program.setWorkingDirectory(m_folder.path());
        m_program.start(QStringLiteral(STRANARIUM_PROGRAM), {});
        QVERIFY2(m_program.waitForStarted(), qPrintable(m_program.errorString()));
        QTRY_COMPARE_WITH_TIMEOUT(activeTitle(), MainTitle, 60000);
        // Full screen from the top left corner, where the clicks of the tests aim.
        QTRY_VERIFY_WITH_TIMEOUT(
            xdotool({u"getactivewindow"_qs, u"getwindowgeometry"_qs}).contains(u"Position: 0,0"_qs), 60000);
    }

    void cleanup()
    {
        if (m_program.state() == QProcess::Running) {
            m_program.terminate();
            if (!m_program.waitForFinished(30000))
                m_program.kill();
        }
        m_program.waitForFinished();
        // What the program said is shown when it matters only: the viewers stopped here are
        // noted by the opener on the way.
        if (QTest::currentTestFailed())
            qInfo().noquote() << "the program's error output:"
                              << QString::fromLocal8Bit(m_program.readAllStandardError());
        QFile pids(m_home.filePath(u"viewers.pid"_qs));
        if (pids.open(QIODevice::ReadOnly)) {
            for (const QByteArray &pid : pids.readAll().split('\n'))
                if (pid.toInt() > 0)
                    ::kill(pid.toInt(), SIGTERM);
            pids.remove();
        }
    }

    void cleanupTestCase()
    {
        m_spy.kill();
        m_spy.waitForFinished();
    }

    // A click on the disabled main window leaves the secondary window active: Alt+F4 closes it,
    // not the program, and the main window then takes the keys again (Enter on the button that
    // opened it opens it once more).
    void clickOnTheBlockedMainWindowKeepsTheSecondaryActive_data()
    {
        QTest::addColumn<QPoint>("button");
        QTest::addColumn<QString>("caption");
        QTest::newRow("articles") << ArticlesButton << ArticlesCaption;
        QTest::newRow("about") << AboutButton << AboutCaption;
    }

    void clickOnTheBlockedMainWindowKeepsTheSecondaryActive()
    {
        QFETCH(QPoint, button);
        QFETCH(QString, caption);
        click(button);
        QTRY_COMPARE_WITH_TIMEOUT(activeTitle(), caption, 10000);

        clickTheMainWindow();
        QTRY_COMPARE_WITH_TIMEOUT(activeTitle(), caption, 10000);

        keys({u"alt+F4"_qs});
        QTRY_COMPARE_WITH_TIMEOUT(activeTitle(), MainTitle, 10000);
        keys({u"Return"_qs});
        QTRY_COMPARE_WITH_TIMEOUT(activeTitle(), caption, 10000);
        QCOMPARE(m_program.state(), QProcess::Running);
    }

    // Keys typed after the click go to the articles list. The sample's articles folder lists
    // История, ИСТОЧНИКИ.txt, Как читать карты.txt, ...: Down goes from the first to the second.
    void keysAfterAClickOnTheMainWindowReachTheArticles()
    {
        click(ArticlesButton);
        QTRY_COMPARE_WITH_TIMEOUT(activeTitle(), ArticlesCaption, 10000);
        clickTheMainWindow();
        QTRY_COMPARE_WITH_TIMEOUT(activeTitle(), ArticlesCaption, 10000);
        keys({u"Down"_qs, u"Return"_qs});
        QTRY_COMPARE_WITH_TIMEOUT(opened(), QStringList{u"ИСТОЧНИКИ.txt"_qs}, 10000);
    }

    // The keyboard user reads one article after another: the viewer closed (or the properties
    // window), the articles window has the keys again.
    void keyboardUserReadsOneArticleAfterAnother()
    {
        click(ArticlesButton);
        QTRY_COMPARE_WITH_TIMEOUT(activeTitle(), ArticlesCaption, 10000);
        keys({u"Down"_qs, u"Return"_qs});
        QTRY_COMPARE_WITH_TIMEOUT(opened(), QStringList{u"ИСТОЧНИКИ.txt"_qs}, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(activeTitle(), ViewerTitle, 10000);

        keys({u"alt+F4"_qs});
        QTRY_COMPARE_WITH_TIMEOUT(activeTitle(), ArticlesCaption, 10000);
        keys({u"Down"_qs, u"alt+Return"_qs});
        QTRY_VERIFY_WITH_TIMEOUT(activeTitle().startsWith(u"Свойства"_qs), 10000);
        keys({u"alt+F4"_qs});
        QTRY_COMPARE_WITH_TIMEOUT(activeTitle(), ArticlesCaption, 10000);
        keys({u"Return"_qs});
        QTRY_COMPARE_WITH_TIMEOUT(opened(), (QStringList{u"ИСТОЧНИКИ.txt"_qs, u"Как читать карты.txt"_qs}),
                                  10000);
        QCOMPARE(m_program.state(), QProcess::Running);
    }

    // Enter with Shift, Ctrl or Alt held clicks none of the main window's buttons, as the window
    // system delivers those keys. Each row takes the focus to a button by Tab from the list, holds
    // each modifier in turn with Return, then moves on with an arrow and presses Return alone on
    // another button: its window is the one on view (the first button opened nothing, or the keys
    // would have gone to its window), and the program still runs (Выход ended nothing).
    void enterWithAModifierClicksNoButton_data()
    {
        QTest::addColumn<int>("tabs");
        QTest::addColumn<QString>("arrow");
        QTest::addColumn<QString>("opens");
        QTest::newRow("Статьи") << 3 << u"Down"_qs << AboutCaption;
        QTest::newRow("О программе") << 4 << u"Up"_qs << ArticlesCaption;
        QTest::newRow("Выход") << 5 << u"Up"_qs << AboutCaption;
    }

    void enterWithAModifierClicksNoButton()
    {
        QFETCH(int, tabs);
        QFETCH(QString, arrow);
        QFETCH(QString, opens);
        QStringList sequence;
        for (int i = 0; i < tabs; ++i)
            sequence << u"Tab"_qs;
        sequence << u"shift+Return"_qs << u"ctrl+Return"_qs << u"alt+Return"_qs << u"shift+KP_Enter"_qs;
        sequence << arrow << u"Return"_qs;
        keys(sequence);
        QTRY_COMPARE_WITH_TIMEOUT(activeTitle(), opens, 10000);
        QCOMPARE(m_program.state(), QProcess::Running);
    }

    // The window manager's minimise command on a secondary window (openbox offers it in every
    // title bar) would leave the disabled main window alone on the screen: the window comes back
    // and Alt+F4 still closes it.
    void minimisedSecondaryWindowComesBack_data()
    {
        clickOnTheBlockedMainWindowKeepsTheSecondaryActive_data();
    }

    void minimisedSecondaryWindowComesBack()
    {
        QFETCH(QPoint, button);
        QFETCH(QString, caption);
        click(button);
        QTRY_COMPARE_WITH_TIMEOUT(activeTitle(), caption, 10000);
        const QString window = xdotool({u"getactivewindow"_qs});
        QVERIFY(!window.isEmpty());
        xdotool({u"windowminimize"_qs, window});
        QTRY_COMPARE_WITH_TIMEOUT(activeTitle(), caption, 10000);
        keys({u"alt+F4"_qs});
        QTRY_COMPARE_WITH_TIMEOUT(activeTitle(), MainTitle, 10000);
        QCOMPARE(m_program.state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(WindowManagerTest)
#include "windowmanager_test.moc"
