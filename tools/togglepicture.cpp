// Draws the map/symbols toggle's picture, 129 by 186 pixels, 24 bits per pixel, into a BMP file:
// the word "Карта" in black, a blue arrow with a head at each end, and "Национальные символы" in
// black on two lines, each inside its fixed box, the rest white.
//
// Each word is drawn without smoothing in a bold face at the size whose letters come closest to
// the box's height, cut to its ink and then stretched by whole pixels to fill the box exactly, so
// the picture stays black and white, bitmap-style.

#include <cstdio>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

namespace {

struct Box {
    int left, top, right, bottom; // inclusive
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

QRect inkOf(const QImage &image)
{
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

QImage renderWord(const QString &word, int pixelSize)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(true);
    font.setStyleStrategy(QFont::NoAntialias);
    QImage image(pixelSize * (word.size() + 2), pixelSize * 3, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(pixelSize, pixelSize * 2, word);
    painter.end();
    return image.copy(inkOf(image));
}

void drawWord(QImage &picture, const QString &word, const Box &box)
{
    QImage best;
    for (int size = 6; size < 40; ++size) {
        QImage candidate = renderWord(word, size);
        if (best.isNull() || qAbs(candidate.height() - box.height()) < qAbs(best.height() - box.height()))
            best = candidate;
    }
    const QImage fitted =
        best.scaled(box.width(), box.height(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    for (int y = 0; y < fitted.height(); ++y)
        for (int x = 0; x < fitted.width(); ++x)
            if (qGray(fitted.pixel(x, y)) < 128)
                picture.setPixel(box.left + x, box.top + y, qRgb(0, 0, 0));
}

// A vertical arrow with a head at each end; the heads take the full width of the box.
void drawArrow(QImage &picture, const Box &box)
{
    const QRgb blue = qRgb(0, 0, 255);
    const int head = box.width();
    const int middleLeft = box.left + box.width() / 2 - 1;
    const int middleRight = box.left + (box.width() - 1) / 2 + 1;
    for (int t = 0; t < head; ++t) {
        const int left = qMax(box.left, middleLeft - t / 2);
        const int right = qMin(box.right, middleRight + t / 2);
        for (int x = left; x <= right; ++x) {
            picture.setPixel(x, box.top + t, blue);
            picture.setPixel(x, box.bottom - t, blue);
        }
    }
    const int shaftHalf = box.width() / 4;
    for (int y = box.top + head; y <= box.bottom - head; ++y)
        for (int x = middleLeft - shaftHalf + 1; x <= middleRight + shaftHalf - 1; ++x)
            picture.setPixel(x, y, blue);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.bmp\n", argv[0]);
        return 2;
    }
    QGuiApplication application(argc, argv);
    QImage picture(129, 186, QImage::Format_RGB888);
    picture.fill(Qt::white);
    drawWord(picture, QStringLiteral("Карта"), {39, 36, 77, 48});
    drawArrow(picture, {50, 56, 63, 111});
    drawWord(picture, QStringLiteral("Национальные"), {16, 119, 109, 128});
    drawWord(picture, QStringLiteral("символы"), {32, 137, 86, 143});
    if (!picture.save(QString::fromLocal8Bit(argv[1]), "BMP")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
