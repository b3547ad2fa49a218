#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
// The program expects its database in the current directory, so by default the folder is the
// current directory while it lives. Every failure to make what a test needs throws
// std::runtime_error, which fails the test without ending the test program.
class TempFolder {
public:
    enum class Enter { No, Yes };

    explicit TempFolder(Enter enter = Enter::Yes);
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::filesystem::path &path() const { return m_path; }

    /// Writes a file below the folder (relative path, raw bytes), making its folders; returns the
    /// file's full path.
    std::filesystem::path file(const std::filesystem::path &relative, std::string_view bytes) const;
    /// Makes a folder below the folder, with the folders above it; returns its full path.
    std::filesystem::path folder(const std::filesystem::path &relative) const;

    /// Writes a file (path relative to the current directory, raw bytes), making its folders.
    static void write(const std::filesystem::path &relative, std::string_view bytes);

private:
    std::filesystem::path m_path;
    std::filesystem::path m_previous; ///< the current directory before, when the folder was entered
};

/// A database path as the program forms it: the UTF-8 text of the test, in Windows-1251. Throws
/// std::invalid_argument for text the code page cannot hold.
std::string formed(std::string_view utf8);
