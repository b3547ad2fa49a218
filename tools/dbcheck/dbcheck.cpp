#include "dbcheck.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "content/bitmap.h"
#include "content/cp1251.h"
#include "content/database.h"
#include "content/dbpath.h"
#include "content/exceptions.h"
#include "media/anthemfile.h"
#include "content/textfile.h"

namespace {

// The current directory goes back to where it was however the check ends.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string &folder)
    {
        char buffer[4096];
        if (!::getcwd(buffer, sizeof buffer))
            throw Exception(std::string("Cannot read the current folder: ") + std::strerror(errno));
        m_previous = buffer;
        if (::chdir(folder.c_str()) != 0)
            throw Exception("Cannot open folder " + folder + ": " + std::strerror(errno));
    }
    ~WorkingFolder()
    {
        // Nothing can be undone here; the caller's later relative paths would be wrong, so say so.
        if (::chdir(m_previous.c_str()) != 0)
            std::perror("stranarium-dbcheck: cannot return to the starting folder");
    }
    WorkingFolder(const WorkingFolder &) = delete;
    WorkingFolder &operator=(const WorkingFolder &) = delete;

private:
    std::string m_previous;
};

// Reads a text under the ceiling the program reads it with, so that a file too large for the
// program is reported with the program's message.
std::vector<std::string> readLines(const DatabasePath &path, std::size_t ceiling)
{
    TextFile file;
    file.setCeiling(ceiling);
    file.open(path);
    std::vector<std::string> lines;
    while (!file.atEnd())
        lines.push_back(file.readLine());
    file.close();
    return lines;
}

// What the program's message leaves unsaid: a path over the limit, or a name that leaves its
// folder (the readers refuse both, with the message of a file they cannot open).
std::string cause(const DatabasePath &path)
{
    const std::size_t length = path.formed().size();
    if (length > MaxPathLength)
        // One Windows-1251 byte is one character.
        return " (the path has " + std::to_string(length) + " characters, more than " +
            std::to_string(MaxPathLength) + ")";
    if (resolveDatabasePath(path).error == WinError::AccessDenied)
        return " (the name climbs out of its folder)";
    return {};
}

class Checker {
public:
    std::vector<DbProblem> problems;

    void run()
    {
        checkCatalogueAndCountries();
        checkArticles();
    }

private:
    void report(int line, const std::string &name, std::string message)
    {
        problems.push_back({line, cp1251ToUtf8(name), std::move(message)});
    }

    void checkCatalogueAndCountries()
    {
        std::vector<std::string> names;
        try {
            names = readLines(catalogueFile(), CatalogueCeiling);
        } catch (const Exception &e) {
            report(0, {}, e.message() + " (the catalogue " + catalogueFile().formed() + ")");
            return;
        }
        // The list has as many rows as the names table has slots: further lines are never shown.
        if (names.size() > std::size_t(CountrySlots)) {
            report(0, {},
                   "The catalogue has " + std::to_string(names.size()) + " lines; only the first " +
                       std::to_string(CountrySlots) + " are shown");
            names.resize(CountrySlots);
        }
        for (std::size_t i = 0; i < names.size(); ++i)
            checkCountry(int(i) + 1, names[i]);
    }

    // Each part through the reader that shows it, in the order the country page loads them.
    void checkCountry(int line, const std::string &name)
    {
        for (const CountryPart &part : CountryParts) {
            const DatabasePath path = countryFile(part.kind, name);
            switch (part.shownIn) {
            case ShownIn::Picture:
                try {
                    (void)loadBitmapFile(path);
                } catch (const Exception &e) {
                    report(line, name, e.message() + cause(path));
                }
                break;
            case ShownIn::Player:
                if (hasAnthem(line)) {
                    const std::string problem = media::anthemFileProblem(path);
                    if (!problem.empty())
                        report(line, name, problem + cause(path));
                }
                break;
            case ShownIn::Text:
                try {
                    (void)readLines(path, DescriptionCeiling);
                } catch (const Exception &e) {
                    report(line, name, e.message() + " (" + cp1251ToUtf8(path.formed()) + ")" + cause(path));
                }
                break;
            }
        }
    }

    void checkArticles()
    {
        const DatabasePath folder = articlesFolder();
        const ResolvedPath resolved = resolveDatabasePath(folder);
        struct stat st {};
        if (resolved.error != WinError::Success || ::stat(resolved.nativePath.c_str(), &st) != 0 ||
            !S_ISDIR(st.st_mode))
            report(0, {}, "The articles folder " + cp1251ToUtf8(folder.formed()) + " does not exist");
    }
};

} // namespace

std::vector<DbProblem> checkDatabase(const std::string &folder)
{
    WorkingFolder inFolder(folder);
    Checker checker;
    checker.run();
    return std::move(checker.problems);
}

std::string formatProblem(const DbProblem &problem)
{
    if (problem.line == 0)
        return "database: " + problem.message;
    return "line " + std::to_string(problem.line) + ", " + problem.country + ": " + problem.message;
}
