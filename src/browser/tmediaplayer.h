#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <QWidget>

#include "media/mcierror.h"
#include "media/mediaservice.h"

/// The anthem player: Play, Pause and Stop over one playback device of the media-control service.
/// (Public face fixed here; the rest of the class is the player's own.)
class TMediaPlayer : public QWidget {
    Q_OBJECT

public:
    explicit TMediaPlayer(QWidget *parent = nullptr);
    ~TMediaPlayer() override;

    /// The anthem to open: a database path (see database.h).
    void setFileName(DatabasePath path);
    const std::string &FileName() const;

    /// Closes the device that is open, if any, then opens FileName. Throws EMCIDeviceError.
    void Open();

    // Enabled is QWidget's: disabling greys the player and does not touch the device.

    enum class Button { Play, Pause, Stop };

    /// The error code of the last device command, MciSuccess for success.
    media::MciError Error() const { return m_error; }
    /// The open device's identifier, 0 when none is open.
    media::DeviceId DeviceID() const { return m_open ? m_device : 0; }
    /// Whether the user may press the button now (the available set), and the focused button.
    bool isAvailable(Button button) const { return m_available[index(button)]; }
    Button focusedButton() const { return static_cast<Button>(m_focused); }
    /// The button's rectangle in the player.
    QRect buttonRect(Button button) const;

    /// Presses a button as a click or Space does: nothing when the button is not available.
    void pressButton(Button button);

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    static constexpr int ButtonCount = 3;
    static int index(Button button) { return static_cast<int>(button); }

    void play();
    void pauseOrResume();
    void stop();
    void requireDevice() const;
    void closeDevice();
    void reportArrived();
    media::NotifyCallback notifier();
    void setAvailable(bool play, bool pause, bool stop);
    int buttonAt(const QPoint &pos) const;
    void beginPress(const QPoint &pos);
    void drawButton(QPainter &painter, int button) const;
    static void prepareServiceAfterFirstFrame();

    DatabasePath m_fileName = DatabasePath::fixed({});
    bool m_open = false;
    media::DeviceId m_device = 0;
    bool m_canPlay = false;
    std::array<bool, ButtonCount> m_available{};
    int m_focused = 0;
    int m_pressed = -1; // the button held by the mouse, -1 for none
    bool m_drawnPressed = false;
    media::MciError m_error = media::MciSuccess;
};
