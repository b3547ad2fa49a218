#include "picture.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QSysInfo>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "messages.h"
#include "sourceerror.h"

namespace {

// Qt's own names of the formats the builder takes, as the reader finds them from the content.
constexpr std::array<const char *, 4> ReaderFormats = {"png", "jpeg", "svg", "bmp"};

// The memory a source picture's pixels may take: 16384 pixels square at four bytes a pixel, far
// more than any pane shows, and the toolkit's own limit is an eighth of it.
constexpr int PixelMemoryLimitMB = 1024;
constexpr int LargestSide = 16384;

// A picture enlarged more than this many times looks blurred.
constexpr double SharpEnlargement = 2.0;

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

// The fonts a drawing's text asks for, from its font-family attributes and style properties; the
// generic families are always there.
QStringList drawingFonts(const std::filesystem::path &source)
{
    QFile file(nativeName(source));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression inStyle(QStringLiteral("font-family\\s*:\\s*([^;]+)"));
    static const QSet<QString> generic = {QStringLiteral("serif"),   QStringLiteral("sans-serif"),
                                          QStringLiteral("monospace"), QStringLiteral("cursive"),
                                          QStringLiteral("fantasy"), QStringLiteral("system-ui")};
    QXmlStreamReader xml(&file);
    QStringList lists;
    bool text = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        text = text || xml.name() == QLatin1String("text");
        const QXmlStreamAttributes attributes = xml.attributes();
        if (attributes.hasAttribute(QLatin1String("font-family")))
            lists << attributes.value(QLatin1String("font-family")).toString();
        const QRegularExpressionMatch match = inStyle.match(attributes.value(QLatin1String("style")));
        if (match.hasMatch())
            lists << match.captured(1);
    }
    QStringList missing;
    if (!text)
        return missing;
    const QStringList installed = QFontDatabase::families();
    for (const QString &list : lists) {
        QStringList families;
        for (QString family : list.split(QLatin1Char(','))) {
            family = family.trimmed().remove(QLatin1Char('\'')).remove(QLatin1Char('"'));
            if (!family.isEmpty())
                families << family;
        }
        const bool found = std::any_of(families.begin(), families.end(), [&](const QString &family) {
            return generic.contains(family.toLower()) || installed.contains(family, Qt::CaseInsensitive);
        });
        if (!found && !families.isEmpty() && !missing.contains(families.front()))
            missing << families.front();
    }
    return missing;
}

void warnOfFonts(const std::filesystem::path &source, const PictureWarning &warning)
{
    for (const QString &family : drawingFonts(source))
        warning(source, say(DbBuild::tr("the drawing's text asks for the font «%1», which is not installed; "
                                        "fontconfig puts «%2» in its place: install the font, or turn the "
                                        "text into paths"),
                            family, QFontInfo(QFont(family)).family()));
}

// The picture's own pixels when it has at most 256 colours, as an 8-bit picture with exactly those
// colours in the order they first appear; a null picture when it has more. Each pixel is looked up
// in a small open-addressed table, a run of one colour once.
QImage paletteForm(const QImage &rgb)
{
    constexpr unsigned Slots = 1024; // four times the colours kept: short probes
    std::array<QRgb, Slots> keys{};  // 0 is free: every colour kept is opaque
    std::array<uchar, Slots> values{};
    const int width = rgb.width();
    const int height = rgb.height();
    QImage out(rgb.size(), QImage::Format_Indexed8);
    QList<QRgb> table;
    QRgb last = 0;
    uchar lastIndex = 0;
    for (int y = 0; y < height; ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *line = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const QRgb colour = in[x] | 0xFF000000u;
            if (colour != last) {
                unsigned slot = (colour * 0x9E3779B1u) >> 22;
                while (keys[slot] != colour && keys[slot] != 0)
                    slot = (slot + 1) & (Slots - 1);
                if (keys[slot] == 0) {
                    if (table.size() == 256)
                        return QImage();
                    keys[slot] = colour;
                    values[slot] = uchar(table.size());
                    table.push_back(colour);
                }
                last = colour;
                lastIndex = values[slot];
            }
            line[x] = lastIndex;
        }
    }
    out.setColorTable(table);
    return out;
}

// The same for a picture decoded with a colour table, all of it opaque: its indices are mapped to
// the colours' order of first appearance, equal colours to one. A null picture when an index
// falls outside the table.
QImage paletteFormOfIndexed(const QImage &indexed)
{
    const QList<QRgb> source = indexed.colorTable();
    std::array<int, 256> remap;
    remap.fill(-1);
    QList<QRgb> table;
    const int width = indexed.width();
    const int height = indexed.height();
    QImage out(indexed.size(), QImage::Format_Indexed8);
    for (int y = 0; y < height; ++y) {
        const uchar *in = indexed.constScanLine(y);
        uchar *line = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            int mapped = remap[in[x]];
            if (mapped < 0) {
                if (in[x] >= source.size())
                    return QImage();
                const QRgb colour = source[in[x]] | 0xFF000000u;
                mapped = int(table.indexOf(colour));
                if (mapped < 0) {
                    mapped = int(table.size());
                    table.push_back(colour);
                }
                remap[in[x]] = mapped;
            }
            line[x] = uchar(mapped);
        }
    }
    out.setColorTable(table);
    return out;
}

// Sixteen pixels of an 8-bit picture, for the compiler's vector operations.
using Bytes16 = uchar __attribute__((vector_size(16)));
using Lanes8 = quint16 __attribute__((vector_size(16)));
using Bytes8 = uchar __attribute__((vector_size(8)));

// How many indices a picture with a colour table uses when they first appear in the order 0, 1,
// 2 … and stand for as many different opaque colours: its pixels are then its palette form as they
// are. 0 when not. A row that brings no new index is passed over by its largest index alone, taken
// sixteen pixels at a time in one vector step.
int indicesInOrder(const QImage &indexed)
{
    const QList<QRgb> table = indexed.colorTable();
    const int width = indexed.width();
    const int height = indexed.height();
    int next = 0;
    for (int y = 0; y < height; ++y) {
        const uchar *row = indexed.constScanLine(y);
        Bytes16 top{};
        int x = 0;
        for (; x + 16 <= width; x += 16) {
            Bytes16 block;
            std::memcpy(&block, row + x, sizeof block);
            top = block > top ? block : top;
        }
        uchar largest = 0;
        for (int i = 0; i < 16; ++i)
            largest = std::max(largest, uchar(top[i]));
        for (; x < width; ++x)
            largest = std::max(largest, row[x]);
        if (largest < next)
            continue;
        for (x = 0; x < width; ++x) {
            if (row[x] == next)
                ++next;
            else if (row[x] > next)
                return 0;
        }
    }
    if (next > table.size())
        return 0;
    for (int i = 0; i < next; ++i) {
        if (qAlpha(table[i]) != 255)
            return 0;
        for (int j = 0; j < i; ++j)
            if (table[j] == table[i])
                return 0;
    }
    return next;
}

bool opaqueTable(const QImage &indexed)
{
    const QList<QRgb> table = indexed.colorTable();
    return !table.isEmpty() &&
        std::all_of(table.begin(), table.end(), [](QRgb c) { return qAlpha(c) == 255; });
}

void put16(QByteArray &out, qsizetype at, quint16 value)
{
    out[at] = char(value);
    out[at + 1] = char(value >> 8);
}

void put32(QByteArray &out, qsizetype at, quint32 value)
{
    put16(out, at, quint16(value));
    put16(out, at + 2, quint16(value >> 16));
}

// A Windows BMP of an 8-bit picture (the first `colours` of its table), written with 4 bits a
// pixel when it has at most 16 colours, or of a 32-bit one, written with 24: the headers, the
// table, the rows from the bottom up, each padded with zeros to four bytes. The resolution is the
// toolkit's default, 96 dots an inch, whatever the source said. The same bytes as the toolkit's own
// BMP writer, which takes as long as all the rest of the conversion.
QByteArray bitmapFile(const QImage &image, int colours)
{
    constexpr int FileHeader = 14, InfoHeader = 40;
    constexpr quint32 DotsPerMeter = 3780;
    const bool indexed = image.format() == QImage::Format_Indexed8;
    const int width = image.width();
    const int height = image.height();
    const int bits = !indexed ? 24 : colours <= 16 ? 4 : 8;
    const qsizetype rowBytes = bits == 4 ? ((((width + 3) & ~3) + 1) / 2 + 3) & ~3
                                         : (qsizetype(width) * bits / 8 + 3) & ~qsizetype(3);
    const qsizetype offset = FileHeader + InfoHeader + (indexed ? 4 * colours : 0);
    // Not filled first: every byte is written below, the rows' padding with the rest.
    QByteArray out(offset + rowBytes * height, Qt::Uninitialized);
    std::memset(out.data(), 0, std::size_t(offset));
    out[0] = 'B';
    out[1] = 'M';
    put32(out, 2, quint32(out.size()));
    put32(out, 10, quint32(offset));
    put32(out, 14, InfoHeader);
    put32(out, 18, quint32(width));
    put32(out, 22, quint32(height));
    put16(out, 26, 1);
    put16(out, 28, quint16(bits));
    put32(out, 34, quint32(rowBytes * height));
    put32(out, 38, DotsPerMeter);
    put32(out, 42, DotsPerMeter);
    put32(out, 46, indexed ? quint32(colours) : 0);
    put32(out, 50, indexed ? quint32(colours) : 0);
    char *data = out.data();
    if (indexed) {
        const QList<QRgb> table = image.colorTable();
        for (int i = 0; i < colours; ++i) {
            data[FileHeader + InfoHeader + 4 * i] = char(qBlue(table[i]));
            data[FileHeader + InfoHeader + 4 * i + 1] = char(qGreen(table[i]));
            data[FileHeader + InfoHeader + 4 * i + 2] = char(qRed(table[i]));
        }
    }
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<uchar *>(data + offset + rowBytes * (height - 1 - y));
        const uchar *in = image.constScanLine(y);
        const qsizetype used = (qsizetype(width) * bits + 7) / 8;
        std::memset(row + used, 0, std::size_t(rowBytes - used));
        if (bits == 8) {
            std::memcpy(row, in, std::size_t(width));
        } else if (bits == 4) {
            // Sixteen pixels at a time: each pair's nibbles joined in a 16-bit lane, the lanes
            // then narrowed to bytes.
            int x = 0;
            for (; x + 16 <= width; x += 16) {
                Lanes8 pairs;
                std::memcpy(&pairs, in + x, sizeof pairs);
                if constexpr (QSysInfo::ByteOrder == QSysInfo::BigEndian)
                    pairs = pairs << 8 | pairs >> 8;
                const Lanes8 joined = (pairs & 0x0F) << 4 | ((pairs >> 8) & 0x0F);
                const Bytes8 bytes = __builtin_convertvector(joined, Bytes8);
                std::memcpy(row + x / 2, &bytes, sizeof bytes);
            }
            for (; x + 1 < width; x += 2)
                row[x / 2] = uchar(in[x] << 4 | (in[x + 1] & 0x0F));
            if (width & 1)
                row[width / 2] = uchar(in[width - 1] << 4);
        } else {
            const auto *pixels = reinterpret_cast<const QRgb *>(in);
            for (int x = 0; x < width; ++x) {
                row[3 * x] = uchar(qBlue(pixels[x]));
                row[3 * x + 1] = uchar(qGreen(pixels[x]));
                row[3 * x + 2] = uchar(qRed(pixels[x]));
            }
        }
    }
    return out;
}

// The picture at its size in the pane, as 32-bit pixels on the pane's background.
QImage onBackground(const QImage &picture, const Pane &pane, QSize size)
{
    if (picture.size() == size && picture.format() == QImage::Format_RGB32)
        return picture;
    const QImage scaled = picture.size() == size
        ? picture
        : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // BMP has no transparency: what the pane would show through the picture is put in its place.
    QImage rgb(size, QImage::Format_RGB32);
    rgb.fill(pane.background);
    QPainter painter(&rgb);
    painter.drawImage(0, 0, scaled);
    return rgb;
}

} // namespace

bool isPictureExtension(const std::string &ext)
{
    return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "svg" || ext == "bmp";
}

std::string pictureRemedy(const std::filesystem::path &source, const std::string &ext)
{
    if (ext != "gif" && ext != "webp")
        return {};
    QImageReader reader(nativeName(source));
    if (reader.supportsAnimation() && reader.imageCount() > 1)
        return say(DbBuild::tr(": it is an animation; save one frame as PNG"));
    return say(DbBuild::tr(": save it as PNG"));
}

QImage decodePicture(const std::filesystem::path &source, QSize pane, const PictureWarning &warning)
{
    QImageReader::setAllocationLimit(PixelMemoryLimitMB);
    QImageReader reader(nativeName(source));
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true); // a photograph turned by its EXIF orientation is shown upright
    const QByteArray format = reader.format();
    if (std::none_of(ReaderFormats.begin(), ReaderFormats.end(),
                     [&](const char *f) { return format == f; })) {
        std::string why = format.isEmpty() ? reader.errorString().toStdString()
                                           : say(DbBuild::tr("it is %1"), QString::fromLatin1(format));
        if ((format == "gif" || format == "webp") && reader.supportsAnimation() && reader.imageCount() > 1)
            why = say(DbBuild::tr("it is an animation, %1; save one frame as PNG"), QString::fromLatin1(format));
        throw SourceError(source, say(DbBuild::tr("is not a PNG, JPEG, SVG or BMP picture (%1)"), why));
    }
    QSize size = reader.size();
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    // A drawing is drawn at the size it is shown, not drawn small and then enlarged.
    if (format == "svg" && !size.isEmpty())
        reader.setScaledSize(fittedSize(size, pane));
    if (format == "svg" && warning)
        warnOfFonts(source, warning);
    QImage image = reader.read();
    // The toolkit refuses a picture whose pixels would take more memory than it allows, with a
    // message that does not say so.
    const qint64 pixelBytes = qint64(size.width()) * size.height() * 4;
    if (image.isNull() && format != "svg" && pixelBytes > qint64(QImageReader::allocationLimit()) << 20)
        throw SourceError(source, say(DbBuild::tr("is %1 × %2 pixels; the builder reads at most %3 pixels (%4 × %4, "
                                                  "or as many in another shape): make it smaller"),
                                      size.width(), size.height(), qint64(LargestSide) * LargestSide,
                                      LargestSide));
    if (image.isNull())
        throw SourceError(source, say(DbBuild::tr("cannot be read as a picture: %1"), reader.errorString()));
    if (image.width() <= 0 || image.height() <= 0)
        throw SourceError(source, say(DbBuild::tr("is an empty picture")));
    return image;
}

QByteArray paneBitmap(const QImage &picture, const Pane &pane)
{
    const QSize size = fittedSize(picture.size(), pane.size);
    const bool asItIs = picture.size() == size && picture.format() == QImage::Format_Indexed8;
    if (asItIs) {
        if (const int colours = indicesInOrder(picture))
            return bitmapFile(picture, colours);
        if (opaqueTable(picture))
            if (const QImage palette = paletteFormOfIndexed(picture); !palette.isNull())
                return bitmapFile(palette, int(palette.colorCount()));
    }
    const QImage rgb = onBackground(picture, pane, size);
    const QImage palette = paletteForm(rgb);
    return palette.isNull() ? bitmapFile(rgb, 0) : bitmapFile(palette, int(palette.colorCount()));
}

void convertPicture(const std::filesystem::path &source, const std::filesystem::path &target,
                    const Pane &pane, const PictureWarning &warning)
{
    const QImage picture = decodePicture(source, pane.size, warning);
    const QSize size = fittedSize(picture.size(), pane.size);
    const double enlarged = double(size.width()) / picture.width();
    if (enlarged > SharpEnlargement && warning)
        warning(source, say(DbBuild::tr("the picture %1×%2 is enlarged %3 times to fit its pane and will look "
                                        "blurred"),
                            picture.width(), picture.height(), int(std::lround(enlarged))));
    const QByteArray bytes = paneBitmap(picture, pane);
    QFile file(nativeName(target));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
        !file.flush())
        throw std::runtime_error(say(DbBuild::tr("%1: cannot write: %2"), target, file.errorString()));
}
