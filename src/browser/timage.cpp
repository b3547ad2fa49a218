#include "browser/timage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPaintEvent>
#include <QPainter>

namespace {

/// A picture pane is a picture to a screen reader, named after what it shows and whose.
class ImageAccessible : public QAccessibleWidget {
public:
    explicit ImageAccessible(TImage *image) : QAccessibleWidget(image, QAccessible::Graphic) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<const TImage *>(widget())->spokenName();
        return QAccessibleWidget::text(t);
    }
};

} // namespace

QAccessibleInterface *TImage::accessible(const QString &className, QObject *object)
{
    (void)className;
    if (auto *image = qobject_cast<TImage *>(object))
        return new ImageAccessible(image);
    return nullptr;
}

TImage::TImage(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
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

QRect TImage::pictureRect() const
{
    if (m_image.isNull())
        return {};
    // Centring truncates toward zero, for pictures larger than the pane too.
    QPoint origin(0, 0);
    if (m_center)
        origin = QPoint((width() - m_image.width()) / 2, (height() - m_image.height()) / 2);
    return QRect(origin, m_image.size());
}

QString TImage::spokenName() const
{
    if (m_subject.isEmpty())
        return accessibleName();
    return accessibleName() + QStringLiteral(": ") + m_subject;
}

void TImage::setSubject(const QString &subject)
{
    if (subject == m_subject)
        return;
    m_subject = subject;
    QAccessibleEvent change(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&change);
}

void TImage::paintEvent(QPaintEvent *event)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    // A picture pixel is a pane pixel. At a whole number of device pixels to one, each becomes a
    // block of them, as sharp as the picture is; between whole numbers no block size fits, and the
    // picture is scaled smoothly instead of some rows and columns being doubled and others not.
    const qreal ratio = painter.device()->devicePixelRatioF();
    const int factor = qRound(ratio);
    const bool whole = factor >= 1 && qAbs(ratio - factor) < 0.01;
    if (m_bitmap.isIndexed()) {
        if (whole)
            drawIndexed(painter, event->rect(), factor);
        else
            drawIndexedSmooth(painter, event->rect());
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !whole);
    painter.drawImage(QRectF(pictureRect()), m_image);
}

namespace {

using ColourTable = std::array<std::uint32_t, 256>;

ColourTable colourTable(const Bitmap &bitmap)
{
    ColourTable table{};
    std::fill(table.begin(), table.end(), 0xFF000000u);
    std::copy_n(bitmap.colours.begin(), std::min<std::size_t>(bitmap.colours.size(), table.size()),
                table.begin());
    return table;
}

/// The colours of `width` pixels of one picture row from column `left` on.
void lookUpRow(const Bitmap &bitmap, const ColourTable &table, int row, int left, int width,
               std::uint32_t *out)
{
    const std::uint8_t *indices = bitmap.indices.data() + std::size_t(row) * bitmap.indexStride;
    if (bitmap.indexBits == 1) {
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

} // namespace

void TImage::drawIndexed(QPainter &painter, const QRect &exposed, int factor) const
{
    // The toolkit would turn the whole palette picture into 32-bit pixels on every paint, through
    // its general conversion. Only the part being painted is looked up here, a band of rows at a
    // time, each pixel widened to its block of device pixels, and each band is then a plain copy
    // onto the window.
    const QRect place = pictureRect();
    const QRect visible = exposed.intersected(place);
    if (visible.isEmpty())
        return;
    const ColourTable table = colourTable(m_bitmap);

    const int left = visible.left() - place.left();
    const int width = visible.width();
    const int deviceWidth = width * factor;
    const std::size_t deviceRowBytes = std::size_t(deviceWidth) * 4;
    const int bandRows =
        std::clamp(int((256 * 1024) / (deviceRowBytes * std::size_t(factor))), 1, visible.height());
    QImage band(deviceWidth, bandRows * factor, QImage::Format_RGB32);
    band.setDevicePixelRatio(factor);
    // The rows are reached from the band's first byte: asking for each row one by one costs more
    // than looking up a short row.
    uchar *const bandBits = band.bits();
    const std::size_t bandStride = std::size_t(band.bytesPerLine());
    for (int top = visible.top() - place.top(), end = visible.bottom() - place.top() + 1; top < end;
         top += bandRows) {
        const int rows = std::min(bandRows, end - top);
        if (factor == 1) {
            for (int y = 0; y < rows; ++y)
                lookUpRow(m_bitmap, table, top + y, left, width,
                          reinterpret_cast<std::uint32_t *>(bandBits + std::size_t(y) * bandStride));
        } else {
            for (int y = 0; y < rows; ++y) {
                uchar *line = bandBits + std::size_t(y) * std::size_t(factor) * bandStride;
                auto *out = reinterpret_cast<std::uint32_t *>(line);
                lookUpRow(m_bitmap, table, top + y, left, width, out);
                // Widened in place from the right, so that no pixel is overwritten before it is read.
                for (int x = width - 1; x >= 0; --x)
                    std::fill_n(out + std::size_t(x) * std::size_t(factor), factor, out[x]);
                for (int k = 1; k < factor; ++k)
                    std::memcpy(line + std::size_t(k) * bandStride, out, deviceRowBytes);
            }
        }
        const QPointF at(visible.left(), place.top() + top);
        if (rows == bandRows)
            painter.drawImage(at, band);
        else
            painter.drawImage(at, band, QRectF(0, 0, deviceWidth, rows * factor));
    }
}

void TImage::drawIndexedSmooth(QPainter &painter, const QRect &exposed) const
{
    const QRect place = pictureRect();
    const QRect visible = exposed.intersected(place);
    if (visible.isEmpty())
        return;
    // One picture pixel more on every side than is painted: the smoothing blends each device pixel
    // from its neighbours, and a part repainted alone must come out as it does in a whole paint.
    const QRect part = visible.adjusted(-1, -1, 1, 1).intersected(place);
    const ColourTable table = colourTable(m_bitmap);
    QImage converted(part.size(), QImage::Format_RGB32);
    for (int y = 0; y < part.height(); ++y)
        lookUpRow(m_bitmap, table, part.top() - place.top() + y, part.left() - place.left(), part.width(),
                  reinterpret_cast<std::uint32_t *>(converted.scanLine(y)));
    painter.save();
    painter.setClipRect(visible, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(part), converted);
    painter.restore();
}
