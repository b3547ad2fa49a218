#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A text file of the database, read line by line: open for reading, at-end test before each line,
// read one line, close. Each operation that fails throws EInOutError with its error number.
// Lines are Windows-1251 bytes exactly as read (see the line rules in textfile.cpp).
class TextFile {
public:
    TextFile() = default;
    ~TextFile();
    TextFile(const TextFile &) = delete;
    TextFile &operator=(const TextFile &) = delete;

    /// Opens a database path as formed (see dbpath.h) for reading.
    void open(std::string_view formed, std::size_t protectedPrefix = 0);
    bool atEnd();
    std::string readLine();
    void close();
    bool isOpen() const { return m_fd >= 0; }

private:
    bool fill();
    bool atLineStartEnd();

    int m_fd = -1;
    std::vector<char> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    bool m_eof = false;
};
