#include "browser/tmediaplayer.h"

#include <utility>

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "browser/tmediaplayeraccessible.h"
#include "content/exceptions.h"
#include "media/mcierror.h"

namespace {

// The service's end-of-play report, queued to the player's thread.
const QEvent::Type ReportEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Glyph shapes on a 9 by 9 grid, as rectangles of pixels.
QList<QRect> glyphShape(int button)
{
    switch (button) {
    case 0: { // a right-pointing triangle, 5 wide and 9 high
        QList<QRect> rows;
        for (int y = 0; y < 9; ++y)
            rows.append(QRect(2, y, std::min(y, 8 - y) + 1, 1));
        return rows;
    }
    case 1:
        return {QRect(1, 0, 3, 9), QRect(5, 0, 3, 9)}; // two upright bars
    default:
        return {QRect(1, 1, 7, 7)}; // a square
    }
}

const QColor GlyphColors[] = {QColor(0, 160, 0), QColor(232, 200, 0), QColor(220, 0, 0)};

} // namespace

TMediaPlayer::TMediaPlayer(QWidget *parent) : QWidget(parent)
{
    // A tab stop that a mouse press does not focus.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(85, 35);
}

TMediaPlayer::~TMediaPlayer()
{
    // Closing waits until the service has let go of the device: the anthem stops, and no report
    // for this player is on its way any more.
    closeDevice();
}

void TMediaPlayer::prepareServiceAfterFirstFrame()
{
    // The first paint of a player is part of the window's first frame: once that frame is out,
    // the service loads the synthesizer in the background, so that the first anthem opens as fast
    // as any other.
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    QTimer::singleShot(0, [] { media::MediaService::instance().prepare(); });
}

void TMediaPlayer::setFileName(DatabasePath path)
{
    m_fileName = std::move(path);
}

const std::string &TMediaPlayer::FileName() const
{
    return m_fileName.formed();
}

void TMediaPlayer::closeDevice()
{
    if (!m_open)
        return;
    m_error = media::MediaService::instance().close(m_device);
    // Whether or not the close succeeded, this player is done with the device.
    m_open = false;
    m_device = 0;
    m_canPlay = false;
    setAvailable(false, false, false);
}

void TMediaPlayer::Open()
{
    closeDevice();
    media::MediaService &service = media::MediaService::instance();
    media::DeviceId id = 0;
    m_error = service.open(m_fileName, id);
    if (m_error != media::MciSuccess) {
        update();
        throw EMCIDeviceError(media::mciErrorMessage(m_error));
    }
    m_open = true;
    m_device = id;
    bool canPlay = false;
    m_canPlay = service.canPlay(m_device, canPlay) == media::MciSuccess && canPlay;
    setAvailable(m_canPlay, false, false);
}

media::NotifyCallback TMediaPlayer::notifier()
{
    // Runs on the service's thread: only posts, the player judges the report in its own turn.
    return [this](media::DeviceId, media::Notify) {
        QCoreApplication::postEvent(this, new QEvent(ReportEvent));
    };
}

void TMediaPlayer::requireDevice() const
{
    if (!m_open)
        throw EMCIDeviceError("No MCI device open");
}

void TMediaPlayer::play()
{
    requireDevice();
    m_error = media::MediaService::instance().play(m_device, notifier());
}

void TMediaPlayer::pauseOrResume()
{
    requireDevice();
    media::MediaService &service = media::MediaService::instance();
    media::Mode mode = media::Mode::NotReady;
    m_error = service.mode(m_device, mode);
    if (m_error != media::MciSuccess)
        return;
    if (mode == media::Mode::Playing) {
        m_error = service.pause(m_device);
    } else if (mode == media::Mode::Paused) {
        m_error = service.resume(m_device, notifier());
        if (m_error != media::MciSuccess)
            m_error = service.play(m_device, notifier());
    }
}

void TMediaPlayer::stop()
{
    requireDevice();
    m_error = media::MediaService::instance().stop(m_device);
}

void TMediaPlayer::pressButton(Button button)
{
    const int i = index(button);
    if (!m_available[i])
        return;
    switch (button) {
    case Button::Play:
        play();
        break;
    case Button::Pause:
        pauseOrResume();
        break;
    case Button::Stop:
        stop();
        break;
    }
    if (m_error != media::MciSuccess || !m_open)
        return;
    switch (button) {
    case Button::Play:
        setAvailable(false, true, true);
        break;
    case Button::Pause:
        setAvailable(m_canPlay || m_available[0], true, true);
        break;
    case Button::Stop:
        setAvailable(m_canPlay || m_available[0], false, false);
        break;
    }
}

void TMediaPlayer::reportArrived()
{
    // Whichever device the report came from, it is judged by the device open now.
    if (!m_open)
        return;
    media::Mode mode = media::Mode::NotReady;
    if (media::MediaService::instance().mode(m_device, mode) == media::MciSuccess &&
        mode == media::Mode::Stopped)
        setAvailable(m_canPlay, false, false);
}

void TMediaPlayer::setAvailable(bool play, bool pause, bool stop)
{
    const std::array<bool, ButtonCount> available{play, pause, stop};
    if (available == m_available)
        return;
    m_available = available;
    update();
    if (QAccessible::isActive()) {
        for (int i = 0; i < ButtonCount; ++i) {
            QAccessibleStateChangeEvent change(this, [] {
                QAccessible::State s;
                s.disabled = true;
                return s;
            }());
            change.setChild(i);
            QAccessible::updateAccessibility(&change);
        }
    }
}

QRect TMediaPlayer::buttonRect(Button button) const
{
    // Neighbours share their one-pixel border.
    const int w = (width() - 1) / ButtonCount + 1;
    return QRect(index(button) * (w - 1), 0, w, height());
}

int TMediaPlayer::buttonAt(const QPoint &pos) const
{
    for (int i = 0; i < ButtonCount; ++i)
        if (buttonRect(static_cast<Button>(i)).contains(pos))
            return i;
    return -1;
}

QSize TMediaPlayer::sizeHint() const
{
    return QSize(85, 35);
}

bool TMediaPlayer::event(QEvent *event)
{
    if (event->type() == ReportEvent) {
        reportArrived();
        return true;
    }
    return QWidget::event(event);
}

void TMediaPlayer::beginPress(const QPoint &pos)
{
    const int button = buttonAt(pos);
    if (button < 0 || !m_available[button])
        return;
    m_focused = button;
    m_pressed = button;
    m_drawnPressed = true;
    update();
}

void TMediaPlayer::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        beginPress(event->position().toPoint());
}

void TMediaPlayer::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second click of a double-click is a press like the first (unless the press that came
    // with it is already held).
    if (m_pressed < 0)
        mousePressEvent(event);
}

void TMediaPlayer::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed < 0)
        return;
    const bool over = buttonRect(static_cast<Button>(m_pressed)).contains(event->position().toPoint());
    if (over != m_drawnPressed) {
        m_drawnPressed = over;
        update();
    }
}

void TMediaPlayer::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_pressed < 0)
        return;
    const int button = m_pressed;
    const bool over = buttonRect(static_cast<Button>(button)).contains(event->position().toPoint());
    m_pressed = -1;
    m_drawnPressed = false;
    update();
    if (over)
        pressButton(static_cast<Button>(button));
}

void TMediaPlayer::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        if (m_focused > 0) {
            --m_focused;
            update();
        }
        break;
    case Qt::Key_Right:
        if (m_focused < ButtonCount - 1) {
            ++m_focused;
            update();
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        break;
    case Qt::Key_Space:
        pressButton(static_cast<Button>(m_focused));
        break;
    default:
        // Tab, Enter, Escape and the rest belong to the window.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TMediaPlayer::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        m_pressed = -1;
        m_drawnPressed = false;
        update();
    }
    QWidget::changeEvent(event);
}

void TMediaPlayer::focusInEvent(QFocusEvent *event)
{
    update();
    QWidget::focusInEvent(event);
}

void TMediaPlayer::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

void TMediaPlayer::paintEvent(QPaintEvent *)
{
    prepareServiceAfterFirstFrame();
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    for (int i = 0; i < ButtonCount; ++i)
        drawButton(painter, i);
}

void TMediaPlayer::drawButton(QPainter &painter, int button) const
{
    const QRect r = buttonRect(static_cast<Button>(button));
    const bool sunken = m_pressed == button && m_drawnPressed;
    const QPalette &pal = palette();
    const QColor frame = pal.color(QPalette::Active, QPalette::Shadow);
    const QColor light = pal.color(QPalette::Active, QPalette::Light);
    const QColor shadow = pal.color(QPalette::Active, QPalette::Dark);

    // Frame and bevel are filled as whole pixels of the player: a line drawn with a pen lies
    // across a pixel's edge, and on a screen of two device pixels to one it covers only the inner
    // device pixel of the last column and row, leaving a light stripe along the player's edges.
    auto line = [&painter](int x, int y, int w, int h, const QColor &colour) {
        painter.fillRect(QRect(x, y, w, h), colour);
    };
    painter.fillRect(r, frame);
    painter.fillRect(r.adjusted(1, 1, -1, -1), pal.color(QPalette::Active, QPalette::Button));
    // The bevel lies right inside the frame: its last column and row are the frame's neighbours.
    const QRect inner = r.adjusted(1, 1, -1, -1);
    if (sunken) {
        line(inner.left(), inner.top(), inner.width(), 1, shadow);
        line(inner.left(), inner.top(), 1, inner.height(), shadow);
    } else {
        line(inner.left(), inner.top(), inner.width(), 1, light);
        line(inner.left(), inner.top(), 1, inner.height(), light);
        line(inner.left(), inner.bottom(), inner.width(), 1, shadow);
        line(inner.right(), inner.top(), 1, inner.height(), shadow);
    }

    const int shift = sunken ? 1 : 0;
    const QPoint origin(r.left() + (r.width() - 9) / 2 + shift, r.top() + (r.height() - 9) / 2 + shift);
    const QList<QRect> shape = glyphShape(button);
    // The player's own Enabled setting decides the look: while the window it stands in is
    // disabled (a secondary window is open) its buttons keep their colours.
    if (isEnabledTo(window()) && m_available[button]) {
        for (const QRect &part : shape)
            painter.fillRect(part.translated(origin), GlyphColors[button]);
    } else {
        // Embossed: a white copy one pixel down and right under the grey shape.
        for (const QRect &part : shape)
            painter.fillRect(part.translated(origin + QPoint(1, 1)), light);
        for (const QRect &part : shape)
            painter.fillRect(part.translated(origin), shadow);
    }

    if (hasFocus() && m_focused == button) {
        QPen dotted(pal.color(QPalette::Active, QPalette::WindowText));
        dotted.setDashPattern({1, 1});
        dotted.setCosmetic(true);
        painter.setPen(dotted);
        painter.drawRect(r.adjusted(3 + shift, 3 + shift, -4 + shift, -4 + shift));
    }
}
