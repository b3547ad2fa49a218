#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "content/database.h"

// A text file of the database, read line by line: open for reading, at-end test before each line,
// read one line, close. Each operation that fails throws EInOutError with its error number.
// Lines are Windows-1251 bytes exactly as read (see the line rules in textfile.cpp).
class TextFile {
public:
    /// The file is read in blocks of this many bytes.
    static constexpr std::size_t BlockSize = 256 * 1024;
    /// The ceiling of a reader that sets none.
    static constexpr std::size_t DefaultCeiling = 32u << 20;

    TextFile() = default;
    ~TextFile();
    TextFile(const TextFile &) = delete;
    TextFile &operator=(const TextFile &) = delete;

    /// Opens a database path (see dbpath.h) for reading.
    void open(const DatabasePath &path);
    /// At most this many bytes of a file are read (counted from the file's start, at the next
    /// open): reading that needs a byte beyond them throws EInOutError(WinError::FileTooLarge),
    /// so a huge or endless file costs no more memory and time than the ceiling allows.
    void setCeiling(std::size_t bytes) { m_ceiling = bytes; }
    std::size_t ceiling() const { return m_ceiling; }
    /// The open file's size as the file system gives it when it was opened (0 when unknown); a
    /// hint for reserving memory, not a bound.
    std::uint64_t fileSize() const { return m_fileSize; }
    /// True when no line is left: at the end of the file or at a Ctrl-Z where a line begins.
    bool atEnd()
    {
        // Most tests find a line waiting in the buffer; a closed file has an empty buffer.
        if (m_pos < m_end && m_buffer[m_pos] != CtrlZ)
            return false;
        return atEndSlow();
    }
    std::string readLine();
    /// Appends one line to `text` straight from the file's blocks, however long the line.
    void appendLine(std::string &text);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    /// The memory the handle holds for its buffers; between two files no more than one block's.
    std::size_t bufferedBytes() const { return m_buffer.capacity() + m_line.capacity(); }

private:
    static constexpr char CtrlZ = 26;

    bool atEndSlow();
    bool fill();
    bool atLineStartEnd();
    template <class Sink> void scanLine(Sink &&sink);
    /// Reads one line without copying it; the view is valid until the next operation on the file.
    std::string_view readLineView();

    int m_fd = -1;
    std::vector<char> m_buffer;
    std::string m_line; ///< a line that spans two blocks or had a CR taken out
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    std::size_t m_consumed = 0; ///< bytes read from the file so far
    std::size_t m_ceiling = DefaultCeiling;
    std::uint64_t m_fileSize = 0;
    bool m_beyondCeiling = false; ///< the file goes on past the ceiling
    bool m_eof = false;
};

/// A country's description as the country page shows it: every line of the file at `path` and a
/// space for its line end, within the descriptions' ceiling. `file` is opened, read to its end and
/// closed here; a failure is thrown as `open` and `appendLine` throw it, leaving `file` open.
std::string readDescription(TextFile &file, const DatabasePath &path);
