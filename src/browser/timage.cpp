#include "browser/timage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPaintEvent>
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
    if (m_image.isNull())
        return;
    QPainter painter(this);
    const qreal ratio = painter.device()->devicePixelRatioF();
    if (m_bitmap.isIndexed())
        drawIndexed(painter, event->rect(), ratio);
    else
        painter.drawImage(pictureRect(ratio), m_image);
}

void TImage::drawIndexed(QPainter &painter, const QRect &exposed, qreal ratio) const
{
    // The toolkit would turn the whole palette picture into 32-bit pixels on every paint, through
    // its general conversion. Only the part being painted is looked up here, a band of rows at a
    // time, and each band is then a plain copy onto the window.
    const QRectF place = pictureRect(ratio);
    const QPoint origin = (place.topLeft() * ratio).toPoint(); // whole device pixels by construction
    const QRect picture(origin, m_image.size());
    const QRect visible =
        QRectF(exposed.x() * ratio, exposed.y() * ratio, exposed.width() * ratio, exposed.height() * ratio)
            .toAlignedRect()
            .intersected(picture);
    if (visible.isEmpty())
        return;

    std::array<std::uint32_t, 256> table{};
    std::fill(table.begin(), table.end(), 0xFF000000u);
    std::copy_n(m_bitmap.colours.begin(), std::min<std::size_t>(m_bitmap.colours.size(), table.size()),
                table.begin());

    const int left = visible.left() - origin.x();
    const int width = visible.width();
    const int bandRows = std::clamp(int((256 * 1024) / (std::size_t(width) * 4)), 1, visible.height());
    QImage band(width, bandRows, QImage::Format_RGB32);
    band.setDevicePixelRatio(ratio);
    for (int top = visible.top() - origin.y(), end = visible.bottom() - origin.y() + 1; top < end;
         top += bandRows) {
        const int rows = std::min(bandRows, end - top);
        for (int y = 0; y < rows; ++y) {
            const std::uint8_t *indices =
                m_bitmap.indices.data() + std::size_t(top + y) * m_bitmap.indexStride;
            auto *out = reinterpret_cast<std::uint32_t *>(band.scanLine(y));
            if (m_bitmap.indexBits == 1) {
                for (int x = 0; x < width; ++x) {
                    const int column = left + x;
                    out[x] = table[(indices[column >> 3] >> (7 - (column & 7))) & 1];
                }
            } else {
                indices += left;
                for (int x = 0; x < width; ++x)
                    out[x] = table[indices[x]];
            }
        }
        const QPointF at((origin.x() + left) / ratio, (origin.y() + top) / ratio);
        if (rows == bandRows)
            painter.drawImage(at, band);
        else
            painter.drawImage(at, band, QRectF(0, 0, width, rows));
    }
}
