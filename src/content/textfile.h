#pragma once

#include <cstddef>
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

    TextFile() = default;
    ~TextFile();
    TextFile(const TextFile &) = delete;
    TextFile &operator=(const TextFile &) = delete;

    /// Opens a database path (see dbpath.h) for reading.
    void open(const DatabasePath &path);
    /// True when no line is left: at the end of the file or at a Ctrl-Z where a line begins.
    bool atEnd()
    {
        // Most tests find a line waiting in the buffer; a closed file has an empty buffer.
        if (m_pos < m_end && m_buffer[m_pos] != CtrlZ)
            return false;
        return atEndSlow();
    }
    std::string readLine();
    /// Reads one line into `line`, reusing its storage (for readers of many lines).
    void readLine(std::string &line);
    /// Reads one line without copying it; the view is valid until the next operation on the file.
    std::string_view readLineView();
    void close();
    bool isOpen() const { return m_fd >= 0; }

private:
    static constexpr char CtrlZ = 26;

    bool atEndSlow();
    bool fill();
    bool atLineStartEnd();

    int m_fd = -1;
    std::vector<char> m_buffer;
    std::string m_line; ///< a line that spans two blocks or had a CR taken out
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    bool m_eof = false;
};
