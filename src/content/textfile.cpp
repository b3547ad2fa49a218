#include "content/textfile.h"

#include "content/dbpath.h"
#include "content/exceptions.h"

#include <algorithm>
#include <cerrno>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <sys/stat.h>
#include <unistd.h>

// The line rules, applied strictly in sequence from the start of the file:
// 1. every byte is one Windows-1251 character; a byte-order mark is just more characters;
// 2. a line ends at LF or at CR LF, and the end is not part of the line;
// 3. a CR not followed by LF is dropped and the line goes on (together with rule 2: every CR is
//    dropped, and only LF ends a line);
// 4. the end of the file ends the last line, and a line end just before it opens no further line;
// 5. an empty file has no lines;
// 6. a Ctrl-Z where a line would begin ends the text; one inside a line is an ordinary character
//    of the line, so that no byte before the text's end is lost;
// 7. lines have no length limit and nothing is trimmed.
//
// What bounds a reading is the reader's ceiling on the bytes read from the file, whatever their
// lines: a file of one endless line or of endless lines fails there alike.
//
// Windows can refuse to open a file that another program holds open for writing; Linux has no
// sharing modes, so such a file simply opens here.

namespace {

// The scan below may look at up to 31 bytes past the data, so the buffer has that much to spare.
constexpr std::size_t ScanSlack = 32;

// The first LF or CR in [from, stop), or stop. Lines are short, so one pass that looks for both
// bytes 32 at a time beats two memchr calls per line: most lines end within the first step.
const char *findLineByte(const char *from, const char *stop)
{
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const auto hits = [&](const char *at) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, lf), _mm_cmpeq_epi8(chunk, cr))));
    };
    for (; from < stop; from += 32) {
        const unsigned mask = hits(from) | (hits(from + 16) << 16);
        if (mask != 0)
            return std::min(from + __builtin_ctz(mask), stop);
    }
    return stop;
#else
    while (from < stop && *from != '\n' && *from != '\r')
        ++from;
    return from;
#endif
}

} // namespace

TextFile::~TextFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void TextFile::open(const DatabasePath &path)
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_pos = m_end = 0;
    const OpenedFile opened = openDatabaseFile(path);
    if (opened.error != WinError::Success)
        throw EInOutError(opened.error);
    m_fd = opened.fd;
    struct stat status {};
    m_fileSize =
        ::fstat(m_fd, &status) == 0 && status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    m_buffer.resize(BlockSize + ScanSlack);
    m_pos = 0;
    m_end = 0;
    m_consumed = 0;
    m_beyondCeiling = false;
    m_eof = false;
}

bool TextFile::fill()
{
    if (m_beyondCeiling)
        throw EInOutError(WinError::FileTooLarge);
    if (m_eof)
        return false;
    // One byte more than the ceiling leaves is asked for: getting it means the file goes beyond.
    const std::size_t room = m_consumed <= m_ceiling ? m_ceiling - m_consumed : 0;
    const std::size_t wanted = std::min(BlockSize, room + 1);
    ssize_t got;
    do {
        got = ::read(m_fd, m_buffer.data(), wanted);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        throw EInOutError(winErrorFromErrno(errno));
    m_consumed += static_cast<std::size_t>(got);
    if (m_consumed > m_ceiling) {
        // The byte beyond is kept back: only a reader that goes on to need it fails.
        got -= static_cast<ssize_t>(m_consumed - m_ceiling);
        m_consumed = m_ceiling;
        m_beyondCeiling = true;
        if (got == 0)
            throw EInOutError(WinError::FileTooLarge);
    }
    m_pos = 0;
    m_end = static_cast<std::size_t>(got);
    if (got == 0)
        m_eof = true;
    return got > 0;
}

bool TextFile::atLineStartEnd()
{
    if (m_pos == m_end && !fill())
        return true;
    if (m_buffer[m_pos] == CtrlZ) {
        // The text ends here for good, whatever follows.
        m_eof = true;
        m_beyondCeiling = false;
        m_pos = m_end;
        return true;
    }
    return false;
}

bool TextFile::atEndSlow()
{
    if (m_fd < 0)
        throw EInOutError(WinError::IoFileNotOpen);
    return atLineStartEnd();
}

template <class Sink> void TextFile::scanLine(Sink &&sink)
{
    for (;;) {
        const char *begin = m_buffer.data() + m_pos;
        const char *stop = m_buffer.data() + m_end;
        const char *hit = findLineByte(begin, stop);
        sink(begin, static_cast<std::size_t>(hit - begin));
        if (hit == stop) {
            m_pos = m_end;
            if (!fill())
                return;
            continue;
        }
        // A LF ends the line, and so does a CR LF pair; a CR alone is dropped and the line goes
        // on. A CR at the end of the block is dropped here and its LF, if any, is found by the
        // next scan.
        m_pos = static_cast<std::size_t>(hit - m_buffer.data()) + 1;
        if (*hit == '\n')
            return;
        if (m_pos < m_end && m_buffer[m_pos] == '\n') {
            ++m_pos;
            return;
        }
    }
}

std::string TextFile::readLine()
{
    return std::string(readLineView());
}

std::string_view TextFile::readLineView()
{
    if (m_fd < 0)
        throw EInOutError(WinError::IoFileNotOpen);
    if (atLineStartEnd())
        return {};
    const char *begin = m_buffer.data() + m_pos;
    const char *stop = m_buffer.data() + m_end;
    const char *hit = findLineByte(begin, stop);
    // Most lines lie whole in the buffer and hold no CR but the one of their CR LF: they are
    // handed out in place.
    if (hit < stop) {
        const std::string_view line(begin, static_cast<std::size_t>(hit - begin));
        if (*hit == '\n') {
            m_pos = static_cast<std::size_t>(hit + 1 - m_buffer.data());
            return line;
        }
        if (hit + 1 < stop && hit[1] == '\n') {
            m_pos = static_cast<std::size_t>(hit + 2 - m_buffer.data());
            return line;
        }
    }
    m_line.clear();
    scanLine([this](const char *from, std::size_t count) { m_line.append(from, count); });
    return m_line;
}

void TextFile::appendLine(std::string &text)
{
    if (m_fd < 0)
        throw EInOutError(WinError::IoFileNotOpen);
    if (atLineStartEnd())
        return;
    scanLine([&text](const char *from, std::size_t count) { text.append(from, count); });
}

void TextFile::close()
{
    if (m_fd < 0)
        throw EInOutError(WinError::IoFileNotOpen);
    const int fd = m_fd;
    m_fd = -1;
    m_pos = m_end = 0;
    // A long line's buffer is not kept for the rest of the session.
    if (m_line.capacity() > BlockSize)
        std::string().swap(m_line);
    if (::close(fd) != 0 && errno != EINTR)
        throw EInOutError(winErrorFromErrno(errno));
}

std::string readDescription(TextFile &file, const DatabasePath &path)
{
    file.setCeiling(DescriptionCeiling);
    file.open(path);
    std::string text;
    // Each line gives its bytes and a space for its line end of one or two bytes, and the last
    // line perhaps one more: the file's size and one byte hold the whole text.
    text.reserve(std::min<std::uint64_t>(file.fileSize(), DescriptionCeiling) + 1);
    while (!file.atEnd()) {
        file.appendLine(text);
        text += ' ';
    }
    file.close();
    return text;
}
