#include "dbbuild.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/types.h>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <ctime>
#include <fcntl.h>
#include <stdio.h> // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include "anthem.h"
#include "content/cp1251.h"
#include "content/database.h"
#include "content/dbpath.h"
#include "dbcheck.h"
#include "panes.h"
#include "picture.h"
#include "sourceerror.h"
#include "messages.h"
#include "nearmiss.h"
#include "sourcefile.h"
#include "sourcetext.h"
#include "trash.h"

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

// The builder's own columns of a country's parts (the database's are content's CountryParts): the
// name the source gives a part, its file's stem and its word in sources.tsv; what a message calls
// it; the source formats it takes. In the order the list of sources gives them.
struct SourcePart {
    CountryFile kind;
    const char *name;
    const char *what;
    const char *formats;
    bool (*accepts)(const std::string &lowerCaseExtension);
};
const std::array<SourcePart, 5> SourceParts = {{
    {CountryFile::Description, "описание", QT_TRANSLATE_NOOP("DbBuild", "description"),
     QT_TRANSLATE_NOOP("DbBuild", "a UTF-8 text, .txt"), [](const std::string &ext) { return ext == "txt"; }},
    {CountryFile::Map, "карта", QT_TRANSLATE_NOOP("DbBuild", "map"),
     QT_TRANSLATE_NOOP("DbBuild", "PNG, JPEG, SVG or BMP"), isPictureExtension},
    {CountryFile::Flag, "флаг", QT_TRANSLATE_NOOP("DbBuild", "flag"),
     QT_TRANSLATE_NOOP("DbBuild", "PNG, JPEG, SVG or BMP"), isPictureExtension},
    {CountryFile::Arms, "герб", QT_TRANSLATE_NOOP("DbBuild", "coat of arms"),
     QT_TRANSLATE_NOOP("DbBuild", "PNG, JPEG, SVG or BMP"), isPictureExtension},
    {CountryFile::Anthem, "гимн", QT_TRANSLATE_NOOP("DbBuild", "anthem"),
     QT_TRANSLATE_NOOP("DbBuild", "MIDI, .mid or .midi, or ABC notation, .abc"), isAnthemExtension},
}};

std::string whatOf(const SourcePart &part)
{
    return say(DbBuild::tr(part.what));
}

std::string formatsOf(const SourcePart &part)
{
    return say(DbBuild::tr(part.formats));
}

const SourcePart &sourcePart(CountryFile kind)
{
    return *std::find_if(SourceParts.begin(), SourceParts.end(),
                         [&](const SourcePart &p) { return p.kind == kind; });
}

// The parts' words, as a message lists them: "описание, карта, флаг, герб, гимн".
std::string partNames()
{
    std::string out;
    for (const SourcePart &part : SourceParts)
        out += (out.empty() ? "" : ", ") + std::string(part.name);
    return out;
}

struct Country {
    int slot = 0;                          ///< its place in the catalogue, from 1
    int line = 0;                          ///< its line in countries.txt
    std::string name;                      ///< UTF-8, as the source folder is named
    std::string cp1251;                    ///< as the database holds it
    std::map<CountryFile, fs::path> files; ///< the parts the source has
    bool usable = true;                    ///< its name makes files, and its folder is there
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
    for (const CountryPart &part : CountryParts)
        longest = std::max(longest, countryFile(part.kind, {}).formed().size());
    return longest;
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

// -- The folders builds work in -------------------------------------------------------------
//
// A build works in OUTPUT/.stranarium-dbbuild-PID-START-XXXXXX, named after its process and the
// time the process started (as /proc tells it, which a later process of the same number does not
// share), so that the next build can tell the folders of builds that were killed from those of
// builds still running.

const std::string LeftoverPrefix = ".stranarium-dbbuild-";
constexpr const char *ReplacedFolder = "replaced";

// A process's start, in clock ticks since the system started; nothing when it is not running.
std::optional<unsigned long long> processStart(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return std::nullopt;
    // After the name in parentheses (which may hold anything): state, then field 22 is the start.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 22)
            return std::stoull(field);
    }
    return std::nullopt;
}

std::string thisBuilder()
{
    return std::to_string(::getpid()) + "-" + std::to_string(processStart(::getpid()).value_or(0));
}

// Whether a folder's name is a build's working folder, and that build no longer runs.
bool isLeftover(const std::string &name)
{
    // Without /proc every build would seem to have gone: none is taken for one.
    if (name.compare(0, LeftoverPrefix.size(), LeftoverPrefix) != 0 || !processStart(::getpid()))
        return false;
    unsigned long long pid = 0, start = 0;
    char rest[16] = {};
    if (std::sscanf(name.c_str() + LeftoverPrefix.size(), "%llu-%llu-%15s", &pid, &start, rest) != 3 ||
        std::strlen(rest) != 6 || pid == 0 || pid > unsigned(INT_MAX))
        return false;
    const std::optional<unsigned long long> running = processStart(pid_t(pid));
    return !running || *running != start;
}

// Removes the working folders of builds into `output` that no longer run, after putting back a
// database one of them had moved aside and not replaced. Returns what it did, a line each; a
// folder removed only when `toldRemoved`.
std::vector<std::string> cleanLeftovers(const fs::path &output, bool toldRemoved)
{
    std::vector<std::string> done;
    std::error_code error;
    for (fs::directory_iterator it(output, error), end; !error && it != end; it.increment(error)) {
        const fs::path folder = it->path();
        if (!isLeftover(folder.filename().string()) || !fs::is_directory(fs::symlink_status(folder)))
            continue;
        std::error_code e;
        for (fs::directory_iterator old(folder / ReplacedFolder, e), last; !e && old != last;
             old.increment(e)) {
            const fs::path back = output / old->path().filename();
            if (entryIgnoringCase(output, topFolder()))
                break;
            if (std::rename(old->path().c_str(), back.c_str()) == 0)
                done.push_back(say(DbBuild::tr("put back the database a stopped build had moved aside: %1"),
                                   printable(back.string())));
        }
        // Killed once the new database was in place: the old one goes where it would have gone.
        if (const auto old = entryIgnoringCase(folder / ReplacedFolder, topFolder())) {
            if (!moveToTrash(*old, output / old->filename())) {
                done.push_back(say(DbBuild::tr("kept %1: it holds a replaced database, and there is no trash "
                                               "on its volume"),
                                   printable(folder.string())));
                continue;
            }
        }
        fs::remove_all(folder, e);
        if (e)
            done.push_back(say(DbBuild::tr("cannot remove %1: %2"), printable(folder.string()), e.message()));
        else if (toldRemoved)
            done.push_back(
                say(DbBuild::tr("removed %1, left by a build that was stopped"), printable(folder.string())));
    }
    return done;
}

class Builder {
public:
    Builder(const fs::path &source, const fs::path &output, const BuildOptions &options)
        : m_source(source), m_output(output), m_options(options), m_root(source)
    {
    }

    BuildSummary run()
    {
        const Watchdog watchdog(*this);
        if (m_options.interrupted && *m_options.interrupted)
            throw std::runtime_error(say(DbBuild::tr("interrupted")));
        try {
            readCatalogue();
        } catch (const SourceError &e) {
            // Without the catalogue there is nothing to check the rest against.
            m_faults.push_back(e.what());
            throw SourceFaults(m_faults);
        }
        for (Country &country : m_countries)
            attempt([&] { findParts(country); });
        attempt([&] { readSources(); });
        attempt([&] { checkArticles(); });
        warnOfLeftOutFolders();
        {
            const std::lock_guard<std::mutex> lock(m_cleaning);
            makeScratch();
        }
        try {
            build();
            if (!m_faults.empty())
                throw SourceFaults(m_faults);
            const std::lock_guard<std::mutex> lock(m_cleaning);
            place();
            m_finished = true;
        } catch (...) {
            const std::lock_guard<std::mutex> lock(m_cleaning);
            removeScratch();
            m_finished = true;
            throw;
        }
        return m_summary;
    }

private:
    // Runs one check; a fault it finds is kept, and the checks go on.
    template <typename Check> void attempt(Check check)
    {
        try {
            check();
        } catch (const SourceError &e) {
            m_faults.push_back(e.what());
        }
    }

    void warn(const fs::path &file, const std::string &what) const
    {
        if (m_options.warning)
            m_options.warning(file.string() + ": " + what);
    }

    // A step may take longer than a user waits after Ctrl-C (a large picture decoding): once the
    // build is asked to stop and has not within a second, this thread cleans up as the build
    // would and abandons it. Putting the database in place is never cut short.
    class Watchdog {
    public:
        explicit Watchdog(Builder &builder) : m_builder(builder)
        {
            if (builder.m_options.interrupted && builder.m_options.abandon)
                m_thread = std::thread([this] { watch(); });
        }
        ~Watchdog()
        {
            m_done = true;
            if (m_thread.joinable())
                m_thread.join();
        }
        Watchdog(const Watchdog &) = delete;
        Watchdog &operator=(const Watchdog &) = delete;

    private:
        void watch()
        {
            using namespace std::chrono;
            std::optional<steady_clock::time_point> asked;
            while (!m_done) {
                std::this_thread::sleep_for(milliseconds(20));
                if (!*m_builder.m_options.interrupted)
                    continue;
                if (!asked)
                    asked = steady_clock::now();
                if (steady_clock::now() - *asked < milliseconds(800))
                    continue;
                const std::lock_guard<std::mutex> lock(m_builder.m_cleaning);
                if (m_builder.m_finished || m_done)
                    return;
                m_builder.removeScratch();
                m_builder.m_options.abandon();
                return;
            }
        }

        Builder &m_builder;
        std::atomic<bool> m_done{false};
        std::thread m_thread;
    };

    // -- Reading the source ------------------------------------------------------------------

    void readCatalogue()
    {
        const fs::path file = m_source / CatalogueName;
        (void)m_root.resolve(file);
        const std::size_t frame = longestFrame();
        std::map<std::u32string, int> seen;
        int named = 0;
        for (const SourceLine &line : readSourceLines(file, CatalogueSourceCeiling)) {
            if (line.text.empty() || line.text.front() == '#')
                continue;
            if (++named == CountrySlots + 1)
                m_faults.push_back(
                    SourceError(
                        file, line.number, 0,
                        say(DbBuild::tr("a country more than the catalogue holds: at most %1"), CountrySlots))
                        .what());
            if (named > CountrySlots)
                continue;
            Country country;
            country.line = line.number;
            country.name = line.text;
            attempt([&] { checkLine(file, line, frame, country); });
            const auto [it, added] = seen.try_emplace(foldedName(country.name), line.number);
            if (!added) {
                m_faults.push_back(
                    SourceError(file, line.number, 0,
                                say(DbBuild::tr("«%1» repeats the name of line %2 (names are matched without "
                                                "regard to letter case)"),
                                    country.name, it->second))
                        .what());
                country.usable = false;
            }
            country.slot = int(m_countries.size()) + 1;
            m_countries.push_back(std::move(country));
        }
        if (m_countries.empty())
            throw SourceError(file, say(DbBuild::tr("names no country")));
    }

    // A name is a file name of every country folder: one component, no control characters (a
    // Ctrl-Z at its start would end the catalogue, a NUL the path), that fits the database's
    // paths and Linux's file names.
    static void checkLine(const fs::path &file, const SourceLine &line, std::size_t frame, Country &country)
    {
        country.usable = false;
        if (line.text == "." || line.text == "..")
            throw SourceError(
                file, line.number, 1,
                say(DbBuild::tr("«%1» cannot be a country name: it names a folder"), line.text));
        int column = 1;
        for (std::size_t pos = 0; pos < line.text.size(); ++column) {
            const char32_t c = decodeUtf8(line.text, pos);
            if (c < 0x20 || c == 0x7F)
                throw SourceError(file, line.number, column,
                                  say(DbBuild::tr("%1 cannot be in a country name"), describeCharacter(c)));
            if (c == '/' || c == '\\')
                throw SourceError(file, line.number, column,
                                  say(DbBuild::tr("%1 cannot be in a country name: it separates folders"),
                                      describeCharacter(c)));
        }
        country.cp1251 = lineToCp1251(file, line);
        if (frame + country.cp1251.size() > MaxPathLength)
            throw SourceError(
                file, line.number, 0,
                say(DbBuild::tr("the name has %1 characters; the database's paths allow at most %2"),
                    country.cp1251.size(), MaxPathLength - frame));
        // Linux takes a file name of at most NAME_MAX bytes, the extension included.
        if (country.name.size() + 4 > NAME_MAX)
            throw SourceError(
                file, line.number, 0,
                say(DbBuild::tr("the name takes %1 bytes in UTF-8; a file name with its extension "
                                "may take at most %2"),
                    country.name.size(), NAME_MAX));
        country.usable = true;
    }

    // The folders of the source, but the articles: where a country's folder is looked for.
    std::vector<std::string> sourceFolders() const
    {
        std::vector<std::string> out;
        std::error_code error;
        for (fs::directory_iterator it(m_source, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (name.front() != '.' && name != sourceArticles().filename().string() &&
                fs::is_directory(it->path(), error))
                out.push_back(name);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    void findParts(Country &country)
    {
        if (!country.usable)
            return;
        const std::optional<fs::path> found = entryIgnoringCase(m_source, country.name);
        std::error_code error;
        if (!found || !fs::is_directory(*found, error)) {
            country.usable = false;
            std::string why = say(DbBuild::tr("no folder for the country «%1»"), country.name);
            for (const std::string &folder : sourceFolders()) {
                const std::string miss = nearMiss(country.name, folder);
                if (!miss.empty()) {
                    why = say(DbBuild::tr("no folder «%1»; there is «%2» — %3"), country.name, folder, miss);
                    m_nearMisses.insert(foldedName(folder));
                    break;
                }
            }
            throw SourceError(m_source / country.name,
                              why + say(DbBuild::tr(" (%1 line %2)"), CatalogueName, country.line));
        }
        const fs::path &folder = *found;
        (void)m_root.resolve(folder);
        // In the order of their names, so that faults between files are told the same way every
        // time.
        std::vector<fs::path> entries;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            entries.push_back(it->path());
        if (error)
            throw SourceError(folder, say(DbBuild::tr("cannot list: %1"), error.message()));
        std::sort(entries.begin(), entries.end());
        std::set<CountryFile> offered; // parts with a file, taken or not
        for (const fs::path &path : entries) {
            const std::string fileName = path.filename().string();
            const std::size_t dot = fileName.rfind('.');
            if (dot == std::string::npos || dot == 0)
                continue;
            const std::u32string stem = foldedName(fileName.substr(0, dot));
            const std::string ext = lowerAscii(fileName.substr(dot + 1));
            const auto part = std::find_if(SourceParts.begin(), SourceParts.end(),
                                           [&](const SourcePart &p) { return stem == foldedName(p.name); });
            if (part == SourceParts.end())
                continue;
            offered.insert(part->kind);
            if (!part->accepts(ext)) {
                m_faults.push_back(SourceError(path,
                                               say(DbBuild::tr("is not a format the builder takes for the "
                                                               "%1 (%2)%3"),
                                                   whatOf(*part), formatsOf(*part), pictureRemedy(path, ext)))
                                       .what());
                continue;
            }
            try {
                (void)m_root.resolve(path);
            } catch (const SourceError &e) {
                m_faults.push_back(e.what());
                continue;
            }
            if (!fs::is_regular_file(path, error)) {
                m_faults.push_back(SourceError(path, say(DbBuild::tr("is not a regular file"))).what());
                continue;
            }
            const auto [known, added] = country.files.try_emplace(part->kind, path);
            if (!added)
                m_faults.push_back(SourceError(path,
                                               say(DbBuild::tr("a second %1 beside %2; keep one"),
                                                   whatOf(*part), known->second.filename()))
                                       .what());
        }
        for (const CountryPart &part : CountryParts) {
            if (country.files.count(part.kind) || offered.count(part.kind) ||
                (part.kind == CountryFile::Anthem && !hasAnthem(country.slot)))
                continue;
            const SourcePart &source = sourcePart(part.kind);
            m_faults.push_back(
                SourceError(
                    folder /
                        (std::string(source.name) + (part.kind == CountryFile::Description ? ".txt" : ".*")),
                    say(DbBuild::tr("missing: the country's %1 (%2)"), whatOf(source), formatsOf(source)))
                    .what());
        }
    }

    // A folder of the source that no catalogue line names is left out of the database: perhaps
    // on purpose, perhaps a name mistyped on either side.
    void warnOfLeftOutFolders() const
    {
        std::set<std::u32string> named;
        for (const Country &country : m_countries)
            named.insert(foldedName(country.name));
        for (const std::string &folder : sourceFolders()) {
            const std::u32string key = foldedName(folder);
            if (!named.count(key) && !m_nearMisses.count(key))
                warn(m_source / folder,
                     say(DbBuild::tr("no line of %1 names this folder; it is left out"), CatalogueName));
        }
    }

    void readSources()
    {
        const fs::path file = m_source / SourcesName;
        (void)m_root.resolve(file);
        std::map<std::u32string, std::size_t> byName;
        for (std::size_t i = 0; i < m_countries.size(); ++i)
            byName[foldedName(m_countries[i].name)] = i;
        for (const SourceLine &line : readSourceLines(file, SourcesSourceCeiling)) {
            if (line.text.empty() || line.text.front() == '#')
                continue;
            attempt([&] { readCredit(file, line, byName); });
        }
        for (const Country &c : m_countries) {
            for (const auto &[kind, path] : c.files) {
                if (!credit(c, kind))
                    m_faults.push_back(
                        SourceError(
                            path, say(DbBuild::tr("no line in %1 gives its source and licence"), SourcesName))
                            .what());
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
            throw SourceError(file, line, 2,
                              say(DbBuild::tr("«%1» is no path of a file in the database"), fields[1]));
        if (fields[2].find_first_not_of(' ') == std::string::npos)
            throw SourceError(file, line, 0, say(DbBuild::tr("the source is empty")));
        if (fields[3].find_first_not_of(' ') == std::string::npos)
            throw SourceError(file, line, 0, say(DbBuild::tr("the licence is empty")));
        const auto [it, added] = m_fileCredits.try_emplace(fields[1], Credit{line, fields[2], fields[3]});
        if (!added)
            throw SourceError(file, line, 0, say(DbBuild::tr("repeats line %1"), it->second.line));
    }

    // Every file a line without a country names is one the database holds once it is built.
    void checkFileCredits()
    {
        for (const auto &[path, c] : m_fileCredits) {
            std::error_code error;
            if (!fs::is_regular_file(m_scratch / topFolder() / path, error))
                m_faults.push_back(
                    SourceError(m_source / SourcesName, c.line, 2,
                                say(DbBuild::tr("«%1» is no file of the database built"), path))
                        .what());
        }
    }

    void readCredit(const fs::path &file, const SourceLine &line,
                    const std::map<std::u32string, std::size_t> &byName)
    {
        std::vector<std::string> fields;
        for (std::size_t start = 0;;) {
            const std::size_t tab = line.text.find('\t', start);
            fields.push_back(line.text.substr(start, tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        if (fields.size() != 4)
            throw SourceError(
                file, line.number, 0,
                say(DbBuild::tr("has %1 fields; a line is country<TAB>part<TAB>source<TAB>licence"),
                    fields.size()));
        // A line with no country names a file of the database outside the countries' folders
        // (the catalogue, an article) by its path in the database.
        if (fields[0].empty()) {
            readFileCredit(file, line.number, fields);
            return;
        }
        const auto country = byName.find(foldedName(fields[0]));
        if (country == byName.end())
            throw SourceError(file, line.number, 1,
                              say(DbBuild::tr("«%1» is no country of %2"), fields[0], CatalogueName));
        const Country &c = m_countries[country->second];
        const auto part = std::find_if(SourceParts.begin(), SourceParts.end(),
                                       [&](const SourcePart &p) { return fields[1] == p.name; });
        if (fields[1] != "*" && part == SourceParts.end())
            throw SourceError(file, line.number, 0,
                              say(DbBuild::tr("«%1» is no part; a part is %2 or *"), fields[1], partNames()));
        // A part the folder lacks is a fault of the folder, told there.
        if (part != SourceParts.end() && c.usable && !c.files.count(part->kind) && !partFaulty(c, part->kind))
            throw SourceError(file, line.number, 0, say(DbBuild::tr("«%1» has no %2"), c.name, part->name));
        if (fields[2].find_first_not_of(' ') == std::string::npos)
            throw SourceError(file, line.number, 0, say(DbBuild::tr("the source is empty")));
        if (fields[3].find_first_not_of(' ') == std::string::npos)
            throw SourceError(file, line.number, 0, say(DbBuild::tr("the licence is empty")));
        const auto [it, added] =
            m_credits.try_emplace({c.name, fields[1]}, Credit{line.number, fields[2], fields[3]});
        if (!added)
            throw SourceError(file, line.number, 0, say(DbBuild::tr("repeats line %1"), it->second.line));
    }

    // Whether a fault was told of a country's part file already (a format not taken, a second one).
    bool partFaulty(const Country &country, CountryFile kind) const
    {
        const std::optional<fs::path> folder = entryIgnoringCase(m_source, country.name);
        if (!folder)
            return true;
        const std::string stem = (*folder / sourcePart(kind).name).string();
        return std::any_of(m_faults.begin(), m_faults.end(), [&](const std::string &fault) {
            return fault.compare(0, stem.size(), stem) == 0;
        });
    }

    const Credit *credit(const Country &country, CountryFile kind) const
    {
        for (const std::string &key : {std::string(sourcePart(kind).name), std::string("*")}) {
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
        const fs::path resolved = m_root.resolve(folder);
        if (resolved.empty())
            return;
        std::error_code error;
        if (!fs::is_directory(resolved, error))
            throw SourceError(folder, say(DbBuild::tr("is not a folder")));
        if (fs::exists(fs::symlink_status(folder / SourcesArticleName, error)))
            throw SourceError(
                folder / SourcesArticleName,
                say(DbBuild::tr("would be replaced by the list of sources the builder writes there; "
                                "rename it")));
        std::vector<fs::path> within{resolved};
        walkArticles(folder, nullptr, within);
    }

    // The articles below `folder` (as the source names it), checked, and copied below `target`
    // when there is one: files and folders only, a link inside the source folder as what it
    // leads to. `within` holds the folders being walked, links followed, so that a link to one of
    // them is told rather than followed for ever.
    void walkArticles(const fs::path &folder, const fs::path *target, std::vector<fs::path> &within) const
    {
        std::vector<fs::path> entries;
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            entries.push_back(it->path());
        if (error)
            throw SourceError(folder, say(DbBuild::tr("cannot list: %1"), error.message()));
        std::sort(entries.begin(), entries.end());
        for (const fs::path &entry : entries) {
            const fs::path resolved = m_root.resolve(entry);
            struct stat st {};
            if (::stat(resolved.c_str(), &st) != 0)
                throw SourceError(entry, say(DbBuild::tr("cannot read: %1"), std::strerror(errno)));
            const fs::path copy = target ? *target / entry.filename() : fs::path();
            if (S_ISDIR(st.st_mode)) {
                if (std::any_of(within.begin(), within.end(), [&](const fs::path &f) {
                        return std::mismatch(resolved.begin(), resolved.end(), f.begin(), f.end()).first ==
                            resolved.end();
                    }))
                    throw SourceError(entry,
                                      say(DbBuild::tr("is a link to a folder that holds it: the articles "
                                                      "would be copied without end")));
                if (target && ::mkdir(copy.c_str(), 0755) != 0)
                    throw std::runtime_error(say(DbBuild::tr("%1: cannot make the folder: %2"),
                                                 printable(copy.string()), std::strerror(errno)));
                within.push_back(resolved);
                walkArticles(entry, target ? &copy : nullptr, within);
                within.pop_back();
            } else if (S_ISREG(st.st_mode)) {
                if (target)
                    copyFile(resolved, entry, copy);
            } else {
                throw SourceError(entry,
                                  say(DbBuild::tr("is not a regular file or a folder (a FIFO, a device or a "
                                                  "socket); the articles are files and folders only")));
            }
        }
    }

    // Copies a regular file, a piece at a time, whatever its size.
    static void copyFile(const fs::path &file, const fs::path &reported, const fs::path &target)
    {
        const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        struct stat st {};
        if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
            const int e = in < 0 ? errno : EINVAL;
            if (in >= 0)
                ::close(in);
            throw SourceError(reported, say(DbBuild::tr("cannot read: %1"), std::strerror(e)));
        }
        const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (out < 0) {
            const int e = errno;
            ::close(in);
            throw std::runtime_error(
                say(DbBuild::tr("%1: cannot write: %2"), printable(target.string()), std::strerror(e)));
        }
        std::vector<char> buffer(1u << 20);
        for (;;) {
            const ssize_t n = ::read(in, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                const int e = errno;
                ::close(in);
                ::close(out);
                throw SourceError(reported, say(DbBuild::tr("cannot read: %1"), std::strerror(e)));
            }
            if (n == 0)
                break;
            if (const int e = writeAll(out, std::string_view(buffer.data(), std::size_t(n)))) {
                ::close(in);
                ::close(out);
                throw std::runtime_error(
                    say(DbBuild::tr("%1: cannot write: %2"), printable(target.string()), std::strerror(e)));
            }
        }
        ::close(in);
        if (::close(out) != 0)
            throw std::runtime_error(
                say(DbBuild::tr("%1: cannot write: %2"), printable(target.string()), std::strerror(errno)));
    }

    // -- Building ----------------------------------------------------------------------------

    void makeScratch()
    {
        std::error_code error;
        if (::mkdir(m_output.c_str(), 0777) == 0) {
            m_madeOutput = true;
        } else if (errno != EEXIST) {
            // The reason read at once, before any other call may change it.
            const int e = errno;
            throw std::runtime_error(say(DbBuild::tr("%1: cannot make the folder: %2"),
                                         printable(m_output.string()), std::strerror(e)));
        }
        // There already, or made meanwhile by a build at the same time.
        if (!m_madeOutput && !fs::is_directory(m_output, error))
            throw std::runtime_error(say(DbBuild::tr("%1: is not a folder"), printable(m_output.string())));
        for (const std::string &line : cleanLeftovers(m_output, false))
            std::fprintf(stderr, "stranarium-dbbuild: %s\n", line.c_str());
        // Beside the database it replaces, so that it is renamed into place on the same file system.
        std::string pattern = (m_output / (LeftoverPrefix + thisBuilder() + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) {
            const int e = errno;
            if (m_madeOutput)
                fs::remove(m_output, error);
            throw std::runtime_error(say(DbBuild::tr("%1: cannot make a folder to build in: %2"),
                                         printable(m_output.string()), std::strerror(e)));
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
            throw std::runtime_error(say(DbBuild::tr("interrupted")));
        if (m_options.progress)
            m_options.progress(m_done, m_steps, what);
        ++m_done;
    }

    // Every country is converted even once a fault is found, for the faults only converting
    // finds; the catalogue, the articles and the check wait for a source without faults.
    void build()
    {
        const fs::path work = m_scratch / "work";
        fs::create_directories(work);
        for (const CountryPart &part : CountryParts)
            fs::create_directories(below(m_scratch, countryFolder(part.kind)));
        fs::create_directories(below(m_scratch, articlesFolder().formed()));

        m_steps = int(m_countries.size()) + 3;
        std::string catalogue;
        for (const Country &country : m_countries) {
            step(country.name);
            if (country.usable)
                buildCountry(country, work);
            catalogue += country.cp1251 + "\r\n";
        }
        if (!m_faults.empty())
            return;
        writeBuiltFile(below(m_scratch, catalogueFile().formed()), catalogue);
        fs::remove_all(work);

        step(say(DbBuild::tr("articles")));
        copyArticles();

        checkFileCredits();
        if (!m_faults.empty())
            return;

        step(say(DbBuild::tr("check")));
        const std::vector<DbProblem> problems = checkDatabase(m_scratch.string());
        if (!problems.empty()) {
            std::string message = say(DbBuild::tr("the database built fails its check:"));
            for (const DbProblem &p : problems)
                message += "\n  " + formatProblem(p);
            throw std::runtime_error(message);
        }
        step(say(DbBuild::tr("placing")));
        summarise();
    }

    void buildCountry(const Country &country, const fs::path &work)
    {
        const auto warning = [this](const fs::path &file, const std::string &what) { warn(file, what); };
        for (const CountryPart &part : CountryParts) {
            const auto source = country.files.find(part.kind);
            if (source == country.files.end())
                continue;
            const fs::path target = below(m_scratch, countryFile(part.kind, country.cp1251).formed());
            try {
                switch (part.shownIn) {
                case ShownIn::Text:
                    writeBuiltFile(target, description(source->second));
                    break;
                case ShownIn::Player:
                    convertAnthem(source->second, target, work, m_options.interrupted);
                    break;
                case ShownIn::Picture:
                    convertPicture(source->second, target, paneFor(part.kind), m_root, warning);
                    break;
                }
            } catch (const SourceError &e) {
                // A signal that ends abc2midi as well is no fault of the source.
                if (m_options.interrupted && *m_options.interrupted)
                    throw std::runtime_error(say(DbBuild::tr("interrupted")));
                m_faults.push_back(e.what());
            }
        }
    }

    static std::string description(const fs::path &file)
    {
        std::string text;
        for (const SourceLine &line : readSourceLines(file, DescriptionSourceCeiling)) {
            // The program's reader ends the text at a Ctrl-Z that starts a line.
            if (!line.text.empty() && line.text.front() == '\x1A')
                throw SourceError(
                    file, line.number, 1,
                    say(DbBuild::tr("%1 would end the description here"), describeCharacter(0x1A)));
            text += lineToCp1251(file, line);
            text += "\r\n";
        }
        if (text.size() > DescriptionCeiling)
            throw SourceError(file,
                              say(DbBuild::tr("is %1 bytes in Windows-1251; the program reads at most %2 MiB "
                                              "of a description"),
                                  text.size(), DescriptionCeiling >> 20));
        return text;
    }

    void copyArticles() const
    {
        const fs::path source = sourceArticles();
        const fs::path target = below(m_scratch, articlesFolder().formed());
        // Names and contents as they are, into a folder of the database's own: the folder itself
        // may be a link, and the list of sources is never written through it.
        const fs::path resolved = m_root.resolve(source);
        if (!resolved.empty()) {
            std::vector<fs::path> within{resolved};
            walkArticles(source, &target, within);
        }
        writeBuiltFile(target / SourcesArticleName, sourcesArticle());
    }

    // What the last line tells of the database built.
    void summarise()
    {
        const fs::path database = m_scratch / topFolder();
        for (const Country &country : m_countries) {
            ++m_summary.countries;
            for (const auto &[kind, path] : country.files) {
                if (countryPart(kind).shownIn == ShownIn::Picture)
                    ++m_summary.pictures;
                else if (countryPart(kind).shownIn == ShownIn::Player)
                    ++m_summary.anthems;
            }
        }
        const fs::path articles = below(m_scratch, articlesFolder().formed());
        for (const auto &entry : fs::recursive_directory_iterator(database)) {
            if (!entry.is_regular_file() || entry.is_symlink())
                continue;
            m_summary.bytes += entry.file_size();
            if (entry.path().string().compare(0, articles.string().size(), articles.string()) == 0)
                ++m_summary.articles;
        }
    }

    std::string sourcesArticle() const
    {
        std::string text =
            "Источники и лицензии\n\nОткуда взята каждая часть этой базы и на каких условиях.\n";
        for (const Country &country : m_countries) {
            text += "\n" + country.name + "\n";
            for (const SourcePart &part : SourceParts) {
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
            throw std::runtime_error(
                say(DbBuild::tr("%1: the folder holds a database already; --force replaces it"),
                    printable((m_output / *existing).string())));
        fs::path replaced;
        if (!existing) {
            if (std::rename(built.c_str(), (m_output / topFolder()).c_str()) != 0) {
                const int e = errno;
                // Another build has just put its own there.
                if ((e == ENOTEMPTY || e == EEXIST) && existingDatabase())
                    return place();
                throw std::runtime_error(say(DbBuild::tr("%1: cannot put the database in place: %2"),
                                             printable((m_output / topFolder()).string()), std::strerror(e)));
            }
        } else {
            replaced = exchange(built, m_output / *existing);
        }
        m_madeOutput = false;
        m_summary.database = m_output / existing.value_or(topFolder());
        if (!replaced.empty() && !keepReplaced(replaced, m_output / *existing)) {
            // The replaced database stays where it is, and so does the folder that holds it.
            m_scratch.clear();
            return;
        }
        std::error_code error;
        fs::remove_all(m_scratch, error);
        if (error)
            std::fprintf(stderr, "stranarium-dbbuild: %s\n",
                         say(DbBuild::tr("%1: cannot remove the folder built in: %2"),
                             printable(m_scratch.string()), error.message())
                             .c_str());
        m_scratch.clear();
    }

    // The database a build replaced goes to the trash, as a file manager deletes it, restorable
    // to where it was; where its volume has no trash, it stays in the output folder under a name
    // with the date, and the user is told. False when it could be moved nowhere.
    bool keepReplaced(const fs::path &replaced, const fs::path &original) const
    {
        if (moveToTrash(replaced, original))
            return true;
        const std::string date = localTimeNow("%Y-%m-%d %H.%M.%S");
        const std::string base = original.filename().string() + say(DbBuild::tr(" (replaced %1)"), date);
        for (int n = 1; n < 100; ++n) {
            const fs::path kept = m_output / (n == 1 ? base : base + " " + std::to_string(n));
            if (renameNoReplace(replaced, kept)) {
                std::fprintf(
                    stderr, "stranarium-dbbuild: %s\n",
                    say(DbBuild::tr("there is no trash on the volume of %1: the database replaced is kept "
                                    "as %2"),
                        printable(original.string()), printable(kept.string()))
                        .c_str());
                return true;
            }
            if (errno != EEXIST && errno != ENOTEMPTY && errno != EINVAL)
                break;
        }
        std::fprintf(stderr, "stranarium-dbbuild: %s\n",
                     say(DbBuild::tr("the database replaced is kept in %1: %2"), printable(replaced.string()),
                         std::strerror(errno))
                         .c_str());
        return false;
    }

    // Swaps the new database with the old in one step where the file system can; else the old
    // goes aside, the new in, and the old back should that fail. Returns where the old one is.
    // Should the build be killed between the two renames, the next build into the output (or
    // --recover) puts the old one back from its folder "replaced".
    fs::path exchange(const fs::path &built, const fs::path &target)
    {
        const fs::path aside = m_scratch / ReplacedFolder / target.filename();
        if (::renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
            // Where a build killed now would have its old database found by the next.
            if (::mkdir(aside.parent_path().c_str(), 0700) == 0 &&
                std::rename(built.c_str(), aside.c_str()) == 0)
                return aside;
            return built;
        }
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
            const int e = errno;
            throw std::runtime_error(say(DbBuild::tr("%1: cannot replace the database: %2"),
                                         printable(target.string()), std::strerror(e)));
        }
        if (::mkdir(aside.parent_path().c_str(), 0700) != 0 ||
            std::rename(target.c_str(), aside.c_str()) != 0) {
            const int e = errno;
            throw std::runtime_error(say(DbBuild::tr("%1: cannot move the database aside: %2"),
                                         printable(target.string()), std::strerror(e)));
        }
        if (std::rename(built.c_str(), target.c_str()) != 0) {
            const int e = errno;
            if (std::rename(aside.c_str(), target.c_str()) != 0) {
                // The old database is all there is now: the scratch folder is kept for it.
                m_scratch.clear();
                m_madeOutput = false;
                throw std::runtime_error(
                    say(DbBuild::tr("%1: cannot put the database in place, and the one it "
                                    "replaces is left in %2: %3"),
                        printable(target.string()), printable(aside.string()), std::strerror(e)));
            }
            throw std::runtime_error(say(DbBuild::tr("%1: cannot put the database in place: %2"),
                                         printable(target.string()), std::strerror(e)));
        }
        return aside;
    }

    fs::path m_source;
    fs::path m_output;
    const BuildOptions &m_options;
    SourceRoot m_root;
    std::vector<Country> m_countries;
    std::map<std::pair<std::string, std::string>, Credit> m_credits; ///< by country and part (or "*")
    std::map<std::string, Credit> m_fileCredits; ///< by path in the database, for files of no country
    fs::path m_scratch;
    bool m_madeOutput = false;
    std::mutex m_cleaning;   ///< held while the output folder changes, and by the watchdog
    bool m_finished = false; ///< the output folder is as the build leaves it
    int m_done = 0;
    int m_steps = 0;
    std::vector<std::string> m_faults;     ///< every fault found so far, as told
    std::set<std::u32string> m_nearMisses; ///< folders a fault named as meant for a country
    BuildSummary m_summary;
};

} // namespace

BuildSummary buildDatabase(const fs::path &source, const fs::path &output, const BuildOptions &options)
{
    return Builder(source, output, options).run();
}

std::vector<std::string> recoverOutput(const fs::path &output)
{
    std::error_code error;
    if (!fs::is_directory(output, error))
        throw std::runtime_error(say(DbBuild::tr("%1: is not a folder"), printable(output.string())));
    return cleanLeftovers(output, true);
}
