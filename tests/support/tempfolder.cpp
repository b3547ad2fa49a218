#include "support/tempfolder.h"

#include "content/cp1251.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

TempFolder::TempFolder(Enter enter)
{
    std::string pattern = (fs::temp_directory_path() / "stranarium-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder from " + pattern);
    m_path = pattern;
    // Readable and searchable for everyone: some tests run a child as an unprivileged user.
    fs::permissions(m_path, fs::perms(0755));
    if (enter == Enter::Yes) {
        m_previous = fs::current_path();
        fs::current_path(m_path);
    }
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    if (!m_previous.empty())
        fs::current_path(m_previous, ignored);
    fs::remove_all(m_path, ignored);
}

fs::path TempFolder::file(const fs::path &relative, std::string_view bytes) const
{
    const fs::path full = m_path / relative;
    write(full, bytes);
    return full;
}

fs::path TempFolder::folder(const fs::path &relative) const
{
    const fs::path full = m_path / relative;
    std::error_code error;
    fs::create_directories(full, error);
    if (error)
        throw std::runtime_error("cannot make the folder " + full.string() + ": " + error.message());
    return full;
}

void TempFolder::write(const fs::path &relative, std::string_view bytes)
{
    if (relative.has_parent_path()) {
        std::error_code error;
        fs::create_directories(relative.parent_path(), error);
        if (error)
            throw std::runtime_error("cannot make the folder " + relative.parent_path().string() + ": " +
                                     error.message());
    }
    std::ofstream out(relative, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + relative.string());
}

std::string formed(std::string_view utf8)
{
    const auto bytes = utf8ToCp1251(utf8);
    if (!bytes)
        throw std::invalid_argument("not Windows-1251 text: " + std::string(utf8));
    return *bytes;
}
