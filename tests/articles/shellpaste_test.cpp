// Pasting and the trash where other processes and other volumes take part: two pastes of one
// file at once, a paste killed half-way, names as long as a volume takes, full, read-only and
// permission-less volumes, and a move whose original cannot all be removed. The volumes are real
// mounts (tmpfs, a FAT image through FUSE, a read-only bind mount), made where the system lets
// the test mount them; the other pastes are this program started again as a paster.

#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "articles/shell.h"
#include "support/boxwatcher.h"
#include "support/shelltree.h"

namespace {

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

/// A volume mounted on a folder for as long as it lives, unmounted on every way out.
class Mount {
public:
    /// A tmpfs of `options` ("size=1m", "ro") on `where`.
    static std::optional<Mount> tmpfs(const QString &where, const QByteArray &options,
                                      unsigned long flags = 0)
    {
        QDir().mkpath(where);
        if (::mount("tmpfs", QFile::encodeName(where).constData(), "tmpfs", flags, options.constData()) != 0)
            return std::nullopt;
        return Mount(where, true);
    }

    /// A folder mounted on itself again, read-only: its contents can be neither changed nor removed.
    static std::optional<Mount> readOnlyBind(const QString &where)
    {
        const QByteArray path = QFile::encodeName(where);
        if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0)
            return std::nullopt;
        Mount mount(where, true);
        if (::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return std::nullopt;
        return mount;
    }

    /// An exFAT volume on a loop device over an image made for it, mounted through FUSE: it keeps
    /// no permissions of its own, and refuses those it cannot hold (the set-group bit of a shared
    /// folder).
    static std::optional<Mount> exfat(const QString &image, const QString &where)
    {
        const QStringList sbin{QStringLiteral("/sbin"), QStringLiteral("/usr/sbin")};
        const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.exfat"), sbin);
        const QString losetup = QStandardPaths::findExecutable(QStringLiteral("losetup"), sbin);
        const QString fuse = QStandardPaths::findExecutable(QStringLiteral("mount.exfat-fuse"), sbin);
        if (mkfs.isEmpty() || losetup.isEmpty() || fuse.isEmpty() || ::access("/dev/fuse", R_OK | W_OK) != 0)
            return std::nullopt;
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(16 * 1024 * 1024))
            return std::nullopt;
        file.close();
        QDir().mkpath(where);
        QProcess attach;
        attach.start(losetup, {QStringLiteral("-f"), QStringLiteral("--show"), image});
        if (!attach.waitForFinished() || attach.exitCode() != 0)
            return std::nullopt;
        Mount mount(where);
        mount.m_loop = attach.readAllStandardOutput().trimmed();
        if (QProcess::execute(mkfs, {image}) != 0 ||
            QProcess::execute(fuse, {QString::fromLocal8Bit(mount.m_loop), where}) != 0)
            return std::nullopt;
        mount.m_mounted = true;
        return mount;
    }

    Mount(Mount &&other) noexcept
        : m_where(std::exchange(other.m_where, QByteArray())),
          m_loop(std::exchange(other.m_loop, QByteArray())), m_mounted(std::exchange(other.m_mounted, false))
    {
    }
    Mount &operator=(Mount &&) = delete;
    ~Mount()
    {
        if (m_mounted && ::umount2(m_where.constData(), 0) != 0)
            ::umount2(m_where.constData(), MNT_DETACH);
        if (!m_loop.isEmpty())
            QProcess::execute(QStringLiteral("losetup"),
                              {QStringLiteral("-d"), QString::fromLocal8Bit(m_loop)});
    }

private:
    explicit Mount(const QString &where, bool mounted = false)
        : m_where(QFile::encodeName(where)), m_mounted(mounted)
    {
    }
    QByteArray m_where;
    QByteArray m_loop; ///< the loop device under the volume, detached with it
    bool m_mounted = false;
};

/// Sets or clears a folder's "immutable" flag, which keeps even the superuser from adding to it.
bool setImmutable(const QString &path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

/// This program started as a paster (see `runPaster`), as the user "nobody" when `asNobody`.
QProcess *startPaster(const QStringList &arguments, QObject *owner, bool asNobody = false)
{
    auto *process = new QProcess(owner);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QCoreApplication::applicationFilePath(),
                   QStringList{asNobody ? QStringLiteral("--paster-nobody") : QStringLiteral("--paster")} +
                       arguments);
    return process;
}

/// Nanoseconds on the clock that every process of the machine shares.
long long monotonicNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

/// The paster: for every line "cut" or "copy" on its input, puts `source` on its clipboard and
/// pastes it into `folder` through the shell, declining every question, and prints "pasted" or
/// "failed" with the boxes' texts. A number after the word is the moment on the monotonic clock
/// to begin at, so that two pasters begin together. Ends at the end of its input.
int runPaster(const QString &source, const QString &folder)
{
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::size_t space = line.find(' ');
        const long long start = space == std::string::npos ? 0 : std::stoll(line.substr(space + 1));
        Shell::putOnClipboard(QStringList{source}, line.rfind("cut", 0) == 0);
        BoxWatcher answerer(QMessageBox::No);
        while (monotonicNow() < start) {
            // the start line: both pasters are already up, each on its own processor
        }
        const bool pasted = Shell::paste(folder, nullptr);
        std::cout << (pasted ? "pasted" : "failed") << '\t'
                  << answerer.texts()
                         .join(QLatin1Char('|'))
                         .replace(QLatin1Char('\n'), QLatin1Char(' '))
                         .toStdString()
                  << std::endl;
    }
    return 0;
}

} // namespace

class ShellPasteTest : public QObject {
    Q_OBJECT

private slots:
    void twoPastesOfOneCutFileLoseNothing_data();
    void twoPastesOfOneCutFileLoseNothing();
    void killedPasteLeavesNothingForTheNext();
    void longNamesArePastedAndTrashed();
    void pasteSaysWhyItFailed_data();
    void pasteSaysWhyItFailed();
    void copyOntoVolumeWithoutPermissions();
    void moveKeepsOriginalWholeWhenPartOfItCannotGo_data();
    void moveKeepsOriginalWholeWhenPartOfItCannotGo();

private:
    ShellTree m_tree;
};

void ShellPasteTest::twoPastesOfOneCutFileLoseNothing_data()
{
    QTest::addColumn<bool>("acrossVolumes");
    QTest::addColumn<int>("size");
    QTest::newRow("within the volume") << false << 16;
    QTest::newRow("across volumes") << true << 1024 * 1024;
}

void ShellPasteTest::twoPastesOfOneCutFileLoseNothing()
{
    QFETCH(bool, acrossVolumes);
    QFETCH(int, size);
    const QString base =
        m_tree.folder(QStringLiteral("race-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    const QString from = base + QStringLiteral("/from");
    QDir().mkpath(from);
    const std::optional<Mount> volume = acrossVolumes ? Mount::tmpfs(from, "size=8m") : std::nullopt;
    if (acrossVolumes && !volume)
        QSKIP("the system lets this test mount no volume");
    const QString to = base + QStringLiteral("/to");
    QDir().mkpath(to);
    const QString source = from + QStringLiteral("/x.txt");
    QProcess *first = startPaster({source, to}, this);
    QProcess *second = startPaster({source, to}, this);
    QVERIFY(first->waitForStarted() && second->waitForStarted());
    const QString trash = m_tree.dataHome + QStringLiteral("/Trash");
    // Each round both pastes start together on the same cut file, the second up to 20 µs before
    // or after the first, so that every moment at which one can overtake the other comes up. The
    // file must end in one place, whole, with nothing else left behind.
    for (int round = 1; round <= 1000; ++round) {
        const QByteArray content = QByteArray::number(round).rightJustified(size, '.');
        ShellTree::write(source, content);
        const long long start = monotonicNow() + 3000000;
        first->write("cut " + QByteArray::number(start) + '\n');
        second->write("cut " + QByteArray::number(start + (round % 41 - 20) * 1000) + '\n');
        QVERIFY(first->waitForBytesWritten() && second->waitForBytesWritten());
        for (QProcess *paster : {first, second}) {
            while (!paster->canReadLine())
                QVERIFY(paster->waitForReadyRead(30000));
        }
        const QByteArray a = first->readLine(), b = second->readLine();
        const QMap<QString, QByteArray> where = ShellTree::snapshot(base);
        const QMap<QString, QByteArray> moved{{QStringLiteral("from/"), QByteArray()},
                                              {QStringLiteral("to/"), QByteArray()},
                                              {QStringLiteral("to/x.txt"), content}};
        QVERIFY2(where == moved,
                 qPrintable(QStringLiteral("round %1: %2 / %3 / %4")
                                .arg(round)
                                .arg(QStringList(where.keys()).join(QLatin1Char(' ')), QString::fromUtf8(a),
                                     QString::fromUtf8(b))));
        QVERIFY(ShellTree::snapshot(trash).isEmpty());
        // One of the two moved it; the other says why it could not, or asked to replace it.
        QVERIFY2(a.startsWith("pasted") != b.startsWith("pasted"), (a + b).constData());
        QVERIFY2((a + b).contains("Не удалось вставить «x.txt».") ||
                     (a + b).contains("уже есть файл «x.txt»"),
                 (a + b).constData());
        QFile::remove(to + QStringLiteral("/x.txt"));
    }
    first->closeWriteChannel();
    second->closeWriteChannel();
    QVERIFY(first->waitForFinished() && second->waitForFinished());
}

void ShellPasteTest::killedPasteLeavesNothingForTheNext()
{
    const QString from = m_tree.folder(QStringLiteral("killed/from"));
    const QString to = m_tree.folder(QStringLiteral("killed/to"));
    m_tree.file(QStringLiteral("killed/from/huge/a.bin"), QByteArray(1 << 20, 'a'));
    // A lease on the file holds up whoever opens it, for as long as the lease-break time: the
    // paster is held in the middle of its copy, where it is killed.
    const QString held = from + QStringLiteral("/huge/a.bin");
    const int lease = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(lease >= 0);
    const auto previous = std::signal(SIGIO, SIG_IGN); // the lease's note that someone waits
    if (::fcntl(lease, F_SETLEASE, F_WRLCK) != 0) {
        ::close(lease);
        std::signal(SIGIO, previous);
        QSKIP("this file system takes no leases");
    }
    QProcess *paster = startPaster({from + QStringLiteral("/huge"), to}, this);
    QVERIFY(paster->waitForStarted());
    paster->write("copy\n");
    auto working = [&] {
        const QStringList names = entries(to);
        return names.size() == 1 && names.front().startsWith(QLatin1String(".huge.paste-"));
    };
    QTRY_VERIFY_WITH_TIMEOUT(working(), 30000);
    // Killed, and not yet taken note of: a dead process that is still listed.
    const pid_t killed = static_cast<pid_t>(paster->processId());
    ::kill(killed, SIGKILL);
    siginfo_t info{};
    QCOMPARE(::waitid(P_PID, static_cast<id_t>(killed), &info, WEXITED | WNOWAIT), 0);
    QCOMPARE(info.si_status, SIGKILL);
    ::fcntl(lease, F_SETLEASE, F_UNLCK);
    ::close(lease);
    std::signal(SIGIO, previous);
    QVERIFY(working()); // what the killed paste left

    // The next paste into the folder takes away what the dead one left, and pastes in full.
    Shell::putOnClipboard(QStringList{from + QStringLiteral("/huge")}, true);
    BoxWatcher answerer;
    const bool pasted = Shell::paste(to, nullptr);
    QVERIFY(paster->waitForFinished());
    QVERIFY(pasted);
    QVERIFY(answerer.texts().isEmpty());
    QCOMPARE(ShellTree::snapshot(to),
             (QMap<QString, QByteArray>{{QStringLiteral("huge/"), QByteArray()},
                                        {QStringLiteral("huge/a.bin"), QByteArray(1 << 20, 'a')}}));
    QVERIFY(entries(from).isEmpty());

    // A working name of a process that is running is no leftover, and neither are names that
    // only look like one.
    const QByteArray mine = ".live.paste-" + QByteArray::number(static_cast<qlonglong>(::getpid())) + "-0";
    for (const QByteArray &name : {mine, QByteArray(".note.paste-x-1"), QByteArray("plain.paste-1-1")})
        ShellTree::write(to + QLatin1Char('/') + QString::fromLatin1(name), "keep");
    Shell::putOnClipboard(QStringList{m_tree.file(QStringLiteral("killed/small.txt"))}, false);
    QVERIFY(Shell::paste(to, nullptr));
    QCOMPARE(
        entries(to),
        (QStringList{QString::fromLatin1(mine), QStringLiteral(".note.paste-x-1"), QStringLiteral("huge"),
                     QStringLiteral("plain.paste-1-1"), QStringLiteral("small.txt")}));
}

void ShellPasteTest::longNamesArePastedAndTrashed()
{
    // 250 bytes: 123 Cyrillic letters and ".txt"; a working name or a record's name made by
    // adding to it would pass the 255 bytes that a name may have.
    const QString name = QString(123, QChar(0x44F)) + QStringLiteral(".txt");
    QCOMPARE(name.toUtf8().size(), 250);
    const QString from = m_tree.folder(QStringLiteral("long/from"));
    const QString to = m_tree.folder(QStringLiteral("long/to"));
    const QString source = m_tree.file(QStringLiteral("long/from/") + name, "long");
    BoxWatcher answerer;
    Shell::putOnClipboard(QStringList{source}, false);
    QVERIFY(Shell::paste(to, nullptr));
    QVERIFY(Shell::paste(from, nullptr)); // a copy beside the original, its name shortened
    QStringList copies = entries(from);
    QCOMPARE(copies.size(), 2);
    copies.removeOne(name);
    QVERIFY2(copies.front().contains(QStringLiteral(" (копия).txt")), qPrintable(copies.front()));
    QVERIFY(copies.front().toUtf8().size() <= 255);
    QCOMPARE(ShellTree::read(from + QLatin1Char('/') + copies.front()), QByteArray("long"));
    Shell::putOnClipboard(QStringList{to + QLatin1Char('/') + name}, true);
    const QString moved = m_tree.folder(QStringLiteral("long/moved"));
    QVERIFY(Shell::paste(moved, nullptr));
    QCOMPARE(entries(moved), QStringList{name});
    QVERIFY(answerer.texts().isEmpty());

    // Two items of the name in the trash, each beside its record, and one more whose name is as
    // long in Latin letters; the desktop's own trash lists each where it came from, and puts
    // back the Latin one (its restoring turns other letters into escapes, whoever trashed them).
    const QString trash = m_tree.dataHome + QStringLiteral("/Trash");
    const QString latin = QString(246, QLatin1Char('l')) + QStringLiteral(".txt");
    ShellTree::write(to + QLatin1Char('/') + name, "second");
    ShellTree::write(to + QLatin1Char('/') + latin, "latin");
    QStringList origins;
    for (const QString &folder : {moved, to}) {
        for (const ShellItem &item : Shell::listFolder(ShellFolder::atPath(folder))) {
            QVERIFY(Shell::moveToTrash(item));
            origins.append(item.path);
        }
    }
    QCOMPARE(origins.size(), 3);
    const QStringList stored = entries(trash + QStringLiteral("/files"));
    QCOMPARE(stored.size(), 3);
    for (const QString &file : stored)
        QVERIFY(QFile::exists(trash + QStringLiteral("/info/") + file + QStringLiteral(".trashinfo")));

    const QString session = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    QVERIFY2(!session.isEmpty() && !QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty(),
             "gio or dbus-run-session is not installed (tools/deps.sh installs them)");
    auto gio = [&](const QStringList &arguments) {
        QProcess process;
        process.start(session,
                      QStringList{QStringLiteral("--"), QStringLiteral("gio"), QStringLiteral("trash")} +
                          arguments);
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAllStandardOutput());
    };
    const QString listed = gio({QStringLiteral("--list")});
    // Each line: the item's URI, a tab, where it came from (bytes beyond ASCII as "\xNN").
    auto unescaped = [](const QString &field) {
        const QByteArray bytes = field.toUtf8();
        QByteArray out;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\\' && i + 3 < bytes.size() && bytes[i + 1] == 'x') {
                out.append(static_cast<char>(bytes.mid(i + 2, 2).toInt(nullptr, 16)));
                i += 3;
            } else {
                out.append(bytes[i]);
            }
        }
        return QString::fromUtf8(out);
    };
    QMap<QString, QString> uris; // where each came from: its URI
    for (const QString &line : listed.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() == 2)
            uris.insert(unescaped(fields[1]), fields[0]);
    }
    QVERIFY2(!uris.isEmpty(), "gio reads no trash here: is gvfs installed (tools/deps.sh installs it)?");
    QCOMPARE(QStringList(uris.keys()),
             (QStringList{moved + QLatin1Char('/') + name, to + QLatin1Char('/') + latin,
                          to + QLatin1Char('/') + name}));
    gio({QStringLiteral("--restore"), uris.value(to + QLatin1Char('/') + latin)});
    QCOMPARE(ShellTree::read(to + QLatin1Char('/') + latin), QByteArray("latin"));
}

void ShellPasteTest::pasteSaysWhyItFailed_data()
{
    QTest::addColumn<QString>("volume"); // what the folder pasted into is
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("cause");
    QTest::newRow("full volume, copy") << "full" << false << "На томе нет места";
    QTest::newRow("full volume, cut") << "full" << true << "На томе нет места";
    QTest::newRow("read-only volume") << "read-only" << true << "Том только для чтения";
    QTest::newRow("folder nobody may change") << "immutable" << false << "Нет прав";
}

void ShellPasteTest::pasteSaysWhyItFailed()
{
    QFETCH(QString, volume);
    QFETCH(bool, cut);
    QFETCH(QString, cause);
    static int serial = 0;
    const QString base = m_tree.folder(QStringLiteral("why-%1").arg(++serial));
    const QString source =
        m_tree.file(QStringLiteral("why-%1/from/big").arg(serial), QByteArray(3 << 20, 'b'));
    const QString to = base + QStringLiteral("/to");
    QDir().mkpath(to);
    const bool immutable = volume == QLatin1String("immutable") && setImmutable(to, true);
    const std::optional<Mount> mount = volume == QLatin1String("immutable")
        ? std::nullopt
        : Mount::tmpfs(to, "size=1m", volume == QLatin1String("read-only") ? MS_RDONLY : 0);
    if (!mount && !immutable)
        QSKIP("the system lets this test make no such volume");
    const auto before = ShellTree::snapshot(base);

    Shell::putOnClipboard(QStringList{source}, cut);
    BoxWatcher answerer;
    const bool pasted = Shell::paste(to, nullptr);
    if (immutable)
        setImmutable(to, false);
    QVERIFY(!pasted);
    QCOMPARE(answerer.texts(), QStringList{QStringLiteral("Не удалось вставить «big».\n%1.").arg(cause)});
    QCOMPARE(ShellTree::snapshot(base), before);
    QVERIFY(entries(to).isEmpty());
}

void ShellPasteTest::copyOntoVolumeWithoutPermissions()
{
    const QString volume = m_tree.root + QStringLiteral("/exfat");
    // The tools are packages (tools/deps.sh installs them); a loop device and FUSE are the system's.
    const QStringList sbin{QStringLiteral("/sbin"), QStringLiteral("/usr/sbin")};
    for (const char *tool : {"mkfs.exfat", "mount.exfat-fuse", "losetup"})
        QVERIFY2(
            !QStandardPaths::findExecutable(QLatin1String(tool), sbin).isEmpty(),
            qPrintable(
                QStringLiteral("%1 is not installed (tools/deps.sh installs it)").arg(QLatin1String(tool))));
    std::optional<Mount> mount = Mount::exfat(m_tree.root + QStringLiteral("/exfat.img"), volume);
    if (!mount)
        QSKIP("the system lets this test mount no exFAT volume (a loop device and /dev/fuse)");
    // A folder shared by a group keeps the set-group bit, which the volume cannot hold.
    const QString source = m_tree.folder(QStringLiteral("perm/Общая папка"));
    m_tree.file(QStringLiteral("perm/Общая папка/статья.txt"), "article");
    m_tree.file(QStringLiteral("perm/Общая папка/inner/deep.txt"), "deep");
    QCOMPARE(::chmod(QFile::encodeName(source).constData(), 02775), 0);
    const auto before = ShellTree::snapshot(source);
    for (const bool cut : {false, true}) {
        Shell::putOnClipboard(QStringList{source}, cut);
        BoxWatcher answerer(QMessageBox::Yes);
        QVERIFY2(Shell::paste(volume, nullptr), qPrintable(answerer.texts().join(QLatin1Char('|'))));
        QCOMPARE(ShellTree::snapshot(volume + QStringLiteral("/Общая папка")), before);
        QCOMPARE(QFileInfo::exists(source), !cut);
        // The second round replaces the first copy, which goes to the volume's own trash.
        QCOMPARE(answerer.texts().size(), cut ? 1 : 0);
    }
    QCOMPARE(ShellTree::snapshot(volume + QStringLiteral("/.Trash-%1/files/Общая папка").arg(::getuid())),
             before);
}

void ShellPasteTest::moveKeepsOriginalWholeWhenPartOfItCannotGo_data()
{
    QTest::addColumn<QString>("lock"); // what keeps a part of the original from being removed
    QTest::addColumn<QString>("cause");
    QTest::newRow("read-only mount inside") << "mount"
                                            << "Том только для чтения";
    QTest::newRow("folder without write permission") << "mode"
                                                     << "Нет прав";
}

void ShellPasteTest::moveKeepsOriginalWholeWhenPartOfItCannotGo()
{
    QFETCH(QString, lock);
    QFETCH(QString, cause);
    // The original is on another volume (a tmpfs of the test's own, or the shared-memory volume
    // for a user who may not mount), with a folder inside it that cannot be emptied: a read-only
    // mount of its own, or a folder without write permission. The superuser passes over
    // permissions, so that paste is made by a paster that runs as "nobody".
    const bool root = ::geteuid() == 0;
    static int serial = 0;
    const QString other = m_tree.root + QStringLiteral("/other-%1").arg(++serial);
    const std::optional<Mount> volume = root ? Mount::tmpfs(other, "size=8m") : std::nullopt;
    QTemporaryDir shared(QStringLiteral("/dev/shm/stranarium-test-XXXXXX"));
    QString top = volume ? other : shared.path();
    struct stat a, b;
    if (!volume &&
        (!shared.isValid() || ::stat("/dev/shm", &a) != 0 ||
         ::stat(QFile::encodeName(m_tree.root).constData(), &b) != 0 || a.st_dev == b.st_dev))
        QSKIP("no second volume for the original");
    const QString source = top + QStringLiteral("/X");
    ShellTree::write(source + QStringLiteral("/a.txt"), "a");
    ShellTree::write(source + QStringLiteral("/kept/b.txt"), "b");
    ShellTree::write(source + QStringLiteral("/z.txt"), "z");
    const QString to = m_tree.folder(QStringLiteral("unremovable-%1/to").arg(serial));
    const bool asNobody = root && lock == QLatin1String("mode");
    if (asNobody) {
        for (const QString &folder : {top, to}) {
            QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            QVERIFY(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
            while (it.hasNext())
                QVERIFY(::lchown(QFile::encodeName(it.next()).constData(), 65534, 65534) == 0);
        }
    }
    const bool byMount = lock == QLatin1String("mount");
    const std::optional<Mount> locked =
        byMount && root ? Mount::readOnlyBind(source + QStringLiteral("/kept")) : std::nullopt;
    if (byMount && !locked)
        QSKIP("the system lets this test make no read-only bind mount");
    if (!byMount)
        QCOMPARE(::chmod(QFile::encodeName(source + QStringLiteral("/kept")).constData(), 0555), 0);
    const auto before = ShellTree::snapshot(source);

    QProcess *paster = startPaster({source, to}, this, asNobody);
    QVERIFY(paster->waitForStarted());
    paster->write("cut\n");
    paster->closeWriteChannel();
    QVERIFY(paster->waitForFinished(60000));
    // The copy is in, and the user is told why the original stays.
    QCOMPARE(QString::fromUtf8(paster->readAllStandardOutput()),
             QStringLiteral("pasted\tВставлена копия «X», а оригинал остался на месте. %1.\n").arg(cause));
    ::chmod(QFile::encodeName(source + QStringLiteral("/kept")).constData(), 0755);
    QCOMPARE(ShellTree::snapshot(source), before);
    QCOMPARE(ShellTree::snapshot(to + QStringLiteral("/X")), before);
    QCOMPARE(entries(top), QStringList{QStringLiteral("X")});
    QCOMPARE(entries(to), QStringList{QStringLiteral("X")});
}

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--paster") == 0)
        return runPaster(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 4 && qstrcmp(argv[1], "--paster-nobody") == 0) {
        const gid_t none = 65534;
        if (::setgroups(1, &none) != 0 || ::setresgid(none, none, none) != 0 ||
            ::setresuid(none, none, none) != 0)
            return 2;
        return runPaster(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    ShellPasteTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "shellpaste_test.moc"
