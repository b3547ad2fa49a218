#pragma once

#include <cstddef>
#include <string>

/// How much text one article gives the index at most, and how many bytes of a file are read for
/// it: a huge or endless file costs no more than this.
inline constexpr std::size_t ArticleTextCeiling = 16u << 20;

/// The text of an article file, in UTF-8, for the index: a ".txt" as UTF-8 when it is valid UTF-8
/// and as Windows-1251 otherwise; a ".htm" or ".html" in the charset it declares, its tags,
/// scripts and styles dropped and its entities decoded; a ".pdf" through Poppler. Empty for every
/// other kind of file, for anything that is not a regular file (a folder, a FIFO, a device: none
/// is opened for reading), and for a file that cannot be read or parsed: such an article is found
/// by its name alone. `path` is the file system's own spelling; a symbolic link is not followed.
std::string articleText(const std::string &path, std::size_t ceiling = ArticleTextCeiling);

/// The kinds of article whose text is read, by the name's extension (letter case ignored).
enum class ArticleKind { Other, Text, Html, Pdf };
ArticleKind articleKind(const std::string &name);

/// Plain text of an HTML document (exposed for tests).
std::string htmlText(const std::string &bytes);
/// Plain text of a PDF document; empty when it is broken or locked (exposed for tests).
std::string pdfText(const std::string &bytes, std::size_t ceiling = ArticleTextCeiling);
/// A text file's bytes as UTF-8: as they are when valid UTF-8 (a byte-order mark dropped), else
/// read as Windows-1251. A multi-byte character cut by the ceiling does not make it Windows-1251.
std::string plainText(std::string bytes, bool cut);
