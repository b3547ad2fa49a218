#include "picture.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>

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

std::string describeDimensions(QSize size)
{
    return std::to_string(size.width()) + " × " + std::to_string(size.height()) + " pixels";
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
            throw SourceError(drawing,
                              "the image " + shown.substr(0, 80) + " is a data: URI without its data");
        const QByteArray header = uri.left(comma);
        data = header.endsWith(";base64") ? QByteArray::fromBase64(uri.mid(comma + 1))
                                          : QByteArray::fromPercentEncoding(uri.mid(comma + 1));
    } else if (reference.contains(scheme) || reference.startsWith(u'/') || reference.startsWith(u'\\')) {
        throw SourceError(drawing,
                          "the image " + shown +
                              " is not a file of the source folder; a drawing's image is named by its "
                              "path from the drawing's folder, such as «images/sun.png»");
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
            throw SourceError(drawing,
                              "the image " + shown +
                                  " leads outside the source folder; the builder reads only the files in it");
        }
        if (resolved.empty())
            throw SourceError(drawing, "the image " + shown + " is not there");
        try {
            data = QByteArray::fromStdString(readSourceBytes(resolved, PictureFileCeiling, file));
        } catch (const SourceError &e) {
            throw SourceError(drawing,
                              "the image " + shown + ": " +
                                  std::string(e.what()).substr(printable(file.string()).size() + 2));
        }
    }
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    if (!isOneOf(format, ImageFormats))
        throw SourceError(drawing, "the image " + shown.substr(0, 80) + " is not a PNG, JPEG or BMP picture");
    budget -= pixelBytes(reader.size());
    if (budget < 0)
        throw SourceError(drawing,
                          "its images are more pixels than the builder reads (" +
                              std::to_string(PixelMemoryLimitMB) + " MB of pixels)");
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

QImage readPicture(const fs::path &source, QSize pane, const SourceRoot &root)
{
    QImageReader::setAllocationLimit(PixelMemoryLimitMB);
    QByteArray bytes = QByteArray::fromStdString(readSourceBytes(source, PictureFileCeiling, source));
    QBuffer buffer(&bytes);
    QImageReader probe(&buffer);
    QByteArray format = probe.format();
    if (!isOneOf(format, ReaderFormats)) {
        const QString why = format.isEmpty() ? probe.errorString()
                                             : QStringLiteral("it is %1").arg(QString::fromLatin1(format));
        throw SourceError(source, "is not a PNG, JPEG, SVG or BMP picture (" + why.toStdString() + ")");
    }
    if (format == "svg") {
        if (std::size_t(bytes.size()) > DrawingFileCeiling)
            throw SourceError(source,
                              "is a drawing larger than the builder reads (" +
                                  describeSize(DrawingFileCeiling) + ")");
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
        throw SourceError(source,
                          "is " + describeDimensions(size) + ", more than the builder reads (" +
                              std::to_string(PixelMemoryLimitMB) + " MB of pixels)");
    QStringList warnings;
    QImage image;
    {
        const WarningsGathered gathering(warnings);
        image = reader.read();
    }
    // The toolkit refuses a picture whose pixels would take more memory than it allows (one of
    // 16 bits a channel takes eight bytes a pixel), with a message that does not say so.
    if (image.isNull() && format != "svg" && pixelBytes(size) * 2 > qint64(PixelMemoryLimitMB) << 20)
        throw SourceError(source,
                          "is " + describeDimensions(size) + ", more than the builder reads (" +
                              std::to_string(PixelMemoryLimitMB) + " MB of pixels)");
    if (image.isNull())
        throw SourceError(source, "cannot be read as a picture: " + reader.errorString().toStdString());
    if (format == "jpeg") {
        for (const QString &warning : warnings) {
            if (warning.contains(QLatin1String("premature end"), Qt::CaseInsensitive))
                throw SourceError(source,
                                  "ends before its picture does: the file is cut short or damaged (" +
                                      warning.trimmed().toStdString() + ")");
        }
    }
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
                    const Pane &pane, const SourceRoot &root)
{
    const QImage picture = readPicture(source, pane.size, root);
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
    // Written in memory first: the writer would tell of a full volume as an unknown error.
    QByteArray bmp;
    QBuffer out(&bmp);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "bmp");
    if (!writer.write(palette.isNull() ? rgb : palette))
        throw std::runtime_error(printable(target.string()) +
                                 ": cannot write: " + writer.errorString().toStdString());
    writeBuiltFile(target, std::string_view(bmp.constData(), std::size_t(bmp.size())));
}
