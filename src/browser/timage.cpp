#include "browser/timage.h"

#include <utility>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

namespace {

/// A picture pane is a picture to a screen reader, named by its accessible name.
QAccessibleInterface *imageAccessible(const QString &className, QObject *object)
{
    (void)className;
    if (auto *image = qobject_cast<TImage *>(object))
        return new QAccessibleWidget(image, QAccessible::Graphic);
    return nullptr;
}

} // namespace

TImage::TImage(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    static const bool accessible = (QAccessible::installFactory(imageAccessible), true);
    (void)accessible;
}

void TImage::setCenter(bool center)
{
    m_center = center;
    update();
}

void TImage::loadFromFile(const DatabasePath &path)
{
    setBitmap(loadBitmapFile(path));
}

void TImage::setBitmap(Bitmap bitmap)
{
    m_image = QImage();
    m_bitmap = std::move(bitmap);
    if (m_bitmap.isEmpty()) {
    } else if (m_bitmap.isIndexed()) {
        // Palette pictures stay indices: the image is a view of the index rows the pane keeps,
        // drawn through their colour table.
        m_image =
            QImage(m_bitmap.indices.data(), m_bitmap.width, m_bitmap.height, qsizetype(m_bitmap.indexStride),
                   m_bitmap.indexBits == 1 ? QImage::Format_Mono : QImage::Format_Indexed8);
        m_image.setColorTable(QList<QRgb>(m_bitmap.colours.begin(), m_bitmap.colours.end()));
    } else {
        // The decoder's pixels are already in the toolkit's 32-bit layout, so the image is a view
        // of the vector the pane keeps.
        m_image =
            QImage(reinterpret_cast<uchar *>(m_bitmap.pixels.data()), m_bitmap.width, m_bitmap.height,
                   m_bitmap.width * 4, m_bitmap.hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
    update();
}

QPoint TImage::pictureOrigin() const
{
    return pictureRect(1.0).topLeft().toPoint();
}

QRectF TImage::pictureRect(qreal ratio) const
{
    if (m_image.isNull())
        return {};
    // The picture keeps its own size in device pixels: on a scaled screen the pane grows with the
    // layout, the picture does not. Centring is worked out in device pixels, and the division
    // truncates toward zero as the rule wants for pictures larger than the pane too.
    QPointF origin(0, 0);
    if (m_center) {
        const int left = (qRound(width() * ratio) - m_image.width()) / 2;
        const int top = (qRound(height() * ratio) - m_image.height()) / 2;
        origin = QPointF(left / ratio, top / ratio);
    }
    return QRectF(origin, QSizeF(m_image.width() / ratio, m_image.height() / ratio));
}

void TImage::paintEvent(QPaintEvent *event)
{
    (void)event;
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(pictureRect(painter.device()->devicePixelRatioF()), m_image);
}
