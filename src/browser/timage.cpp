#include "timage.h"

#include <utility>

#include <QPainter>

TImage::TImage(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void TImage::setCenter(bool center)
{
    m_center = center;
    update();
}

void TImage::loadFromFile(std::string_view formed, std::size_t protectedPrefix)
{
    setBitmap(loadBitmapFile(formed, protectedPrefix));
}

void TImage::setBitmap(Bitmap bitmap)
{
    m_image = QImage();
    m_bitmap = std::move(bitmap);
    if (!m_bitmap.isEmpty()) {
        // The decoder's pixels are already in the toolkit's 32-bit layout, so the image is a view
        // of the vector the pane keeps.
        m_image = QImage(reinterpret_cast<const uchar *>(m_bitmap.pixels.data()), m_bitmap.width, m_bitmap.height,
                         m_bitmap.width * 4, m_bitmap.hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
    update();
}

QPoint TImage::pictureOrigin() const
{
    if (!m_center || m_image.isNull())
        return {0, 0};
    // Integer division truncates toward zero, as the centring rule wants for pictures larger than
    // the pane too.
    return {(width() - m_image.width()) / 2, (height() - m_image.height()) / 2};
}

void TImage::paintEvent(QPaintEvent *event)
{
    (void)event;
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(pictureOrigin(), m_image);
}
