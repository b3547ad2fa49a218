/*
 * Checks the decoding of BMP pictures against reference renderings, exact pixel lists and expected
 * failures. Two tables, one for the BMP Suite and one for small fixtures, drive parameterized
 * tests: a case's file is read into memory and decoded, and the result is judged by the Outcome
 * its row gives. Pictures are compared through Bitmap::pixel as ARGB values, so the same helpers
 * serve indexed and direct-colour pictures. Later tests take decodeBitmap on the bytes in memory
 * as the yardstick for reading through a descriptor or a path. Tests that write files create a
 * TempFolder first and then use relative names.
 */
#include "content/bitmap.h"

#include "content/exceptions.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QString>

namespace {

namespace fs = std::filesystem;

// Both folders come from macros that the build has to define. File names in the tables below are
// relative to one of them.
const fs::path SuiteDir = fs::path(STRANARIUM_CORPUS_DIR) / "bmpsuite";
const fs::path DataDir = fs::path(STRANARIUM_TEST_DATA_DIR);

// The whole file in a buffer of exactly its size, so that the sanitizers see any read past its end.
std::vector<std::uint8_t> readBytes(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes(fs::file_size(file));
    in.read(reinterpret_cast<char *>(bytes.data()), std::streamsize(bytes.size()));
    // A stream that did not open or came up short stops the test here, so a decoder is not handed
    // a tail of zeros. An empty file asks for zero bytes, which succeeds and gives an empty
    // buffer.
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    return bytes;
}

// Every pixel as 0xAARRGGBB, top row first, whichever form the picture keeps.
std::vector<std::uint32_t> argb(const Bitmap &bitmap)
{
    // With a width or height of zero the loops do not run, and the result is the empty list that
    // the fixture rows for empty pictures expect.
    std::vector<std::uint32_t> px;
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x)
            px.push_back(bitmap.pixel(x, y));
    return px;
}

// The suite's own mapping of files to acceptable renderings, the first being the expected one.
const std::map<std::string, std::vector<std::string>> &suiteReferences()
{
    // Built on the first call and kept for the whole run, so the returned reference and iterators
    // into it stay valid. If reference.tsv cannot be opened the table is empty, and the suite test
    // then stops at its "no rendering" assertion.
    static const auto table = [] {
        std::map<std::string, std::vector<std::string>> t;
        std::ifstream in(SuiteDir / "reference.tsv");
        std::string line;
        std::getline(in, line); // column names
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string bmp, png;
            fields >> bmp;
            // The entry is made even when no rendering follows the name, so a caller has to expect
            // an empty list as well as a missing key. Fields are split at white space: a row
            // "a.bmp x.png y.png" gives a.bmp the list x.png, y.png.
            auto &refs = t[bmp];
            while (fields >> png)
                refs.push_back(png);
        }
        return t;
    }();
    return table;
}

// Why a picture differs from a reference, or empty when it matches. Without alpha in the
// reference only the colours are compared.
std::string difference(const Bitmap &bitmap, const fs::path &png, int tolerance)
{
    QImage ref(QString::fromStdString(png.string()));
    if (ref.isNull())
        return "cannot read " + png.string();
    // This must be asked before the conversion below, because Format_ARGB32 has an alpha channel
    // whatever the PNG held.
    const bool alpha = ref.hasAlphaChannel();
    ref = ref.convertToFormat(QImage::Format_ARGB32);
    // The loops run over the reference's size and ask the bitmap for the same positions, so
    // unequal sizes have to end the comparison here.
    if (bitmap.width != ref.width() || bitmap.height != ref.height())
        return "size " + std::to_string(bitmap.width) + "x" + std::to_string(bitmap.height) + ", reference " +
            std::to_string(ref.width()) + "x" + std::to_string(ref.height());
    const std::uint32_t mask = alpha ? 0xFFFFFFFFu : 0x00FFFFFFu;
    int wrong = 0;
    std::string first;
    for (int y = 0; y < ref.height(); ++y) {
        // A Format_ARGB32 row is made of 32-bit words in the form 0xAARRGGBB, the same form
        // pixel() gives, so no channel needs swapping.
        const auto *line = reinterpret_cast<const std::uint32_t *>(ref.constScanLine(y));
        for (int x = 0; x < ref.width(); ++x) {
            std::uint32_t got = bitmap.pixel(x, y);
            std::uint32_t want = line[x];
            // The mask would hide a wrong alpha, so opacity is tested separately when the
            // reference has none.
            if (!alpha && (got >> 24) != 0xFF)
                return "alpha in a picture whose reference has none";
            // For example, 00FFFFFF and 00000000 count as equal. Where just one of the two is
            // transparent, both keep their values and the alpha channels are compared below.
            if (alpha && (want >> 24) == 0 && (got >> 24) == 0)
                got = want = 0; // fully transparent: the colour does not show
            bool same = true;
            // Channels are compared one at a time so that the tolerance applies to each by itself.
            // At shift 8, FF123456 yields its green, 0x34; with a tolerance of 1, a reference
            // green of 0x35 would still pass.
            for (int shift = 0; shift < 32; shift += 8) {
                const int a = int((got & mask) >> shift & 0xFF), b = int((want & mask) >> shift & 0xFF);
                same = same && std::abs(a - b) <= tolerance;
            }
            // The count goes up only on a mismatch, since && skips its right side otherwise. The
            // old value is zero just once, so the text describes the first wrong pixel in reading
            // order.
            if (!same && wrong++ == 0) {
                char text[96];
                // Even with two eleven-character coordinates the text has 63 characters, so it
                // fits the buffer whole.
                std::snprintf(text, sizeof text, "pixel (%d,%d) is %08X, reference %08X", x, y, got, want);
                first = text;
            }
        }
    }
    return wrong ? std::to_string(wrong) + " pixels differ, first " + first : std::string();
}

// ---- The BMP Suite, file by file ---------------------------------------------------------------

enum class Outcome {
    Reference, ///< decodes to one of the renderings reference.tsv lists (or `reference` below)
    Decodes,   ///< decodes, with defined colours for what the file leaves undefined; no rendering
    Invalid,   ///< EInvalidGraphic "Bitmap image is not valid"
    ReadError, ///< EReadError "Stream read error"
};

// `file` is relative to the suite's folder and written with a forward slash. The same spelling is
// the key into reference.tsv and into the completeness test below, so it must match both. The
// defaults let most rows give just a name and an outcome.
struct SuiteCase {
    const char *file;
    Outcome outcome;
    const char *reference = nullptr; ///< a rendering of our own choosing where the suite has none
    int tolerance = 0;               ///< how far a colour channel may be from the rendering
};

// GoogleTest finds this function by the argument's type, so it has to stay in the same namespace
// as SuiteCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const SuiteCase &c, std::ostream *os)
{
    *os << c.file;
}

// A row with Outcome::Reference needs either its own rendering here or a line in reference.tsv, or
// its test fails. Adding a file to the folders g, q, b or x calls for a new row.
const SuiteCase SuiteCases[] = {
    // Good files: every one decodes to its rendering.
    {"g/pal1.bmp", Outcome::Reference},
    {"g/pal1bg.bmp", Outcome::Reference},
    {"g/pal1wb.bmp", Outcome::Reference},
    {"g/pal4.bmp", Outcome::Reference},
    {"g/pal4gs.bmp", Outcome::Reference},
    {"g/pal4rle.bmp", Outcome::Reference},
    {"g/pal8-0.bmp", Outcome::Reference},
    {"g/pal8.bmp", Outcome::Reference},
    {"g/pal8gs.bmp", Outcome::Reference},
    {"g/pal8nonsquare.bmp", Outcome::Reference},
    {"g/pal8os2.bmp", Outcome::Reference},
    {"g/pal8rle.bmp", Outcome::Reference},
    {"g/pal8topdown.bmp", Outcome::Reference},
    {"g/pal8v4.bmp", Outcome::Reference},
    {"g/pal8v5.bmp", Outcome::Reference},
    {"g/pal8w124.bmp", Outcome::Reference},
    {"g/pal8w125.bmp", Outcome::Reference},
    {"g/pal8w126.bmp", Outcome::Reference},
    {"g/rgb16-565.bmp", Outcome::Reference},
    {"g/rgb16-565pal.bmp", Outcome::Reference},
    {"g/rgb16.bmp", Outcome::Reference},
    {"g/rgb16bfdef.bmp", Outcome::Reference},
    {"g/rgb24.bmp", Outcome::Reference},
    {"g/rgb24pal.bmp", Outcome::Reference},
    {"g/rgb32.bmp", Outcome::Reference},
    {"g/rgb32bf.bmp", Outcome::Reference},
    {"g/rgb32bfdef.bmp", Outcome::Reference},

    // Questionable files.
    {"q/pal1huffmsb.bmp", Outcome::Invalid}, // OS/2 Huffman compression
    {"q/pal1p1.bmp", Outcome::Reference},
    {"q/pal2.bmp", Outcome::Reference},
    {"q/pal2color.bmp", Outcome::Reference},
    {"q/pal4rlecut.bmp", Outcome::Reference},
    {"q/pal4rletrns.bmp", Outcome::Reference},
    {"q/pal8offs.bmp", Outcome::Reference},
    {"q/pal8os2-hs.bmp", Outcome::Reference},
    {"q/pal8os2-sz.bmp", Outcome::Reference},
    {"q/pal8os2sp.bmp", Outcome::Reference},
    {"q/pal8os2v2-16.bmp", Outcome::Reference},
    {"q/pal8os2v2-40sz.bmp", Outcome::Reference},
    {"q/pal8os2v2-sz.bmp", Outcome::Reference},
    {"q/pal8os2v2.bmp", Outcome::Reference},
    {"q/pal8oversizepal.bmp", Outcome::Reference},
    {"q/pal8rlecut.bmp", Outcome::Reference},
    {"q/pal8rletrns.bmp", Outcome::Reference},
    {"q/rgb16-231.bmp", Outcome::Reference},
    {"q/rgb16-3103.bmp", Outcome::Reference},
    {"q/rgb16faketrns.bmp", Outcome::Reference},
    {"q/rgb24jpeg.bmp", Outcome::Invalid}, // embedded JPEG
    {"q/rgb24largepal.bmp", Outcome::Reference},
    {"q/rgb24lprof.bmp", Outcome::Reference},
    {"q/rgb24png.bmp", Outcome::Invalid}, // embedded PNG
    {"q/rgb24prof.bmp", Outcome::Reference},
    {"q/rgb24prof2.bmp", Outcome::Decodes}, // its colours need its embedded profile, not applied
    {"q/rgb24rle24.bmp", Outcome::Reference},
    // Its 11-bit values were not made from the 8-bit rendering: some lie half a level off it.
    {"q/rgb32-111110.bmp", Outcome::Reference, nullptr, 1},
    {"q/rgb32-7187.bmp", Outcome::Reference},
    {"q/rgb32-xbgr.bmp", Outcome::Reference},
    {"q/rgb32fakealpha.bmp", Outcome::Reference},
    {"q/rgb32h52.bmp", Outcome::Reference},
    {"q/rgba16-1924.bmp", Outcome::Reference},
    {"q/rgba16-4444.bmp", Outcome::Reference},
    {"q/rgba16-5551.bmp", Outcome::Reference},
    {"q/rgba32-1.bmp", Outcome::Reference},
    {"q/rgba32-1010102.bmp", Outcome::Reference},
    {"q/rgba32-2.bmp", Outcome::Reference},
    {"q/rgba32-61754.bmp", Outcome::Reference},
    {"q/rgba32-81284.bmp", Outcome::Reference},
    {"q/rgba32abf.bmp", Outcome::Reference},
    {"q/rgba32h56.bmp", Outcome::Reference},
    {"q/rgba64.bmp", Outcome::Invalid}, // 64 bits per pixel

    // Bad files.
    {"b/badbitcount.bmp", Outcome::Invalid},
    {"b/badbitssize.bmp", Outcome::Reference, "reference/pal1.png"}, // image size field unused
    {"b/baddens1.bmp", Outcome::Reference, "reference/pal1.png"},    // density unused
    {"b/baddens2.bmp", Outcome::Reference, "reference/pal1.png"},
    {"b/badfilesize.bmp", Outcome::Reference, "reference/pal1.png"}, // file size field unused
    {"b/badheadersize.bmp", Outcome::Invalid},
    {"b/badpalettesize.bmp", Outcome::ReadError}, // the table it calls for is not in the file
    {"b/badplanes.bmp", Outcome::Invalid},
    {"b/badrle.bmp", Outcome::Decodes},
    {"b/badrle4.bmp", Outcome::Decodes},
    {"b/badrle4bis.bmp", Outcome::Decodes},
    {"b/badrle4ter.bmp", Outcome::Decodes},
    {"b/badrlebis.bmp", Outcome::Decodes},
    {"b/badrleter.bmp", Outcome::Decodes},
    {"b/badwidth.bmp", Outcome::Invalid},
    {"b/pal8badindex.bmp", Outcome::Decodes},
    {"b/reallybig.bmp", Outcome::Invalid},
    {"b/rgb16-880.bmp", Outcome::Reference},
    {"b/rletopdown.bmp", Outcome::Invalid},
    {"b/shortfile.bmp", Outcome::ReadError},

    {"x/ba-bm.bmp", Outcome::Invalid}, // "BA", not "BM"
};

/// Decoding fails with the kind and message of `outcome` (Invalid or ReadError).
void expectFailure(std::span<const std::uint8_t> bytes, Outcome outcome)
{
    // Each handler checks the kind of failure, by comparing `outcome` with the one it stands for,
    // and the exact message. An exception of another type passes through and is reported by
    // GoogleTest as a failure of the running test.
    try {
        decodeBitmap(bytes);
        ADD_FAILURE() << "decoded";
    } catch (const EInvalidGraphic &e) {
        EXPECT_EQ(outcome, Outcome::Invalid) << e.message();
        EXPECT_EQ(e.message(), "Bitmap image is not valid");
    } catch (const EReadError &e) {
        EXPECT_EQ(outcome, Outcome::ReadError) << e.message();
        EXPECT_EQ(e.message(), "Stream read error");
    }
}

// Holds no state beyond the parameter. The plain TEST of the same name further down does not clash
// with it, because the instantiated cases are registered under Bmpsuite/Suite.
class Suite : public testing::TestWithParam<SuiteCase> {};

TEST_P(Suite, FileHasItsExpectedOutcome)
{
    const SuiteCase c = GetParam();
    const auto bytes = readBytes(SuiteDir / c.file);
    switch (c.outcome) {
    case Outcome::Invalid:
    case Outcome::ReadError:
        // decodeBitmap has to run inside the helper, as the exception is what is being checked.
        expectFailure(bytes, c.outcome);
        return;
    case Outcome::Decodes: {
        const Bitmap b = decodeBitmap(bytes);
        // No colours are compared for these files. Building the list still asks for every pixel,
        // which lets the sanitizers see a stray index or a short buffer.
        EXPECT_EQ(argb(b).size(), std::size_t(b.width) * b.height);
        EXPECT_FALSE(b.isEmpty());
        return;
    }
    case Outcome::Reference:
        break;
    }
    std::vector<std::string> refs;
    // A rendering named in the table replaces the suite's list: b/badbitssize.bmp is compared with
    // reference/pal1.png alone, whatever reference.tsv says of it.
    if (c.reference)
        refs.push_back(c.reference);
    else if (auto it = suiteReferences().find(c.file); it != suiteReferences().end())
        refs = it->second;
    // Without this stop, a file with no rendering would be reported as matching none, with an
    // empty list of reasons.
    ASSERT_FALSE(refs.empty()) << "no rendering to compare with";
    const Bitmap b = decodeBitmap(bytes);
    std::string report;
    // One matching rendering is enough. The reasons for the others are collected and shown only if
    // none matches, so an accepted second choice leaves no noise.
    for (const auto &ref : refs) {
        const std::string why = difference(b, SuiteDir / ref, c.tolerance);
        if (why.empty())
            return;
        report += "\n  " + ref + ": " + why;
    }
    ADD_FAILURE() << "matches no rendering:" << report;
}

INSTANTIATE_TEST_SUITE_P(Bmpsuite, Suite, testing::ValuesIn(SuiteCases),
                         [](const testing::TestParamInfo<SuiteCase> &info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, and names must be unique. g/pal8-0.bmp becomes
                             // g_pal8_0_bmp, so two files that differ just in punctuation would
                             // collide.
                             std::string name = info.param.file;
                             // The cast below matters because isalnum is undefined for negative
                             // values, which a plain char can hold.
                             for (char &ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(Suite, EveryFileOfTheSuiteHasAnExpectedOutcome)
{
    std::set<std::string> listed;
    for (const auto &c : SuiteCases)
        listed.insert(c.file);
    // This looks for files without a row. The opposite case, a row without a file, fails in that
    // row's own test when readBytes cannot read it. The key is put together as the table spells
    // it, such as g/pal1.bmp.
    for (const char *folder : {"g", "q", "b", "x"})
        for (const auto &entry : fs::directory_iterator(SuiteDir / folder))
            EXPECT_TRUE(listed.count(std::string(folder) + "/" + entry.path().filename().string()))
                << entry.path();
}

// ---- Damaged and corner-case files -------------------------------------------------------------

// The colours bmp-fixtures.py gives its palettes, and the colour of pixels without a valid index.
constexpr std::uint32_t pal(int i)
{
    // pal(0) is FF0080F0 and pal(1) is FF1081EF. Red wraps round at 16, but green and blue still
    // tell the entries apart; green stays within its byte for i up to 127.
    return 0xFF000000u | std::uint32_t(0x10 * i & 0xFF) << 16 | std::uint32_t(0x80 + i) << 8 |
        std::uint32_t(0xF0 - i);
}
// Opaque black cannot be mistaken for a palette entry, since green in pal() starts at 0x80.
constexpr std::uint32_t NoColour = 0xFF000000u;

// The 24-bit fixtures' pixels: red is x, green is y, blue 0x55.
std::vector<std::uint32_t> gradient(int width, int height)
{
    // gradient(3, 1) gives FF000055, FF010055, FF020055. Different values along both axes make a
    // swapped or shifted row show up. Coordinates must stay below 256, or red would spill into the
    // alpha bits and green into red.
    std::vector<std::uint32_t> px;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            px.push_back(0xFF000055u | std::uint32_t(x) << 16 | std::uint32_t(y) << 8);
    return px;
}

// Size and pixels are looked at only for rows that decode. Their defaults describe an empty
// picture, which is why the first two rows of the table give nothing more.
struct FixtureCase {
    const char *file;
    Outcome outcome; ///< Decodes: to exactly `pixels`, top row first
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels = {};
};

void PrintTo(const FixtureCase &c, std::ostream *os)
{
    *os << c.file;
}

// Pixels are listed top row first, though a run-length stream stores the bottom row first: in
// bmp-rle8-ends-without-end-code.bmp the last three entries, all pal(1), are the row the stream
// begins with. An index past the colour table is expected as NoColour, not as a failure. The two
// huge claims fail differently: the uncompressed one for lack of data, the run-length one as
// invalid.
const FixtureCase FixtureCases[] = {
    {"bmp-empty.bmp", Outcome::Decodes},
    {"bmp-zero-width.bmp", Outcome::Decodes},
    {"bmp-truncated-file-header.bmp", Outcome::ReadError},
    {"bmp-truncated-info-header.bmp", Outcome::ReadError},
    {"bmp-truncated-colour-table.bmp", Outcome::ReadError},
    {"bmp-truncated-pixel-data.bmp", Outcome::ReadError},
    {"bmp-pixel-offset-past-end.bmp", Outcome::ReadError},
    {"bmp-pixel-offset-inside-header.bmp", Outcome::Invalid},
    {"bmp-huge-uncompressed-claim.bmp", Outcome::ReadError},
    {"bmp-huge-rle-claim.bmp", Outcome::Invalid},
    {"bmp-last-row-unpadded.bmp", Outcome::Decodes, 3, 1, gradient(3, 1)},
    {"bmp-file-ends-with-pixel-data.bmp", Outcome::Decodes, 8, 2, gradient(8, 2)},
    {"bmp-index-past-colour-table.bmp", Outcome::Decodes, 3, 1, {pal(0), pal(1), NoColour}},
    {"bmp-rle8-runs-past-row-and-picture.bmp",
     Outcome::Decodes,
     4,
     2,
     {pal(2), pal(3), pal(2), pal(3), pal(1), pal(1), pal(1), pal(1)}},
    {"bmp-rle8-ends-without-end-code.bmp",
     Outcome::Decodes,
     3,
     3,
     {pal(0), pal(0), pal(0), pal(2), pal(0), pal(0), pal(1), pal(1), pal(1)}},
    {"bmp-rle4-delta-and-odd-absolute.bmp",
     Outcome::Decodes,
     5,
     3,
     {pal(0), pal(0), pal(6), pal(7), pal(6), pal(0), pal(0), pal(0), pal(0), pal(0), pal(1), pal(2), pal(3),
      pal(4), pal(5)}},
};

class Fixture : public testing::TestWithParam<FixtureCase> {};

TEST_P(Fixture, FileHasItsExpectedOutcome)
{
    const FixtureCase &c = GetParam();
    const auto bytes = readBytes(DataDir / c.file);
    switch (c.outcome) {
    case Outcome::Invalid:
    case Outcome::ReadError:
        expectFailure(bytes, c.outcome);
        break;
    // Takes the Decodes rows. The table holds no Reference row, and one added there would also be
    // compared with its pixel list here, not with a rendering.
    default: {
        const Bitmap b = decodeBitmap(bytes);
        EXPECT_EQ(b.width, c.width);
        EXPECT_EQ(b.height, c.height);
        // Comparing the whole lists covers their length too, so an empty picture passes only if no
        // pixel is given.
        EXPECT_EQ(argb(b), c.pixels);
        EXPECT_FALSE(b.hasAlpha);
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Data, Fixture, testing::ValuesIn(FixtureCases),
                         [](const testing::TestParamInfo<FixtureCase> &info) {
                             std::string name = info.param.file;
                             // Cuts off "bmp-" and ".bmp", eight characters together:
                             // bmp-empty.bmp has 13, so five are kept from position 4, giving
                             // "empty". File names in the table must have both parts, or letters
                             // of the name itself are lost.
                             name = name.substr(4, name.size() - 8);
                             for (char &ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// ---- Reading from a file ------------------------------------------------------------------------

// What decoding gives, in a form two decodings can be compared by: the failure, or the picture's
// form and every pixel.
struct Decoded {
    // Class name and message of the exception, or empty after a successful decoding. After a
    // failure the other fields keep zeros, so two failures are equal exactly when these texts are.
    std::string failure;
    unsigned indexBits = 0;
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    bool operator==(const Decoded &) const = default;
};

// Takes a callable, not a Bitmap, so that the decoding happens inside the try block. Exceptions
// not derived from Exception are let through and fail the test.
template <class Decode> Decoded outcomeOf(Decode decode)
{
    try {
        const Bitmap b = decode();
        // The index width is kept beside the pixels, so that a picture which lost its palette form
        // does not compare equal on colours alone.
        return {"", b.indexBits, b.width, b.height, argb(b)};
    } catch (const Exception &e) {
        return {std::string(e.className()) + " " + e.message(), 0, 0, 0, {}};
    }
}

// A whole file read through buffers much smaller than the file, which makes every row and every
// run-length window cross a refill somewhere.
TEST(ReadBitmap, SmallBuffersDecodeEveryFileAsItsBytesDo)
{
    std::vector<fs::path> files;
    for (const char *folder : {"g", "q", "b", "x"})
        for (const auto &entry : fs::directory_iterator(SuiteDir / folder))
            files.push_back(entry.path());
    for (const auto &c : FixtureCases)
        files.push_back(DataDir / c.file);
    for (const fs::path &file : files) {
        SCOPED_TRACE(file.string());
        const auto bytes = readBytes(file);
        const Decoded expected = outcomeOf([&] { return decodeBitmap(bytes); });
        // 97 is odd while BMP rows are padded to four bytes, so its multiples fall at shifting
        // places: 97, 194 and 291 lie one, two and three bytes past a multiple of four.
        for (std::size_t buffer : {std::size_t(1), std::size_t(97), std::size_t(4096)}) {
            // A new descriptor for each buffer size starts at offset zero, wherever the previous
            // reading stopped.
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(outcomeOf([&] { return readBitmap(fd, buffer); }), expected) << "buffer " << buffer;
            ::close(fd);
        }
    }
}

// Bytes that read() has handed to this process so far.
std::uint64_t bytesReadByProcess()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    // The file holds pairs of a key with its colon and a number. If it cannot be read the result
    // is 0 on both calls, and the lower limit in the test below then fails.
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

TEST(ReadBitmap, FileLongerThanItsPictureIsReadOnlyAsFarAsItsHeadersSay)
{
    TempFolder folder;
    // Rows end where the headers say; a run-length stream only says so at its end, so one buffer
    // is read past it.
    const struct {
        const char *file;
        std::size_t readAhead;
    } cases[] = {{"g/pal8.bmp", 2048}, {"g/rgb24.bmp", 2048}, {"g/pal8rle.bmp", BitmapReadBuffer}};
    for (const auto &[name, readAhead] : cases) {
        SCOPED_TRACE(name);
        const auto bytes = readBytes(SuiteDir / name);
        TempFolder::write("long.bmp", {reinterpret_cast<const char *>(bytes.data()), bytes.size()});
        // Two gigabytes after the picture, taking no room on the disk.
        fs::resize_file("long.bmp", std::uintmax_t(2) << 30);
        // The counter covers the whole process, so the two samples enclose the load alone; reading
        // or decoding the file for comparison in between would be counted as well. The first
        // sample's own read of /proc/self/io does fall between them, and the upper limit has to
        // leave room for it.
        const std::uint64_t before = bytesReadByProcess();
        const Bitmap b = loadBitmapFile(DatabasePath::fixed("long.bmp"));
        const std::uint64_t read = bytesReadByProcess() - before;
        EXPECT_EQ(argb(b), argb(decodeBitmap(bytes)));
        // The upper limit shows that the two gigabytes were left alone. The lower one catches a
        // counter that did not move, which would satisfy the upper limit without proving anything.
        EXPECT_LE(read, bytes.size() + readAhead) << "bytes read";
        EXPECT_GE(read, bytes.size() - 4) << "bytes read";
    }
}

TEST(ReadBitmap, OnlyRegularFilesAreRead)
{
    // The pipe stays empty while its write end is open, so a read from it would block for good.
    // The descriptor has to be refused by its type before the first read.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_THROW(readBitmap(fds[0]), EReadError);
    ::close(fds[0]);
    ::close(fds[1]);
}

// ---- The forms pictures keep ---------------------------------------------------------------------

TEST(Bitmap, PalettePicturesKeepTheirIndices)
{
    // Only one-bit pictures keep packed indices; those of two and four bits are expected widened
    // to a byte each, with the colour count unchanged. Zero bits and no colours mean direct
    // colour, expected even of g/rgb24pal.bmp.
    const struct {
        const char *file;
        unsigned indexBits;
        std::size_t colours;
    } cases[] = {
        {"g/pal1.bmp", 1, 2},      {"q/pal2.bmp", 8, 4},     {"g/pal4.bmp", 8, 16},
        {"g/pal4rle.bmp", 8, 16},  {"g/pal8.bmp", 8, 256},   {"g/pal8rle.bmp", 8, 256},
        {"g/pal8os2.bmp", 8, 256}, {"g/rgb24.bmp", 0, 0},    {"q/rgb24rle24.bmp", 0, 0},
        {"g/rgb16.bmp", 0, 0},     {"g/rgb24pal.bmp", 0, 0}, {"g/rgb32.bmp", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const Bitmap b = decodeBitmap(readBytes(SuiteDir / c.file));
        EXPECT_EQ(b.indexBits, c.indexBits);
        EXPECT_EQ(b.colours.size(), c.colours);
        // Just one of the two buffers may be filled, `indices` or `pixels`, and isIndexed() has to
        // say which.
        if (b.isIndexed()) {
            EXPECT_TRUE(b.pixels.empty());
            const std::size_t rowBytes =
                c.indexBits == 1 ? (std::size_t(b.width) + 7) / 8 : std::size_t(b.width);
            // Rounds up to a multiple of four. For a width of 127, byte indices need 127 bytes and
            // get a stride of 128; one-bit indices need (127 + 7) / 8 = 16, which stays 16.
            EXPECT_EQ(b.indexStride, (rowBytes + 3) & ~std::size_t(3));
            EXPECT_EQ(b.indices.size(), b.indexStride * std::size_t(b.height));
        } else {
            EXPECT_EQ(b.pixels.size(), std::size_t(b.width) * std::size_t(b.height));
            EXPECT_TRUE(b.indices.empty());
        }
    }
}

TEST(Bitmap, IndexRowsArePaddedWithZeros)
{
    // 127 pixels a row: the last byte of a 4-bit row holds a 128th index, of a 2-bit row a 128th.
    for (const char *name : {"g/pal4.bmp", "q/pal2.bmp", "g/pal8.bmp", "g/pal4rle.bmp"}) {
        SCOPED_TRACE(name);
        const Bitmap b = decodeBitmap(readBytes(SuiteDir / name));
        ASSERT_TRUE(b.isIndexed());
        // Starts at the first byte after the picture's own indices: with 127 pixels and a stride
        // of 128 that is byte 127 alone. Unpacking whole source bytes without clearing the spare
        // index would leave it there.
        for (int y = 0; y < b.height; ++y)
            for (std::size_t x = std::size_t(b.width); x < b.indexStride; ++x)
                EXPECT_EQ(b.indices[std::size_t(y) * b.indexStride + x], 0) << x << "," << y;
    }
}

// ---- Files of the database ---------------------------------------------------------------------

std::string openFailure(const DatabasePath &path)
{
    // Gives the message so that tests can compare it whole. Success returns a word that no
    // expected message equals, and failures other than EFOpenError go on to GoogleTest.
    try {
        loadBitmapFile(path);
    } catch (const EFOpenError &e) {
        return e.message();
    }
    return "loaded";
}

TEST(LoadBitmapFile, ReadsTheFileItsPathNames)
{
    TempFolder folder;
    const auto bytes = readBytes(SuiteDir / "g/pal8.bmp");
    TempFolder::write(formed("database/флаги/Страна.bmp"),
                      {reinterpret_cast<const char *>(bytes.data()), bytes.size()});
    // The file was written with a capital letter and is asked for with a small one, so the
    // difference in Cyrillic case has to be bridged before it is opened.
    const Bitmap b = loadBitmapFile(countryFile(CountryFile::Flag, formed("страна")));
    EXPECT_EQ(argb(b), argb(decodeBitmap(bytes)));
    // Two empty pictures would also have equal pixel lists; the fixed width rules that out.
    EXPECT_EQ(b.width, 127);
}

TEST(LoadBitmapFile, EmptyFileIsAnEmptyPicture)
{
    TempFolder folder;
    TempFolder::write(formed("database/карты/Пусто.bmp"), "");
    // Zero bytes are a valid empty picture, unlike a file cut off inside its headers, which is a
    // read error. The path has backslashes although the file was written with slashes, so the
    // separators must be translated too.
    EXPECT_TRUE(loadBitmapFile(DatabasePath::fixed(formed("database\\карты\\Пусто.bmp"))).isEmpty());
}

TEST(LoadBitmapFile, UnopenableFileNamesThePathAsFormed)
{
    TempFolder folder;
    // A folder with a picture's name: the path exists, yet it must fail like a missing file.
    fs::create_directories(formed("database/карты/Папка.bmp"));
    // This file does exist one level above the maps, so the "..\\секрет" case below fails because
    // the path climbs out, not because nothing is there.
    TempFolder::write(formed("database/секрет.bmp"), "BM");
    const auto map = [](const char *name) { return countryFile(CountryFile::Map, formed(name)); };
    // Nothing of this name was created in the folder, which makes it the plain missing file. The
    // messages keep the backslashes and the ".." just as the path was formed.
    EXPECT_EQ(openFailure(map("Страна")), "Cannot open file database\\карты\\Страна.bmp");
    EXPECT_EQ(openFailure(map("Папка")), "Cannot open file database\\карты\\Папка.bmp");
    EXPECT_EQ(openFailure(map("..\\секрет")), "Cannot open file database\\карты\\..\\секрет.bmp");
    // A picture that never ends is no file of the database.
    fs::create_symlink("/dev/zero", formed("database/карты/Ноль.bmp"));
    EXPECT_EQ(openFailure(map("Ноль")), "Cannot open file database\\карты\\Ноль.bmp");
}

TEST(LoadBitmapFile, DamagedFileFailsAsItsBytesDo)
{
    TempFolder folder;
    const auto bytes = readBytes(DataDir / "bmp-truncated-pixel-data.bmp");
    // The same fixture is a ReadError row in the table above. Here the file can be opened, so the
    // error has to come from the decoding and not be turned into an open failure.
    TempFolder::write("cut.bmp", {reinterpret_cast<const char *>(bytes.data()), bytes.size()});
    EXPECT_THROW(loadBitmapFile(DatabasePath::fixed("cut.bmp")), EReadError);
}

} // namespace
