#include "search/articletext.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include "content/cp1251.h"
#include "content/filebytes.h"

namespace {

/// A PDF is read up to this many bytes (pictures make them larger than their text); its text
/// is still cut at the text ceiling.
constexpr std::size_t PdfFileCeiling = 64u << 20;

std::string lowerAscii(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

/// Up to `ceiling` bytes of a regular file; `cut` tells whether the file goes on. Empty when it is
/// no regular file or cannot be read. Opened without waiting (a FIFO would otherwise block the
/// open until a writer comes) and without following a link.
bool readRegularFile(const std::string &path, std::size_t ceiling, std::string &bytes, bool &cut)
{
    bytes.clear();
    cut = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    const std::size_t size = static_cast<std::size_t>(std::max<off_t>(info.st_size, 0));
    bytes.resize(std::min(size, ceiling));
    const FileBytesRead read =
        readFileBytes(fd, 0, reinterpret_cast<std::uint8_t *>(bytes.data()), bytes.size());
    if (read.error) {
        ::close(fd);
        bytes.clear();
        return false;
    }
    bytes.resize(read.count);
    cut = size > ceiling;
    ::close(fd);
    return true;
}

/// The bytes of a UTF-8 character that the end of `text` cuts, if any.
std::size_t cutCharacterBytes(const std::string &text)
{
    const std::size_t size = text.size();
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, size); ++back) {
        const auto c = static_cast<unsigned char>(text[size - back]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

void collectText(xmlNode *node, std::string &out)
{
    for (xmlNode *n = node; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE) {
            const std::string name = lowerAscii(reinterpret_cast<const char *>(n->name));
            if (name == "script" || name == "style" || name == "noscript" || name == "template")
                continue;
            collectText(n->children, out);
            out += ' ';
        } else if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            if (n->content)
                out += reinterpret_cast<const char *>(n->content);
        }
    }
}

/// Whether the head of a document declares its charset; the parser then takes it from there.
bool declaresCharset(const std::string &bytes)
{
    const std::string head = lowerAscii(bytes.substr(0, 4096));
    return head.find("charset") != std::string::npos || head.find("<?xml") != std::string::npos;
}

void quietPoppler(const std::string &, void *) {}

} // namespace

ArticleKind articleKind(const std::string &name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return ArticleKind::Other;
    const std::string extension = lowerAscii(name.substr(dot + 1));
    if (extension == "txt")
        return ArticleKind::Text;
    if (extension == "htm" || extension == "html")
        return ArticleKind::Html;
    if (extension == "pdf")
        return ArticleKind::Pdf;
    return ArticleKind::Other;
}

std::string plainText(std::string bytes, bool cut)
{
    if (cut)
        bytes.resize(bytes.size() - cutCharacterBytes(bytes));
    if (isValidUtf8(bytes)) {
        if (bytes.rfind("\xEF\xBB\xBF", 0) == 0)
            bytes.erase(0, 3);
        return bytes;
    }
    return cp1251ToUtf8(bytes);
}

std::string htmlText(const std::string &bytes)
{
    if (bytes.empty())
        return {};
    // Without a declaration the parser would take bytes that are not UTF-8 for Latin-1; a
    // Russian page without one is UTF-8 or Windows-1251, as its text files are.
    const char *encoding = nullptr;
    if (!declaresCharset(bytes))
        encoding = isValidUtf8(bytes) ? "UTF-8" : "windows-1251";
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
        HTML_PARSE_COMPACT;
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> document(
        htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, encoding, options), xmlFreeDoc);
    if (!document)
        return {};
    std::string out;
    collectText(xmlDocGetRootElement(document.get()), out);
    return out;
}

std::string pdfText(const std::string &bytes, std::size_t ceiling)
{
    static const bool quiet = (poppler::set_debug_error_function(quietPoppler, nullptr), true);
    (void)quiet;
    if (bytes.empty())
        return {};
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
    if (!document || document->is_locked())
        return {};
    std::string out;
    const int pages = document->pages();
    for (int i = 0; i < pages && out.size() < ceiling; ++i) {
        std::unique_ptr<poppler::page> page(document->create_page(i));
        if (!page)
            continue;
        const poppler::byte_array text = page->text().to_utf8();
        out.append(text.begin(), text.end());
        out += ' ';
    }
    if (out.size() > ceiling) {
        out.resize(ceiling);
        out.resize(ceiling - cutCharacterBytes(out));
    }
    return out;
}

std::string articleText(const std::string &path, std::size_t ceiling)
{
    const ArticleKind kind = articleKind(path.substr(path.rfind('/') + 1));
    if (kind == ArticleKind::Other)
        return {};
    std::string bytes;
    bool cut = false;
    if (!readRegularFile(path, kind == ArticleKind::Pdf ? std::max(ceiling, PdfFileCeiling) : ceiling, bytes,
                         cut))
        return {};
    switch (kind) {
    case ArticleKind::Text:
        return plainText(std::move(bytes), cut);
    case ArticleKind::Html:
        return htmlText(bytes);
    case ArticleKind::Pdf:
        return cut ? std::string() : pdfText(bytes, ceiling);
    case ArticleKind::Other:
        break;
    }
    return {};
}
