// The end of the session, seen on the program itself: started on the sample database in a folder
// of its own, it gets the signal by which a logout, a shutdown or its terminal ends it, and is
// expected to shut down as a quit request makes it, with exit code 0 and nothing to say.

#include <csignal>
#include <filesystem>

#include <sys/syscall.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

/// The bit of `number` in the signal masks of /proc/PID/status.
quint64 maskOf(int number)
{
    return quint64(1) << (number - 1);
}

/// A signal mask line ("SigCgt:", "SigIgn:") of the process's status; 0 once it is gone.
quint64 signalMask(qint64 pid, QByteArrayView field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().toULongLong(nullptr, 16);
    }
    return 0;
}

/// Whether the process's main thread sleeps in the poll of an event loop.
bool waitsInPoll(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/syscall").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const long number = file.readAll().split(' ').value(0).toLong();
#ifdef SYS_poll
    if (number == SYS_poll)
        return true;
#endif
    return number == SYS_ppoll;
}

/// The lines of the error output that the program is not answerable for: the offscreen platform
/// cannot raise a window.
QStringList ownLines(const QByteArray &errorOutput)
{
    static const QRegularExpression platform(u"^This plugin does not support "_qs);
    QStringList lines = QString::fromUtf8(errorOutput).split(u'\n', Qt::SkipEmptyParts);
    lines.removeIf([](const QString &line) { return platform.match(line).hasMatch(); });
    return lines;
}

} // namespace

class SessionEndTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_folder;  // the working folder with its copy of the sample database
    QTemporaryDir m_runtime; // the user's runtime folder, which a desktop session provides

    /// Starts the program in the working folder, its end-of-session signals at their defaults
    /// but for those in `ignored`, and waits until its own handlers are in place.
    void start(QProcess &process, std::initializer_list<int> ignored = {}, const QString &folder = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
        env.insert(u"XDG_RUNTIME_DIR"_qs, m_runtime.path());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(folder.isEmpty() ? m_folder.path() : folder);
        const std::vector<int> ignore(ignored);
        // Whatever the test runner inherited (a background job ignores SIGINT), the program
        // starts as a desktop starts it.
        process.setChildProcessModifier([ignore] {
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            for (int number : {SIGTERM, SIGHUP, SIGINT})
                std::signal(number, SIG_DFL);
            for (int number : ignore)
                std::signal(number, SIG_IGN);
        });
        process.start(QStringLiteral(STRANARIUM_PROGRAM), {});
        QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
        const qint64 pid = process.processId();
        QTRY_VERIFY_WITH_TIMEOUT(process.state() != QProcess::Running ||
                                     (signalMask(pid, "SigCgt:") & maskOf(SIGTERM)) != 0,
                                 60000);
        QCOMPARE(process.state(), QProcess::Running);
    }

    /// Waits until the program's loop waits for input.
    static void waitForLoop(QProcess &process)
    {
        const qint64 pid = process.processId();
        QTRY_VERIFY_WITH_TIMEOUT(process.state() != QProcess::Running || waitsInPoll(pid), 60000);
        QCOMPARE(process.state(), QProcess::Running);
    }

    /// Waits for the program's end and checks that it ended as a quit request ends it.
    static void expectQuietEnd(QProcess &process)
    {
        QVERIFY2(process.waitForFinished(60000), "the program is still running");
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(ownLines(process.readAllStandardError()), QStringList());
    }

private slots:
    void initTestCase()
    {
#ifndef STRANARIUM_PROGRAM
        QSKIP("the program is not part of this build");
#endif
        QVERIFY(m_folder.isValid() && m_runtime.isValid());
        std::filesystem::copy(STRANARIUM_SAMPLE_DIR "/database",
                              std::filesystem::path(m_folder.path().toStdString()) / "database",
                              std::filesystem::copy_options::recursive);
    }

    void endsAsAQuitRequestDoes_data()
    {
        // Sent during start-up, as soon as the handlers are in place, the signal waits until the
        // loop runs: the windows are still being made.
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("duringStartUp");
        QTest::newRow("logout while waiting for input") << int(SIGTERM) << false;
        QTest::newRow("terminal closed") << int(SIGHUP) << false;
        QTest::newRow("Ctrl+C in the terminal") << int(SIGINT) << false;
        QTest::newRow("logout during start-up") << int(SIGTERM) << true;
    }

    void endsAsAQuitRequestDoes()
    {
        QFETCH(int, number);
        QFETCH(bool, duringStartUp);
        QProcess process;
        start(process);
        if (!duringStartUp)
            waitForLoop(process);
        const qint64 pid = process.processId();
        QVERIFY(signalMask(pid, "SigCgt:") & maskOf(number));
        ::kill(pid, number);
        expectQuietEnd(process);
    }

    // A logout while a start-up error box waits for its OK (the first country's map is missing)
    // ends the program at once, as at any other time.
    void endsWhileAStartUpErrorBoxIsUp()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const std::filesystem::path database =
            std::filesystem::path(folder.path().toStdString()) / "database";
        std::filesystem::copy(STRANARIUM_SAMPLE_DIR "/database", database,
                              std::filesystem::copy_options::recursive);
        for (const auto &map : std::filesystem::directory_iterator(database / "карты"))
            std::filesystem::remove(map.path());
        QProcess process;
        start(process, {}, folder.path());
        waitForLoop(process); // the box's own: the windows are not made yet
        ::kill(process.processId(), SIGTERM);
        expectQuietEnd(process);
    }

    // Started with hang-ups ignored (nohup), the program leaves them ignored.
    void ignoredHangUpStaysIgnored()
    {
        QProcess process;
        start(process, {SIGHUP});
        waitForLoop(process);
        const qint64 pid = process.processId();
        QVERIFY(signalMask(pid, "SigIgn:") & maskOf(SIGHUP));
        QVERIFY(!(signalMask(pid, "SigCgt:") & maskOf(SIGHUP)));
        ::kill(pid, SIGTERM);
        expectQuietEnd(process);
    }
};

QTEST_GUILESS_MAIN(SessionEndTest)
#include "sessionend_test.moc"
