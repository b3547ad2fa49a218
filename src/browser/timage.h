#pragma once

#include <cstddef>
#include <string_view>

#include <QImage>
#include <QWidget>

#include "content/bitmap.h"

class QPainter;

/// A picture pane: draws its picture at the picture's own size, never scaled, clipped at the pane's
/// edges, from the top left corner or, with Center, centred. It paints no background of its own, so
/// the parent's colour shows wherever the picture does not reach.
class TImage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Center READ Center WRITE setCenter)

public:
    explicit TImage(QWidget *parent = nullptr);

    bool Center() const { return m_center; }
    void setCenter(bool center);

    /// Reads and decodes a database picture and only then replaces the picture: when reading
    /// fails, the exception leaves the old picture on view.
    void loadFromFile(const DatabasePath &path);

    /// Takes the pixels over; the pane's image refers to them without a copy.
    void setBitmap(Bitmap bitmap);

    /// The picture on view (a null image when the pane is empty).
    const QImage &picture() const { return m_image; }

    /// Where the picture's top left corner lies in the pane (on an unscaled screen).
    QPoint pictureOrigin() const;

    /// Where the picture lies in the pane, in the pane's coordinates, on a screen with this many
    /// device pixels to a pane pixel.
    QRectF pictureRect(qreal ratio) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    /// Draws the part of a palette picture that lies in `exposed` (pane coordinates).
    void drawIndexed(QPainter &painter, const QRect &exposed, qreal ratio) const;

    Bitmap m_bitmap;
    QImage m_image;
    bool m_center = false;
};
