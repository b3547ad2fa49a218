#pragma once

#include <QImage>
#include <QPixmap>
#include <QPushButton>

/// A push button that shows a picture, centred over its face. The colour of the picture's
/// bottom-left pixel is transparent: the button's own face shows through it. A picture pixel is a
/// button pixel: on a scaled screen the picture grows with the button, by whole blocks of device
/// pixels at a whole ratio and smoothly at a fractional one.
class TBitBtn : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QPixmap Glyph READ Glyph WRITE setGlyph)

public:
    explicit TBitBtn(QWidget *parent = nullptr);

    QPixmap Glyph() const { return m_glyph; }
    void setGlyph(const QPixmap &glyph);

    /// The picture as drawn: the glyph with its transparent colour cleared.
    const QImage &maskedGlyph() const { return m_masked; }

    /// Where the picture lies on the button, in the button's coordinates (null without one).
    QRect glyphRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_glyph;
    QImage m_masked;
};
