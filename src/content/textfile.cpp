#include "textfile.h"

#include "dbpath.h"
#include "exceptions.h"

#include <cerrno>
#include <cstring>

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
// Windows can refuse to open a file that another program holds open for writing; Linux has no
// sharing modes, so such a file simply opens here.

namespace {

constexpr std::size_t BlockSize = 256 * 1024;
constexpr char CtrlZ = 26;
// The number the input/output layer reports for an operation on a file that is not open.
constexpr int ErrorFileNotOpen = 103;

} // namespace

TextFile::~TextFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void TextFile::open(std::string_view formed, std::size_t protectedPrefix)
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    const OpenedFile opened = openDatabaseFile(formed, protectedPrefix);
    if (opened.error != ErrorSuccess)
        throw EInOutError(opened.error);
    m_fd = opened.fd;
    m_buffer.resize(BlockSize);
    m_pos = 0;
    m_end = 0;
    m_eof = false;
}

bool TextFile::fill()
{
    if (m_eof)
        return false;
    ssize_t got;
    do {
        got = ::read(m_fd, m_buffer.data(), m_buffer.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        throw EInOutError(winErrorFromErrno(errno));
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
        m_pos = m_end;
        return true;
    }
    return false;
}

bool TextFile::atEnd()
{
    if (m_fd < 0)
        throw EInOutError(ErrorFileNotOpen);
    return atLineStartEnd();
}

std::string TextFile::readLine()
{
    if (m_fd < 0)
        throw EInOutError(ErrorFileNotOpen);
    std::string line;
    if (atLineStartEnd())
        return line;
    for (;;) {
        const char *begin = m_buffer.data() + m_pos;
        const char *stop = m_buffer.data() + m_end;
        const auto *lf = static_cast<const char *>(std::memchr(begin, '\n', stop - begin));
        const char *pieceEnd = lf ? lf : stop;
        // Copy the piece without its CRs.
        for (const char *from = begin; from < pieceEnd;) {
            const auto *cr = static_cast<const char *>(std::memchr(from, '\r', pieceEnd - from));
            const char *to = cr ? cr : pieceEnd;
            line.append(from, to - from);
            from = cr ? cr + 1 : pieceEnd;
        }
        if (lf) {
            m_pos = static_cast<std::size_t>(lf - m_buffer.data()) + 1;
            return line;
        }
        m_pos = m_end;
        if (!fill())
            return line;
    }
}

void TextFile::close()
{
    if (m_fd < 0)
        throw EInOutError(ErrorFileNotOpen);
    const int fd = m_fd;
    m_fd = -1;
    m_pos = m_end = 0;
    if (::close(fd) != 0 && errno != EINTR)
        throw EInOutError(winErrorFromErrno(errno));
}
