// The shell list view: navigation, opening, the context menu's verbs, renaming in place and the
// typing search, driven by the keys and clicks the user gives.

#include <fcntl.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "content/exceptions.h"
#include "support/boxwatcher.h"
#include "support/shelltree.h"
#include "frame/tapplication.h"
#include "articles/tshelllistview.h"

namespace {

/// Notes every start instead of starting anything; can fail as the desktop's opener does, with a
/// message box of its own.
class RecordingOpener : public Shell::Opener {
public:
    struct Call {
        QString target;
        QString workingDirectory;
        QString currentDirectory; ///< the process's, while the opener ran
        QByteArray native;        ///< the target byte for byte
    };

    void open(const QByteArray &target, const QByteArray &workingDirectory, QWidget *) override
    {
        calls.push_back(
            {QFile::decodeName(target), QFile::decodeName(workingDirectory), QDir::currentPath(), target});
        if (fail)
            QMessageBox::warning(nullptr, QStringLiteral("Opener"), QStringLiteral("the opener failed"));
    }

    std::vector<Call> calls;
    bool fail = false;
};

QStringList captions(const TShellListView &view)
{
    QStringList out;
    for (int row = 0; row < view.count(); ++row)
        out.append(view.item(row)->text());
    return out;
}

int rowOf(const TShellListView &view, const QString &caption)
{
    for (int row = 0; row < view.count(); ++row) {
        if (view.item(row)->text() == caption)
            return row;
    }
    qFatal("no entry %s", qPrintable(caption));
}

void select(TShellListView &view, const QString &caption)
{
    view.setCurrentRow(rowOf(view, caption), QItemSelectionModel::ClearAndSelect);
}

QPoint centreOf(const TShellListView &view, const QString &caption)
{
    return view.visualItemRect(view.item(rowOf(view, caption))).center();
}

/// A double click as the window system delivers it: press, release, then the second press as a
/// double click, and its release.
void doubleClick(TShellListView &view, const QString &caption)
{
    const QPoint at = centreOf(view, caption);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

/// Types one character as a key press with its text, as a keyboard does.
void typeCharacter(QWidget *widget, QChar character)
{
    const int key = character.unicode() < 0x80 ? QChar(character).toUpper().unicode() : 0;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(character));
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(character));
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

/// Opens the editor on an entry's caption, puts a text into it and ends the edit with a key.
void editCaption(TShellListView &view, const QString &caption, const QString &text, Qt::Key ending)
{
    select(view, caption);
    view.editItem(view.item(rowOf(view, caption)));
    auto *editor = view.findChild<QLineEdit *>();
    QVERIFY(editor);
    editor->setText(text);
    QTest::keyClick(editor, ending);
    QTRY_VERIFY(!view.findChild<QLineEdit *>());
    QCoreApplication::processEvents(); // the rename, queued after the editor
}

} // namespace

class TShellListViewTest : public QObject {
    Q_OBJECT

private slots:
    void navigatesDownUpToDesktopAndBack();
    void rootRefusesWhatIsNoFolder();
    void everyCellFitsTheWidestCaption();
    void entriesGetIconsOnceShown();
    void opensFirstSelectedItem();
    void openVerbRestoresWorkingDirectory_data();
    void openVerbRestoresWorkingDirectory();
    void contextMenuNeedsSelectedItem();
    void deleteGoesToTrashAndReadsAgain();
    void copyAndPasteBetweenFolders();
    void readOnlyFolderRefusesChanges();
    void nameInOtherEncodingIsShownAndActedOn();
    void rename_data();
    void rename();
    void renameInAFolderThatHasGoneSaysWhy_data();
    void renameInAFolderThatHasGoneSaysWhy();
    void cancelledEditChangesNothing();
    void clickOnSelectedCaptionStartsEdit();
    void typing_data();
    void typing();

private:
    QString typingFolder();

    ShellTree m_tree;
};

void TShellListViewTest::navigatesDownUpToDesktopAndBack()
{
    const QString articles = m_tree.folder(QStringLiteral("nav/статьи"));
    m_tree.file(QStringLiteral("nav/статьи/sub/inner.txt"));
    m_tree.file(QStringLiteral("nav/статьи/a.txt"));
    m_tree.file(QStringLiteral("nav/catalogue.txt"));

    TShellListView view;
    view.setRoot(articles);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(captions(view), (QStringList{QStringLiteral("sub"), QStringLiteral("a.txt")}));

    doubleClick(view, QStringLiteral("sub"));
    QCOMPARE(captions(view), QStringList{QStringLiteral("inner.txt")});
    QTest::keyClick(&view, Qt::Key_Backspace);
    QCOMPARE(view.shownFolder(), ShellFolder::atPath(articles));
    QTest::keyClick(&view, Qt::Key_Backspace);
    QCOMPARE(captions(view), (QStringList{QStringLiteral("статьи"), QStringLiteral("catalogue.txt")}));

    int steps = 0;
    while (view.shownFolder().kind == ShellFolder::Kind::Path && steps++ < 64)
        QTest::keyClick(&view, Qt::Key_Backspace);
    QCOMPARE(view.shownFolder(), ShellFolder::computer());
    QVERIFY(captions(view).contains(QStringLiteral("Файловая система")));
    QTest::keyClick(&view, Qt::Key_Backspace);
    QCOMPARE(view.shownFolder(), ShellFolder::desktop());
    QTest::keyClick(&view, Qt::Key_Backspace);
    QCOMPARE(view.shownFolder(), ShellFolder::desktop());
    QCOMPARE(captions(view).mid(0, 2),
             (QStringList{QStringLiteral("Компьютер"), QStringLiteral("Домашняя папка")}));

    select(view, QStringLiteral("Домашняя папка"));
    QTest::keyClick(&view, Qt::Key_Return);
    QCOMPARE(view.shownFolder(), ShellFolder::atPath(m_tree.home));
    QCOMPARE(view.Root(), articles); // navigation leaves Root as assigned

    // The folder is not watched: what appears meanwhile shows after F5.
    m_tree.file(QStringLiteral("home/новый.txt"));
    QVERIFY(!captions(view).contains(QStringLiteral("новый.txt")));
    QTest::keyClick(&view, Qt::Key_F5);
    QVERIFY(captions(view).contains(QStringLiteral("новый.txt")));
}

void TShellListViewTest::entriesGetIconsOnceShown()
{
    const QString folder = m_tree.folder(QStringLiteral("icons/sub"));
    m_tree.file(QStringLiteral("icons/a.txt"));
    TShellListView view;
    view.setRoot(m_tree.root + QStringLiteral("/icons")); // set while hidden, as at start-up
    QCOMPARE(view.count(), 0);                            // nothing is read until the list is shown
    m_tree.file(QStringLiteral("icons/b.txt"));           // so what is there then is listed
    view.show();
    QCOMPARE(captions(view),
             (QStringList{QStringLiteral("sub"), QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    for (int row = 0; row < view.count(); ++row)
        QVERIFY2(!view.item(row)->icon().isNull(), qPrintable(view.item(row)->text()));
    QTest::keyClick(&view, Qt::Key_F5); // a read while shown
    for (int row = 0; row < view.count(); ++row)
        QVERIFY2(!view.item(row)->icon().isNull(), qPrintable(view.item(row)->text()));
    (void)folder;
}

void TShellListViewTest::everyCellFitsTheWidestCaption()
{
    const QString folder = m_tree.folder(QStringLiteral("cells"));
    const QString wide = QStringLiteral("Широкое имя статьи.txt");
    for (const QString &name : {QStringLiteral("a"), wide, QStringLiteral("b.txt")})
        ShellTree::write(folder + QLatin1Char('/') + name, "");
    TShellListView view;
    view.resize(400, 200);
    view.setRoot(folder);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QSize cell = view.visualItemRect(view.item(0)).size();
    for (int row = 1; row < view.count(); ++row)
        QCOMPARE(view.visualItemRect(view.item(row)).size(), cell);
    QVERIFY2(cell.width() >= view.fontMetrics().horizontalAdvance(wide) + view.iconSize().width(),
             qPrintable(QString::number(cell.width())));

    // A caption wider than the list gets a cell no wider than the list.
    ShellTree::write(folder + QLatin1Char('/') + QString(200, QLatin1Char('w')), "");
    QTest::keyClick(&view, Qt::Key_F5);
    QCOMPARE(view.count(), 4);
    QVERIFY(view.visualItemRect(view.item(0)).width() <= view.viewport()->width());
}

void TShellListViewTest::rootRefusesWhatIsNoFolder()
{
    const QString folder = m_tree.folder(QStringLiteral("root/ok"));
    m_tree.file(QStringLiteral("root/ok/kept.txt"));
    TShellListView view;
    view.show();
    view.setRoot(QStringLiteral("rfMyComputer"));
    QCOMPARE(view.shownFolder(), ShellFolder::computer());
    view.setRoot(folder);
    const QString missing = m_tree.root + QStringLiteral("/root/missing");
    try {
        view.setRoot(missing);
        QFAIL("a missing folder was taken");
    } catch (const Exception &failure) {
        QCOMPARE(QString::fromStdString(failure.message()),
                 QStringLiteral("Error setting path: \"%1\"").arg(missing));
    }
    QCOMPARE(view.Root(), folder);
    QCOMPARE(captions(view), QStringList{QStringLiteral("kept.txt")});
}

void TShellListViewTest::opensFirstSelectedItem()
{
    const QString folder = m_tree.folder(QStringLiteral("open"));
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        m_tree.file(QStringLiteral("open/") + QLatin1String(name));
    m_tree.folder(QStringLiteral("open/sub"));
    RecordingOpener opener;
    TShellListView view;
    view.setOpener(&opener);
    view.setRoot(folder);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    QTest::keyClick(&view, Qt::Key_Return); // nothing selected
    QVERIFY(opener.calls.empty());

    view.clearSelection();
    for (const char *name : {"c.txt", "a.txt", "b.txt"})
        view.item(rowOf(view, QLatin1String(name)))->setSelected(true);
    QTest::keyClick(&view, Qt::Key_Return);
    QCOMPARE(opener.calls.size(), 1u);
    QCOMPARE(opener.calls[0].target, folder + QStringLiteral("/a.txt"));
    QVERIFY(opener.calls[0].workingDirectory.isEmpty()); // the program's own

    doubleClick(view, QStringLiteral("c.txt"));
    QCOMPARE(opener.calls.size(), 2u);
    QCOMPARE(opener.calls[1].target, folder + QStringLiteral("/c.txt"));
    QCOMPARE(opener.calls[1].workingDirectory, folder);

    select(view, QStringLiteral("b.txt"));
    QTest::keyClick(&view, Qt::Key_Return, Qt::AltModifier);
    QDialog *properties = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(top); dialog && dialog->isVisible())
            properties = dialog;
    }
    QVERIFY(properties);
    QCOMPARE(properties->windowTitle(), QStringLiteral("Свойства: b.txt"));
    QVERIFY(!properties->isModal());
    properties->close();
    QCOMPARE(opener.calls.size(), 2u);

    select(view, QStringLiteral("sub"));
    view.item(rowOf(view, QStringLiteral("a.txt")))->setSelected(true);
    QTest::keyClick(&view, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(view.shownFolder(), ShellFolder::atPath(folder + QStringLiteral("/sub")));
}

void TShellListViewTest::openVerbRestoresWorkingDirectory_data()
{
    QTest::addColumn<bool>("fail");
    QTest::newRow("opened") << false;
    QTest::newRow("opener failed") << true;
}

void TShellListViewTest::openVerbRestoresWorkingDirectory()
{
    QFETCH(bool, fail);
    const QString folder = m_tree.folder(QStringLiteral("verb-open/articles"));
    m_tree.file(QStringLiteral("verb-open/articles/article.txt"));
    const QString start = m_tree.folder(QStringLiteral("verb-open/start"));
    const QString before = QDir::currentPath();
    QDir::setCurrent(start);

    RecordingOpener opener;
    opener.fail = fail;
    TShellListView view;
    view.setOpener(&opener);
    view.setRoot(folder);
    view.show();
    select(view, QStringLiteral("article.txt"));
    MenuChooser chooser(QStringLiteral("Открыть"));
    BoxWatcher answerer;
    QTest::keyClick(&view, Qt::Key_Menu);
    const QString after = QDir::currentPath();
    QDir::setCurrent(before);

    QVERIFY(chooser.shown);
    QCOMPARE(opener.calls.size(), 1u);
    QCOMPARE(opener.calls[0].currentDirectory, folder);
    QCOMPARE(after, start);
    QCOMPARE(answerer.texts(), fail ? QStringList{QStringLiteral("the opener failed")} : QStringList());
}

void TShellListViewTest::contextMenuNeedsSelectedItem()
{
    const QString folder = m_tree.folder(QStringLiteral("menu"));
    m_tree.file(QStringLiteral("menu/only.txt"));
    TShellListView view;
    view.setRoot(folder);
    view.resize(200, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QPoint onItem = centreOf(view, QStringLiteral("only.txt"));
    const QPoint empty(150, 350);

    {
        MenuChooser chooser{QString()};
        QTest::mousePress(view.viewport(), Qt::RightButton, Qt::NoModifier, onItem);
        QContextMenuEvent click(QContextMenuEvent::Mouse, onItem, view.viewport()->mapToGlobal(onItem));
        QApplication::sendEvent(view.viewport(), &click);
        QTest::mouseRelease(view.viewport(), Qt::RightButton, Qt::NoModifier, onItem);
        QVERIFY(chooser.shown);
        QCOMPARE(chooser.captions,
                 (QStringList{QStringLiteral("Открыть"), QStringLiteral("Вырезать"),
                              QStringLiteral("Копировать"), QStringLiteral("Удалить"),
                              QStringLiteral("Переименовать"), QStringLiteral("Свойства")}));
    }
    {
        MenuChooser chooser{QString()};
        QTest::keyClick(&view, Qt::Key_F10, Qt::ShiftModifier);
        QVERIFY(chooser.shown);
    }
    {
        MenuChooser chooser{QString()};
        QTest::mousePress(view.viewport(), Qt::RightButton, Qt::NoModifier, empty);
        QContextMenuEvent click(QContextMenuEvent::Mouse, empty, view.viewport()->mapToGlobal(empty));
        QApplication::sendEvent(view.viewport(), &click);
        QTest::mouseRelease(view.viewport(), Qt::RightButton, Qt::NoModifier, empty);
        QVERIFY(view.selectedItems().isEmpty());
        QVERIFY(!chooser.shown);
        QTest::keyClick(&view, Qt::Key_Menu);
        QVERIFY(!chooser.shown);
    }
}

void TShellListViewTest::deleteGoesToTrashAndReadsAgain()
{
    const QString folder = m_tree.folder(QStringLiteral("delete"));
    m_tree.file(QStringLiteral("delete/x.txt"), "x");
    m_tree.file(QStringLiteral("delete/y.txt"));
    TShellListView view;
    view.setRoot(folder);
    view.show();
    m_tree.file(QStringLiteral("delete/z.txt")); // appears after the read

    select(view, QStringLiteral("x.txt"));
    MenuChooser chooser(QStringLiteral("Удалить"));
    QTest::keyClick(&view, Qt::Key_Menu);
    QCOMPARE(captions(view), (QStringList{QStringLiteral("y.txt"), QStringLiteral("z.txt")}));
    QVERIFY(!QFile::exists(folder + QStringLiteral("/x.txt")));
    QCOMPARE(ShellTree::read(m_tree.dataHome + QStringLiteral("/Trash/files/x.txt")), QByteArray("x"));
}

void TShellListViewTest::copyAndPasteBetweenFolders()
{
    const QString parent = m_tree.folder(QStringLiteral("copy"));
    m_tree.file(QStringLiteral("copy/A/f.txt"), "f");
    m_tree.folder(QStringLiteral("copy/B"));
    TShellListView view;
    view.setRoot(parent + QStringLiteral("/A"));
    view.show();

    select(view, QStringLiteral("f.txt"));
    {
        MenuChooser chooser(QStringLiteral("Копировать"));
        QTest::keyClick(&view, Qt::Key_Menu);
    }
    QTest::keyClick(&view, Qt::Key_Backspace);
    select(view, QStringLiteral("B"));
    {
        MenuChooser chooser(QStringLiteral("Вставить"));
        QTest::keyClick(&view, Qt::Key_Menu);
        QVERIFY(chooser.captions.contains(QStringLiteral("Вставить")));
    }
    QCOMPARE(ShellTree::read(parent + QStringLiteral("/B/f.txt")), QByteArray("f"));
    QCOMPARE(ShellTree::read(parent + QStringLiteral("/A/f.txt")), QByteArray("f"));
    select(view, QStringLiteral("B"));
    QTest::keyClick(&view, Qt::Key_Return);
    QCOMPARE(captions(view), QStringList{QStringLiteral("f.txt")});
}

void TShellListViewTest::readOnlyFolderRefusesChanges()
{
    if (::geteuid() == 0)
        QSKIP("the superuser writes into every folder");
    const QString folder = m_tree.folder(QStringLiteral("read-only/database/статьи"));
    m_tree.file(QStringLiteral("read-only/database/статьи/статья.txt"), "article");
    m_tree.folder(QStringLiteral("read-only/database/статьи/раздел"));
    const QString outside = m_tree.file(QStringLiteral("read-only/outside.txt"), "outside");
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(folder + QStringLiteral("/раздел"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    TShellListView view;
    view.setRoot(folder);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    BoxWatcher answerer;
    editCaption(view, QStringLiteral("статья.txt"), QStringLiteral("новое.txt"), Qt::Key_Return);
    QTRY_COMPARE(answerer.texts(), QStringList{QStringLiteral("Rename to новое.txt failed.\nНет прав.")});
    select(view, QStringLiteral("статья.txt"));
    {
        MenuChooser chooser(QStringLiteral("Удалить"));
        QTest::keyClick(&view, Qt::Key_Menu);
    }
    Shell::putOnClipboard({outside}, true);
    select(view, QStringLiteral("раздел"));
    {
        MenuChooser chooser(QStringLiteral("Вставить"));
        QTest::keyClick(&view, Qt::Key_Menu);
    }
    QFile::setPermissions(folder + QStringLiteral("/раздел"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(answerer.texts().size(), 3);
    QCOMPARE(answerer.texts()[1], QStringLiteral("Не удалось удалить «статья.txt» в корзину."));
    QCOMPARE(answerer.texts()[2], QStringLiteral("Не удалось вставить «outside.txt».\nНет прав."));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    QVERIFY(QDir(folder + QStringLiteral("/раздел"))
                .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QCOMPARE(ShellTree::read(outside), QByteArray("outside"));
    QCOMPARE(captions(view), (QStringList{QStringLiteral("раздел"), QStringLiteral("статья.txt")}));
}

void TShellListViewTest::nameInOtherEncodingIsShownAndActedOn()
{
    const QString folder = m_tree.folder(QStringLiteral("cp1251"));
    const QByteArray raw =
        QFile::encodeName(folder) + "/\xF1\xF2\xE0\xF2\xFC\xFF.txt"; // "статья.txt" in Windows-1251
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "cp1251", 6), ssize_t(6));
    ::close(fd);
    RecordingOpener opener;
    TShellListView view;
    view.setOpener(&opener);
    view.setRoot(folder);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(captions(view), QStringList{QStringLiteral("статья.txt")});

    select(view, QStringLiteral("статья.txt"));
    QTest::keyClick(&view, Qt::Key_Return);
    QCOMPARE(opener.calls.size(), 1u);
    QCOMPARE(opener.calls[0].native, raw);

    BoxWatcher answerer;
    editCaption(view, QStringLiteral("статья.txt"), QStringLiteral("статья в UTF-8.txt"), Qt::Key_Return);
    QVERIFY(answerer.texts().isEmpty());
    QCOMPARE(ShellTree::read(folder + QStringLiteral("/статья в UTF-8.txt")), QByteArray("cp1251"));
    QCOMPARE(::access(raw.constData(), F_OK), -1);
}

void TShellListViewTest::rename_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("shown");
    const QStringList unchanged{QStringLiteral("b.txt"), QStringLiteral("c.txt"), QStringLiteral("d.txt")};
    QTest::newRow("new name keeps its place")
        << QStringLiteral("z.txt") << QStringList()
        << QStringList{QStringLiteral("z.txt"), QStringLiteral("c.txt"), QStringLiteral("d.txt")};
    QTest::newRow("same name") << QStringLiteral("b.txt") << QStringList() << unchanged;
    QTest::newRow("existing file") << QStringLiteral("c.txt")
                                   << QStringList{QStringLiteral("Rename to c.txt failed.")} << unchanged;
    QTest::newRow("empty") << QString() << QStringList{QStringLiteral("Rename to  failed.")} << unchanged;
    QTest::newRow("dot") << QStringLiteral(".") << QStringList{QStringLiteral("Rename to . failed.")}
                         << unchanged;
    QTest::newRow("dot dot") << QStringLiteral("..") << QStringList{QStringLiteral("Rename to .. failed.")}
                             << unchanged;
    QTest::newRow("slash") << QStringLiteral("d/b.txt")
                           << QStringList{QStringLiteral("Rename to d/b.txt failed.")} << unchanged;
}

void TShellListViewTest::rename()
{
    QFETCH(QString, newName);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, shown);
    const QString folder =
        m_tree.folder(QStringLiteral("rename-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    for (const char *name : {"b.txt", "c.txt", "d.txt"})
        ShellTree::write(folder + QLatin1Char('/') + QLatin1String(name), name);
    TShellListView view;
    view.setRoot(folder);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    BoxWatcher answerer;
    editCaption(view, QStringLiteral("b.txt"), newName, Qt::Key_Return);
    QTRY_COMPARE(answerer.texts(), boxes);
    QCOMPARE(captions(view), shown);
    QCOMPARE(ShellTree::read(folder + QStringLiteral("/c.txt")), QByteArray("c.txt"));
    QCOMPARE(ShellTree::read(folder + QLatin1Char('/') + shown[0]), QByteArray("b.txt"));

    QTest::keyClick(&view, Qt::Key_F5);
    shown.sort();
    QCOMPARE(captions(view), shown);
}

void TShellListViewTest::cancelledEditChangesNothing()
{
    const QString folder = m_tree.folder(QStringLiteral("cancel"));
    m_tree.file(QStringLiteral("cancel/keep.txt"));
    TShellListView view;
    view.setRoot(folder);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    select(view, QStringLiteral("keep.txt"));
    view.editItem(view.item(0));
    auto *editor = view.findChild<QLineEdit *>();
    QVERIFY(editor);
    editor->setText(QStringLiteral("gone.txt"));
    QTest::keyClick(editor, Qt::Key_Backspace); // edits the caption, does not go up
    QCOMPARE(editor->text(), QStringLiteral("gone.tx"));
    QCOMPARE(view.shownFolder(), ShellFolder::atPath(folder));

    BoxWatcher answerer;
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(!view.findChild<QLineEdit *>());
    QCoreApplication::processEvents();
    QCOMPARE(captions(view), QStringList{QStringLiteral("keep.txt")});
    QVERIFY(QFile::exists(folder + QStringLiteral("/keep.txt")));
    QVERIFY(answerer.texts().isEmpty());
}

void TShellListViewTest::clickOnSelectedCaptionStartsEdit()
{
    const QString folder = m_tree.folder(QStringLiteral("click"));
    m_tree.file(QStringLiteral("click/caption.txt"));
    TShellListView view;
    view.setRoot(folder);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QPoint at = centreOf(view, QStringLiteral("caption.txt"));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(!view.findChild<QLineEdit *>());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at,
                      QApplication::doubleClickInterval() + 50);
    QTRY_VERIFY(view.findChild<QLineEdit *>());
}

QString TShellListViewTest::typingFolder()
{
    const QString folder = m_tree.folder(QStringLiteral("typing"));
    for (const char *name : {"Alpha.txt", "beta.txt", "zeta.txt", "карман.txt", "Карта.txt"})
        ShellTree::write(folder + QLatin1Char('/') + QString::fromUtf8(name), "");
    return folder;
}

void TShellListViewTest::typing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("selected"); // empty: nothing selected
    QTest::newRow("latin, other case") << QStringLiteral("a") << QStringLiteral("Alpha.txt");
    QTest::newRow("latin, longer") << QStringLiteral("AL") << QStringLiteral("Alpha.txt");
    QTest::newRow("latin, capital") << QStringLiteral("B") << QStringLiteral("beta.txt");
    QTest::newRow("last latin entry") << QStringLiteral("Ze") << QStringLiteral("zeta.txt");
    QTest::newRow("cyrillic small") << QStringLiteral("кар") << QStringLiteral("карман.txt");
    QTest::newRow("cyrillic capital") << QStringLiteral("Кар") << QStringLiteral("Карта.txt");
    QTest::newRow("cyrillic in the other case") << QStringLiteral("КАРМ") << QStringLiteral("Карта.txt");
    QTest::newRow("no match") << QStringLiteral("q") << QString();
}

void TShellListViewTest::typing()
{
    QFETCH(QString, typed);
    QFETCH(QString, selected);
    TShellListView view;
    view.setRoot(typingFolder());
    view.show();
    for (QChar character : typed)
        typeCharacter(&view, character);
    QStringList selection;
    for (const QListWidgetItem *item : view.selectedItems())
        selection.append(item->text());
    QCOMPARE(selection, selected.isEmpty() ? QStringList() : QStringList{selected});

    // A new search starts after the current entry and wraps around: every entry, the last one
    // too, is found from itself.
    for (int row = 0; row < view.count(); ++row) {
        TShellListView fresh;
        fresh.setRoot(typingFolder());
        fresh.show();
        fresh.setCurrentRow(row);
        for (QChar character : fresh.item(row)->text().left(3))
            typeCharacter(&fresh, character);
        QCOMPARE(fresh.currentRow(), row);
    }
}

// The folder the list shows is removed, or replaced by a new one of the same name (a database
// rebuilt under the window), while the list still holds its items: a rename says why it failed,
// and the entry keeps its caption.
void TShellListViewTest::renameInAFolderThatHasGoneSaysWhy_data()
{
    QTest::addColumn<bool>("madeAnew");
    QTest::addColumn<QString>("box");
    QTest::newRow("removed") << false
                             << QStringLiteral("Rename to новое.txt failed.\nПапка «статьи» не найдена.");
    QTest::newRow("made anew") << true
                               << QStringLiteral(
                                      "Rename to новое.txt failed.\nЭлемент не найден: нажмите F5, "
                                      "чтобы прочитать папку заново.");
}

void TShellListViewTest::renameInAFolderThatHasGoneSaysWhy()
{
    QFETCH(bool, madeAnew);
    QFETCH(QString, box);
    const QString base = QStringLiteral("gone-%1").arg(madeAnew);
    const QString folder = m_tree.folder(base + QStringLiteral("/database/статьи"));
    m_tree.file(base + QStringLiteral("/database/статьи/статья.txt"), "article");
    TShellListView view;
    view.setRoot(folder);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(QDir(m_tree.root + QLatin1Char('/') + base + QStringLiteral("/database")).removeRecursively());
    if (madeAnew)
        m_tree.file(base + QStringLiteral("/database/статьи/другая.txt"), "another");

    BoxWatcher answerer;
    editCaption(view, QStringLiteral("статья.txt"), QStringLiteral("новое.txt"), Qt::Key_Return);
    QTRY_COMPARE(answerer.texts(), QStringList{box});
    QCOMPARE(captions(view), QStringList{QStringLiteral("статья.txt")});
}

int main(int argc, char **argv)
{
    TApplication application(argc, argv);
    TShellListViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tshelllistview_test.moc"
