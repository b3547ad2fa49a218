#pragma once

#include "frame/tform.h"

/// The About window: the product's name and version and the author's lines, in a small tool
/// window opened from the main window.
class TAbout : public TForm {
    Q_OBJECT

public:
    TAbout();

    /// OnClose: lets the main window take input again; the window is only hidden.
    void FormClose(QObject *Sender, TCloseAction &Action) override;

    /// Shows or hides the window; the labels' bitmap font is taken in before the first showing.
    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
