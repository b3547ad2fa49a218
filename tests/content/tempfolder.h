#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include <unistd.h>

#include "content/cp1251.h"

// A fresh folder under /tmp that is the current directory while it lives, as the program expects
// its database in the current directory.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "stranarium-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
        // Readable and searchable for everyone: some tests run a child as an unprivileged user.
        std::filesystem::permissions(m_path, std::filesystem::perms(0755));
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_path);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::filesystem::path &path() const { return m_path; }

    /// Writes a file (path relative to the folder, raw bytes), making its folders.
    static void write(const std::string &relative, std::string_view bytes)
    {
        const std::filesystem::path file(relative);
        if (file.has_parent_path())
            std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            throw std::runtime_error("cannot write " + relative);
    }

private:
    std::filesystem::path m_path;
    std::filesystem::path m_previous;
};

/// A database path as the program forms it: the UTF-8 text of the test, in Windows-1251.
inline std::string formed(std::string_view utf8)
{
    const auto bytes = utf8ToCp1251(utf8);
    if (!bytes)
        throw std::invalid_argument("not Windows-1251 text");
    return *bytes;
}
