#include "browser/tbitbtn.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

TBitBtn::TBitBtn(QWidget *parent)
    : QPushButton(parent)
{
}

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
    QPoint origin((width() - m_masked.width()) / 2, (height() - m_masked.height()) / 2);
    if (isDown())
        origin += QPoint(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                         style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    painter.drawImage(origin, m_masked);
}
