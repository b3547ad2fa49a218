// The articles window: its layout, the articles folder found from the working directory, the
// start-up message when there is none, and closing back to the main window.

#include <QAbstractButton>
#include <QAccessible>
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

#include "articles/articlesunit.h"
#include "support/boxwatcher.h"
#include "support/shelltree.h"
#include "frame/tapplication.h"
#include "articles/tshelllistview.h"
#include "support/standinmain.h"

namespace {

QStringList captions(const TShellListView &view)
{
    QStringList out;
    for (int row = 0; row < view.count(); ++row)
        out.append(view.item(row)->text());
    return out;
}

} // namespace

class TArticlesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void formsFolderPath_data();
    void formsFolderPath();
    void showsArticlesFolderWhateverItsCase();
    void missingFolderIsReportedAndListKeepsMyComputer();
    void closeEnablesMainFormAndKeepsState();
    void screenReaderHearsTheListByName();

private:
    ShellTree m_tree;
};

void TArticlesTest::initTestCase()
{
    const QString work = m_tree.folder(QStringLiteral("work"));
    m_tree.folder(QStringLiteral("work/Database/СТАТЬИ/Раздел"));
    m_tree.file(QStringLiteral("work/Database/СТАТЬИ/статья.txt"));
    m_tree.file(QStringLiteral("work/Database/СТАТЬИ/.скрытая"));
    QDir::setCurrent(work);
    Application->CreateForm<TStandInMain>(MainForm);
    BoxWatcher answerer;
    Application->CreateForm<TArticles>(Articles);
    QVERIFY(answerer.texts().isEmpty());
}

void TArticlesTest::formsFolderPath_data()
{
    QTest::addColumn<QString>("workingDirectory");
    QTest::addColumn<QString>("articles");
    QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/database/статьи");
    QTest::newRow("folder") << QStringLiteral("/home/u/x") << QStringLiteral("/home/u/x/database/статьи");
}

void TArticlesTest::formsFolderPath()
{
    QFETCH(QString, workingDirectory);
    QFETCH(QString, articles);
    QCOMPARE(articlesFolderPath(workingDirectory), articles);
}

void TArticlesTest::showsArticlesFolderWhateverItsCase()
{
    auto *form = qobject_cast<TArticles *>(Articles);
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("Статьи"));
    QCOMPARE(form->size(), QSize(200, 400));
    QCOMPARE(form->Position(), TPosition::poScreenCenter);
    QVERIFY(form->windowFlags().testFlag(Qt::Tool));
    QVERIFY(!form->isVisible());

    TShellListView *list = form->ShellListView1;
    QCOMPARE(list->objectName(), QStringLiteral("ShellListView1"));
    QCOMPARE(list->geometry(), QRect(0, 0, 200, 400));
    QCOMPARE(list->shownFolder(), ShellFolder::atPath(m_tree.root + QStringLiteral("/work/Database/СТАТЬИ")));
    QCOMPARE(list->count(), 0); // read when the window is first shown, not at start-up
    Articles->setVisible(true);
    QCOMPARE(captions(*list), (QStringList{QStringLiteral("Раздел"), QStringLiteral("статья.txt")}));
    Articles->setVisible(false);
}

void TArticlesTest::missingFolderIsReportedAndListKeepsMyComputer()
{
    const QString empty = m_tree.folder(QStringLiteral("empty"));
    m_tree.file(QStringLiteral("empty/database/other.txt"));
    const QString before = QDir::currentPath();
    QDir::setCurrent(empty);
    TForm *second = nullptr;
    BoxWatcher answerer;
    Application->CreateForm<TArticles>(second);
    QDir::setCurrent(before);

    // The message ends in a double quote: the box adds no full stop.
    QCOMPARE(answerer.texts(),
             QStringList{QStringLiteral("Error setting path: \"%1/database/статьи\"").arg(empty)});
    TShellListView *list = qobject_cast<TArticles *>(second)->ShellListView1;
    QCOMPARE(list->Root(), QStringLiteral("rfMyComputer"));
    QCOMPARE(list->shownFolder(), ShellFolder::computer());
}

void TArticlesTest::closeEnablesMainFormAndKeepsState()
{
    TShellListView *list = qobject_cast<TArticles *>(Articles)->ShellListView1;
    Articles->setVisible(true);
    MainForm->setEnabled(false);
    QVERIFY(QTest::qWaitForWindowExposed(Articles));
    list->setCurrentRow(1);

    Articles->close();
    QVERIFY(MainForm->isEnabled());
    QVERIFY(!Articles->isVisible());

    Articles->setVisible(true);
    QCOMPARE(list->shownFolder(), ShellFolder::atPath(m_tree.root + QStringLiteral("/work/Database/СТАТЬИ")));
    QCOMPARE(list->selectedItems().size(), 1);
    QCOMPARE(list->selectedItems().front()->text(), QStringLiteral("статья.txt"));
    Articles->close();
}

// A screen reader hears the window by its caption and the file list as «Статьи».
void TArticlesTest::screenReaderHearsTheListByName()
{
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(Articles);
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Статьи"));
    QAccessibleInterface *list =
        QAccessible::queryAccessibleInterface(static_cast<TArticles *>(Articles)->ShellListView1);
    QVERIFY(list);
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Статьи"));
}

int main(int argc, char **argv)
{
    TApplication application(argc, argv);
    TArticlesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "articlesunit_test.moc"
