#include "dbbuild.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <stdio.h> // renameat2
#include <unistd.h>

#include "anthem.h"
#include "content/cp1251.h"
#include "content/database.h"
#include "content/dbpath.h"
#include "dbcheck.h"
#include "panes.h"
#include "picture.h"
#include "sourceerror.h"
#include "sourcetext.h"

namespace fs = std::filesystem;

namespace {

// The source folder's own names.
constexpr const char *CatalogueName = "countries.txt";
constexpr const char *SourcesName = "sources.tsv";
constexpr const char *SourcesArticleName = "ИСТОЧНИКИ.txt";

// Ceilings on what is read of a source text, so that no source file makes memory grow without
// bound: each is a few times what the program reads of the text it becomes (a Windows-1251 byte
// takes at most three in UTF-8).
constexpr std::size_t CatalogueSourceCeiling = 4 * CatalogueCeiling;
constexpr std::size_t DescriptionSourceCeiling = 3 * DescriptionCeiling + 3;
constexpr std::size_t SourcesSourceCeiling = 16u << 20;

// A country's parts, in the order they are built and listed, with the names the source gives them.
struct Part {
    CountryFile kind;
    const char *name;
};
constexpr std::array<Part, 5> Parts = {{
    {CountryFile::Description, "описание"},
    {CountryFile::Map, "карта"},
    {CountryFile::Flag, "флаг"},
    {CountryFile::Arms, "герб"},
    {CountryFile::Anthem, "гимн"},
}};

struct Country {
    int slot = 0;                          ///< its place in the catalogue, from 1
    int line = 0;                          ///< its line in countries.txt
    std::string name;                      ///< UTF-8, as the source folder is named
    std::string cp1251;                    ///< as the database holds it
    std::map<CountryFile, fs::path> files; ///< the parts the source has
};

struct Credit {
    int line = 0;
    std::string source;
    std::string licence;
};

std::string lowerAscii(std::string text)
{
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A database path as a path below the folder that holds the database. The catalogue's path spells
// the top folder with a capital letter, which is one folder to the program's lookup; on disk every
// path goes into the one folder the others name.
std::string topFolder()
{
    const std::string articles = cp1251ToUtf8(articlesFolder().formed());
    return articles.substr(0, articles.find('\\'));
}

fs::path below(const fs::path &root, const std::string &formed)
{
    std::string native = cp1251ToUtf8(formed);
    std::replace(native.begin(), native.end(), '\\', '/');
    native = topFolder() + native.substr(std::min(native.find('/'), native.size()));
    return root / native;
}

// The longest folder prefix and extension of a country's files, which bound its name's length.
std::size_t longestFrame()
{
    std::size_t longest = 0;
    for (const Part &part : Parts)
        longest = std::max(longest, countryFile(part.kind, {}).formed().size());
    return longest;
}

// The extensions each part may have, in lower case.
bool acceptsExtension(CountryFile kind, const std::string &ext)
{
    switch (kind) {
    case CountryFile::Description:
        return ext == "txt";
    case CountryFile::Anthem:
        return isAnthemExtension(ext);
    default:
        return isPictureExtension(ext);
    }
}

const char *formatsOf(CountryFile kind)
{
    switch (kind) {
    case CountryFile::Description:
        return "a UTF-8 text, .txt";
    case CountryFile::Anthem:
        return "MIDI, .mid or .midi, or ABC notation, .abc";
    default:
        return "PNG, JPEG, SVG or BMP";
    }
}

const char *describe(CountryFile kind)
{
    switch (kind) {
    case CountryFile::Description:
        return "description";
    case CountryFile::Map:
        return "map";
    case CountryFile::Flag:
        return "flag";
    case CountryFile::Arms:
        return "coat of arms";
    case CountryFile::Anthem:
        break;
    }
    return "anthem";
}

// A folder's entry of this name, or else of the same name in other letter case, as the program
// matches names; of several such, the same one every time.
std::optional<fs::path> entryIgnoringCase(const fs::path &folder, const std::string &name)
{
    std::error_code error;
    if (fs::exists(fs::symlink_status(folder / name, error)))
        return folder / name;
    const std::u32string folded = foldedName(name);
    std::optional<std::string> found;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string entry = it->path().filename().string();
        if (foldedName(entry) == folded && (!found || entry < *found))
            found = entry;
    }
    if (!found)
        return std::nullopt;
    return folder / *found;
}

class Builder {
public:
    Builder(const fs::path &source, const fs::path &output, const BuildOptions &options)
        : m_source(source), m_output(output), m_options(options)
    {
    }

    void run()
    {
        readCatalogue();
        for (Country &country : m_countries)
            findParts(country);
        readSources();
        checkArticles();
        makeScratch();
        try {
            build();
            place();
        } catch (...) {
            removeScratch();
            throw;
        }
    }

private:
    // -- Reading the source ------------------------------------------------------------------

    void readCatalogue()
    {
        const fs::path file = m_source / CatalogueName;
        const std::size_t frame = longestFrame();
        std::map<std::u32string, int> seen;
        for (const SourceLine &line : readSourceLines(file, CatalogueSourceCeiling)) {
            if (line.text.empty() || line.text.front() == '#')
                continue;
            if (m_countries.size() == std::size_t(CountrySlots))
                throw SourceError(file, line.number, 0,
                                  "a country more than the catalogue holds: at most " +
                                      std::to_string(CountrySlots));
            checkName(file, line);
            Country country;
            country.slot = int(m_countries.size()) + 1;
            country.line = line.number;
            country.name = line.text;
            country.cp1251 = lineToCp1251(file, line);
            if (frame + country.cp1251.size() > MaxPathLength)
                throw SourceError(file, line.number, 0,
                                  "the name has " + std::to_string(country.cp1251.size()) +
                                      " characters; the database's paths allow at most " +
                                      std::to_string(MaxPathLength - frame));
            // Linux takes a file name of at most NAME_MAX bytes, the extension included.
            if (country.name.size() + 4 > NAME_MAX)
                throw SourceError(file, line.number, 0,
                                  "the name takes " + std::to_string(country.name.size()) +
                                      " bytes in UTF-8; a file name with its extension may take at most " +
                                      std::to_string(NAME_MAX));
            const auto [it, added] = seen.try_emplace(foldedName(country.name), line.number);
            if (!added)
                throw SourceError(file, line.number, 0,
                                  "«" + country.name + "» repeats the name of line " +
                                      std::to_string(it->second) +
                                      " (names are matched without regard to letter case)");
            m_countries.push_back(std::move(country));
        }
        if (m_countries.empty())
            throw SourceError(file, "names no country");
    }

    // A name is a file name of every country folder: one component, no control characters (a
    // Ctrl-Z at its start would end the catalogue, a NUL the path).
    static void checkName(const fs::path &file, const SourceLine &line)
    {
        if (line.text == "." || line.text == "..")
            throw SourceError(file, line.number, 1,
                              "«" + line.text + "» cannot be a country name: it names a folder");
        int column = 1;
        for (std::size_t pos = 0; pos < line.text.size(); ++column) {
            const char32_t c = decodeUtf8(line.text, pos);
            if (c < 0x20 || c == 0x7F)
                throw SourceError(file, line.number, column,
                                  describeCharacter(c) + " cannot be in a country name");
            if (c == '/' || c == '\\')
                throw SourceError(file, line.number, column,
                                  describeCharacter(c) +
                                      " cannot be in a country name: it separates folders");
        }
    }

    void findParts(Country &country)
    {
        const std::string where =
            " (" + std::string(CatalogueName) + " line " + std::to_string(country.line) + ")";
        const std::optional<fs::path> found = entryIgnoringCase(m_source, country.name);
        std::error_code error;
        if (!found || !fs::is_directory(*found, error))
            throw SourceError(m_source / country.name,
                              "no folder for the country «" + country.name + "»" + where);
        const fs::path &folder = *found;
        // In the order of their names, so that a fault between two files is told the same way
        // every time.
        std::vector<fs::path> entries;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            entries.push_back(it->path());
        if (error)
            throw SourceError(folder, "cannot list: " + error.message());
        std::sort(entries.begin(), entries.end());
        for (const fs::path &path : entries) {
            const std::string fileName = path.filename().string();
            const std::size_t dot = fileName.rfind('.');
            if (dot == std::string::npos || dot == 0)
                continue;
            const std::u32string stem = foldedName(fileName.substr(0, dot));
            const std::string ext = lowerAscii(fileName.substr(dot + 1));
            const auto part = std::find_if(Parts.begin(), Parts.end(),
                                           [&](const Part &p) { return stem == foldedName(p.name); });
            if (part == Parts.end())
                continue;
            if (!acceptsExtension(part->kind, ext))
                throw SourceError(path,
                                  std::string("is not a format the builder takes for the ") +
                                      describe(part->kind) + " (" + formatsOf(part->kind) + ")");
            if (!fs::is_regular_file(path, error))
                throw SourceError(path, "is not a regular file");
            const auto [known, added] = country.files.try_emplace(part->kind, path);
            if (!added)
                throw SourceError(path,
                                  std::string("a second ") + describe(part->kind) + " beside " +
                                      known->second.filename().string() + "; keep one");
        }
        for (const Part &part : Parts) {
            if (country.files.count(part.kind) ||
                (part.kind == CountryFile::Anthem && !hasAnthem(country.slot)))
                continue;
            throw SourceError(
                folder / (std::string(part.name) + (part.kind == CountryFile::Description ? ".txt" : ".*")),
                std::string("missing: the country's ") + describe(part.kind) + " (" + formatsOf(part.kind) +
                    ")");
        }
    }

    void readSources()
    {
        const fs::path file = m_source / SourcesName;
        std::map<std::u32string, std::size_t> byName;
        for (std::size_t i = 0; i < m_countries.size(); ++i)
            byName[foldedName(m_countries[i].name)] = i;
        for (const SourceLine &line : readSourceLines(file, SourcesSourceCeiling)) {
            if (line.text.empty() || line.text.front() == '#')
                continue;
            std::vector<std::string> fields;
            for (std::size_t start = 0;;) {
                const std::size_t tab = line.text.find('\t', start);
                fields.push_back(line.text.substr(start, tab - start));
                if (tab == std::string::npos)
                    break;
                start = tab + 1;
            }
            if (fields.size() != 4)
                throw SourceError(file, line.number, 0,
                                  "has " + std::to_string(fields.size()) +
                                      " fields; a line is country<TAB>part<TAB>source<TAB>licence");
            // A line with no country names a file of the database outside the countries' folders
            // (the catalogue, an article) by its path in the database.
            if (fields[0].empty()) {
                readFileCredit(file, line.number, fields);
                continue;
            }
            const auto country = byName.find(foldedName(fields[0]));
            if (country == byName.end())
                throw SourceError(file, line.number, 1,
                                  "«" + fields[0] + "» is no country of " + CatalogueName);
            const Country &c = m_countries[country->second];
            const auto part =
                std::find_if(Parts.begin(), Parts.end(), [&](const Part &p) { return fields[1] == p.name; });
            if (fields[1] != "*" && part == Parts.end())
                throw SourceError(file, line.number, 0,
                                  "«" + fields[1] +
                                      "» is no part; a part is описание, карта, флаг, герб, гимн or *");
            if (part != Parts.end() && !c.files.count(part->kind))
                throw SourceError(file, line.number, 0, "«" + c.name + "» has no " + part->name);
            if (fields[2].find_first_not_of(' ') == std::string::npos)
                throw SourceError(file, line.number, 0, "the source is empty");
            if (fields[3].find_first_not_of(' ') == std::string::npos)
                throw SourceError(file, line.number, 0, "the licence is empty");
            const auto [it, added] =
                m_credits.try_emplace({c.name, fields[1]}, Credit{line.number, fields[2], fields[3]});
            if (!added)
                throw SourceError(file, line.number, 0, "repeats line " + std::to_string(it->second.line));
        }
        for (const Country &c : m_countries) {
            for (const auto &[kind, path] : c.files) {
                if (!credit(c, kind))
                    throw SourceError(
                        path, std::string("no line in ") + SourcesName + " gives its source and licence");
            }
        }
    }

    void readFileCredit(const fs::path &file, int line, const std::vector<std::string> &fields)
    {
        const fs::path path(fields[1]);
        bool plain = !fields[1].empty() && path.is_relative();
        for (const fs::path &component : path)
            plain = plain && component != ".." && component != ".";
        if (!plain)
            throw SourceError(file, line, 2, "«" + fields[1] + "» is no path of a file in the database");
        if (fields[2].find_first_not_of(' ') == std::string::npos)
            throw SourceError(file, line, 0, "the source is empty");
        if (fields[3].find_first_not_of(' ') == std::string::npos)
            throw SourceError(file, line, 0, "the licence is empty");
        const auto [it, added] = m_fileCredits.try_emplace(fields[1], Credit{line, fields[2], fields[3]});
        if (!added)
            throw SourceError(file, line, 0, "repeats line " + std::to_string(it->second.line));
    }

    // Every file a line without a country names is one the database holds once it is built.
    void checkFileCredits() const
    {
        for (const auto &[path, c] : m_fileCredits) {
            std::error_code error;
            if (!fs::is_regular_file(m_scratch / topFolder() / path, error))
                throw SourceError(m_source / SourcesName, c.line, 2,
                                  "«" + path + "» is no file of the database built");
        }
    }

    const Credit *credit(const Country &country, CountryFile kind) const
    {
        const auto part =
            std::find_if(Parts.begin(), Parts.end(), [&](const Part &p) { return p.kind == kind; });
        for (const std::string &key : {std::string(part->name), std::string("*")}) {
            if (const auto it = m_credits.find({country.name, key}); it != m_credits.end())
                return &it->second;
        }
        return nullptr;
    }

    fs::path sourceArticles() const
    {
        // The source's articles folder is named as the database's.
        const std::string articles = cp1251ToUtf8(articlesFolder().formed());
        return m_source / articles.substr(articles.rfind('\\') + 1);
    }

    void checkArticles() const
    {
        const fs::path folder = sourceArticles();
        std::error_code error;
        if (!fs::exists(fs::symlink_status(folder, error)))
            return;
        if (!fs::is_directory(folder, error))
            throw SourceError(folder, "is not a folder");
        if (fs::exists(fs::symlink_status(folder / SourcesArticleName, error)))
            throw SourceError(folder / SourcesArticleName,
                              "would be replaced by the list of sources the builder writes there; rename it");
    }

    // -- Building ----------------------------------------------------------------------------

    void makeScratch()
    {
        std::error_code error;
        const fs::file_status status = fs::status(m_output, error);
        if (!fs::exists(status)) {
            if (!fs::create_directory(m_output, error))
                throw std::runtime_error(m_output.string() + ": cannot make the folder: " + error.message());
            m_madeOutput = true;
        } else if (!fs::is_directory(status)) {
            throw std::runtime_error(m_output.string() + ": is not a folder");
        }
        // Beside the database it replaces, so that it is renamed into place on the same file system.
        std::string pattern = (m_output / ".stranarium-dbbuild-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            const int e = errno;
            if (m_madeOutput)
                fs::remove(m_output, error);
            throw std::runtime_error(m_output.string() +
                                     ": cannot make a folder to build in: " + std::strerror(e));
        }
        m_scratch = pattern;
    }

    void removeScratch() noexcept
    {
        std::error_code error;
        if (!m_scratch.empty())
            fs::remove_all(m_scratch, error);
        if (m_madeOutput)
            fs::remove(m_output, error);
    }

    void step(const std::string &what)
    {
        if (m_options.interrupted && *m_options.interrupted)
            throw std::runtime_error("interrupted");
        if (m_options.progress)
            m_options.progress(m_done, m_steps, what);
        ++m_done;
    }

    void build()
    {
        const fs::path work = m_scratch / "work";
        fs::create_directories(work);
        for (const Part &part : Parts)
            fs::create_directories(below(m_scratch, countryFolder(part.kind)));
        fs::create_directories(below(m_scratch, articlesFolder().formed()));

        m_steps = int(m_countries.size()) + 3;
        std::string catalogue;
        for (const Country &country : m_countries) {
            step(country.name);
            try {
                buildCountry(country, work);
            } catch (const SourceError &) {
                // A signal that ends abc2midi as well is no fault of the source.
                if (m_options.interrupted && *m_options.interrupted)
                    throw std::runtime_error("interrupted");
                throw;
            }
            catalogue += country.cp1251 + "\r\n";
        }
        writeFile(below(m_scratch, catalogueFile().formed()), catalogue);
        fs::remove_all(work);

        step("articles");
        copyArticles();

        checkFileCredits();

        step("check");
        const std::vector<DbProblem> problems = checkDatabase(m_scratch.string());
        if (!problems.empty()) {
            std::string message = "the database built fails its check:";
            for (const DbProblem &p : problems)
                message += "\n  " + formatProblem(p);
            throw std::runtime_error(message);
        }
        step("placing");
    }

    void buildCountry(const Country &country, const fs::path &work)
    {
        for (const auto &[kind, source] : country.files) {
            const fs::path target = below(m_scratch, countryFile(kind, country.cp1251).formed());
            switch (kind) {
            case CountryFile::Description:
                writeFile(target, description(source));
                break;
            case CountryFile::Anthem:
                convertAnthem(source, target, work, m_options.interrupted);
                break;
            default:
                convertPicture(source, target, paneFor(kind));
                break;
            }
        }
    }

    static std::string description(const fs::path &file)
    {
        std::string text;
        for (const SourceLine &line : readSourceLines(file, DescriptionSourceCeiling)) {
            // The program's reader ends the text at a Ctrl-Z that starts a line.
            if (!line.text.empty() && line.text.front() == '\x1A')
                throw SourceError(file, line.number, 1,
                                  describeCharacter(0x1A) + " would end the description here");
            text += lineToCp1251(file, line);
            text += "\r\n";
        }
        if (text.size() > DescriptionCeiling)
            throw SourceError(file,
                              "is " + std::to_string(text.size()) +
                                  " bytes in Windows-1251; the program reads at most " +
                                  std::to_string(DescriptionCeiling >> 20) + " MiB of a description");
        return text;
    }

    static void writeFile(const fs::path &target, const std::string &bytes)
    {
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.close();
        if (!out)
            throw std::runtime_error(target.string() + ": cannot write");
    }

    void copyArticles() const
    {
        const fs::path source = sourceArticles();
        const fs::path target = below(m_scratch, articlesFolder().formed());
        std::error_code error;
        if (fs::exists(fs::symlink_status(source, error))) {
            // Names and contents as they are; a link inside stays a link. The folder itself may be
            // a link: its contents are copied, so that the list of sources is not written through it.
            try {
                fs::copy(fs::canonical(source), target,
                         fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            } catch (const fs::filesystem_error &e) {
                throw SourceError(e.path1().empty() ? source : e.path1(),
                                  "cannot copy: " + e.code().message());
            }
        }
        writeFile(target / SourcesArticleName, sourcesArticle());
    }

    std::string sourcesArticle() const
    {
        std::string text =
            "Источники и лицензии\n\nОткуда взята каждая часть этой базы и на каких условиях.\n";
        for (const Country &country : m_countries) {
            text += "\n" + country.name + "\n";
            for (const Part &part : Parts) {
                if (!country.files.count(part.kind))
                    continue;
                const Credit *c = credit(country, part.kind);
                text +=
                    "    " + std::string(part.name) + ": " + c->source + "; лицензия: " + c->licence + "\n";
            }
        }
        if (!m_fileCredits.empty()) {
            text += "\nКаталог и статьи\n";
            for (const auto &[path, c] : m_fileCredits)
                text += "    " + path + ": " + c.source + "; лицензия: " + c.licence + "\n";
        }
        return text;
    }

    // -- Putting it in place -----------------------------------------------------------------

    // The database the output folder holds already: the program finds its folder whatever its
    // letter case, and takes the exact spelling first.
    std::optional<std::string> existingDatabase() const
    {
        const std::optional<fs::path> found = entryIgnoringCase(m_output, topFolder());
        if (!found)
            return std::nullopt;
        return found->filename().string();
    }

    void place()
    {
        const fs::path built = m_scratch / topFolder();
        const std::optional<std::string> existing = existingDatabase();
        if (existing && !m_options.force)
            throw std::runtime_error((m_output / *existing).string() +
                                     ": the folder holds a database already; --force replaces it");
        if (!existing) {
            if (std::rename(built.c_str(), (m_output / topFolder()).c_str()) != 0)
                throw std::runtime_error((m_output / topFolder()).string() +
                                         ": cannot put the database in place: " + std::strerror(errno));
        } else {
            exchange(built, m_output / *existing);
        }
        m_madeOutput = false;
        // The old database is what is left in the scratch folder now.
        std::error_code error;
        fs::remove_all(m_scratch, error);
        if (error)
            std::fprintf(stderr, "stranarium-dbbuild: %s: cannot remove the replaced database: %s\n",
                         m_scratch.c_str(), error.message().c_str());
        m_scratch.clear();
    }

    // Swaps the new database with the old in one step where the file system can; else the old
    // goes aside, the new in, and the old back should that fail.
    void exchange(const fs::path &built, const fs::path &target)
    {
        if (::renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0)
            return;
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            throw std::runtime_error(target.string() +
                                     ": cannot replace the database: " + std::strerror(errno));
        const fs::path aside = m_scratch / "previous";
        if (std::rename(target.c_str(), aside.c_str()) != 0)
            throw std::runtime_error(target.string() +
                                     ": cannot move the database aside: " + std::strerror(errno));
        if (std::rename(built.c_str(), target.c_str()) != 0) {
            const int e = errno;
            if (std::rename(aside.c_str(), target.c_str()) != 0) {
                // The old database is all there is now: the scratch folder is kept for it.
                m_scratch.clear();
                m_madeOutput = false;
                throw std::runtime_error(target.string() +
                                         ": cannot put the database in place, and the one it " +
                                         "replaces is left in " + aside.string() + ": " + std::strerror(e));
            }
            throw std::runtime_error(target.string() +
                                     ": cannot put the database in place: " + std::strerror(e));
        }
    }

    fs::path m_source;
    fs::path m_output;
    const BuildOptions &m_options;
    std::vector<Country> m_countries;
    std::map<std::pair<std::string, std::string>, Credit> m_credits; ///< by country and part (or "*")
    std::map<std::string, Credit> m_fileCredits; ///< by path in the database, for files of no country
    fs::path m_scratch;
    bool m_madeOutput = false;
    int m_done = 0;
    int m_steps = 0;
};

} // namespace

void buildDatabase(const fs::path &source, const fs::path &output, const BuildOptions &options)
{
    Builder(source, output, options).run();
}
