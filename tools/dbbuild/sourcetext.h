#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The source folder's texts are UTF-8 with any line ends (LF, CR LF or CR); the database's are
// Windows-1251 with CR LF. A character the code page cannot hold is refused where it stands.

struct SourceLine {
    int number = 0;   ///< counted from 1
    std::string text; ///< UTF-8, without its line end
};

/// Reads a UTF-8 text file into lines. A byte-order mark at its head is dropped, as editors that
/// write one mean it. Throws SourceError when the file cannot be read, is larger than `ceiling`
/// bytes or is not UTF-8.
std::vector<SourceLine> readSourceLines(const std::filesystem::path &file, std::size_t ceiling);

/// A character as the builder's messages show it: «ǅ» U+01C5.
std::string describeCharacter(char32_t c);

/// The line in Windows-1251; throws SourceError naming the file, the line, the column and the
/// character when the code page cannot hold one of its characters.
std::string lineToCp1251(const std::filesystem::path &file, const SourceLine &line);
