// The search window over the main window and a real articles window, on a small database: Ctrl+F
// from every control, typing, the results, a country hit shown as the user's own selection with
// the description's selection on the hit, F3 and Shift+F3, an article opened through the articles
// window's opener, the enabled state, closing and coming back with the query.

#include <filesystem>
#include <memory>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "articles/articlesunit.h"
#include "articles/shell.h"
#include "articles/tshelllistview.h"
#include "browser/mainunit.h"
#include "browser/searchunit.h"
#include "browser/tbitbtn.h"
#include "browser/timage.h"
#include "browser/tlistbox.h"
#include "browser/tmediaplayer.h"
#include "browser/tmemo.h"
#include "browser/tresultlist.h"
#include "content/exceptions.h"
#include "frame/tapplication.h"
#include "support/boxwatcher.h"
#include "support/cp1251text.h"
#include "support/tempfolder.h"
#include "support/typetext.h"

namespace {

const QStringList Names = {QStringLiteral("Альфа"), QStringLiteral("Бета"), QStringLiteral("Гамма")};
const QStringList Descriptions = {
    QStringLiteral("Здесь нет того слова.\r\nСовсем."),
    QStringLiteral("Путь в Москву.\r\nВ Москве тепло, из Москвы едут на юг. Конец."),
    QStringLiteral("Горы и реки."),
};

class RecordingOpener : public Shell::Opener {
public:
    void open(const QByteArray &target, const QByteArray &workingDirectory, QWidget *) override
    {
        targets.push_back(target);
        folders.push_back(workingDirectory);
    }
    QList<QByteArray> targets;
    QList<QByteArray> folders;
};

std::string descriptionPath(int i)
{
    return "database/страны/" + Names[i].toStdString() + ".txt";
}

QStringList rows(const TResultList *list)
{
    QStringList texts;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        texts << list->model()->index(row, 0).data().toString();
    return texts;
}

} // namespace

class SearchUnitTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void ctrlFOpensFromEveryControl_data();
    void ctrlFOpensFromEveryControl();
    void countryHitIsShownAndItsWordSelected();
    void articleHitOpensThroughTheArticlesOpener();
    void enabledFollowsTheMainWindow();
    void closedWindowComesBackWithItsQuery();
    void queriesTheSyntaxCannotReadShowNoBox_data();
    void queriesTheSyntaxCannotReadShowNoBox();
    void manyPlacesShowFiftyAndTheRest();

private:
    TSearch *openSearch(QWidget *from);
    TSearch *search() const { return m_form->searchIfMade(); }
    void query(const QString &text);

    std::unique_ptr<TempFolder> m_dir;
    std::unique_ptr<TMainForm> m_form;
    std::unique_ptr<TArticles> m_articles;
    TForm m_about;
    RecordingOpener m_opener;
};

void SearchUnitTest::initTestCase()
{
    m_dir = std::make_unique<TempFolder>();
    QByteArray catalogue;
    for (int i = 0; i < Names.size(); ++i) {
        catalogue += cp1251(Names[i]) + "\r\n";
        m_dir->file(descriptionPath(i), cp1251(Descriptions[i]).toStdString());
        for (const char *folder : {"карты", "флаги", "гербы"}) {
            QImage image(QSize(20 + i, 10), QImage::Format_RGB32);
            image.fill(Qt::green);
            const std::filesystem::path path =
                m_dir->folder(std::filesystem::path("database") / folder) / (Names[i].toStdString() + ".bmp");
            QVERIFY(image.save(QString::fromStdString(path.string()), "BMP"));
        }
        m_dir->folder("database/гимны");
        if (i > 0)
            QVERIFY(QFile::copy(QStringLiteral(STRANARIUM_SAMPLE_DIR "/database/гимны/Австрия.mid"),
                                QStringLiteral("database/гимны/") + Names[i] + QStringLiteral(".mid")));
    }
    m_dir->file("database/countries.dat", catalogue.toStdString());
    m_dir->file("database/статьи/Путеводитель/Дорога.txt", "Дорога на Москву идёт лесом");
    for (int i = 0; i < 60; ++i)
        m_dir->file("database/статьи/Много/n" + std::to_string(i) + ".txt", "общее слово");

    m_form = std::make_unique<TMainForm>();
    MainForm = m_form.get();
    m_form->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    QVERIFY(answeringBoxes([this] { m_form->create(); }).isEmpty());
    // Start-up makes nothing of the search: the window and its index come with the first Ctrl+F.
    QVERIFY(!m_form->searchIfMade());
    m_articles = std::make_unique<TArticles>();
    Articles = m_articles.get();
    QVERIFY(answeringBoxes([this] { m_articles->create(); }).isEmpty());
    m_articles->ShellListView1->setOpener(&m_opener);
    About = &m_about;
    m_form->setVisible(true);
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void SearchUnitTest::cleanupTestCase()
{
    m_form.reset();
    m_articles.reset();
    MainForm = Articles = About = nullptr;
    m_dir.reset();
}

TSearch *SearchUnitTest::openSearch(QWidget *from)
{
    // The program's application object hands the activation on when a window is hidden; the
    // test's does not know the windows, so the main window is activated here.
    if (from->window() != QApplication::activeWindow()) {
        static_cast<TForm *>(from->window())->activate();
        if (!QTest::qWaitFor([from] { return QApplication::activeWindow() == from->window(); }, 5000))
            return nullptr;
    }
    from->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(from, Qt::Key_F, Qt::ControlModifier);
    TSearch *window = search();
    if (!window)
        return nullptr;
    if (!QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 5000))
        return nullptr;
    // The index is built once, in the background; the tests wait for it to be whole.
    if (!QTest::qWaitFor([window] { return !window->index().indexing(); }, 30000))
        return nullptr;
    return window;
}

void SearchUnitTest::query(const QString &text)
{
    search()->Edit1->clear();
    typeText(search()->Edit1, text);
}

void SearchUnitTest::ctrlFOpensFromEveryControl_data()
{
    QTest::addColumn<QString>("control");
    for (const char *name : {"ListBox1", "Memo1", "BitBtn1", "Button1", "Button3", "MediaPlayer1"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void SearchUnitTest::ctrlFOpensFromEveryControl()
{
    QFETCH(QString, control);
    if (search()) {
        search()->close();
        QTRY_VERIFY(QApplication::activeWindow() != search());
    }
    QWidget *from = m_form->findChild<QWidget *>(control);
    QVERIFY(from);
    TSearch *window = openSearch(from);
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(window->Edit1));
    QVERIFY(m_form->isEnabled()); // the main window stays usable
    QCOMPARE(window->Edit1->accessibleName(), QStringLiteral("Поиск"));
    QCOMPARE(window->ListView1->accessibleName(), QStringLiteral("Результаты"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Поиск"));
}

void SearchUnitTest::countryHitIsShownAndItsWordSelected()
{
    TSearch *window = openSearch(m_form->ListBox1);
    QVERIFY(window);
    query(QStringLiteral("Москва"));
    QCOMPARE(rows(window->ListView1),
             QStringList({QStringLiteral("Бета"), QStringLiteral("Статьи › Путеводитель/Дорога.txt")}));
    QCOMPARE(window->Label1->text(), QStringLiteral("Найдено: 2"));
    QCOMPARE(window->ListView1->accessibleDescription(), QStringLiteral("Найдено: 2"));
    const QString spoken = window->ListView1->model()->index(0, 0).data(Qt::AccessibleTextRole).toString();
    QVERIFY2(spoken.startsWith(QStringLiteral("Бета: ")) && spoken.contains(QStringLiteral("Москве тепло")),
             qPrintable(spoken));

    // Down goes into the list, Enter shows the country as the user's own selection does.
    QTest::keyClick(window->Edit1, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(window->ListView1));
    QCOMPARE(window->ListView1->currentRow(), 0);
    QTest::keyClick(window->ListView1, Qt::Key_Return);
    QCOMPARE(m_form->ListBox1->selectedRow(), 1);
    QCOMPARE(m_form->Image1->picture().size(), QSize(21, 10));
    QVERIFY(m_form->MediaPlayer1->isEnabled());
    TMemo *memo = m_form->Memo1;
    QCOMPARE(memo->toPlainText(),
             QStringLiteral("Путь в Москву. В Москве тепло, из Москвы едут на юг. Конец. "));
    QCOMPARE(memo->selectedText(), QStringLiteral("Москву"));

    // F3 in the main window and in the search window goes on, wrapping; Shift+F3 goes back.
    m_form->activate();
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(m_form.get()));
    m_form->ListBox1->setFocus();
    QTest::keyClick(m_form->ListBox1, Qt::Key_F3);
    QCOMPARE(memo->selectedText(), QStringLiteral("Москве"));
    QTest::keyClick(m_form->ListBox1, Qt::Key_F3);
    QCOMPARE(memo->selectedText(), QStringLiteral("Москвы"));
    QTest::keyClick(m_form->ListBox1, Qt::Key_F3);
    QCOMPARE(memo->selectedText(), QStringLiteral("Москву"));
    QCOMPARE(memo->selectionStart(), qsizetype(7));
    QTest::keyClick(m_form->ListBox1, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(memo->selectedText(), QStringLiteral("Москвы"));
    window->activate();
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(window));
    QTest::keyClick(window->Edit1, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(memo->selectedText(), QStringLiteral("Москве"));

    // A country whose description is missing: the error box of the main window, nothing selected.
    std::filesystem::remove(m_dir->path() / descriptionPath(1));
    m_form->ListBox1->selectRow(0);
    const QStringList boxes = answeringBoxes([&] {
        window->ListView1->setFocus();
        window->ListView1->setCurrentIndex(window->ListView1->model()->index(0, 0));
        QTest::keyClick(window->ListView1, Qt::Key_Return);
    });
    QCOMPARE(boxes, QStringList{QStringLiteral("File not found.")});
    QCOMPARE(m_form->ListBox1->selectedRow(), 1);
    m_dir->file(descriptionPath(1), cp1251(Descriptions[1]).toStdString());
}

void SearchUnitTest::articleHitOpensThroughTheArticlesOpener()
{
    TSearch *window = openSearch(m_form->ListBox1);
    QVERIFY(window);
    query(QStringLiteral("лесом"));
    QCOMPARE(rows(window->ListView1), QStringList{QStringLiteral("Статьи › Путеводитель/Дорога.txt")});
    m_opener.targets.clear();
    m_opener.folders.clear();
    const QRect row = window->ListView1->visualRect(window->ListView1->model()->index(0, 0));
    QTest::mouseClick(window->ListView1->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(window->ListView1->viewport(), Qt::LeftButton, {}, row.center());
    const QString folder = QDir::current().absoluteFilePath(QStringLiteral("database/статьи/Путеводитель"));
    QCOMPARE(m_opener.targets, QList<QByteArray>{QFile::encodeName(folder + QStringLiteral("/Дорога.txt"))});
    QCOMPARE(m_opener.folders, QList<QByteArray>{QFile::encodeName(folder)});
    // Enter in the field acts on the first place as well.
    QTest::keyClick(window->Edit1, Qt::Key_Return);
    QCOMPARE(m_opener.targets.size(), 2);
}

void SearchUnitTest::enabledFollowsTheMainWindow()
{
    TSearch *window = openSearch(m_form->ListBox1);
    QVERIFY(window);
    QVERIFY(window->isEnabled());
    m_form->Button1->click(); // the articles window: the main window is disabled
    QVERIFY(!m_form->isEnabled());
    QVERIFY(!window->isEnabled());
    m_articles->close();
    QVERIFY(m_form->isEnabled());
    QVERIFY(window->isEnabled());
    m_form->Button2->click(); // About
    QVERIFY(!window->isEnabled());
    m_about.close();
    m_form->setEnabled(true);
    QVERIFY(window->isEnabled());

    // While an error box is up the window takes nothing either.
    bool enabledUnderBox = true;
    BoxWatcher watcher([&](int) { enabledUnderBox = window->isEnabled(); });
    Application->ShowException(Exception("Проверка"));
    QCOMPARE(watcher.seen.size(), std::size_t(1));
    QVERIFY(!enabledUnderBox);
    QTRY_VERIFY(window->isEnabled());
}

void SearchUnitTest::closedWindowComesBackWithItsQuery()
{
    TSearch *window = openSearch(m_form->ListBox1);
    QVERIFY(window);
    query(QStringLiteral("горы"));
    QTest::keyClick(window->Edit1, Qt::Key_Escape);
    QTRY_VERIFY(!window->isVisible());
    QVERIFY(m_form->isVisible());
    QTRY_VERIFY(QApplication::activeWindow() != window);
    QCOMPARE(openSearch(m_form->Memo1), window);
    QCOMPARE(window->Edit1->text(), QStringLiteral("горы"));
    QCOMPARE(window->Edit1->selectedText(), QStringLiteral("горы"));
    QCOMPARE(rows(window->ListView1), QStringList{QStringLiteral("Гамма")});
    // Ctrl+F while it is open selects the query again.
    window->ListView1->setFocus();
    QTest::keyClick(window->ListView1, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(window->Edit1));
    QCOMPARE(window->Edit1->selectedText(), QStringLiteral("горы"));
}

void SearchUnitTest::queriesTheSyntaxCannotReadShowNoBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("firstRow");
    QTest::newRow("unbalanced quote") << "\"горы"
                                      << "Гамма";
    QTest::newRow("lone operator") << "OR"
                                   << "Ничего не найдено";
    QTest::newRow("punctuation") << "?!*"
                                 << "Ничего не найдено";
    QTest::newRow("long") << QString(2000, QLatin1Char('x')) << "Ничего не найдено";
}

void SearchUnitTest::queriesTheSyntaxCannotReadShowNoBox()
{
    QFETCH(QString, text);
    QFETCH(QString, firstRow);
    TSearch *window = openSearch(m_form->ListBox1);
    QVERIFY(window);
    const QStringList boxes = answeringBoxes([&] { query(text); });
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u'|')));
    QCOMPARE(rows(window->ListView1).value(0), firstRow);
}

void SearchUnitTest::manyPlacesShowFiftyAndTheRest()
{
    TSearch *window = openSearch(m_form->ListBox1);
    QVERIFY(window);
    query(QStringLiteral("общее"));
    const QStringList shown = rows(window->ListView1);
    QCOMPARE(shown.size(), 51);
    QCOMPARE(shown.last(), QStringLiteral("и ещё 10"));
    QCOMPARE(window->Label1->text(), QStringLiteral("Найдено: 60"));
    QVERIFY(!window->ListView1->hitAt(50));
}

int main(int argc, char **argv)
{
    TApplication application(argc, argv);
    SearchUnitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "searchunit_test.moc"
