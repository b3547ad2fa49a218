#include "content/database.h"

#include "content/cp1251.h"

#include <array>
#include <iterator>
#include <stdexcept>
#include <utility>

DatabasePath::DatabasePath(std::string formed, std::size_t protectedPrefix)
    : m_formed(std::move(formed)), m_protectedPrefix(protectedPrefix)
{
}

DatabasePath DatabasePath::fixed(std::string formed)
{
    // Read before the move, which may leave `formed` empty.
    const std::size_t whole = formed.size();
    return DatabasePath(std::move(formed), whole);
}

DatabasePath DatabasePath::inFolder(std::string_view folder, std::string_view name,
                                    std::string_view extension)
{
    std::string formed;
    formed.reserve(folder.size() + name.size() + extension.size());
    formed.append(folder).append(name).append(extension);
    return DatabasePath(std::move(formed), folder.size());
}

namespace {

// The names are written here in UTF-8; the database's paths are Windows-1251 bytes.
std::string cp1251(std::string_view utf8)
{
    // value() throws if a name has a character outside Windows-1251.
    return utf8ToCp1251(utf8).value();
}

// The folders in the database's code page, made once from the table.
const std::string &folderOf(CountryFile kind)
{
    static const auto folders = [] {
        std::array<std::string, std::size(CountryParts)> out;
        for (const CountryPart &part : CountryParts)
            out[static_cast<std::size_t>(part.kind)] = cp1251(part.folder);
        return out;
    }();
    return folders[static_cast<std::size_t>(kind)];
}

} // namespace

DatabasePath catalogueFile()
{
    // The top folder is spelled with a capital letter here alone; the lookup ignores case.
    return DatabasePath::fixed("Database\\countries.dat");
}

const CountryPart &countryPart(CountryFile kind)
{
    for (const CountryPart &part : CountryParts)
        if (part.kind == kind)
            return part;
    throw std::logic_error("a country file with no row in CountryParts");
}

const std::string &countryFolder(CountryFile kind)
{
    return folderOf(kind);
}

DatabasePath countryFile(CountryFile kind, std::string_view name)
{
    return DatabasePath::inFolder(folderOf(kind), name, countryPart(kind).extension);
}

DatabasePath articlesFolder()
{
    return DatabasePath::fixed(cp1251("database\\статьи"));
}

DatabasePath databaseFolder()
{
    return DatabasePath::fixed("database");
}
