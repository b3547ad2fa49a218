// The main window on small databases made for each case: start-up, the country page and its
// failures, the toggle, the keyboard, type-ahead and hints.

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QXmlStreamReader>

#include "content/exceptions.h"
#include "browser/mainunit.h"
#include "frame/tapplication.h"
#include "browser/tbitbtn.h"
#include "browser/tclock.h"
#include "browser/thints.h"
#include "browser/timage.h"
#include "browser/tlistbox.h"
#include "browser/tmediaplayer.h"
#include "browser/tmemo.h"
#include "support/boxwatcher.h"
#include "support/cp1251text.h"
#include "support/tempfolder.h"
#include "support/typetext.h"

using namespace Qt::StringLiterals;

namespace {

// A database in a temporary folder. Every country gets a map, flag and coat of arms of sizes of
// its own (so a test can tell whose picture a pane shows), an anthem (except the first country,
// whose anthem is never looked for) and a description.
class FixtureDatabase {
public:
    explicit FixtureDatabase(const QStringList &names)
    {
        for (const char *folder : {"карты", "флаги", "гербы", "гимны", "страны"})
            m_dir.folder(std::filesystem::path("database") / folder);
        QByteArray catalogue;
        for (const QString &name : names)
            catalogue += cp1251(name) + "\r\n";
        write(QStringLiteral("database/countries.dat"), catalogue);
        for (int i = 0; i < names.size(); ++i) {
            const QString &name = names[i];
            picture(QStringLiteral("карты"), name, mapSize(i));
            picture(QStringLiteral("флаги"), name, flagSize(i));
            picture(QStringLiteral("гербы"), name, armsSize(i));
            if (i > 0)
                QVERIFY(QFile::copy(QStringLiteral(STRANARIUM_SAMPLE_DIR "/database/гимны/Австрия.mid"),
                                    path(QStringLiteral("database/гимны/") + name + QStringLiteral(".mid"))));
            write(QStringLiteral("database/страны/") + name + QStringLiteral(".txt"),
                  cp1251(QStringLiteral("Про %1\r\nвторая\nтретья").arg(name)));
        }
    }

    static QSize mapSize(int row) { return {100 + row, 50}; }
    static QSize flagSize(int row) { return {60 + row, 40}; }
    static QSize armsSize(int row) { return {30 + row, 30}; }
    static QString description(const QString &name)
    {
        return QStringLiteral("Про %1 вторая третья ").arg(name);
    }

    QString path(const QString &relative) const { return root() + QLatin1Char('/') + relative; }
    QString root() const { return QString::fromStdString(m_dir.path().string()); }

    void write(const QString &relative, const QByteArray &bytes) const
    {
        QFile file(path(relative));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    void picture(const QString &folder, const QString &name, QSize size) const
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(10, 200, 30));
        QVERIFY(image.save(path(QStringLiteral("database/%1/%2.bmp").arg(folder, name)), "BMP"));
    }

    void remove(const QString &relative) const { QVERIFY(QFile::remove(path(relative))); }

private:
    TempFolder m_dir{TempFolder::Enter::No};
};

const QStringList Countries = {
    QStringLiteral("Австрия"),  QStringLiteral("Бельгия"), QStringLiteral("Болгария"),
    QStringLiteral("Бразилия"), QStringLiteral("Вьетнам"), QStringLiteral("Ангола"),
};

// Stands in for the articles and About windows.
class StandInForm : public TForm {
public:
    StandInForm() { resize(200, 100); }
};

// A double-click as the window system delivers it: press, release, double-click, release. (The
// toolkit's helper leaves its button held for the mouse moves of later tests.)
void doubleClick(QWidget *target, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint at)
{
    const QPointF local(at);
    const QPointF global = target->mapToGlobal(local);
    const std::pair<QEvent::Type, Qt::MouseButtons> steps[] = {{QEvent::MouseButtonPress, button},
                                                               {QEvent::MouseButtonRelease, Qt::NoButton},
                                                               {QEvent::MouseButtonDblClick, button},
                                                               {QEvent::MouseButtonRelease, Qt::NoButton}};
    for (const auto &[type, held] : steps) {
        QMouseEvent event(type, local, global, button, held, modifiers);
        QApplication::sendEvent(target, &event);
    }
}

void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *focused = QApplication::focusWidget();
    QVERIFY(focused);
    QTest::keyClick(focused, key, modifiers);
}

} // namespace

class MainUnitTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FixtureDatabase> m_db;
    std::unique_ptr<TMainForm> m_form;
    StandInForm m_articles;
    StandInForm m_about;
    TManualClock m_clock;
    QStringList m_startBoxes;

    // Makes a database of `names` and starts the main window on it, shown and active.
    bool start(const QStringList &names = Countries, const std::function<void(FixtureDatabase &)> &spoil = {})
    {
        m_form.reset();
        m_db = std::make_unique<FixtureDatabase>(names);
        if (spoil)
            spoil(*m_db);
        // A database that could not be made fails the test here, before the window looks at it.
        if (QTest::currentTestFailed())
            return false;
        QDir::setCurrent(m_db->root());
        m_form = std::make_unique<TMainForm>();
        MainForm = m_form.get();
        m_form->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        m_startBoxes = answeringBoxes([this] { m_form->create(); });
        m_form->setClock(&m_clock);
        m_form->setVisible(true);
        return QTest::qWaitForWindowActive(m_form.get());
    }

    // Selects a row as the user does, with the mouse, answering any error box.
    QStringList clickRow(int row)
    {
        TListBox *list = m_form->ListBox1;
        const QRect rect = list->visualItemRect(list->item(row));
        return answeringBoxes(
            [&] { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center()); });
    }

private slots:
    void initTestCase()
    {
        Articles = &m_articles;
        About = &m_about;
    }

    void cleanup()
    {
        m_about.hide();
        m_articles.hide();
        m_form.reset();
        MainForm = nullptr;
        m_db.reset();
    }

    void cleanupTestCase()
    {
        Articles = nullptr;
        About = nullptr;
    }

    void startUpShowsTheFirstCountry()
    {
        QVERIFY(start());
        QVERIFY(m_startBoxes.isEmpty());
        TListBox *list = m_form->ListBox1;
        QCOMPARE(list->count(), Countries.size());
        for (int r = 0; r < Countries.size(); ++r) {
            QCOMPARE(list->item(r)->text(), Countries[r]);
            QCOMPARE(fromCp1251(CountryNames[r + 1]), Countries[r]);
        }
        QCOMPARE(list->selectedRow(), 0);
        QCOMPARE(m_form->Image1->picture().size(), FixtureDatabase::mapSize(0));
        QCOMPARE(m_form->Image2->picture().size(), FixtureDatabase::flagSize(0));
        QCOMPARE(m_form->Image3->picture().size(), FixtureDatabase::armsSize(0));
        QCOMPARE(m_form->Memo1->toPlainText(), FixtureDatabase::description(Countries[0]));
        // The first country has no anthem: the player is only disabled.
        QVERIFY(!m_form->MediaPlayer1->isEnabled());
        QCOMPARE(m_form->MediaPlayer1->DeviceID(), 0u);
        QCOMPARE(QApplication::focusWidget(), m_form->ListBox1);
        QVERIFY(m_form->Image1->isVisible());
        QVERIFY(!m_form->GroupBox1->isVisible());
        QVERIFY(!m_form->GroupBox2->isVisible());
    }

    void startUpFailureLeavesTheWindowEmpty_data()
    {
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("message");
        QTest::newRow("no catalogue")
            << QStringLiteral("database/countries.dat") << QStringLiteral("File not found.");
        QTest::newRow("no database folder")
            << QStringLiteral("database") << QStringLiteral("Invalid filename.");
    }

    void startUpFailureLeavesTheWindowEmpty()
    {
        QFETCH(QString, removed);
        QFETCH(QString, message);
        QVERIFY(start(Countries, [&](FixtureDatabase &db) {
            const QString path = db.path(removed);
            QVERIFY(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
        }));
        QCOMPARE(m_startBoxes, QStringList{message});
        QCOMPARE(m_form->ListBox1->count(), 0);
        QCOMPARE(m_form->ListBox1->selectedRow(), -1);
        QVERIFY(m_form->Image1->picture().isNull());
        QVERIFY(m_form->Image2->picture().isNull());
        QVERIFY(m_form->Memo1->toPlainText().isEmpty());
        QVERIFY(m_form->MediaPlayer1->isEnabled());
        // With nothing selected, type-ahead and the handler do nothing.
        typeText(m_form->ListBox1, QStringLiteral("\b"));
        QVERIFY(m_form->Image1->picture().isNull());
    }

    void catalogueIsReadNoFurtherThanTheTable()
    {
        QStringList names;
        for (int i = 1; i <= 33; ++i)
            names << QStringLiteral("Страна %1").arg(i);
        QVERIFY(start(names));
        QVERIFY(m_startBoxes.isEmpty());
        QCOMPARE(m_form->ListBox1->count(), 32);
        QCOMPARE(fromCp1251(CountryNames[32]), names[31]);
    }

    void longNameKeepsItsSlotWholeAndShowsItsBeginning()
    {
        const QString name = QString(300'000, QChar(0x0416)); // Ж, far too long for any path
        QVERIFY(start(Countries, [&](FixtureDatabase &db) {
            QByteArray catalogue;
            for (const QString &country : Countries)
                catalogue += cp1251(country) + "\r\n";
            db.write(u"database/countries.dat"_s, catalogue + cp1251(name) + "\r\n" + cp1251(Countries[1]));
        }));
        QVERIFY(m_startBoxes.isEmpty());
        const int row = int(Countries.size());
        QCOMPARE(m_form->ListBox1->count(), row + 2);
        QCOMPARE(CountryNames[row + 1].size(), std::size_t(300'000));
        QCOMPARE(fromCp1251(CountryNames[row + 2]), Countries[1]);
        const QString shown = m_form->ListBox1->item(row)->text();
        QVERIFY(shown.size() >= 100);
        QVERIFY(name.startsWith(shown));
        QCOMPARE(m_form->ListBox1->item(row + 1)->text(), Countries[1]);
    }

    void selectingACountryShowsItAll()
    {
        QVERIFY(start());
        QSignalSpy clicks(m_form->ListBox1, &TListBox::Click);
        QCOMPARE(clickRow(2), QStringList());
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(m_form->Image1->picture().size(), FixtureDatabase::mapSize(2));
        QCOMPARE(m_form->Image2->picture().size(), FixtureDatabase::flagSize(2));
        QCOMPARE(m_form->Image3->picture().size(), FixtureDatabase::armsSize(2));
        QVERIFY(m_form->MediaPlayer1->isEnabled());
        QVERIFY(m_form->MediaPlayer1->DeviceID() != 0);
        QCOMPARE(fromCp1251(m_form->MediaPlayer1->FileName()),
                 QStringLiteral("database\\гимны\\Болгария.mid"));
        QCOMPARE(m_form->Memo1->toPlainText(), FixtureDatabase::description(Countries[2]));

        // The keys that move the selection run the handler; selecting from the program does not.
        m_form->ListBox1->setFocus();
        pressKey(Qt::Key_Down);
        QCOMPARE(clicks.count(), 2);
        QCOMPARE(m_form->Memo1->toPlainText(), FixtureDatabase::description(Countries[3]));
        pressKey(Qt::Key_Home);
        QCOMPARE(clicks.count(), 3);
        // Back on the first row: disabled, the earlier anthem's device left as it was.
        QVERIFY(!m_form->MediaPlayer1->isEnabled());
        QVERIFY(m_form->MediaPlayer1->DeviceID() != 0);
        pressKey(Qt::Key_Up);
        QCOMPARE(clicks.count(), 3);
        m_form->ListBox1->selectRow(4);
        QCOMPARE(clicks.count(), 3);
    }

    void failedStepLeavesTheEarlierStepsOnView_data()
    {
        QTest::addColumn<QString>("removed");
        QTest::addColumn<int>("newSteps"); // steps 2.. that completed for the new country
        QTest::addColumn<QString>("message");
        QTest::newRow("map") << QStringLiteral("database/карты/Бразилия.bmp") << 0
                             << QStringLiteral("Cannot open file database\\карты\\Бразилия.bmp.");
        QTest::newRow("flag") << QStringLiteral("database/флаги/Бразилия.bmp") << 1
                              << QStringLiteral("Cannot open file database\\флаги\\Бразилия.bmp.");
        QTest::newRow("coat of arms") << QStringLiteral("database/гербы/Бразилия.bmp") << 2
                                      << QStringLiteral("Cannot open file database\\гербы\\Бразилия.bmp.");
        QTest::newRow("anthem") << QStringLiteral("database/гимны/Бразилия.mid") << 3 << QString();
        QTest::newRow("description") << QStringLiteral("database/страны/Бразилия.txt") << 4
                                     << QStringLiteral("File not found.");
    }

    void failedStepLeavesTheEarlierStepsOnView()
    {
        QFETCH(QString, removed);
        QFETCH(int, newSteps);
        QFETCH(QString, message);
        QVERIFY(start(Countries, [&](FixtureDatabase &db) { db.remove(removed); }));
        QCOMPARE(clickRow(2), QStringList());
        const qint64 oldDevice = m_form->MediaPlayer1->DeviceID();

        const QStringList boxes = clickRow(3);
        QCOMPARE(boxes.size(), 1);
        if (!message.isEmpty())
            QCOMPARE(boxes.first(), message);
        QCOMPARE(m_form->ListBox1->selectedRow(), 3);
        auto rowOf = [&](int step) { return newSteps >= step - 1 ? 3 : 2; };
        QCOMPARE(m_form->Image1->picture().size(), FixtureDatabase::mapSize(rowOf(2)));
        QCOMPARE(m_form->Image2->picture().size(), FixtureDatabase::flagSize(rowOf(3)));
        QCOMPARE(m_form->Image3->picture().size(), FixtureDatabase::armsSize(rowOf(4)));
        // A failing open leaves the new file name set.
        const QString anthem =
            QStringLiteral("database\\гимны\\%1.mid").arg(Countries[newSteps >= 3 ? 3 : 2]);
        QCOMPARE(fromCp1251(m_form->MediaPlayer1->FileName()), anthem);
        if (newSteps == 3) // the player is enabled, with no device open
            QCOMPARE(m_form->MediaPlayer1->DeviceID(), 0u);
        else if (newSteps < 3)
            QCOMPARE(qint64(m_form->MediaPlayer1->DeviceID()), oldDevice);
        QVERIFY(m_form->MediaPlayer1->isEnabled());
        QCOMPARE(m_form->Memo1->toPlainText(), FixtureDatabase::description(Countries[2]));
    }

    void descriptionLinesAreJoinedWithASpaceAfterEach_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("three lines") << QByteArray("a\r\nb\nc") << QStringLiteral("a b c ");
        QTest::newRow("empty file") << QByteArray() << QString();
        QTest::newRow("one empty line") << QByteArray("\r\n") << QStringLiteral(" ");
        QTest::newRow("Windows-1251") << cp1251(QStringLiteral("Вена")) << QStringLiteral("Вена ");
    }

    void descriptionLinesAreJoinedWithASpaceAfterEach()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QVERIFY(start(Countries, [&](FixtureDatabase &db) {
            db.write(QStringLiteral("database/страны/Австрия.txt"), bytes);
        }));
        QVERIFY(m_startBoxes.isEmpty());
        QCOMPARE(m_form->Memo1->toPlainText(), text);
    }

    void oversizedFilesFailClearlyAndKeepWhatIsShown_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("size"); // a sparse file: zero bytes that take no disk space
        QTest::addColumn<bool>("atStart");
        QTest::newRow("description beyond its ceiling")
            << u"database/страны/Болгария.txt"_s << (qint64(2) << 30) << false;
        QTest::newRow("catalogue beyond its ceiling")
            << u"database/countries.dat"_s << qint64(50'000'000) << true;
    }

    void oversizedFilesFailClearlyAndKeepWhatIsShown()
    {
        QFETCH(QString, file);
        QFETCH(qint64, size);
        QFETCH(bool, atStart);
        QVERIFY(start(Countries, [&](FixtureDatabase &db) {
            QFile f(db.path(file));
            QVERIFY(f.open(QIODevice::ReadWrite | QIODevice::Append));
            QVERIFY(f.resize(size));
        }));
        if (atStart) {
            // The names before the oversized line stay listed; no country is shown.
            QCOMPARE(m_startBoxes, QStringList{u"File too large."_s});
            QCOMPARE(m_form->ListBox1->count(), Countries.size());
            QCOMPARE(m_form->ListBox1->selectedRow(), -1);
            return;
        }
        QVERIFY(m_startBoxes.isEmpty());
        QCOMPARE(clickRow(1), QStringList());
        QCOMPARE(clickRow(2), QStringList{u"File too large."_s});
        QCOMPARE(m_form->Image1->picture().size(), FixtureDatabase::mapSize(2));
        QCOMPARE(m_form->Memo1->toPlainText(), FixtureDatabase::description(Countries[1]));
    }

    void descriptionIsReadableByAScreenReader()
    {
        QString long_;
        for (int i = 0; i < 800; ++i)
            long_ += QStringLiteral("Горы и реки %1, ").arg(i);
        QVERIFY(start(Countries, [&](FixtureDatabase &db) {
            db.write(u"database/страны/Австрия.txt"_s, cp1251(long_));
        }));
        QAccessibleInterface *pane = QAccessible::queryAccessibleInterface(m_form->Memo1);
        QVERIFY(pane);
        QCOMPARE(pane->text(QAccessible::Name), u"Описание"_s);
        QVERIFY(pane->state().readOnly);
        QAccessibleTextInterface *text = pane->textInterface();
        QVERIFY(text);
        const QString expected = long_ + u' ';
        QCOMPARE(text->characterCount(), expected.size());
        QCOMPARE(text->text(0, text->characterCount()), expected);
        text->setSelection(0, 4, 9);
        QCOMPARE(m_form->Memo1->selectedText(), expected.mid(4, 5));
        QCOMPARE(text->cursorPosition(), 9);
        QVERIFY(!text->characterRect(0).isEmpty());
        // A place before the text has no rectangle (not the first character's).
        QVERIFY(text->characterRect(-1).isEmpty());
        QVERIFY(text->characterRect(-5).isEmpty());
        // A line is a line as wrapped on screen.
        int start = -1, end = -1;
        const QString firstLine = text->textAtOffset(2, QAccessible::LineBoundary, &start, &end);
        QCOMPARE(start, 0);
        QCOMPARE(end, int(m_form->Memo1->lineEnd(0)));
        QVERIFY(end < expected.size());
        QCOMPARE(firstLine, expected.left(end));
        const QString second = text->textAfterOffset(2, QAccessible::LineBoundary, &start, &end);
        QCOMPARE(start, int(m_form->Memo1->lineEnd(0)));
        QCOMPARE(second, expected.mid(start, end - start));
        // Words, found about the place asked for, keep their places in the whole text.
        const int reki = int(expected.indexOf(u"реки 700,"_s));
        QCOMPARE(text->textAtOffset(reki + 1, QAccessible::WordBoundary, &start, &end), u"реки "_s);
        QCOMPARE(start, reki);
        QCOMPARE(end, reki + 5);
    }

    void toggleSwitchesTheViewAndKeepsItAcrossSelections()
    {
        QVERIFY(start());
        // Enter from the list clicks the default button.
        pressKey(Qt::Key_Return);
        QVERIFY(!m_form->Image1->isVisible());
        QVERIFY(m_form->GroupBox1->isVisible());
        QVERIFY(m_form->GroupBox2->isVisible());
        QCOMPARE(QApplication::focusWidget(), m_form->ListBox1);

        QCOMPARE(clickRow(4), QStringList());
        QVERIFY(m_form->GroupBox1->isVisible());
        QCOMPARE(m_form->Image2->picture().size(), FixtureDatabase::flagSize(4));
        QCOMPARE(m_form->Image1->picture().size(), FixtureDatabase::mapSize(4));

        QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
        QVERIFY(m_form->Image1->isVisible());
        QVERIFY(!m_form->GroupBox1->isVisible());
        QVERIFY(!m_form->GroupBox2->isVisible());
    }

    void enterFollowsTheFocus_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("toggles");
        QTest::addColumn<bool>("opensAbout");
        QTest::newRow("list") << QStringLiteral("ListBox1") << true << false;
        QTest::newRow("toggle button") << QStringLiteral("BitBtn1") << true << false;
        QTest::newRow("player") << QStringLiteral("MediaPlayer1") << true << false;
        QTest::newRow("description") << QStringLiteral("Memo1") << false << false;
        QTest::newRow("about button") << QStringLiteral("Button2") << false << true;
    }

    void enterFollowsTheFocus()
    {
        QFETCH(QString, focus);
        QFETCH(bool, toggles);
        QFETCH(bool, opensAbout);
        QVERIFY(start());
        QCOMPARE(clickRow(1), QStringList()); // the player is enabled
        auto *target = m_form->findChild<QWidget *>(focus);
        target->setFocus();
        QCOMPARE(QApplication::focusWidget(), target);
        const QString text = m_form->Memo1->toPlainText();
        pressKey(Qt::Key_Return);
        QCOMPARE(m_form->GroupBox1->isVisibleTo(m_form.get()), toggles);
        QCOMPARE(m_form->Image1->isVisibleTo(m_form.get()), !toggles);
        QCOMPARE(m_about.isVisible(), opensAbout);
        QCOMPARE(m_form->isEnabled(), !opensAbout);
        QCOMPARE(m_form->Memo1->toPlainText(), text);
        QCOMPARE(m_form->ListBox1->selectedRow(), 1);
    }

    // Enter with Shift, Ctrl or Alt held clicks no button, wherever the focus is: the toggle
    // stays, no window opens, the program goes on.
    void enterWithAModifierClicksNothing_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        const QList<std::pair<const char *, Qt::KeyboardModifiers>> held = {
            {"shift", Qt::ShiftModifier}, {"ctrl", Qt::ControlModifier}, {"alt", Qt::AltModifier}};
        for (const char *focus :
             {"ListBox1", "BitBtn1", "Memo1", "Button1", "Button2", "Button3", "MediaPlayer1"})
            for (const auto &[name, modifiers] : held)
                QTest::addRow("%s %s+Return", focus, name)
                    << QString::fromLatin1(focus) << int(Qt::Key_Return) << int(modifiers);
        QTest::newRow("Button2 shift+keypad Enter")
            << u"Button2"_s << int(Qt::Key_Enter) << int(Qt::ShiftModifier | Qt::KeypadModifier);
        QTest::newRow("BitBtn1 ctrl+keypad Enter")
            << u"BitBtn1"_s << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::KeypadModifier);
    }

    void enterWithAModifierClicksNothing()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QVERIFY(start());
        QCOMPARE(clickRow(1), QStringList()); // the player is enabled
        auto *target = m_form->findChild<QWidget *>(focus);
        target->setFocus();
        QCOMPARE(QApplication::focusWidget(), target);
        QSignalSpy clicks(m_form->ListBox1, &TListBox::Click);
        pressKey(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(m_form->Image1->isVisibleTo(m_form.get()));
        QVERIFY(!m_form->GroupBox1->isVisibleTo(m_form.get()));
        QVERIFY(!m_about.isVisible() && !m_articles.isVisible());
        QVERIFY(m_form->isVisible() && m_form->isEnabled());
        QCOMPARE(m_form->ListBox1->selectedRow(), 1);
        QCOMPARE(clicks.count(), 0);
        // The same key without the modifier still does its work.
        if (target == m_form->BitBtn1) {
            pressKey(Qt::Key(key), Qt::KeyboardModifiers(modifiers) & Qt::KeypadModifier);
            QVERIFY(!m_form->Image1->isVisibleTo(m_form.get()));
        }
    }

    // The list keeps its one selected row whatever the mouse and the keys do around it: a click
    // of any kind below the rows, a Ctrl+click on the selected row, a drag from a row to below
    // them, Ctrl+Space. Only the left button acts on the list: a right or middle click on
    // another row selects nothing, takes no focus and opens no menu. Nothing is shown anew.
    void listKeepsItsOneSelectedRow_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<bool>("focusInList");
        QTest::newRow("click below the rows") << u"click below"_s << true;
        QTest::newRow("click below the rows, focus elsewhere") << u"click below"_s << false;
        QTest::newRow("double-click below the rows") << u"double-click below"_s << true;
        QTest::newRow("right-click below the rows") << u"right-click below"_s << true;
        QTest::newRow("ctrl+click below the rows") << u"ctrl+click below"_s << true;
        QTest::newRow("ctrl+click on the selected row") << u"ctrl+click selected"_s << true;
        QTest::newRow("ctrl+double-click on the selected row") << u"ctrl+double-click selected"_s << true;
        QTest::newRow("drag from the row to below the rows") << u"drag below"_s << true;
        QTest::newRow("ctrl+space") << u"ctrl+space"_s << true;
        QTest::newRow("right-click on another row") << u"right-click other"_s << true;
        QTest::newRow("right-click on another row, focus elsewhere") << u"right-click other"_s << false;
        QTest::newRow("right double-click on another row") << u"right double-click other"_s << true;
        QTest::newRow("middle-click on another row") << u"middle-click other"_s << false;
    }

    void listKeepsItsOneSelectedRow()
    {
        QFETCH(QString, gesture);
        QFETCH(bool, focusInList);
        QVERIFY(start());
        TListBox *list = m_form->ListBox1;
        QCOMPARE(clickRow(1), QStringList());
        QWidget *focus = focusInList ? static_cast<QWidget *>(list) : m_form->Button1;
        focus->setFocus();
        QCOMPARE(QApplication::focusWidget(), focus);
        QWidget *viewport = list->viewport();
        const QPoint selected = list->visualItemRect(list->item(1)).center();
        const QPoint other = list->visualItemRect(list->item(3)).center();
        const QPoint below(selected.x(),
                           list->visualItemRect(list->item(Countries.size() - 1)).bottom() + 40);
        QVERIFY(viewport->rect().contains(below));
        QSignalSpy clicks(list, &TListBox::Click);
        const QString text = m_form->Memo1->toPlainText();

        const QStringList boxes = answeringBoxes([&] {
            if (gesture == u"click below")
                QTest::mouseClick(viewport, Qt::LeftButton, {}, below);
            else if (gesture == u"double-click below")
                doubleClick(viewport, Qt::LeftButton, {}, below);
            else if (gesture == u"right-click below")
                QTest::mouseClick(viewport, Qt::RightButton, {}, below);
            else if (gesture == u"ctrl+click below")
                QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, below);
            else if (gesture == u"ctrl+click selected")
                QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, selected);
            else if (gesture == u"ctrl+double-click selected")
                doubleClick(viewport, Qt::LeftButton, Qt::ControlModifier, selected);
            else if (gesture == u"drag below") {
                // Within the row, then out of the rows at once.
                QTest::mousePress(viewport, Qt::LeftButton, {}, selected);
                for (const QPoint at : {selected + QPoint(3, 2), below, below + QPoint(0, 30)}) {
                    QMouseEvent move(QEvent::MouseMove, QPointF(at), viewport->mapToGlobal(QPointF(at)),
                                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                    QApplication::sendEvent(viewport, &move);
                }
                QTest::mouseRelease(viewport, Qt::LeftButton, {}, below + QPoint(0, 30));
            } else if (gesture == u"ctrl+space")
                QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
            else if (gesture == u"right-click other")
                QTest::mouseClick(viewport, Qt::RightButton, {}, other);
            else if (gesture == u"right double-click other")
                doubleClick(viewport, Qt::RightButton, {}, other);
            else if (gesture == u"middle-click other")
                QTest::mouseClick(viewport, Qt::MiddleButton, {}, other);
            else
                QFAIL("unknown gesture");
            QCoreApplication::processEvents();
        });
        QCOMPARE(boxes, QStringList());
        QCOMPARE(list->selectedRow(), 1);
        QCOMPARE(list->selectedItems().size(), 1);
        QCOMPARE(list->currentRow(), 1);
        QCOMPARE(clicks.count(), 0);
        QCOMPARE(m_form->Memo1->toPlainText(), text);
        // The left button gives the list the focus, as a click does anywhere in it; the others
        // leave the focus where it was.
        const bool otherButton = gesture.contains(u"right") || gesture.contains(u"middle");
        QCOMPARE(QApplication::focusWidget(), otherButton ? focus : static_cast<QWidget *>(list));
        QVERIFY(!QApplication::activePopupWidget());
        // The list goes on as before: the next row is one key away.
        list->setFocus();
        pressKey(Qt::Key_Down);
        QCOMPARE(list->selectedRow(), 2);
        QCOMPARE(clicks.count(), 1);
    }

    void enterInTheSymbolsViewOnAGroupBoxToggles()
    {
        QVERIFY(start());
        QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
        m_form->Button3->setFocus();
        pressKey(Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), m_form->GroupBox1);
        pressKey(Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(m_form->Image1->isVisible());
    }

    void articlesAndExitButtons()
    {
        QVERIFY(start());
        QTest::mouseClick(m_form->Button1, Qt::LeftButton);
        QVERIFY(m_articles.isVisible());
        QVERIFY(!m_form->isEnabled());
        m_articles.hide();
        m_form->setEnabled(true);
        // Esc presses nothing.
        m_form->Button3->setFocus();
        pressKey(Qt::Key_Escape);
        QVERIFY(m_form->Image1->isVisible());
        QVERIFY(!m_about.isVisible() && !m_articles.isVisible());
    }

    void tabOrder_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QStringList>("visits");
        const QStringList all = {u"BitBtn1"_s, u"Memo1"_s,        u"Button1"_s, u"Button2"_s,
                                 u"Button3"_s, u"MediaPlayer1"_s, u"ListBox1"_s};
        QTest::newRow("forward") << 1 << true << all;
        QStringList back = {u"MediaPlayer1"_s, u"Button3"_s, u"Button2"_s, u"Button1"_s,
                            u"Memo1"_s,        u"BitBtn1"_s, u"ListBox1"_s};
        QTest::newRow("backward") << 1 << false << back;
        QTest::newRow("player disabled")
            << 0 << true
            << QStringList{u"BitBtn1"_s, u"Memo1"_s, u"Button1"_s, u"Button2"_s, u"Button3"_s, u"ListBox1"_s};
    }

    void tabOrder()
    {
        QFETCH(int, row);
        QFETCH(bool, forward);
        QFETCH(QStringList, visits);
        QVERIFY(start());
        if (row != 0)
            QVERIFY(clickRow(row).isEmpty());
        m_form->ListBox1->setFocus();
        // The symbols view must not make the group boxes tab stops.
        QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
        m_form->ListBox1->setFocus();
        for (const QString &expected : visits) {
            if (forward)
                pressKey(Qt::Key_Tab);
            else
                pressKey(Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget()->objectName(), expected);
        }
        QCOMPARE(m_form->ListBox1->selectedRow(), row);
    }

    // The layout's tab order is the window's whole order: every control that can hold the focus
    // stands in it, the group boxes too (Designer's tab-order editor leaves out what Tab passes
    // over: they are put back by hand). Tab follows those of it that take the focus by Tab, the
    // arrows from a button or a group box go to the next and the previous of all of them.
    void focusOrderIsTheLayouts()
    {
        QFile file(u":/layouts/TMAINFORM.ui"_s);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(file.readAll());
        QStringList listed;
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"tabstop")
                listed << xml.readElementText();
        QVERIFY(!xml.hasError());

        QVERIFY(start());
        QCOMPARE(clickRow(1), QStringList());               // the player is enabled
        QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton); // the group boxes on view
        QStringList controls;
        for (QWidget *child : m_form->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (!child->objectName().isEmpty() && !qobject_cast<TImage *>(child))
                controls << child->objectName();
        QStringList sortedListed = listed;
        sortedListed.sort();
        controls.sort();
        QCOMPARE(sortedListed, controls);

        QStringList tabStops;
        for (const QString &name : listed)
            if (m_form->findChild<QWidget *>(name)->focusPolicy() & Qt::TabFocus)
                tabStops << name;
        m_form->findChild<QWidget *>(tabStops.first())->setFocus();
        for (qsizetype i = 1; i <= tabStops.size(); ++i) {
            pressKey(Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), tabStops[i % tabStops.size()]);
        }

        for (qsizetype i = 0; i < listed.size(); ++i) {
            QWidget *from = m_form->findChild<QWidget *>(listed[i]);
            if (!qobject_cast<QPushButton *>(from) && !qobject_cast<QGroupBox *>(from))
                continue; // the list, the pane and the player keep the arrows
            from->setFocus();
            pressKey(Qt::Key_Right);
            QCOMPARE(QApplication::focusWidget()->objectName(), listed[(i + 1) % listed.size()]);
            from->setFocus();
            pressKey(Qt::Key_Left);
            QCOMPARE(QApplication::focusWidget()->objectName(),
                     listed[(i + listed.size() - 1) % listed.size()]);
        }
    }

    void arrowsMoveBetweenControls_data()
    {
        QTest::addColumn<bool>("symbols");
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        QTest::newRow("down to the next button")
            << false << u"Button1"_s << int(Qt::Key_Down) << u"Button2"_s;
        QTest::newRow("right to the next button")
            << false << u"Button2"_s << int(Qt::Key_Right) << u"Button3"_s;
        QTest::newRow("up to the description") << false << u"Button1"_s << int(Qt::Key_Up) << u"Memo1"_s;
        QTest::newRow("left to the list") << false << u"BitBtn1"_s << int(Qt::Key_Left) << u"ListBox1"_s;
        QTest::newRow("past hidden group boxes")
            << false << u"Button3"_s << int(Qt::Key_Down) << u"MediaPlayer1"_s;
        QTest::newRow("stops at a group box") << true << u"Button3"_s << int(Qt::Key_Down) << u"GroupBox1"_s;
        QTest::newRow("group box to group box")
            << true << u"GroupBox2"_s << int(Qt::Key_Left) << u"GroupBox1"_s;
        QTest::newRow("group box onward")
            << true << u"GroupBox2"_s << int(Qt::Key_Right) << u"MediaPlayer1"_s;
    }

    void arrowsMoveBetweenControls()
    {
        QFETCH(bool, symbols);
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, to);
        QVERIFY(start());
        QCOMPARE(clickRow(1), QStringList());
        if (symbols)
            QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
        m_form->findChild<QWidget *>(from)->setFocus();
        pressKey(Qt::Key(key));
        QCOMPARE(QApplication::focusWidget()->objectName(), to);
        QCOMPARE(m_form->ListBox1->selectedRow(), 1);
    }

    void arrowsStayInsideTheList()
    {
        QVERIFY(start());
        pressKey(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), m_form->ListBox1);
        QCOMPARE(m_form->ListBox1->selectedRow(), 1);
    }

    void focusedPushButtonIsDrawnAsDefault()
    {
        QVERIFY(start());
        QVERIFY(m_form->BitBtn1->isDefault());
        m_form->Button2->setFocus();
        QVERIFY(m_form->Button2->isDefault());
        QVERIFY(!m_form->BitBtn1->isDefault());
        QVERIFY(!m_form->Button1->isDefault());
        m_form->Memo1->setFocus();
        QVERIFY(!m_form->Button2->isDefault());
        QVERIFY(m_form->BitBtn1->isDefault());
    }

    void typeAhead_data()
    {
        QTest::addColumn<QString>("keys"); // characters, "\b" for Backspace, "~N" a pause of N ms
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("runs");
        QTest::newRow("one letter") << u"б"_s << 1 << 1;
        QTest::newRow("two letters quickly") << u"б~100о"_s << 2 << 2;
        QTest::newRow("just under the pause") << u"б~499о"_s << 2 << 2;
        QTest::newRow("the pause starts afresh") << u"б~500в"_s << 4 << 2;
        QTest::newRow("after the pause alone, no match") << u"б~500о"_s << 1 << 1;
        QTest::newRow("no match keeps the page") << u"я"_s << 0 << 0;
        QTest::newRow("no match, then more") << u"бв~100е"_s << 1 << 1;
        QTest::newRow("letter case ignored") << u"БР"_s << 3 << 2;
        QTest::newRow("prefix beyond the first letter") << u"ан"_s << 5 << 2;
        QTest::newRow("backspace on empty text") << "\b" << 0 << 1;
        QTest::newRow("backspace shortens") << "бо\b" << 1 << 3;
        QTest::newRow("same row runs again") << u"б~600б"_s << 1 << 2;
    }

    void typeAhead()
    {
        QFETCH(QString, keys);
        QFETCH(int, row);
        QFETCH(int, runs);
        QVERIFY(start());
        QSignalSpy clicks(m_form->ListBox1, &TListBox::Click);
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (keys[i] == u'~') {
                qsizetype end = i + 1;
                while (end < keys.size() && keys[end].isDigit())
                    ++end;
                m_clock.advance(keys.mid(i + 1, end - i - 1).toInt());
                i = end - 1;
                continue;
            }
            if (keys[i] == u'\b')
                QTest::keyClick(m_form->ListBox1, Qt::Key_Backspace);
            else
                typeText(m_form->ListBox1, keys.mid(i, 1));
        }
        QCOMPARE(m_form->ListBox1->selectedRow(), row);
        QCOMPARE(clicks.count(), runs);
        QCOMPARE(m_form->Memo1->toPlainText(), FixtureDatabase::description(Countries[row]));
    }

    void typeAheadOnTheSelectedRowLoadsAnew()
    {
        QVERIFY(start());
        QCOMPARE(clickRow(1), QStringList());
        m_db->picture(QStringLiteral("карты"), Countries[1], QSize(7, 7));
        m_clock.advance(1000);
        typeText(m_form->ListBox1, QStringLiteral("б"));
        QCOMPARE(m_form->Image1->picture().size(), QSize(7, 7));
        QVERIFY(m_form->MediaPlayer1->DeviceID() != 0);
    }

    void hints()
    {
        QVERIFY(start());
        THints *hints = m_form->hints();
        // The platform's pauses: a hint shows after the pointer rests 500 ms and stays 2500 ms.
        QTest::mouseMove(m_form->ListBox1->viewport(), QPoint(20, 20));
        m_clock.advance(499);
        QCOMPARE(hints->shownFor(), nullptr);
        m_clock.advance(1);
        QCOMPARE(hints->shownFor(), m_form->ListBox1);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Щелкните по стране, которая вас интересует"));
        m_clock.advance(2499);
        QCOMPARE(hints->shownFor(), m_form->ListBox1);
        m_clock.advance(1);
        QCOMPARE(hints->shownFor(), nullptr);
        QTRY_VERIFY(!QToolTip::isVisible());

        // A control without a hint text shows nothing.
        QTest::mouseMove(m_form->Button1, QPoint(10, 10));
        m_clock.advance(2000);
        QCOMPARE(hints->shownFor(), nullptr);

        QTest::mouseMove(m_form->BitBtn1, QPoint(30, 30));
        m_clock.advance(500);
        QCOMPARE(hints->shownFor(), m_form->BitBtn1);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("Можете вместо щелчка нажать Enter"));
        // Leaving hides it at once.
        QTest::mouseMove(m_form.get(), QPoint(400, 590));
        QCOMPARE(hints->shownFor(), nullptr);

        // The pointer has to rest: a movement starts the pause again.
        QTest::mouseMove(m_form->MediaPlayer1, QPoint(5, 5));
        m_clock.advance(400);
        QTest::mouseMove(m_form->MediaPlayer1, QPoint(6, 5));
        m_clock.advance(400);
        QCOMPARE(hints->shownFor(), nullptr);
        m_clock.advance(100);
        QCOMPARE(hints->shownFor(), m_form->MediaPlayer1);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("Тут вы можете прослушать гимн любой страны"));
    }

    void fontsAreTheNearestCyrillicOnes_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("bold");
        QTest::newRow("list") << u"ListBox1"_s << u"Liberation Mono"_s << 16 << true;
        QTest::newRow("description") << u"Memo1"_s << u"Liberation Sans"_s << 13 << true;
        QTest::newRow("articles") << u"Button1"_s << u"Terminus (TTF)"_s << 13 << false;
        QTest::newRow("about") << u"Button2"_s << u"Terminus (TTF)"_s << 13 << false;
        QTest::newRow("exit") << u"Button3"_s << u"Terminus (TTF)"_s << 13 << false;
        QTest::newRow("flag") << u"GroupBox1"_s << u"Liberation Sans"_s << 16 << true;
        QTest::newRow("coat of arms") << u"GroupBox2"_s << u"Liberation Sans"_s << 16 << true;
        QTest::newRow("window") << u"MainForm"_s << u"Liberation Sans"_s << 11 << false;
    }

    void fontsAreTheNearestCyrillicOnes()
    {
        QFETCH(QString, control);
        QFETCH(QString, family);
        QFETCH(int, pixels);
        QFETCH(bool, bold);
        QVERIFY(start());
        QWidget *widget = control == u"MainForm" ? m_form.get() : m_form->findChild<QWidget *>(control);
        QVERIFY(widget);
        const QFontInfo info(widget->font());
        QCOMPARE(info.family(), family);
        QCOMPARE(info.pixelSize(), pixels);
        QCOMPARE(info.bold(), bold);
    }

    void layoutPlacesTheControls()
    {
        QVERIFY(start());
        const struct {
            const char *name;
            QRect geometry;
        } expected[] = {
            {"Image1", {152, 8, 640, 378}},   {"ListBox1", {8, 8, 129, 378}},
            {"BitBtn1", {8, 403, 129, 186}},  {"Memo1", {150, 403, 529, 185}},
            {"Button1", {693, 453, 100, 35}}, {"Button2", {693, 503, 100, 35}},
            {"Button3", {693, 553, 100, 35}}, {"GroupBox1", {150, 0, 329, 385}},
            {"Image2", {14, 24, 300, 345}},   {"GroupBox2", {488, 0, 305, 385}},
            {"Image3", {10, 16, 287, 353}},   {"MediaPlayer1", {699, 403, 85, 35}},
        };
        for (const auto &control : expected)
            QCOMPARE(m_form->findChild<QWidget *>(QString::fromLatin1(control.name))->geometry(),
                     control.geometry);
        QCOMPARE(m_form->ListBox1->visualItemRect(m_form->ListBox1->item(0)).height(), 16);
        QCOMPARE(m_form->Button1->text(), QStringLiteral("Статьи"));
        QCOMPARE(m_form->Button2->text(), QStringLiteral("О программе"));
        QCOMPARE(m_form->Button3->text(), QStringLiteral("Выход"));
        QCOMPARE(m_form->GroupBox1->title(), QStringLiteral("Флаг"));
        QCOMPARE(m_form->GroupBox2->title(), QStringLiteral("Герб"));
        QVERIFY(m_form->Memo1->isReadOnly());
    }

    // What a screen reader hears of the window: every control by a Russian name, the pictures as
    // pictures, and the toggle saying which view is on show.
    void screenReaderHearsRussianNames()
    {
        QVERIFY(start());
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(m_form.get());
        QVERIFY(window);
        QCOMPARE(window->role(), QAccessible::Window);
        const struct {
            QWidget *control;
            QAccessible::Role role;
            const char16_t *name;
        } expected[] = {
            {m_form.get(), QAccessible::Window, u"Странарий"},
            {m_form->ListBox1, QAccessible::List, u"Страны"},
            {m_form->BitBtn1, QAccessible::Button, u"Карта или национальные символы"},
            {m_form->Image1, QAccessible::Graphic, u"Карта: Австрия"},
            {m_form->Image2, QAccessible::Graphic, u"Флаг: Австрия"},
            {m_form->Image3, QAccessible::Graphic, u"Герб: Австрия"},
            {m_form->GroupBox1, QAccessible::Grouping, u"Флаг"},
            {m_form->GroupBox2, QAccessible::Grouping, u"Герб"},
            {m_form->Button1, QAccessible::Button, u"Статьи"},
            {m_form->Button2, QAccessible::Button, u"О программе"},
            {m_form->Button3, QAccessible::Button, u"Выход"},
        };
        for (const auto &e : expected) {
            QAccessibleInterface *control = QAccessible::queryAccessibleInterface(e.control);
            QVERIFY2(control, qPrintable(e.control->objectName()));
            QCOMPARE(control->role(), e.role);
            QCOMPARE(control->text(QAccessible::Name), QString::fromUtf16(e.name));
        }

        // Nothing a screen reader reaches in the window is without a name.
        std::function<void(QAccessibleInterface *)> walk = [&walk](QAccessibleInterface *node) {
            for (int i = 0; i < node->childCount(); ++i) {
                QAccessibleInterface *child = node->child(i);
                const QAccessible::Role role = child->role();
                const bool named = role == QAccessible::Button || role == QAccessible::List ||
                    role == QAccessible::Graphic || role == QAccessible::Grouping ||
                    role == QAccessible::ToolBar || role == QAccessible::EditableText ||
                    role == QAccessible::StaticText;
                if (named)
                    QVERIFY2(
                        !child->text(QAccessible::Name).isEmpty(),
                        qPrintable(child->object() ? child->object()->objectName() : QString::number(role)));
                if (role != QAccessible::List)
                    walk(child);
            }
        };
        walk(window);

        QAccessibleInterface *toggle = QAccessible::queryAccessibleInterface(m_form->BitBtn1);
        QCOMPARE(toggle->text(QAccessible::Description), u"Сейчас показана карта"_s);
        QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
        QCOMPARE(toggle->text(QAccessible::Description), u"Сейчас показаны флаг и герб"_s);
        QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
        QCOMPARE(toggle->text(QAccessible::Description), u"Сейчас показана карта"_s);
    }

    // A picture pixel is a window pixel at the screen's scale (the test also runs at 1.5 and 2
    // device pixels a window pixel): the map, flag and coat of arms cover as much of their panes
    // as on an unscaled screen.
    void picturesFillTheirPanesAtTheScreensScale()
    {
        QVERIFY(start());
        const QRgb picture = qRgb(10, 200, 30);
        auto check = [&](TImage *pane, QSize size) {
            const QImage shot = m_form->grab().toImage();
            const qreal ratio = shot.devicePixelRatio();
            const QRect place(pane->mapTo(m_form.get(), pane->pictureOrigin()), size);
            QCOMPARE(pane->pictureOrigin(),
                     pane->Center()
                         ? QPoint((pane->width() - size.width()) / 2, (pane->height() - size.height()) / 2)
                         : QPoint(0, 0));
            // Every device pixel wholly inside the picture's place shows it, and none a pixel
            // beyond it.
            const QRect inside(
                QPoint(int(std::ceil(place.left() * ratio)), int(std::ceil(place.top() * ratio))),
                QPoint(int((place.right() + 1) * ratio) - 1, int((place.bottom() + 1) * ratio) - 1));
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                for (int x = inside.left(); x <= inside.right(); ++x)
                    if (shot.pixel(x, y) != picture)
                        QFAIL(qPrintable(QStringLiteral("%1: device pixel (%2, %3) at ratio %4")
                                             .arg(pane->objectName())
                                             .arg(x)
                                             .arg(y)
                                             .arg(ratio)));
            const QRect beyond = inside.adjusted(-2, -2, 2, 2);
            for (int x = beyond.left(); x <= beyond.right(); ++x)
                QVERIFY(shot.pixel(x, beyond.bottom()) != picture);
            for (int y = beyond.top(); y <= beyond.bottom(); ++y)
                QVERIFY(shot.pixel(beyond.right(), y) != picture);
        };
        check(m_form->Image1, FixtureDatabase::mapSize(0));
        m_form->BitBtn1Click(m_form->BitBtn1);
        check(m_form->Image2, FixtureDatabase::flagSize(0));
        check(m_form->Image3, FixtureDatabase::armsSize(0));
    }

    // A picture is named after the country whose picture it shows: a failed load keeps the name
    // of the picture that stays on view.
    void picturesAreNamedAfterTheirCountry()
    {
        QVERIFY(start(Countries,
                      [](FixtureDatabase &db) { db.remove(QStringLiteral("database/флаги/Болгария.bmp")); }));
        auto name = [](QWidget *control) {
            return QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name);
        };
        QVERIFY(clickRow(1).isEmpty());
        QCOMPARE(name(m_form->Image1), u"Карта: Бельгия"_s);
        QCOMPARE(name(m_form->Image3), u"Герб: Бельгия"_s);
        QCOMPARE(clickRow(2).size(), 1);
        QCOMPARE(name(m_form->Image1), u"Карта: Болгария"_s);
        QCOMPARE(name(m_form->Image2), u"Флаг: Бельгия"_s);
        QCOMPARE(name(m_form->Image3), u"Герб: Бельгия"_s);
    }

    // While About is open the main window is disabled, yet each of its controls looks as it did
    // before, pixel for pixel. The control that holds the focus shows it only while its window
    // is active, so it is left out; the two rounds hold the focus in different controls.
    void controlsKeepTheirLookWhileTheWindowIsDisabled_data()
    {
        QTest::addColumn<bool>("symbols");
        QTest::addColumn<QString>("focused");
        QTest::addColumn<bool>("byMouse");
        QTest::newRow("map, About opened by a click") << false << u"Button2"_s << true;
        QTest::newRow("map, focus in the list") << false << u"ListBox1"_s << false;
        QTest::newRow("symbols, focus on the toggle") << true << u"BitBtn1"_s << false;
    }

    void controlsKeepTheirLookWhileTheWindowIsDisabled()
    {
        QFETCH(bool, symbols);
        QFETCH(QString, focused);
        QFETCH(bool, byMouse);
        QVERIFY(start());
        QVERIFY(clickRow(1).isEmpty()); // the player with Play available
        if (symbols)
            m_form->BitBtn1Click(m_form->BitBtn1);
        auto *holder = m_form->findChild<QWidget *>(focused);
        QVERIFY(holder);
        holder->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), holder);

        QList<QWidget *> controls;
        for (QWidget *control : m_form->findChildren<QWidget *>())
            if (!control->objectName().isEmpty() && control->isVisible() && control != holder &&
                !holder->isAncestorOf(control) && !control->isWindow())
                controls << control;
        QVERIFY(controls.size() >= 8);
        QList<QImage> before;
        for (QWidget *control : controls)
            before << control->grab().toImage();

        if (byMouse)
            QTest::mouseClick(m_form->Button2, Qt::LeftButton);
        else
            m_form->Button2Click(m_form->Button2);
        QVERIFY(m_about.isVisible());
        QVERIFY(!m_form->isEnabled());
        QVERIFY(QTest::qWaitForWindowActive(&m_about));
        for (qsizetype i = 0; i < controls.size(); ++i) {
            const QImage after = controls[i]->grab().toImage();
            QCOMPARE(after.size(), before[i].size());
            for (int y = 0; y < after.height(); ++y)
                for (int x = 0; x < after.width(); ++x)
                    if (after.pixel(x, y) != before[i].pixel(x, y))
                        QFAIL(qPrintable(QStringLiteral("%1 at (%2, %3): %4 while disabled, %5 before")
                                             .arg(controls[i]->objectName())
                                             .arg(x)
                                             .arg(y)
                                             .arg(after.pixel(x, y), 0, 16)
                                             .arg(before[i].pixel(x, y), 0, 16)));
        }
    }

    // The list shows its focus by a dotted frame round its current row, while it holds the focus
    // only.
    void focusedListFramesItsCurrentRow()
    {
        QVERIFY(start());
        TListBox *list = m_form->ListBox1;
        QVERIFY(clickRow(2).isEmpty());
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        const QImage focusedShot = list->viewport()->grab().toImage();
        m_form->Button1->setFocus();
        QTRY_VERIFY(!list->hasFocus());
        const QImage unfocusedShot = list->viewport()->grab().toImage();

        const QRgb frame = list->palette().color(QPalette::Active, QPalette::HighlightedText).rgb();
        const QRect current = list->visualItemRect(list->item(2));
        // Along the row's edges the frame's dots, and nothing of them without the focus.
        auto dotsOn = [&](const QImage &shot, const QRect &row) {
            int dots = 0;
            for (int x = row.left(); x <= row.right(); ++x)
                dots += (shot.pixel(x, row.top()) == frame) + (shot.pixel(x, row.bottom()) == frame);
            for (int y = row.top() + 1; y < row.bottom(); ++y)
                dots += (shot.pixel(row.left(), y) == frame) + (shot.pixel(row.right(), y) == frame);
            return dots;
        };
        QVERIFY(focusedShot.devicePixelRatio() == 1);
        const int perimeter = 2 * (current.width() + current.height()) - 4;
        QVERIFY2(dotsOn(focusedShot, current) >= perimeter / 3,
                 qPrintable(QString::number(dotsOn(focusedShot, current))));
        QCOMPARE(dotsOn(unfocusedShot, current), 0);
        // Only the current row is framed.
        const QRgb text = list->palette().color(QPalette::Active, QPalette::Text).rgb();
        const QRect other = list->visualItemRect(list->item(4));
        for (int x = other.left(); x <= other.right(); ++x)
            QCOMPARE(focusedShot.pixel(x, other.top()) == text, unfocusedShot.pixel(x, other.top()) == text);
    }

    // The window's navy is its own: a button on it keeps the desktop's face and frame, drawn as
    // a button of its size and font on a window of the desktop's colours is.
    void buttonsKeepTheDesktopsColours()
    {
        QVERIFY(start());
        QWidget plain;
        auto *button = new QPushButton(m_form->Button2->text(), &plain);
        button->setFont(m_form->Button2->font());
        button->setAutoDefault(false);
        button->setGeometry(QRect(QPoint(0, 0), m_form->Button2->size()));
        QCOMPARE(m_form->Button2->grab().toImage(), button->grab().toImage());
    }

    void rendersAtTwoScreenSizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("symbols");
        QTest::newRow("800x600") << QSize(800, 600) << false;
        QTest::newRow("1280x1024") << QSize(1280, 1024) << false;
        QTest::newRow("800x600 symbols") << QSize(800, 600) << true;
    }

    void rendersAtTwoScreenSizes()
    {
        QFETCH(QSize, size);
        QFETCH(bool, symbols);
        QVERIFY(start());
        QCOMPARE(clickRow(1), QStringList());
        if (symbols)
            QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
        m_form->resize(size);
        const QImage shot = m_form->grab().toImage();
        QCOMPARE(shot.size(), size);
        // Beyond the layout the window stays navy.
        QCOMPARE(shot.pixelColor(size.width() - 2, size.height() - 2), QColor(0, 0, 128));
        const QString file = QStringLiteral("%1/mainwindow-%2x%3%4.png")
                                 .arg(QCoreApplication::applicationDirPath())
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(symbols ? QStringLiteral("-symbols") : QString());
        QVERIFY(shot.save(file));
    }
};

int main(int argc, char **argv)
{
    TApplication application(argc, argv);
    MainUnitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "mainunit_test.moc"
