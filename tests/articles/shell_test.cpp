// The shell layer on its own: listing, the namespace above the file system, renaming, the trash,
// the clipboard and pasting, and the desktop's default application.

#include <cctype>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "articles/shell.h"
#include "support/boxwatcher.h"
#include "support/shelltree.h"

namespace {

QStringList names(const std::vector<ShellItem> &items)
{
    QStringList out;
    for (const ShellItem &item : items)
        out.append(item.name);
    return out;
}

std::vector<ShellItem> sortedListing(const ShellFolder &folder)
{
    std::vector<ShellItem> items = Shell::listFolder(folder);
    Shell::sortItems(items);
    return items;
}

ShellItem itemNamed(const QString &folder, const QString &name)
{
    for (const ShellItem &item : Shell::listFolder(ShellFolder::atPath(folder))) {
        if (item.name == name)
            return item;
    }
    qFatal("no item %s", qPrintable(name));
}

/// The trash's record of an item: its "Path=" line, decoded.
QByteArray trashedPath(const QString &infoFile)
{
    for (const QByteArray &line : ShellTree::read(infoFile).split('\n')) {
        if (line.startsWith("Path="))
            return QByteArray::fromPercentEncoding(line.mid(5));
    }
    return QByteArray();
}

/// A folder on another volume than the test's tree (the shared-memory volume), when there is one.
QString otherVolume(const QString &tree)
{
    struct stat a, b;
    if (::stat("/dev/shm", &b) != 0 || ::stat(QFile::encodeName(tree).constData(), &a) != 0 ||
        a.st_dev == b.st_dev || ::access("/dev/shm", W_OK) != 0)
        return QString();
    return QStringLiteral("/dev/shm");
}

/// Lets no file grow beyond a size for as long as it lives, as a full volume does.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    void (*m_handler)(int);
};

} // namespace

class ShellTest : public QObject {
    Q_OBJECT

private slots:
    void listingPutsFoldersFirstAndLeavesHiddenOut();
    void unreadableFolderListsNothing();
    void desktopHoldsComputerHomeAndDesktopItems();
    void computerHoldsPlacesWithoutPseudoFileSystems();
    void goingUpReachesComputerThenDesktop();
    void resolvesOnlyExistingFolders();
    void rename_data();
    void rename();
    void deleteMovesToTrash();
    void clipboardSpeaksFileManagerFormats();
    void pasteCopiesAndMoves();
    void pasteAsksBeforeReplacing_data();
    void pasteAsksBeforeReplacing();
    void pasteIntoSourceFolderMakesCopy();
    void pasteEndsDoneOrAsItWas_data();
    void pasteEndsDoneOrAsItWas();
    void folderIsNeverPastedIntoItself();
    void trashKeepsEveryName_data();
    void trashKeepsEveryName();
    void trashOnOtherVolumeStaysThere();
    void namesInOtherEncodingsAreListedAndHandled();
    void contextMenuOffersWhatItemAllows();
    void desktopOpenerReportsWhatItCannotOpen_data();
    void desktopOpenerReportsWhatItCannotOpen();
    void desktopOpenerStartsDefaultApplication();

private:
    ShellTree m_tree;
};

void ShellTest::listingPutsFoldersFirstAndLeavesHiddenOut()
{
    const QString folder = m_tree.folder(QStringLiteral("order"));
    for (const char *name : {"b", "A", "10", "9"})
        m_tree.folder(QStringLiteral("order/") + QLatin1String(name));
    for (const char *name : {"file10.txt", "file9.txt", "File1.txt", "secret.txt", ".dot"})
        m_tree.file(QStringLiteral("order/") + QString::fromUtf8(name));
    m_tree.folder(QStringLiteral("order/.git"));
    m_tree.file(QStringLiteral("order/.hidden"), "secret.txt\r\nnot-there\n");
    QFile::link(folder + QStringLiteral("/A"), folder + QStringLiteral("/link-to-folder"));

    const std::vector<ShellItem> items = sortedListing(ShellFolder::atPath(folder));
    QCOMPARE(names(items),
             (QStringList{QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("A"), QStringLiteral("b"),
                          QStringLiteral("link-to-folder"), QStringLiteral("File1.txt"),
                          QStringLiteral("file9.txt"), QStringLiteral("file10.txt")}));
    QVERIFY(items.front().folder && items.front().canRename);
    QCOMPARE(items.front().path, folder + QStringLiteral("/9"));
    QVERIFY(!items.back().folder);
    QVERIFY(!Shell::smallIcon(items.front()).pixmap(16).isNull());
    QVERIFY(!Shell::smallIcon(items.back()).pixmap(16).isNull());
}

void ShellTest::unreadableFolderListsNothing()
{
    if (::geteuid() == 0)
        QSKIP("the superuser reads every folder");
    const QString folder = m_tree.folder(QStringLiteral("locked"));
    m_tree.file(QStringLiteral("locked/inside.txt"));
    QFile::setPermissions(folder, QFileDevice::WriteOwner);
    const std::vector<ShellItem> items = Shell::listFolder(ShellFolder::atPath(folder));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(items.empty());
}

void ShellTest::desktopHoldsComputerHomeAndDesktopItems()
{
    m_tree.file(QStringLiteral("home/Рабочий стол/заметка.txt"));
    m_tree.file(QStringLiteral("home/Рабочий стол/.скрытый"));
    m_tree.folder(QStringLiteral("home/Рабочий стол/Папка"));

    const std::vector<ShellItem> items = sortedListing(ShellFolder::desktop());
    QCOMPARE(names(items),
             (QStringList{QStringLiteral("Компьютер"), QStringLiteral("Домашняя папка"),
                          QStringLiteral("Папка"), QStringLiteral("заметка.txt")}));
    QCOMPARE(items[0].target(), ShellFolder::computer());
    QCOMPARE(items[1].target(), ShellFolder::atPath(m_tree.home));
    QVERIFY(!items[0].canRename && !items[1].canRename);
    QCOMPARE(items[3].path, m_tree.desktop + QStringLiteral("/заметка.txt"));
    QVERIFY(items[3].canRename);
}

void ShellTest::computerHoldsPlacesWithoutPseudoFileSystems()
{
    const std::vector<ShellItem> items = sortedListing(ShellFolder::computer());
    QVERIFY(items.size() >= 2);
    QCOMPARE(items[0].path, QStringLiteral("/"));
    QCOMPARE(items[1].path, m_tree.home);
    for (const ShellItem &item : items) {
        QVERIFY2(item.folder && !item.canRename, qPrintable(item.path));
        for (const char *pseudo : {"/proc", "/sys", "/dev", "/run"})
            QVERIFY2(!item.path.startsWith(QLatin1String(pseudo)), qPrintable(item.path));
    }
}

void ShellTest::goingUpReachesComputerThenDesktop()
{
    const QString deep = m_tree.folder(QStringLiteral("a/b"));
    std::optional<ShellFolder> folder = ShellFolder::atPath(deep);
    QStringList walked;
    while ((folder = Shell::parentOf(*folder))) {
        if (folder->kind != ShellFolder::Kind::Path)
            walked.append(folder->kind == ShellFolder::Kind::Computer ? QStringLiteral("Computer")
                                                                      : QStringLiteral("Desktop"));
        else if (walked.size() < 2)
            walked.append(folder->path);
    }
    QCOMPARE(walked.mid(0, 2), (QStringList{m_tree.root + QStringLiteral("/a"), m_tree.root}));
    QCOMPARE(walked.mid(2), (QStringList{QStringLiteral("Computer"), QStringLiteral("Desktop")}));
    QCOMPARE(Shell::parentOf(ShellFolder::atPath(QStringLiteral("/"))), ShellFolder::computer());
}

void ShellTest::resolvesOnlyExistingFolders()
{
    const QString folder = m_tree.folder(QStringLiteral("resolve/Статьи"));
    QCOMPARE(Shell::resolvePath(folder + QStringLiteral("/../Статьи/")), ShellFolder::atPath(folder));
    QVERIFY(!Shell::resolvePath(m_tree.root + QStringLiteral("/resolve/статьи")));
    QVERIFY(!Shell::resolvePath(m_tree.file(QStringLiteral("resolve/file.txt"))));
    QVERIFY(!Shell::resolvePath(QString()));
}

void ShellTest::rename_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<bool>("renamed");
    QTest::newRow("new name") << QStringLiteral("новое имя.txt") << true;
    QTest::newRow("same name") << QStringLiteral("old.txt") << true;
    QTest::newRow("existing file") << QStringLiteral("other.txt") << false;
    QTest::newRow("existing folder") << QStringLiteral("folder") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("dot") << QStringLiteral(".") << false;
    QTest::newRow("dot dot") << QStringLiteral("..") << false;
    QTest::newRow("slash") << QStringLiteral("folder/old.txt") << false;
}

void ShellTest::rename()
{
    QFETCH(QString, newName);
    QFETCH(bool, renamed);
    const QString folder =
        m_tree.folder(QStringLiteral("rename-") + QString::fromLatin1(QTest::currentDataTag()));
    const QString old = m_tree.file(
        QStringLiteral("rename-%1/old.txt").arg(QString::fromLatin1(QTest::currentDataTag())), "old");
    ShellTree::write(folder + QStringLiteral("/other.txt"), "other");
    QDir(folder).mkdir(QStringLiteral("folder"));

    const std::optional<ShellItem> result =
        Shell::renameItem(itemNamed(folder, QStringLiteral("old.txt")), newName);
    QCOMPARE(result.has_value(), renamed);
    QCOMPARE(ShellTree::read(folder + QStringLiteral("/other.txt")), QByteArray("other"));
    QVERIFY(QFileInfo(folder + QStringLiteral("/folder")).isDir());
    if (renamed) {
        QCOMPARE(result->name, newName);
        QCOMPARE(result->path, folder + QLatin1Char('/') + newName);
        QCOMPARE(ShellTree::read(result->path), QByteArray("old"));
    } else {
        QCOMPARE(ShellTree::read(old), QByteArray("old"));
    }
}

void ShellTest::deleteMovesToTrash()
{
    const QString folder = m_tree.folder(QStringLiteral("delete"));
    m_tree.file(QStringLiteral("delete/мусор.txt"), "junk");
    QVERIFY(Shell::moveToTrash(itemNamed(folder, QStringLiteral("мусор.txt"))));
    QVERIFY(!QFile::exists(folder + QStringLiteral("/мусор.txt")));
    QCOMPARE(ShellTree::read(m_tree.dataHome + QStringLiteral("/Trash/files/мусор.txt")), QByteArray("junk"));
    QVERIFY(QFile::exists(m_tree.dataHome + QStringLiteral("/Trash/info/мусор.txt.trashinfo")));

    ShellItem place{QStringLiteral("Домашняя папка"), m_tree.home, true, false, 0,
                    QFile::encodeName(m_tree.home)};
    QVERIFY(!Shell::moveToTrash(place));
    QVERIFY(QFileInfo(m_tree.home).isDir());
}

void ShellTest::clipboardSpeaksFileManagerFormats()
{
    const QString a = m_tree.file(QStringLiteral("clip/a b.txt"));
    const QString c = m_tree.file(QStringLiteral("clip/ц.txt"));
    Shell::putOnClipboard({a, c}, true);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QCOMPARE(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(a), QUrl::fromLocalFile(c)}));
    const QList<QByteArray> gnome = data->data(QStringLiteral("x-special/gnome-copied-files")).split('\n');
    QCOMPARE(gnome.size(), 3);
    QCOMPARE(gnome[0], QByteArray("cut"));
    QCOMPARE(QUrl::fromEncoded(gnome[1]).toLocalFile(), a);

    // What a file manager puts there reads back the same way.
    auto *fromFileManager = new QMimeData;
    fromFileManager->setData(QStringLiteral("x-special/gnome-copied-files"),
                             "copy\n" + QUrl::fromLocalFile(c).toEncoded() + "\n");
    QGuiApplication::clipboard()->setMimeData(fromFileManager);
    QCOMPARE(Shell::clipboardFiles(), QStringList{c});

    QGuiApplication::clipboard()->setText(QStringLiteral("just text"));
    QVERIFY(Shell::clipboardFiles().isEmpty());
}

void ShellTest::pasteCopiesAndMoves()
{
    const QString from = m_tree.folder(QStringLiteral("paste/from"));
    const QString to = m_tree.folder(QStringLiteral("paste/to"));
    m_tree.file(QStringLiteral("paste/from/file.txt"), "file");
    m_tree.file(QStringLiteral("paste/from/tree/inner/deep.txt"), "deep");

    Shell::putOnClipboard({from + QStringLiteral("/file.txt"), from + QStringLiteral("/tree")}, false);
    QVERIFY(Shell::paste(to, nullptr));
    QCOMPARE(ShellTree::read(to + QStringLiteral("/file.txt")), QByteArray("file"));
    QCOMPARE(ShellTree::read(to + QStringLiteral("/tree/inner/deep.txt")), QByteArray("deep"));
    QVERIFY(QFile::exists(from + QStringLiteral("/file.txt")));

    const QString elsewhere = m_tree.folder(QStringLiteral("paste/elsewhere"));
    Shell::putOnClipboard({to + QStringLiteral("/tree")}, true);
    QVERIFY(Shell::paste(elsewhere, nullptr));
    QCOMPARE(ShellTree::read(elsewhere + QStringLiteral("/tree/inner/deep.txt")), QByteArray("deep"));
    QVERIFY(!QFile::exists(to + QStringLiteral("/tree")));
    QVERIFY(Shell::clipboardFiles().isEmpty());

    // A folder is never pasted into itself.
    Shell::putOnClipboard({elsewhere}, false);
    BoxWatcher answerer;
    QVERIFY(!Shell::paste(elsewhere + QStringLiteral("/tree"), nullptr));
    QCOMPARE(answerer.texts().size(), 1);
    QVERIFY(!QFile::exists(elsewhere + QStringLiteral("/tree/elsewhere")));
}

void ShellTest::pasteAsksBeforeReplacing_data()
{
    QTest::addColumn<bool>("cut");
    QTest::addColumn<bool>("agree");
    QTest::newRow("copy, declined") << false << false;
    QTest::newRow("copy, agreed") << false << true;
    QTest::newRow("cut, declined") << true << false;
    QTest::newRow("cut, agreed") << true << true;
}

void ShellTest::pasteAsksBeforeReplacing()
{
    QFETCH(bool, cut);
    QFETCH(bool, agree);
    const QString base = QStringLiteral("conflict-") +
        QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString source = m_tree.file(base + QStringLiteral("/from/same.txt"), "new");
    const QString target = m_tree.file(base + QStringLiteral("/to/same.txt"), "old");

    Shell::putOnClipboard({source}, cut);
    BoxWatcher answerer(agree ? QMessageBox::Yes : QMessageBox::No);
    Shell::paste(QFileInfo(target).absolutePath(), nullptr);
    QCOMPARE(answerer.texts().size(), 1);
    QVERIFY2(answerer.texts()[0].contains(QStringLiteral("same.txt")), qPrintable(answerer.texts()[0]));
    QCOMPARE(ShellTree::read(target), agree ? QByteArray("new") : QByteArray("old"));
    QCOMPARE(QFile::exists(source), !(cut && agree));
    QCOMPARE(QDir(QFileInfo(target).absolutePath())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("same.txt")});
}

void ShellTest::pasteIntoSourceFolderMakesCopy()
{
    const QString file = m_tree.file(QStringLiteral("twin/отчёт.tar.gz"), "data");
    Shell::putOnClipboard({file}, false);
    QVERIFY(Shell::paste(QFileInfo(file).absolutePath(), nullptr));
    QVERIFY(Shell::paste(QFileInfo(file).absolutePath(), nullptr));
    QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("отчёт (копия 2).tar.gz"), QStringLiteral("отчёт (копия).tar.gz"),
                          QStringLiteral("отчёт.tar.gz")}));
    QCOMPARE(ShellTree::read(file), QByteArray("data"));
}

void ShellTest::contextMenuOffersWhatItemAllows()
{
    auto verbs = [](const ShellItem &item) {
        QStringList out;
        for (const Shell::MenuCommand &command : Shell::contextMenu(item)) {
            if (!command.verb.isEmpty())
                out.append(command.verb);
        }
        return out;
    };
    const QString folder = m_tree.folder(QStringLiteral("menu/sub"));
    const QString file = m_tree.file(QStringLiteral("menu/file.txt"));
    QGuiApplication::clipboard()->clear();
    const ShellItem fileItem = itemNamed(QFileInfo(file).absolutePath(), QStringLiteral("file.txt"));
    const ShellItem folderItem = itemNamed(QFileInfo(file).absolutePath(), QStringLiteral("sub"));
    QCOMPARE(verbs(fileItem),
             (QStringList{QStringLiteral("open"), QStringLiteral("cut"), QStringLiteral("copy"),
                          QStringLiteral("delete"), QStringLiteral("rename"), QStringLiteral("properties")}));
    QVERIFY(!verbs(folderItem).contains(QStringLiteral("paste")));
    Shell::putOnClipboard({file}, false);
    QVERIFY(verbs(folderItem).contains(QStringLiteral("paste")));
    QVERIFY(!verbs(fileItem).contains(QStringLiteral("paste")));
    const ShellItem computer = sortedListing(ShellFolder::desktop()).front();
    QCOMPARE(verbs(computer), QStringList{QStringLiteral("properties")});
    QCOMPARE(Shell::contextMenu(fileItem).front().caption, QStringLiteral("Открыть"));

    QWidget *dialog = Shell::showProperties(fileItem, nullptr);
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isModal());
    dialog->close();
    (void)folder;
}

void ShellTest::desktopOpenerReportsWhatItCannotOpen_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("cause");
    QTest::newRow("gone") << QStringLiteral("пропавшая статья.txt") << false
                          << QStringLiteral("Файл не найден");
    QTest::newRow("no application") << QStringLiteral("данные.stranarium-unknown") << true
                                    << QStringLiteral("Нет приложения для открытия файлов этого типа");
}

void ShellTest::desktopOpenerReportsWhatItCannotOpen()
{
    QFETCH(QString, name);
    QFETCH(bool, present);
    QFETCH(QString, cause);
    const QString path = m_tree.root + QStringLiteral("/unopened/") + name;
    if (present)
        m_tree.file(QStringLiteral("unopened/") + name, QByteArray("\x00\x01\x02\xFF binary", 12));
    // No desktop entries but the test's own: nothing takes an unknown type.
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_tree.folder(QStringLiteral("no-applications"))));
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("DISPLAY", ":99");
    BoxWatcher answerer;
    Shell::desktopOpener().open(QFile::encodeName(path), QByteArray(), nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(answerer.texts().size(), 1, 20000);
    qputenv("XDG_DATA_DIRS", dataDirs);
    QCOMPARE(answerer.texts().front(), QStringLiteral("Не удалось открыть «%1».\n%2.").arg(name, cause));
}

void ShellTest::desktopOpenerStartsDefaultApplication()
{
    // A desktop entry of the test's own takes plain text, so that what the desktop's default
    // application does can be seen: it notes the folder it was started in.
    const QString recorder =
        m_tree.file(QStringLiteral("bin/recorder.sh"), "#!/bin/sh\npwd > \"$1.opened\"\n");
    QFile::setPermissions(recorder, QFile::permissions(recorder) | QFileDevice::ExeOwner);
    m_tree.file(
        QStringLiteral("home/.local/share/applications/stranarium-recorder.desktop"),
        "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\nMimeType=text/plain;\nExec=" +
            QFile::encodeName(recorder) + " %f\n");
    m_tree.file(QStringLiteral("home/.config/mimeapps.list"),
                "[Default Applications]\ntext/plain=stranarium-recorder.desktop\n");
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("DESKTOP_SESSION");
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("DISPLAY", ":99"); // the launcher only looks for desktop applications with a display

    const QString article = m_tree.file(QStringLiteral("open/статья.txt"), "text");
    const QString startIn = m_tree.folder(QStringLiteral("open/start here"));
    Shell::desktopOpener().open(QFile::encodeName(article), QFile::encodeName(startIn), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(ShellTree::read(article + QStringLiteral(".opened")) != "<missing>", 20000);
    QTRY_COMPARE_WITH_TIMEOUT(ShellTree::read(article + QStringLiteral(".opened")).trimmed(),
                              QFile::encodeName(startIn), 5000);
}

void ShellTest::pasteEndsDoneOrAsItWas_data()
{
    QTest::addColumn<bool>("sourceIsFolder");
    QTest::addColumn<QString>("target"); // what is there already: "", "file" or "folder"
    QTest::addColumn<bool>("cut");
    QTest::addColumn<bool>("agree");
    QTest::addColumn<QString>(
        "fault"); // "", "trash" (cannot be made), "full" (the volume), "volume" (source elsewhere)
    QTest::addColumn<QString>("question"); // a word the question must hold
    QTest::addColumn<bool>("done");
    QTest::newRow("folder onto file, cut") << true << "file" << true << true << ""
                                           << "вставляется папка" << true;
    QTest::newRow("folder onto file, copy") << true << "file" << false << true << ""
                                            << "вставляется папка" << true;
    QTest::newRow("folder onto file, declined") << true << "file" << true << false << ""
                                                << "вставляется папка" << false;
    QTest::newRow("file onto folder, cut") << false << "folder" << true << true << ""
                                           << "вставляется файл" << true;
    QTest::newRow("file onto folder, declined") << false << "folder" << true << false << ""
                                                << "вставляется файл" << false;
    QTest::newRow("folder onto folder") << true << "folder" << false << true << ""
                                        << "в корзину" << true;
    QTest::newRow("file onto file") << false << "file" << false << true << ""
                                    << "в корзину" << true;
    QTest::newRow("no trash for the replaced, cut") << true << "file" << true << true << "trash"
                                                    << "" << false;
    QTest::newRow("no trash for the replaced, copy") << false << "folder" << false << true << "trash"
                                                     << "" << false;
    QTest::newRow("full volume, copy") << true << "" << false << true << "full"
                                       << "" << false;
    QTest::newRow("full volume, replacing") << true << "folder" << false << true << "full"
                                            << "" << false;
    QTest::newRow("other volume, cut") << true << "" << true << true << "volume"
                                       << "" << true;
    QTest::newRow("other volume, full, cut") << true << "file" << true << true << "volume+full"
                                             << "" << false;
}

void ShellTest::pasteEndsDoneOrAsItWas()
{
    QFETCH(bool, sourceIsFolder);
    QFETCH(QString, target);
    QFETCH(bool, cut);
    QFETCH(bool, agree);
    QFETCH(QString, fault);
    QFETCH(QString, question);
    QFETCH(bool, done);

    static int serial = 0;
    const QString base = m_tree.folder(QStringLiteral("paste-case-%1").arg(++serial));
    QTemporaryDir elsewhere(otherVolume(m_tree.root) + QStringLiteral("/stranarium-test-XXXXXX"));
    QString from = base + QStringLiteral("/from");
    if (fault.contains(QStringLiteral("volume"))) {
        if (otherVolume(m_tree.root).isEmpty() || !elsewhere.isValid())
            QSKIP("no second volume to paste from");
        from = elsewhere.path();
    }
    QDir().mkpath(from);
    const QString to = m_tree.folder(QStringLiteral("paste-case-%1/to").arg(serial));
    const QString source = from + QStringLiteral("/X");
    if (sourceIsFolder) {
        QDir().mkpath(source + QStringLiteral("/inner"));
        ShellTree::write(source + QStringLiteral("/inner/new.txt"), "new");
        ShellTree::write(source + QStringLiteral("/big.bin"), QByteArray(256 * 1024, 'b'));
        QFile::link(QStringLiteral("inner/new.txt"), source + QStringLiteral("/link"));
    } else {
        ShellTree::write(source, "new file");
    }
    if (target == QLatin1String("file"))
        ShellTree::write(to + QStringLiteral("/X"), "old file");
    if (target == QLatin1String("folder")) {
        QDir().mkpath(to + QStringLiteral("/X/deep"));
        ShellTree::write(to + QStringLiteral("/X/deep/old.txt"), "old");
    }
    ShellTree::write(to + QStringLiteral("/neighbour.txt"), "stays");
    const QString trash = m_tree.dataHome + QStringLiteral("/Trash");
    QDir(trash).removeRecursively();
    const auto fromBefore = ShellTree::snapshot(from), toBefore = ShellTree::snapshot(to),
               trashBefore = ShellTree::snapshot(trash);

    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    if (fault == QLatin1String("trash")) {
        const QString blocker = m_tree.file(QStringLiteral("paste-case-%1/blocker").arg(serial));
        qputenv("XDG_DATA_HOME", QFile::encodeName(blocker + QStringLiteral("/share")));
    }
    Shell::putOnClipboard({source}, cut);
    BoxWatcher answerer(agree ? QMessageBox::Yes : QMessageBox::No);
    bool pasted = false;
    {
        std::optional<FileSizeLimit> full;
        if (fault.contains(QStringLiteral("full")))
            full.emplace(64 * 1024);
        pasted = Shell::paste(to, nullptr);
    }
    qputenv("XDG_DATA_HOME", dataHome);

    if (!target.isEmpty()) {
        QVERIFY(!answerer.texts().isEmpty());
        QVERIFY2(answerer.texts().front().contains(question), qPrintable(answerer.texts().front()));
    }
    QCOMPARE(pasted, done);
    const bool failed = agree && !done;
    QCOMPARE(answerer.texts().size(),
             (target.isEmpty() ? 0 : 1) + (failed ? 1 : 0)); // the question, the failure
    if (!done) {
        QCOMPARE(ShellTree::snapshot(from), fromBefore);
        QCOMPARE(ShellTree::snapshot(to), toBefore);
        QCOMPARE(ShellTree::snapshot(trash), trashBefore);
        return;
    }
    QMap<QString, QByteArray> expected;
    for (auto it = fromBefore.cbegin(); it != fromBefore.cend(); ++it)
        expected.insert(it.key(), it.value());
    expected.insert(QStringLiteral("neighbour.txt"), "stays");
    QCOMPARE(ShellTree::snapshot(to), expected);
    QCOMPARE(QFile::exists(source), !cut);
    if (!target.isEmpty()) {
        // What was replaced is in the trash, whole, with the place it came from.
        QMap<QString, QByteArray> replaced;
        for (auto it = toBefore.cbegin(); it != toBefore.cend(); ++it) {
            if (it.key().startsWith(QLatin1Char('X')))
                replaced.insert(it.key(), it.value());
        }
        QCOMPARE(ShellTree::snapshot(trash + QStringLiteral("/files")), replaced);
        QCOMPARE(trashedPath(trash + QStringLiteral("/info/X.trashinfo")),
                 QFile::encodeName(to + QStringLiteral("/X")));
    }
}

void ShellTest::folderIsNeverPastedIntoItself()
{
    const QString folder = m_tree.folder(QStringLiteral("itself/A/sub"));
    const QString a = m_tree.root + QStringLiteral("/itself/A");
    QFile::link(a, m_tree.root + QStringLiteral("/itself/link"));
    QFile::link(m_tree.root + QStringLiteral("/itself/link/sub"),
                m_tree.root + QStringLiteral("/itself/deeper"));
    const auto before = ShellTree::snapshot(m_tree.root + QStringLiteral("/itself"));
    for (const bool cut : {false, true}) {
        for (const QString &into : {a, folder, m_tree.root + QStringLiteral("/itself/link/sub"),
                                    m_tree.root + QStringLiteral("/itself/deeper")}) {
            Shell::putOnClipboard({a}, cut);
            BoxWatcher answerer(QMessageBox::Yes);
            QVERIFY2(!Shell::paste(into, nullptr), qPrintable(into));
            QCOMPARE(answerer.texts().size(), 1);
            QCOMPARE(ShellTree::snapshot(m_tree.root + QStringLiteral("/itself")), before);
        }
    }
    // A link to the folder is copied as a link, which is no copy of the folder into itself.
    Shell::putOnClipboard({m_tree.root + QStringLiteral("/itself/link")}, false);
    QVERIFY(Shell::paste(folder, nullptr));
    QCOMPARE(QFileInfo(folder + QStringLiteral("/link")).symLinkTarget(), a);
}

void ShellTest::trashKeepsEveryName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("percent") << QStringLiteral("100% тест.txt");
    QTest::newRow("spaces") << QStringLiteral("a  b c.txt");
    QTest::newRow("cyrillic") << QStringLiteral("Статья о Москве.txt");
    QTest::newRow("newline") << QStringLiteral("две\nстроки.txt");
    QTest::newRow("leading dash") << QStringLiteral("-rf");
    QTest::newRow("reserved characters") << QStringLiteral("a#b?c&d=e+f;g.txt");
    QTest::newRow("folder") << QStringLiteral("папка");
}

void ShellTest::trashKeepsEveryName()
{
    QFETCH(QString, name);
    const QString folder = m_tree.folder(QStringLiteral("trash-names"));
    const QString path = folder + QLatin1Char('/') + name;
    if (qstrcmp(QTest::currentDataTag(), "folder") == 0)
        m_tree.file(QStringLiteral("trash-names/") + name + QStringLiteral("/inside.txt"), "inside");
    else
        ShellTree::write(path, name.toUtf8());
    // The first time without any trash nor the folders above it: they are made where they belong.
    QDir(m_tree.dataHome).removeRecursively();
    for (int round = 1; round <= 2; ++round) {
        if (round == 2)
            ShellTree::write(path, "second");
        const QString workBefore = QDir::currentPath();
        QDir::setCurrent(folder);
        const bool trashed = Shell::moveToTrash(itemNamed(folder, name));
        QDir::setCurrent(workBefore);
        QVERIFY(trashed);
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/files")) &&
                !QFileInfo::exists(folder + QStringLiteral("/info")));
        // The second item of the same name is kept beside the first, not over it.
        const QString stored = round == 1 ? name : name + QStringLiteral(".2");
        const QString info =
            m_tree.dataHome + QStringLiteral("/Trash/info/") + stored + QStringLiteral(".trashinfo");
        QCOMPARE(trashedPath(info), QFile::encodeName(path));
        const QByteArray record = ShellTree::read(info);
        QVERIFY2(record.startsWith("[Trash Info]\nPath=/"), record.constData());
        const QByteArray encoded = record.split('\n')[1].mid(5);
        for (const char c : encoded)
            QVERIFY2(QByteArray("/-._~%").contains(c) || std::isalnum(static_cast<unsigned char>(c)),
                     encoded.constData());
        QVERIFY(
            QRegularExpression(QStringLiteral("\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n"))
                .match(QString::fromUtf8(record))
                .hasMatch());
        QVERIFY(QFileInfo::exists(m_tree.dataHome + QStringLiteral("/Trash/files/") + stored));
    }
    QCOMPARE(QFileInfo(m_tree.dataHome + QStringLiteral("/Trash")).permissions() & 0x0077,
             QFileDevice::Permissions());
}

void ShellTest::trashOnOtherVolumeStaysThere()
{
    const QString volume = otherVolume(m_tree.root);
    if (volume.isEmpty())
        QSKIP("no second volume");
    QTemporaryDir scratch(volume + QStringLiteral("/stranarium-test-XXXXXX"));
    QVERIFY(scratch.isValid());
    // The volume's top is where its trash goes: "/dev/shm/.Trash-<uid>", kept as it was found.
    const QString top = volume;
    const QString own = top + QStringLiteral("/.Trash-%1").arg(::getuid());
    const bool hadTrash = QFileInfo::exists(own);
    const QString path = scratch.path() + QStringLiteral("/на томе 100%.txt");
    ShellTree::write(path, "volume");
    const QString name = QFileInfo(path).fileName();

    std::optional<ShellItem> item;
    for (const ShellItem &candidate : Shell::listFolder(ShellFolder::atPath(scratch.path()))) {
        if (candidate.name == name)
            item = candidate;
    }
    QVERIFY(item);
    QVERIFY(Shell::moveToTrash(*item));
    QVERIFY(!QFileInfo::exists(path));
    QString stored;
    for (const QString &candidate : QDir(own + QStringLiteral("/info")).entryList(QDir::Files)) {
        // Inside a volume's trash the path is relative to the volume's top.
        if (trashedPath(own + QStringLiteral("/info/") + candidate) ==
            QFile::encodeName(QDir(top).relativeFilePath(path)))
            stored = candidate.chopped(10);
    }
    QVERIFY(!stored.isEmpty());
    QCOMPARE(ShellTree::read(own + QStringLiteral("/files/") + stored), QByteArray("volume"));
    QVERIFY(!QFileInfo::exists(m_tree.dataHome + QStringLiteral("/Trash/files/") + name));
    if (hadTrash) {
        QFile::remove(own + QStringLiteral("/files/") + stored);
        QFile::remove(own + QStringLiteral("/info/") + stored + QStringLiteral(".trashinfo"));
    } else {
        QDir(own).removeRecursively();
    }
}

void ShellTest::namesInOtherEncodingsAreListedAndHandled()
{
    const QString folder = m_tree.folder(QStringLiteral("encodings"));
    const QByteArray native = QFile::encodeName(folder);
    // "статья.txt" and "Папка" in Windows-1251, as an archive made on Windows leaves them.
    const QByteArray article = native + "/\xF1\xF2\xE0\xF2\xFC\xFF.txt";
    const QByteArray sub = native + "/\xCF\xE0\xEF\xEA\xE0";
    {
        FILE *out = std::fopen(article.constData(), "w");
        QVERIFY(out);
        std::fputs("cp1251", out);
        std::fclose(out);
    }
    QCOMPARE(::mkdir(sub.constData(), 0755), 0);
    ShellTree::write(folder + QStringLiteral("/utf8.txt"), "utf8");

    const std::vector<ShellItem> items = sortedListing(ShellFolder::atPath(folder));
    QCOMPARE(
        names(items),
        (QStringList{QStringLiteral("Папка"), QStringLiteral("статья.txt"), QStringLiteral("utf8.txt")}));
    QCOMPARE(items[1].native, article);
    QCOMPARE(items[0].target().native, sub);

    // Entered, renamed, copied and trashed on the raw bytes.
    QVERIFY(Shell::listFolder(items[0].target()).empty());
    QCOMPARE(Shell::parentOf(items[0].target())->native, native);
    Shell::putOnClipboard(QList<QByteArray>{article}, false);
    QVERIFY(Shell::paste(sub, nullptr));
    QCOMPARE(names(Shell::listFolder(items[0].target())), QStringList{QStringLiteral("статья.txt")});
    const std::optional<ShellItem> renamed = Shell::renameItem(items[1], QStringLiteral("переименована.txt"));
    QVERIFY(renamed);
    QCOMPARE(ShellTree::read(folder + QStringLiteral("/переименована.txt")), QByteArray("cp1251"));
    QVERIFY(!QFileInfo::exists(QFile::decodeName(article)) && ::access(article.constData(), F_OK) != 0);
    const ShellItem copied = Shell::listFolder(items[0].target()).front();
    QVERIFY(Shell::moveToTrash(copied));
    const QByteArray trash = QFile::encodeName(m_tree.dataHome) + "/Trash";
    QByteArray record(4096, '\0');
    FILE *info = std::fopen(
        (trash + "/info/" + copied.native.mid(copied.native.lastIndexOf('/') + 1) + ".trashinfo").constData(),
        "r");
    QVERIFY(info);
    record.truncate(
        static_cast<qsizetype>(std::fread(record.data(), 1, static_cast<size_t>(record.size()), info)));
    std::fclose(info);
    QVERIFY2(record.contains("\nPath=" + copied.native.toPercentEncoding("/") + '\n'), record.constData());
    // The toolkit's own removal of the test's tree cannot spell these names.
    std::filesystem::remove_all(native.constData());
    std::filesystem::remove_all(trash.constData());
}

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    ShellTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "shell_test.moc"
