#include "content/database.h"

#include "content/cp1251.h"

#include <utility>

DatabasePath::DatabasePath(std::string formed, std::size_t protectedPrefix)
    : m_formed(std::move(formed)), m_protectedPrefix(protectedPrefix)
{
}

DatabasePath DatabasePath::fixed(std::string formed)
{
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
    return utf8ToCp1251(utf8).value();
}

struct Kind {
    std::string folder;
    const char *extension;
};

const Kind &kindOf(CountryFile kind)
{
    static const Kind kinds[] = {
        {cp1251("database\\карты\\"), ".bmp"},  {cp1251("database\\флаги\\"), ".bmp"},
        {cp1251("database\\гербы\\"), ".bmp"},  {cp1251("database\\гимны\\"), ".mid"},
        {cp1251("database\\страны\\"), ".txt"},
    };
    return kinds[static_cast<int>(kind)];
}

} // namespace

DatabasePath catalogueFile()
{
    // The top folder is spelled with a capital letter here alone; the lookup ignores case.
    return DatabasePath::fixed("Database\\countries.dat");
}

const std::string &countryFolder(CountryFile kind)
{
    return kindOf(kind).folder;
}

DatabasePath countryFile(CountryFile kind, std::string_view name)
{
    const Kind &k = kindOf(kind);
    return DatabasePath::inFolder(k.folder, name, k.extension);
}

DatabasePath articlesFolder()
{
    return DatabasePath::fixed(cp1251("database\\статьи"));
}

DatabasePath databaseFolder()
{
    return DatabasePath::fixed("database");
}
