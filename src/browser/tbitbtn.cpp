#include "browser/tbitbtn.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

TBitBtn::TBitBtn(QWidget *parent) : QPushButton(parent) {}

void TBitBtn::setGlyph(const QPixmap &glyph)
{
    m_glyph = glyph;
    m_masked = QImage();
    m_scaled = QImage();
    if (!glyph.isNull()) {
        m_masked = glyph.toImage().convertToFormat(QImage::Format_ARGB32);
        const QRgb transparent = m_masked.pixel(0, m_masked.height() - 1);
        for (int y = 0; y < m_masked.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(m_masked.scanLine(y));
            for (int x = 0; x < m_masked.width(); ++x)
                if (line[x] == transparent)
                    line[x] = 0;
        }
    }
    update();
}

void TBitBtn::paintEvent(QPaintEvent *event)
{
    (void)event;
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);
    if (m_masked.isNull())
        return;
    const qreal ratio = painter.device()->devicePixelRatioF();
    const QImage &picture = pictureFor(ratio);
    // Centred in device pixels, so that every picture pixel covers whole device pixels.
    int left = (qRound(width() * ratio) - picture.width()) / 2;
    int top = (qRound(height() * ratio) - picture.height()) / 2;
    if (isDown()) {
        left += qRound(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this) * ratio);
        top += qRound(style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this) * ratio);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QPointF(left / ratio, top / ratio), picture);
}

int TBitBtn::glyphFactor(qreal ratio)
{
    // A little below a whole number still counts as it, against the rounding of scale factors.
    return std::max(1, int(std::floor(ratio + 0.01)));
}

const QImage &TBitBtn::pictureFor(qreal ratio) const
{
    // The picture is enlarged by the whole number of device pixels a button pixel has, each
    // pixel repeated (no smoothing), and drawn one to one on the device: crisp at any scale.
    if (m_scaled.isNull() || m_scaledRatio != ratio) {
        const int factor = glyphFactor(ratio);
        m_scaled = factor == 1
            ? m_masked
            : m_masked.scaled(m_masked.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        m_scaled.setDevicePixelRatio(ratio);
        m_scaledRatio = ratio;
    }
    return m_scaled;
}
