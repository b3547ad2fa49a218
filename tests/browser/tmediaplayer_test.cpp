#include <QAccessible>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "content/exceptions.h"
#include "media/mcierror.h"
#include "browser/mainunit.h"
#include "browser/tmediaplayer.h"

using Button = TMediaPlayer::Button;

namespace {

const std::string Corpus = STRANARIUM_CORPUS_DIR "/midi/jazz-soft/";
// A real anthem, as the database forms its name (Windows-1251): Austria's, 20 s.
const std::string Scale =
    STRANARIUM_SAMPLE_DIR "/database/\xE3\xE8\xEC\xED\xFB/\xC0\xE2\xF1\xF2\xF0\xE8\xFF.mid";
const std::string Short = Corpus + "test-control-7c-omni-mode-off.mid"; // 0.5 s

// Play, Pause, Stop as bits 1, 2, 4.
int availableMask(const TMediaPlayer &p)
{
    return (p.isAvailable(Button::Play) ? 1 : 0) | (p.isAvailable(Button::Pause) ? 2 : 0) |
        (p.isAvailable(Button::Stop) ? 4 : 0);
}

media::Mode deviceMode(const TMediaPlayer &p)
{
    media::Mode mode = media::Mode::NotReady;
    if (media::MediaService::instance().mode(p.DeviceID(), mode) != media::MciSuccess)
        return media::Mode::NotReady;
    return mode;
}

QPoint centre(const TMediaPlayer &p, Button b)
{
    return p.buttonRect(b).center();
}

// Opens an anthem the test needs; a failure fails the test instead of escaping it.
bool opens(TMediaPlayer &player, const std::string &file)
{
    player.setFileName(DatabasePath::fixed(file));
    try {
        player.Open();
        return true;
    } catch (const Exception &e) {
        qWarning("cannot open %s: %s", file.c_str(), e.what());
        return false;
    }
}

} // namespace

Q_DECLARE_METATYPE(media::Mode)

class TMediaPlayerTest : public QObject {
    Q_OBJECT

private slots:
    // The control made on its own, outside its window: its accessible interface is the window's
    // list's to install.
    void initTestCase() { installAccessibility(TMainForm::controls()); }

    void inputTable_data();
    void inputTable();
    void disabledPlayerIgnoresInputAndIsGrey();
    void pressDoesNotTakeFocus();
    void playToEndReturnsToStoppedAndPlayAtEndPlaysNothing();
    void missingAnthemLeavesPlayerEnabledAndGrey();
    void destroyingPlayerStopsTheAnthem();
    void accessibleButtonsFollowTheAvailableSet();
    void buttonsShareBordersAndShowColouredGlyphs();
    void disabledWindowKeepsTheColours();
};

void TMediaPlayerTest::inputTable_data()
{
    QTest::addColumn<bool>("playFirst");
    QTest::addColumn<QTestEventList>("events");
    QTest::addColumn<int>("available");
    QTest::addColumn<media::Mode>("mode");
    QTest::addColumn<int>("focused");

    TMediaPlayer geometry;
    const QPoint play = centre(geometry, Button::Play), pause = centre(geometry, Button::Pause),
                 stop = centre(geometry, Button::Stop), outside(120, 17);
    auto list = [](std::initializer_list<std::function<void(QTestEventList &)>> parts) {
        QTestEventList l;
        for (const auto &part : parts)
            part(l);
        return l;
    };
    auto click = [](QPoint at) {
        return [at](QTestEventList &l) { l.addMouseClick(Qt::LeftButton, {}, at); };
    };
    auto key = [](Qt::Key k) { return [k](QTestEventList &l) { l.addKeyClick(k); }; };

    QTest::newRow("click Play") << false << list({click(play)}) << 6 << media::Mode::Playing << 0;
    QTest::newRow("click grey Pause") << false << list({click(pause)}) << 1 << media::Mode::Stopped << 0;
    QTest::newRow("click grey Stop") << false << list({click(stop)}) << 1 << media::Mode::Stopped << 0;
    QTest::newRow("right button on Play")
        << false << list({[&](QTestEventList &l) { l.addMouseClick(Qt::RightButton, {}, play); }}) << 1
        << media::Mode::Stopped << 0;
    QTest::newRow("Space on Play") << false << list({key(Qt::Key_Space)}) << 6 << media::Mode::Playing << 0;
    QTest::newRow("Left on Play stays")
        << false << list({key(Qt::Key_Left)}) << 1 << media::Mode::Stopped << 0;
    QTest::newRow("Right on Stop stays")
        << false << list({key(Qt::Key_Right), key(Qt::Key_Right), key(Qt::Key_Right)}) << 1
        << media::Mode::Stopped << 2;
    QTest::newRow("Up and Down do nothing")
        << false << list({key(Qt::Key_Right), key(Qt::Key_Up), key(Qt::Key_Down)}) << 1
        << media::Mode::Stopped << 1;
    QTest::newRow("Space on grey Stop")
        << false << list({key(Qt::Key_Right), key(Qt::Key_Right), key(Qt::Key_Space)}) << 1
        << media::Mode::Stopped << 2;
    QTest::newRow("click Stop while playing")
        << true << list({click(stop)}) << 1 << media::Mode::Stopped << 2;
    QTest::newRow("click Pause while playing")
        << true << list({click(pause)}) << 7 << media::Mode::Paused << 1;
    QTest::newRow("Pause twice resumes")
        << true << list({click(pause), click(pause)}) << 7 << media::Mode::Playing << 1;
    QTest::newRow("Pause then Play") << true << list({click(pause), click(play)}) << 6 << media::Mode::Playing
                                     << 0;
    QTest::newRow("double-click Pause is two presses") << true << list({[&](QTestEventList &l) {
        // What a window system delivers: press, release, press with its double-click, release.
        l.addMouseClick(Qt::LeftButton, {}, pause);
        l.addMouseDClick(Qt::LeftButton, {}, pause);
        l.addMouseRelease(Qt::LeftButton, {}, pause);
    }}) << 7 << media::Mode::Playing << 1;
    QTest::newRow("drag off and release runs nothing") << false << list({[&](QTestEventList &l) {
        l.addMousePress(Qt::LeftButton, {}, play);
        l.addMouseMove(outside);
        l.addMouseRelease(Qt::LeftButton, {}, outside);
    }}) << 1 << media::Mode::Stopped << 0;
    QTest::newRow("release over another button runs nothing") << true << list({[&](QTestEventList &l) {
        l.addMousePress(Qt::LeftButton, {}, stop);
        l.addMouseMove(pause);
        l.addMouseRelease(Qt::LeftButton, {}, pause);
    }}) << 6 << media::Mode::Playing << 2;
    QTest::newRow("drag off and back presses") << false << list({[&](QTestEventList &l) {
        l.addMousePress(Qt::LeftButton, {}, play);
        l.addMouseMove(outside);
        l.addMouseMove(play);
        l.addMouseRelease(Qt::LeftButton, {}, play);
    }}) << 6 << media::Mode::Playing << 0;
}

void TMediaPlayerTest::inputTable()
{
    QFETCH(bool, playFirst);
    QFETCH(QTestEventList, events);
    QFETCH(int, available);
    QFETCH(media::Mode, mode);
    QFETCH(int, focused);

    TMediaPlayer player;
    QVERIFY(opens(player, Scale));
    player.show();
    player.setFocus();
    QVERIFY(QTest::qWaitForWindowExposed(&player));
    if (playFirst) {
        player.pressButton(Button::Play);
        QCOMPARE(deviceMode(player), media::Mode::Playing);
    }
    events.simulate(&player);
    QCOMPARE(availableMask(player), available);
    QCOMPARE(deviceMode(player), mode);
    QCOMPARE(static_cast<int>(player.focusedButton()), focused);
}

void TMediaPlayerTest::disabledPlayerIgnoresInputAndIsGrey()
{
    TMediaPlayer player;
    player.show();
    QVERIFY(QTest::qWaitForWindowExposed(&player));
    // At start: nothing open, nothing available.
    QCOMPARE(availableMask(player), 0);
    QCOMPARE(player.DeviceID(), 0u);

    QVERIFY(opens(player, Scale));
    player.pressButton(Button::Play);
    const media::DeviceId playing = player.DeviceID();
    player.setEnabled(false);
    QTest::mouseClick(&player, Qt::LeftButton, {}, centre(player, Button::Stop));
    QTest::keyClick(&player, Qt::Key_Space);
    // Disabling does not touch the device: the anthem plays on.
    QCOMPARE(deviceMode(player), media::Mode::Playing);
    QCOMPARE(player.DeviceID(), playing);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&player);
    for (int i = 0; i < 3; ++i)
        QVERIFY(face->child(i)->state().disabled);
}

void TMediaPlayerTest::pressDoesNotTakeFocus()
{
    QWidget window;
    auto *edit = new QLineEdit(&window);
    auto *player = new TMediaPlayer(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    layout->addWidget(player);
    player->setFixedSize(85, 35);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    edit->setFocus();
    QVERIFY(opens(*player, Scale));
    QTest::mouseClick(player, Qt::LeftButton, {}, centre(*player, Button::Play));
    QCOMPARE(deviceMode(*player), media::Mode::Playing);
    QVERIFY(edit->hasFocus());
    // Tab reaches it: it is a tab stop.
    QTest::keyClick(edit, Qt::Key_Tab);
    QVERIFY(player->hasFocus());
}

void TMediaPlayerTest::playToEndReturnsToStoppedAndPlayAtEndPlaysNothing()
{
    TMediaPlayer player;
    QVERIFY(opens(player, Short));
    player.pressButton(Button::Play);
    QCOMPARE(availableMask(player), 6);
    QTRY_COMPARE_WITH_TIMEOUT(availableMask(player), 1, 10000);
    QCOMPARE(deviceMode(player), media::Mode::Stopped);

    player.pressButton(Button::Play);
    QCOMPARE(availableMask(player), 6);
    QTRY_COMPARE_WITH_TIMEOUT(availableMask(player), 1, 10000);
    // Reopening goes back to the start: the whole piece plays again.
    player.Open();
    player.pressButton(Button::Play);
    QVERIFY(media::MediaService::instance().positionUs(player.DeviceID()) < 400000);
}

void TMediaPlayerTest::missingAnthemLeavesPlayerEnabledAndGrey()
{
    TMediaPlayer player;
    QVERIFY(opens(player, Scale));
    player.pressButton(Button::Play);
    const media::DeviceId old = player.DeviceID();

    player.setFileName(DatabasePath::fixed(Corpus + "no-such-anthem.mid"));
    try {
        player.Open();
        QFAIL("the open should fail");
    } catch (const EMCIDeviceError &failure) {
        QCOMPARE(QString::fromStdString(failure.message()),
                 QString::fromStdString(media::mciErrorMessage(media::MciFileNotFound)));
    }
    QVERIFY(player.isEnabled());
    QCOMPARE(availableMask(player), 0);
    QCOMPARE(player.DeviceID(), 0u);
    media::Mode mode;
    QCOMPARE(media::MediaService::instance().mode(old, mode), int(media::MciInvalidDevice));
    // The next open works again.
    QVERIFY(opens(player, Scale));
    QCOMPARE(availableMask(player), 1);
}

void TMediaPlayerTest::destroyingPlayerStopsTheAnthem()
{
    media::MediaService &service = media::MediaService::instance();
    media::DeviceId id = 0;
    {
        TMediaPlayer player;
        QVERIFY(opens(player, Scale));
        player.pressButton(Button::Play);
        id = player.DeviceID();
        QTRY_VERIFY(service.soundingVoices() > 0);
    }
    media::Mode mode;
    QCOMPARE(service.mode(id, mode), int(media::MciInvalidDevice));
    QTRY_COMPARE_WITH_TIMEOUT(service.soundingVoices(), 0, 10000);
    // The device is free for the next player.
    TMediaPlayer next;
    QVERIFY(opens(next, Scale));
}

void TMediaPlayerTest::accessibleButtonsFollowTheAvailableSet()
{
    TMediaPlayer player;
    player.setObjectName(QStringLiteral("MediaPlayer1"));
    player.show();
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&player);
    QVERIFY(face);
    QCOMPARE(face->childCount(), 3);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Гимн"));
    const QStringList names = {QStringLiteral("Гимн: воспроизвести"), QStringLiteral("Гимн: пауза"),
                               QStringLiteral("Гимн: стоп")};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(face->child(i)->text(QAccessible::Name), names[i]);
        QCOMPARE(face->child(i)->role(), QAccessible::Button);
        QCOMPARE(face->indexOfChild(face->child(i)), i);
    }
    QVERIFY(opens(player, Scale));
    QVERIFY(!face->child(0)->state().disabled);
    QVERIFY(face->child(1)->state().disabled);
    face->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(face->child(0)->state().disabled);
    QVERIFY(!face->child(2)->state().disabled);
}

void TMediaPlayerTest::buttonsShareBordersAndShowColouredGlyphs()
{
    TMediaPlayer player;
    QCOMPARE(player.size(), QSize(85, 35));
    QCOMPARE(player.buttonRect(Button::Play), QRect(0, 0, 29, 35));
    QCOMPARE(player.buttonRect(Button::Pause), QRect(28, 0, 29, 35));
    QCOMPARE(player.buttonRect(Button::Stop), QRect(56, 0, 29, 35));

    auto glyphColours = [&player] {
        const QImage image = player.grab().toImage();
        QSet<QRgb> seen[3];
        for (int b = 0; b < 3; ++b) {
            const QRect r = player.buttonRect(static_cast<Button>(b)).adjusted(8, 8, -8, -8);
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    seen[b].insert(image.pixel(x, y) & 0xFFFFFF);
        }
        return std::to_array({seen[0], seen[1], seen[2]});
    };
    const QRgb green = qRgb(0, 160, 0) & 0xFFFFFF, red = qRgb(220, 0, 0) & 0xFFFFFF;
    QVERIFY(opens(player, Scale));
    auto colours = glyphColours();
    QVERIFY(colours[0].contains(green));
    QVERIFY(!colours[2].contains(red)); // Stop is grey while stopped
    player.pressButton(Button::Play);
    colours = glyphColours();
    QVERIFY(!colours[0].contains(green));
    QVERIFY(colours[2].contains(red));
    player.setEnabled(false);
    colours = glyphColours();
    QVERIFY(!colours[2].contains(red));
}

void TMediaPlayerTest::disabledWindowKeepsTheColours()
{
    QWidget window;
    auto *player = new TMediaPlayer(&window);
    QVERIFY(opens(*player, Scale));
    window.setEnabled(false); // a secondary window is open over it
    const QImage image = player->grab().toImage();
    const QRect r = player->buttonRect(Button::Play).adjusted(8, 8, -8, -8);
    bool green = false;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            green = green || (image.pixel(x, y) & 0xFFFFFF) == (qRgb(0, 160, 0) & 0xFFFFFF);
    QVERIFY(green);
    QVERIFY(!player->isEnabled()); // and it takes no input meanwhile
}

QTEST_MAIN(TMediaPlayerTest)
#include "tmediaplayer_test.moc"
