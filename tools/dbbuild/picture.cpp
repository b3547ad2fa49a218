#include "picture.h"

#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "sourceerror.h"

namespace {

// Qt's own names of the formats the builder takes, as the reader finds them from the content.
constexpr std::array<const char *, 4> ReaderFormats = {"png", "jpeg", "svg", "bmp"};

// The memory a source picture's pixels may take: 16384 pixels square at four bytes a pixel, far
// more than any pane shows, and the toolkit's own limit is an eighth of it.
constexpr int PixelMemoryLimitMB = 1024;

QString nativeName(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}

// The largest size with the picture's proportions that fits the pane. Never 0: a picture a
// thousand times wider than high keeps a row.
QSize fittedSize(QSize picture, QSize pane)
{
    QSize fitted = picture.scaled(pane, Qt::KeepAspectRatio);
    return fitted.expandedTo(QSize(1, 1)).boundedTo(pane);
}

QImage readPicture(const std::filesystem::path &source, QSize pane)
{
    QImageReader::setAllocationLimit(PixelMemoryLimitMB);
    QImageReader reader(nativeName(source));
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true); // a photograph turned by its EXIF orientation is shown upright
    const QByteArray format = reader.format();
    if (std::none_of(ReaderFormats.begin(), ReaderFormats.end(),
                     [&](const char *f) { return format == f; })) {
        const QString why = format.isEmpty() ? reader.errorString()
                                             : QStringLiteral("it is %1").arg(QString::fromLatin1(format));
        throw SourceError(source, "is not a PNG, JPEG, SVG or BMP picture (" + why.toStdString() + ")");
    }
    QSize size = reader.size();
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    // A drawing is drawn at the size it is shown, not drawn small and then enlarged.
    if (format == "svg" && !size.isEmpty())
        reader.setScaledSize(fittedSize(size, pane));
    QImage image = reader.read();
    // The toolkit refuses a picture whose pixels would take more memory than it allows, with a
    // message that does not say so.
    const qint64 pixelBytes = qint64(size.width()) * size.height() * 4;
    if (image.isNull() && format != "svg" && pixelBytes > qint64(QImageReader::allocationLimit()) << 20)
        throw SourceError(source,
                          "is " + std::to_string(size.width()) + " × " + std::to_string(size.height()) +
                              " pixels, more than the builder reads (" +
                              std::to_string(QImageReader::allocationLimit()) + " MB of pixels)");
    if (image.isNull())
        throw SourceError(source, "cannot be read as a picture: " + reader.errorString().toStdString());
    if (image.width() <= 0 || image.height() <= 0)
        throw SourceError(source, "is an empty picture");
    return image;
}

// The picture's own pixels when it has at most 256 colours, as an 8-bit picture with exactly those
// colours; a null picture when it has more.
QImage paletteForm(const QImage &rgb)
{
    std::unordered_map<QRgb, int> index;
    QImage out(rgb.size(), QImage::Format_Indexed8);
    // A row is padded to four bytes and the BMP writer writes the padding too: it is cleared
    // rather than left as whatever the memory held (two builds would differ in it). QImage::fill
    // fills the pixels only, not the padding.
    std::memset(out.bits(), 0, std::size_t(out.sizeInBytes()));
    QList<QRgb> table;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *line = out.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb colour = in[x] | 0xFF000000u;
            auto [it, added] = index.try_emplace(colour, int(table.size()));
            if (added) {
                if (table.size() == 256)
                    return QImage();
                table.push_back(colour);
            }
            line[x] = uchar(it->second);
        }
    }
    out.setColorTable(table);
    return out;
}

} // namespace

bool isPictureExtension(const std::string &ext)
{
    return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "svg" || ext == "bmp";
}

void convertPicture(const std::filesystem::path &source, const std::filesystem::path &target,
                    const Pane &pane)
{
    const QImage picture = readPicture(source, pane.size);
    const QSize size = fittedSize(picture.size(), pane.size);
    const QImage scaled = picture.size() == size
        ? picture
        : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    // BMP has no transparency: what the pane would show through the picture is put in its place.
    QImage rgb(size, QImage::Format_RGB32);
    rgb.fill(pane.background);
    {
        QPainter painter(&rgb);
        painter.drawImage(0, 0, scaled);
    }

    const QImage palette = paletteForm(rgb);
    QImageWriter writer(nativeName(target), "bmp");
    if (!writer.write(palette.isNull() ? rgb : palette))
        throw std::runtime_error(target.string() + ": cannot write: " + writer.errorString().toStdString());
}
