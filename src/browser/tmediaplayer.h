#pragma once

#include <string>

#include <QWidget>

/// The anthem player: Play, Pause and Stop over one playback device of the media-control service.
/// (Public face fixed here; the rest of the class is the player's own.)
class TMediaPlayer : public QWidget {
    Q_OBJECT

public:
    explicit TMediaPlayer(QWidget *parent = nullptr);
    ~TMediaPlayer() override;

    /// The anthem to open: a database path as formed (Windows-1251, backslashes) and the length of
    /// its fixed folder prefix (see dbpath.h).
    void setFileName(const std::string &formed, std::size_t protectedPrefix = 0);
    const std::string &FileName() const;

    /// Closes the device that is open, if any, then opens FileName. Throws EMCIDeviceError.
    void Open();

    // Enabled is QWidget's: disabling greys the player and does not touch the device.
};
