#include "picture.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QSysInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "messages.h"
#include "sourceerror.h"
#include "sourcefile.h"

namespace {

namespace fs = std::filesystem;

// Qt's own names of the formats the builder takes, as the reader finds them from the content.
constexpr std::array<const char *, 4> ReaderFormats = {"png", "jpeg", "svg", "bmp"};
// The formats a drawing's images may have: pictures of pixels only, since a drawing inside a
// drawing would have images of its own, found by nobody.
constexpr std::array<const char *, 3> ImageFormats = {"png", "jpeg", "bmp"};

// The memory a source picture's pixels may take, at four bytes a pixel: 33 million pixels
// (5792 square), several times more than any pane shows. The builder holds the decoded picture
// and at most one converted copy of it at a time, so this keeps its memory within 512 MB.
constexpr int PixelMemoryLimitMB = 128;
// What is read of a picture's file: a picture of pixels compresses its pixels, so more would not
// decode within the limit above; a drawing's elements take ten times their text in memory.
constexpr std::size_t PictureFileCeiling = 64u << 20;
constexpr std::size_t DrawingFileCeiling = 16u << 20;
const QString XlinkNamespace = QStringLiteral("http://www.w3.org/1999/xlink");

// A picture enlarged more than this many times looks blurred.
constexpr double SharpEnlargement = 2.0;

// The largest size with the picture's proportions that fits the pane. Never 0: a picture a
// thousand times wider than high keeps a row.
QSize fittedSize(QSize picture, QSize pane)
{
    QSize fitted = picture.scaled(pane, Qt::KeepAspectRatio);
    return fitted.expandedTo(QSize(1, 1)).boundedTo(pane);
}

bool isOneOf(const QByteArray &format, const auto &formats)
{
    return std::any_of(formats.begin(), formats.end(), [&](const char *f) { return format == f; });
}

// Qt's image readers tell of a damaged file only as a warning: libjpeg's "Premature end of JPEG
// file" for a file cut short, whose missing rows it fills with grey. The warnings of one read are
// gathered here.
thread_local QStringList *gatheredWarnings = nullptr;
QtMessageHandler previousHandler = nullptr;

void gatherWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (gatheredWarnings && type == QtWarningMsg)
        gatheredWarnings->push_back(message);
    else if (previousHandler)
        previousHandler(type, context, message);
}

class WarningsGathered {
public:
    explicit WarningsGathered(QStringList &into)
    {
        gatheredWarnings = &into;
        previousHandler = qInstallMessageHandler(gatherWarnings);
    }
    ~WarningsGathered()
    {
        qInstallMessageHandler(previousHandler);
        gatheredWarnings = nullptr;
    }
    WarningsGathered(const WarningsGathered &) = delete;
    WarningsGathered &operator=(const WarningsGathered &) = delete;
};

// The size a picture's file says it has, and its pixels' memory at four bytes a pixel.
qint64 pixelBytes(QSize size)
{
    return qint64(size.width()) * size.height() * 4;
}

// "is 40000 × 40000 pixels; the builder reads at most …": the largest size taken, in pixels.
std::string tooLarge(QSize size)
{
    const qint64 most = (qint64(PixelMemoryLimitMB) << 20) / 4;
    return say(
        DbBuild::tr("is %1 × %2 pixels; the builder reads at most %3 pixels (%4 × %4, or as many in another "
                    "shape): make it smaller"),
        size.width(), size.height(), most, qint64(std::sqrt(double(most))));
}

QByteArray mimeType(const QByteArray &format)
{
    return format == "jpeg" ? "image/jpeg" : format == "png" ? "image/png" : "image/bmp";
}

// One image a drawing refers to, as the drawing will hold it: its data in a data: URI. `reference`
// is the href as written, `drawing` the drawing's file; `budget` is what the drawing's images may
// still take of the pixel memory limit.
QString embeddedImage(const QString &reference, const fs::path &drawing, const SourceRoot &root,
                      qint64 &budget)
{
    const std::string shown = "«" + printable(reference.toStdString()) + "»";
    QByteArray data;
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (reference.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        const QByteArray uri = reference.toLatin1();
        const qsizetype comma = uri.indexOf(',');
        if (comma < 0)
            throw SourceError(
                drawing,
                say(DbBuild::tr("the image %1 is a data: URI without its data"), shown.substr(0, 80)));
        const QByteArray header = uri.left(comma);
        data = header.endsWith(";base64") ? QByteArray::fromBase64(uri.mid(comma + 1))
                                          : QByteArray::fromPercentEncoding(uri.mid(comma + 1));
    } else if (reference.contains(scheme) || reference.startsWith(u'/') || reference.startsWith(u'\\')) {
        throw SourceError(
            drawing,
            say(DbBuild::tr("the image %1 is not a file of the source folder; a drawing's image is "
                            "named by its path from the drawing's folder, such as «images/sun.png»"),
                shown));
    } else {
        // A relative URL: its path is percent-encoded, its query or fragment means nothing here.
        QString relative = reference;
        relative.truncate(std::min(relative.indexOf(u'?') < 0 ? relative.size() : relative.indexOf(u'?'),
                                   relative.indexOf(u'#') < 0 ? relative.size() : relative.indexOf(u'#')));
        // From the folder the drawing is in, links followed: "../" may not climb out of the source
        // even towards a file that is not there.
        const fs::path file = (root.resolve(drawing).parent_path() /
                               QByteArray::fromPercentEncoding(relative.toUtf8()).toStdString())
                                  .lexically_normal();
        fs::path resolved;
        try {
            if (!root.contains(file))
                throw SourceError(file, "outside");
            resolved = root.resolve(file);
        } catch (const SourceError &) {
            throw SourceError(
                drawing,
                say(DbBuild::tr("the image %1 leads outside the source folder; the builder reads only "
                                "the files in it"),
                    shown));
        }
        if (resolved.empty())
            throw SourceError(drawing, say(DbBuild::tr("the image %1 is not there"), shown));
        try {
            data = QByteArray::fromStdString(readSourceBytes(resolved, PictureFileCeiling, file));
        } catch (const SourceError &e) {
            throw SourceError(drawing,
                              say(DbBuild::tr("the image %1: %2"), shown,
                                  std::string(e.what()).substr(printable(file.string()).size() + 2)));
        }
    }
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    if (!isOneOf(format, ImageFormats))
        throw SourceError(
            drawing, say(DbBuild::tr("the image %1 is not a PNG, JPEG or BMP picture"), shown.substr(0, 80)));
    budget -= pixelBytes(reader.size());
    if (budget < 0)
        throw SourceError(
            drawing,
            say(DbBuild::tr("its images are more pixels than the builder reads (%1 MB of pixels)"),
                PixelMemoryLimitMB));
    if (reference.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return reference;
    return QStringLiteral("data:") + QString::fromLatin1(mimeType(format)) + QStringLiteral(";base64,") +
        QString::fromLatin1(data.toBase64());
}

// The drawing with every image it refers to checked and put inside it, so that the renderer opens
// no file: an image is a picture of pixels inside the source folder, or data in the drawing.
bool isImage(const QXmlStreamReader &in)
{
    return in.name() == QLatin1String("image") || in.name() == QLatin1String("feImage");
}

// Whether a drawing refers to any image: one that does not is drawn from its own bytes, as written.
bool hasImages(const QByteArray &svg)
{
    QXmlStreamReader in(svg);
    while (!in.atEnd()) {
        if (in.readNext() == QXmlStreamReader::StartElement && isImage(in))
            return true;
    }
    return false;
}

QByteArray withImagesEmbedded(const QByteArray &svg, const fs::path &drawing, const SourceRoot &sourceRoot)
{
    if (!hasImages(svg))
        return svg;
    QXmlStreamReader in(svg);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    qint64 budget = qint64(PixelMemoryLimitMB) << 20;
    bool first = true;
    while (!in.atEnd()) {
        in.readNext();
        if (in.tokenType() != QXmlStreamReader::StartElement) {
            if (in.tokenType() != QXmlStreamReader::Invalid)
                writer.writeCurrentToken(in);
            continue;
        }
        writer.writeStartElement(in.namespaceUri().toString(), in.name().toString());
        bool xlinkDeclared = false;
        for (const QXmlStreamNamespaceDeclaration &ns : in.namespaceDeclarations()) {
            writer.writeNamespace(ns.namespaceUri().toString(), ns.prefix().toString());
            xlinkDeclared = xlinkDeclared || ns.prefix() == QLatin1String("xlink");
        }
        // The renderer takes an image's reference from "xlink:href" alone, where a drawing of
        // today may write "href": the prefix is declared for it.
        if (first && !xlinkDeclared)
            writer.writeNamespace(XlinkNamespace, QStringLiteral("xlink"));
        first = false;
        const bool image = isImage(in);
        QXmlStreamAttributes attributes;
        QString reference;
        for (const QXmlStreamAttribute &attribute : in.attributes()) {
            if (image && attribute.name() == QLatin1String("href"))
                reference = attribute.value().toString().trimmed();
            else
                attributes.append(attribute);
        }
        if (image && !reference.isEmpty())
            attributes.append(QStringLiteral("xlink:href"),
                              embeddedImage(reference, drawing, sourceRoot, budget));
        writer.writeAttributes(attributes);
    }
    // A drawing the reader cannot follow to its end is left as it was for the renderer to refuse.
    return in.hasError() ? svg : out;
}

// The fonts a drawing's text asks for, from its font-family attributes and style properties; the
// generic families are always there.
QStringList drawingFonts(const QByteArray &svg)
{
    static const QRegularExpression inStyle(QStringLiteral("font-family\\s*:\\s*([^;]+)"));
    static const QSet<QString> generic = {QStringLiteral("serif"),     QStringLiteral("sans-serif"),
                                          QStringLiteral("monospace"), QStringLiteral("cursive"),
                                          QStringLiteral("fantasy"),   QStringLiteral("system-ui")};
    QXmlStreamReader xml(svg);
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

void warnOfFonts(const QByteArray &svg, const std::filesystem::path &source, const PictureWarning &warning)
{
    for (const QString &family : drawingFonts(svg))
        warning(source,
                say(DbBuild::tr("the drawing's text asks for the font «%1», which is not installed; "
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
    // Drawn on the background, opaque pixels would be copied as they are.
    if (scaled.format() == QImage::Format_RGB32)
        return scaled;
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
    QByteArray bytes;
    try {
        bytes = QByteArray::fromStdString(readSourceBytes(source, PictureFileCeiling, source));
    } catch (const SourceError &) {
        return {};
    }
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    if (reader.supportsAnimation() && reader.imageCount() > 1)
        return say(DbBuild::tr(": it is an animation; save one frame as PNG"));
    return say(DbBuild::tr(": save it as PNG"));
}

QImage decodePicture(const std::filesystem::path &source, QSize pane, const SourceRoot &root,
                     const PictureWarning &warning)
{
    QImageReader::setAllocationLimit(PixelMemoryLimitMB);
    QByteArray bytes = QByteArray::fromStdString(readSourceBytes(source, PictureFileCeiling, source));
    QBuffer buffer(&bytes);
    QImageReader probe(&buffer);
    QByteArray format = probe.format();
    if (!isOneOf(format, ReaderFormats)) {
        std::string why = format.isEmpty() ? probe.errorString().toStdString()
                                           : say(DbBuild::tr("it is %1"), QString::fromLatin1(format));
        if ((format == "gif" || format == "webp") && probe.supportsAnimation() && probe.imageCount() > 1)
            why = say(DbBuild::tr("it is an animation, %1; save one frame as PNG"),
                      QString::fromLatin1(format));
        throw SourceError(source, say(DbBuild::tr("is not a PNG, JPEG, SVG or BMP picture (%1)"), why));
    }
    if (format == "svg") {
        if (std::size_t(bytes.size()) > DrawingFileCeiling)
            throw SourceError(source,
                              say(DbBuild::tr("is a drawing larger than the builder reads (%1)"),
                                  describeSize(DrawingFileCeiling)));
        if (warning)
            warnOfFonts(bytes, source, warning);
        bytes = withImagesEmbedded(bytes, source, root);
    }
    buffer.close();
    buffer.setBuffer(&bytes);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(true); // a photograph turned by its EXIF orientation is shown upright
    QSize size = reader.size();
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    // A drawing is drawn at the size it is shown, not drawn small and then enlarged. A picture
    // of pixels is refused before its pixels are read when they would not fit.
    if (format == "svg" && !size.isEmpty())
        reader.setScaledSize(fittedSize(size, pane));
    else if (format != "svg" && pixelBytes(size) > qint64(PixelMemoryLimitMB) << 20)
        throw SourceError(source, tooLarge(size));
    QStringList warnings;
    QImage image;
    {
        const WarningsGathered gathering(warnings);
        image = reader.read();
    }
    // The toolkit refuses a picture whose pixels would take more memory than it allows (one of
    // 16 bits a channel takes eight bytes a pixel), with a message that does not say so.
    if (image.isNull() && format != "svg" && pixelBytes(size) * 2 > qint64(PixelMemoryLimitMB) << 20)
        throw SourceError(source, tooLarge(size));
    if (image.isNull())
        throw SourceError(source, say(DbBuild::tr("cannot be read as a picture: %1"), reader.errorString()));
    if (format == "jpeg") {
        for (const QString &said : warnings) {
            if (said.contains(QLatin1String("premature end"), Qt::CaseInsensitive))
                throw SourceError(source,
                                  say(DbBuild::tr("ends before its picture does: the file is cut short or "
                                                  "damaged (%1)"),
                                      said.trimmed()));
        }
    }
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
                    const Pane &pane, const SourceRoot &root, const PictureWarning &warning)
{
    const QImage picture = decodePicture(source, pane.size, root, warning);
    const QSize size = fittedSize(picture.size(), pane.size);
    const double enlarged = double(size.width()) / picture.width();
    if (enlarged > SharpEnlargement && warning)
        warning(source,
                say(DbBuild::tr("the picture %1×%2 is enlarged %n times to fit its pane and will look "
                                "blurred",
                                nullptr, int(std::lround(enlarged))),
                    picture.width(), picture.height()));
    const QByteArray bytes = paneBitmap(picture, pane);
    writeBuiltFile(target, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}
