#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The content database's layout, in one place: the catalogue, the five files of every country,
// the articles folder, the 32 slots of the names table and which slot has an anthem. Paths are
// formed by plain joining, Windows-style: a fixed folder prefix, a name and an extension, in
// Windows-1251 bytes with backslash separators, relative to the current directory (dbpath.h turns
// them into files on disk).

/// A database path as formed, and how much of it is the program's own. The protected prefix is
/// the fixed folder part: ".." in what follows it may not climb above it. Every way of making one
/// says what is protected, so the guard against names that climb out of their folder cannot be
/// left out by omission.
class DatabasePath {
public:
    /// A formed path whose first `protectedPrefix` bytes are a fixed folder prefix. With 0 nothing
    /// may climb above the path's own start.
    DatabasePath(std::string formed, std::size_t protectedPrefix);

    /// A path the program writes whole (no part of it comes from the database): nothing to guard.
    static DatabasePath fixed(std::string formed);
    /// A fixed folder prefix, ending in its separator, then a name from the database and an
    /// extension, joined with nothing in between; the prefix is protected.
    static DatabasePath inFolder(std::string_view folder, std::string_view name, std::string_view extension);

    const std::string &formed() const { return m_formed; }
    std::size_t protectedPrefix() const { return m_protectedPrefix; }

private:
    std::string m_formed;
    std::size_t m_protectedPrefix;
};

/// The names table has this many slots, 1 to 32: further catalogue lines have none.
inline constexpr int CountrySlots = 32;

/// The five files of a country, named after it.
enum class CountryFile { Map, Flag, Arms, Anthem, Description };

/// What the main window shows a country's part in.
enum class ShownIn {
    Picture, ///< a picture pane: the map in Image1, the flag in Image2, the coat of arms in Image3
    Player,  ///< the anthem player MediaPlayer1, for every country but the first
    Text,    ///< the description pane Memo1, its lines joined into one paragraph
};

/// A country's part: its kind, its folder prefix and extension (UTF-8 here; countryFolder() gives
/// the database's Windows-1251 form) and what shows it.
struct CountryPart {
    CountryFile kind;
    const char *folder;
    const char *extension;
    ShownIn shownIn;
};

/// A country's parts in the order the country page loads them, the checker checks them and the
/// builder builds them: the three pictures, the anthem, the description. A part is added here, in
/// its place in that order, and the three follow.
inline constexpr CountryPart CountryParts[] = {
    {CountryFile::Map, "database\\карты\\", ".bmp", ShownIn::Picture},
    {CountryFile::Flag, "database\\флаги\\", ".bmp", ShownIn::Picture},
    {CountryFile::Arms, "database\\гербы\\", ".bmp", ShownIn::Picture},
    {CountryFile::Anthem, "database\\гимны\\", ".mid", ShownIn::Player},
    {CountryFile::Description, "database\\страны\\", ".txt", ShownIn::Text},
};

/// A part's row of CountryParts.
const CountryPart &countryPart(CountryFile kind);

/// The catalogue, "Database\countries.dat": one country name per line.
DatabasePath catalogueFile();

/// The folder prefix of a kind of country file ("database\карты\" ...), in Windows-1251.
const std::string &countryFolder(CountryFile kind);

/// A country's file: its kind's folder prefix, the name exactly as read, the kind's extension.
DatabasePath countryFile(CountryFile kind, std::string_view name);

/// The articles folder, "database\статьи".
DatabasePath articlesFolder();

/// The database's own folder, "database", which holds all of the above.
DatabasePath databaseFolder();

/// What the readers read at most of the catalogue and of a description, so that no file of the
/// database can make memory grow without bound. A description is held whole twice while a country
/// is switched (the one on view and the new one), and once more in UTF-16 and in UTF-8 while a
/// selection of all of it is copied: 32 MiB keeps all of that under 200 MiB, and is still thousands
/// of times the size of any real country's description. The catalogue holds 32 names, each of which
/// must fit in a path of 259 characters, some 8 KB in all; 2 MiB leaves room for far longer names,
/// which then fail on their own as the path they form is too long.
inline constexpr std::size_t DescriptionCeiling = 32u << 20;
inline constexpr std::size_t CatalogueCeiling = 2u << 20;

/// Whether the country of this slot has its anthem opened: every one but the first.
constexpr bool hasAnthem(int slot)
{
    return slot != 1;
}
