// The shell layer on its own: listing, the namespace above the file system, renaming, the trash,
// the clipboard and pasting, and the desktop's default application.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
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
    void contextMenuOffersWhatItemAllows();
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
    QCOMPARE(names(items), (QStringList{QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("A"),
                                        QStringLiteral("b"), QStringLiteral("link-to-folder"),
                                        QStringLiteral("File1.txt"), QStringLiteral("file9.txt"),
                                        QStringLiteral("file10.txt")}));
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
    QCOMPARE(names(items), (QStringList{QStringLiteral("Компьютер"), QStringLiteral("Домашняя папка"),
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
    const QString folder = m_tree.folder(QStringLiteral("rename-") + QString::fromLatin1(QTest::currentDataTag()));
    const QString old = m_tree.file(QStringLiteral("rename-%1/old.txt").arg(QString::fromLatin1(QTest::currentDataTag())), "old");
    ShellTree::write(folder + QStringLiteral("/other.txt"), "other");
    QDir(folder).mkdir(QStringLiteral("folder"));

    const std::optional<ShellItem> result = Shell::renameItem(itemNamed(folder, QStringLiteral("old.txt")), newName);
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

    ShellItem place{QStringLiteral("Домашняя папка"), m_tree.home, true, false, 0};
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
    const QString base = QStringLiteral("conflict-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString source = m_tree.file(base + QStringLiteral("/from/same.txt"), "new");
    const QString target = m_tree.file(base + QStringLiteral("/to/same.txt"), "old");

    Shell::putOnClipboard({source}, cut);
    BoxWatcher answerer(agree ? QMessageBox::Yes : QMessageBox::No);
    Shell::paste(QFileInfo(target).absolutePath(), nullptr);
    QCOMPARE(answerer.texts().size(), 1);
    QVERIFY2(answerer.texts()[0].contains(QStringLiteral("same.txt")), qPrintable(answerer.texts()[0]));
    QCOMPARE(ShellTree::read(target), agree ? QByteArray("new") : QByteArray("old"));
    QCOMPARE(QFile::exists(source), !(cut && agree));
    QCOMPARE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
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
    QCOMPARE(verbs(fileItem), (QStringList{QStringLiteral("open"), QStringLiteral("cut"), QStringLiteral("copy"),
                                            QStringLiteral("delete"), QStringLiteral("rename"),
                                            QStringLiteral("properties")}));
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

void ShellTest::desktopOpenerStartsDefaultApplication()
{
    // A desktop entry of the test's own takes plain text, so that what the desktop's default
    // application does can be seen: it notes the folder it was started in.
    const QString recorder = m_tree.file(QStringLiteral("bin/recorder.sh"), "#!/bin/sh\npwd > \"$1.opened\"\n");
    QFile::setPermissions(recorder, QFile::permissions(recorder) | QFileDevice::ExeOwner);
    m_tree.file(QStringLiteral("home/.local/share/applications/stranarium-recorder.desktop"),
                "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\nMimeType=text/plain;\nExec="
                    + QFile::encodeName(recorder) + " %f\n");
    m_tree.file(QStringLiteral("home/.config/mimeapps.list"),
                "[Default Applications]\ntext/plain=stranarium-recorder.desktop\n");
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("DESKTOP_SESSION");
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("DISPLAY", ":99"); // the launcher only looks for desktop applications with a display

    const QString article = m_tree.file(QStringLiteral("open/статья.txt"), "text");
    const QString startIn = m_tree.folder(QStringLiteral("open/start here"));
    Shell::desktopOpener().open(article, startIn);
    QTRY_VERIFY_WITH_TIMEOUT(ShellTree::read(article + QStringLiteral(".opened")) != "<missing>", 20000);
    QTRY_COMPARE_WITH_TIMEOUT(ShellTree::read(article + QStringLiteral(".opened")).trimmed(),
                              QFile::encodeName(startIn), 5000);
}

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    ShellTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "shell_test.moc"
