#pragma once

#include <QImage>
#include <QPixmap>
#include <QPushButton>

/// A push button that shows a picture, centred over its face. The colour of the picture's
/// bottom-left pixel is transparent: the button's own face shows through it. On a scaled screen the
/// picture is enlarged by whole numbers only, pixel by pixel, so that it stays sharp.
class TBitBtn : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QPixmap Glyph READ Glyph WRITE setGlyph)

public:
    explicit TBitBtn(QWidget *parent = nullptr);

    QPixmap Glyph() const { return m_glyph; }
    void setGlyph(const QPixmap &glyph);

    /// The picture as drawn: the glyph with its transparent colour cleared.
    const QImage &maskedGlyph() const { return m_masked; }

    /// How many times the picture is enlarged on a screen with this many device pixels to a
    /// button pixel: the whole number below it, at least 1.
    static int glyphFactor(qreal ratio);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QImage &pictureFor(qreal ratio) const;

    QPixmap m_glyph;
    QImage m_masked;
    mutable QImage m_scaled; // m_masked as drawn at m_scaledRatio
    mutable qreal m_scaledRatio = 0;
};
