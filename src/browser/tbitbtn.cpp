#include "browser/tbitbtn.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

TBitBtn::TBitBtn(QWidget *parent) : QPushButton(parent) {}

void TBitBtn::setGlyph(const QPixmap &glyph)
{
    m_glyph = glyph;
    m_masked = QImage();
    if (!glyph.isNull()) {
        m_masked = glyph.toImage().convertToFormat(QImage::Format_ARGB32);
        const QRgb transparent = m_masked.pixel(0, m_masked.height() - 1);
        for (int y = 0; y < m_masked.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(m_masked.scanLine(y));
            for (int x = 0; x < m_masked.width(); ++x)
                if (line[x] == transparent)
                    line[x] = 0;
        }
        m_masked.convertTo(QImage::Format_ARGB32_Premultiplied);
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
    QRect place = glyphRect();
    if (isDown())
        place.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                        style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    // At a whole number of device pixels to one each picture pixel becomes a sharp block of them;
    // between whole numbers no block size fits, and the picture is scaled smoothly instead.
    const qreal ratio = painter.device()->devicePixelRatioF();
    const bool whole = qRound(ratio) >= 1 && qAbs(ratio - qRound(ratio)) < 0.01;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !whole);
    painter.drawImage(QRectF(place), m_masked);
}

QRect TBitBtn::glyphRect() const
{
    if (m_masked.isNull())
        return {};
    return QRect(QPoint((width() - m_masked.width()) / 2, (height() - m_masked.height()) / 2),
                 m_masked.size());
}
