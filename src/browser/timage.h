#pragma once

#include <cstddef>
#include <string_view>

#include <QImage>
#include <QWidget>

#include "content/bitmap.h"

class QAccessibleInterface;
class QPainter;

/// A picture pane: draws its picture at the picture's own size, clipped at the pane's edges, from the
/// top left corner or, with Center, centred. A picture pixel is a pane pixel: on a scaled screen the
/// picture grows with the pane, by whole blocks of device pixels at a whole ratio and smoothly at a
/// fractional one. It paints no background of its own, so the parent's colour shows wherever the
/// picture does not reach.
class TImage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Center READ Center WRITE setCenter)

public:
    explicit TImage(QWidget *parent = nullptr);

    /// The accessible interface of a picture pane (its column of the window's control list).
    static QAccessibleInterface *accessible(const QString &className, QObject *object);

    bool Center() const { return m_center; }
    void setCenter(bool center);

    /// Reads and decodes a database picture and only then replaces the picture: when reading
    /// fails, the exception leaves the old picture on view.
    void loadFromFile(const DatabasePath &path);

    /// Takes the pixels over; the pane's image refers to them without a copy.
    void setBitmap(Bitmap bitmap);

    /// The picture on view (a null image when the pane is empty).
    const QImage &picture() const { return m_image; }

    /// Where the picture's top left corner lies in the pane.
    QPoint pictureOrigin() const { return pictureRect().topLeft(); }

    /// Where the picture lies in the pane, in the pane's coordinates (null when the pane is empty).
    QRect pictureRect() const;

    /// A screen reader's name for the pane: its accessible name and, once a picture has been
    /// loaded, whose picture it is ("Карта: Австрия").
    QString spokenName() const;

    /// Whose picture the pane shows, for spokenName(); set by the window once a load succeeded.
    void setSubject(const QString &subject);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    /// Draws the part of a palette picture that lies in `exposed` (pane coordinates), each
    /// picture pixel as a block of `factor` by `factor` device pixels.
    void drawIndexed(QPainter &painter, const QRect &exposed, int factor) const;
    /// Draws the part of a palette picture that lies in `exposed` on a screen whose ratio is no
    /// whole number: looked up once, then scaled smoothly.
    void drawIndexedSmooth(QPainter &painter, const QRect &exposed) const;

    Bitmap m_bitmap;
    QImage m_image;
    QString m_subject;
    bool m_center = false;
};
