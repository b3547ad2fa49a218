#include "card/countrycard.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <QDir>
#include <QFile>
#include <QList>

#include "content/bitmap.h"
#include "content/cp1251.h"
#include "content/database.h"
#include "content/dbpath.h"
#include "content/exceptions.h"
#include "content/textfile.h"

namespace {

QString fromCp1251(std::string_view bytes)
{
    return QString::fromStdString(cp1251ToUtf8(bytes));
}

/// A picture of its own, apart from the decoder's buffers. Two-colour pictures become 32-bit:
/// a PDF would take a one-bit image for a stencil drawn in the pen's colour.
QImage imageOf(const Bitmap &bitmap)
{
    if (bitmap.isEmpty())
        return {};
    if (!bitmap.isIndexed()) {
        const QImage view(reinterpret_cast<const uchar *>(bitmap.pixels.data()), bitmap.width, bitmap.height,
                          bitmap.width * 4, bitmap.hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        return view.copy();
    }
    QImage view(bitmap.indices.data(), bitmap.width, bitmap.height, qsizetype(bitmap.indexStride),
                bitmap.indexBits == 1 ? QImage::Format_Mono : QImage::Format_Indexed8);
    view.setColorTable(QList<QRgb>(bitmap.colours.begin(), bitmap.colours.end()));
    return bitmap.indexBits == 1 ? view.convertToFormat(QImage::Format_RGB32) : view.copy();
}

QString failureLine(const QString &part, const Exception &failure)
{
    return part + QStringLiteral(": ") + QString::fromStdString(failure.message());
}

/// The description as the country page builds it: every line and a space after it.
std::string readDescription(std::string_view name)
{
    TextFile file;
    return readDescription(file, countryFile(CountryFile::Description, name));
}

QString absoluteDatabaseFolder()
{
    const ResolvedPath resolved = resolveDatabasePath(databaseFolder());
    const std::string &native = resolved.error == WinError::Success ? resolved.nativePath : "database";
    const QString folder = QFile::decodeName(QByteArray::fromStdString(native));
    return QDir::cleanPath(QDir::current().absoluteFilePath(folder));
}

} // namespace

CountryCard readCountryCard(std::string_view name)
{
    CountryCard card;
    card.name = fromCp1251(name);
    card.databaseFolder = absoluteDatabaseFolder();

    // The card's own reading: each part stands alone, and one that fails is named on the card
    // instead of ending the others. The main window has already shown its own failure, if any.
    const struct {
        CountryFile kind;
        QImage CountryCard::*image;
        const char16_t *missing;
    } pictures[] = {
        {CountryFile::Map, &CountryCard::map, u"Нет карты"},
        {CountryFile::Flag, &CountryCard::flag, u"Нет флага"},
        {CountryFile::Arms, &CountryCard::arms, u"Нет герба"},
    };
    for (const auto &picture : pictures) {
        try {
            card.*picture.image = imageOf(loadBitmapFile(countryFile(picture.kind, name)));
        } catch (const Exception &failure) {
            card.missing << failureLine(QString::fromUtf16(picture.missing), failure);
        }
    }
    try {
        card.description = fromCp1251(readDescription(name));
        card.hasDescription = true;
    } catch (const Exception &failure) {
        card.missing << failureLine(QStringLiteral("Нет описания"), failure);
    }
    return card;
}

std::vector<std::string> readCatalogueNames()
{
    TextFile file;
    file.setCeiling(CatalogueCeiling);
    file.open(catalogueFile());
    std::vector<std::string> names;
    while (static_cast<int>(names.size()) < CountrySlots && !file.atEnd())
        names.push_back(file.readLine());
    file.close();
    return names;
}

int findCountryName(const std::vector<std::string> &names, std::string_view utf8)
{
    if (!isValidUtf8(utf8))
        return -1;
    if (const std::optional<std::string> bytes = utf8ToCp1251(utf8)) {
        const auto exact = std::find(names.begin(), names.end(), *bytes);
        if (exact != names.end())
            return static_cast<int>(exact - names.begin());
    }
    const std::u32string folded = foldedName(utf8);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (foldedName(cp1251ToUtf8(names[i])) == folded)
            return static_cast<int>(i);
    return -1;
}
