#include "dbcheck.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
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
    void report(int line, const std::string &name, std::string message, const DatabasePath *file = nullptr)
    {
        problems.push_back(
            {line, cp1251ToUtf8(name), std::move(message), file ? cp1251ToUtf8(file->formed()) : ""});
    }

    void checkCatalogueAndCountries()
    {
        std::vector<std::string> names;
        try {
            names = readLines(catalogueFile(), CatalogueCeiling);
        } catch (const Exception &e) {
            const DatabasePath catalogue = catalogueFile();
            report(0, {}, e.message() + " (the catalogue " + catalogue.formed() + ")", &catalogue);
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
                    report(line, name, e.message() + cause(path), &path);
                }
                break;
            case ShownIn::Player:
                if (hasAnthem(line)) {
                    const std::string problem = media::anthemFileProblem(path);
                    if (!problem.empty())
                        report(line, name, problem + cause(path), &path);
                }
                break;
            case ShownIn::Text:
                try {
                    (void)readLines(path, DescriptionCeiling);
                } catch (const Exception &e) {
                    report(line, name, e.message() + " (" + cp1251ToUtf8(path.formed()) + ")" + cause(path),
                           &path);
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
            report(0, {}, "The articles folder " + cp1251ToUtf8(folder.formed()) + " does not exist",
                   &folder);
        else
            checkLinks(std::filesystem::path(resolved.nativePath).parent_path());
    }

    // A link in the database that leads outside it would have the articles window (which copies,
    // renames and deletes there) reach files that are no part of it.
    void checkLinks(const std::filesystem::path &top)
    {
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path root = fs::weakly_canonical(fs::absolute(top, error), error);
        if (error)
            return;
        const std::string name = top.filename().string();
        for (fs::recursive_directory_iterator it(top, error), end; !error && it != end; it.increment(error)) {
            if (!it->is_symlink(error))
                continue;
            std::error_code e;
            fs::path target = fs::read_symlink(it->path(), e);
            const fs::path absolute =
                target.is_absolute() ? target : fs::absolute(it->path(), e).parent_path() / target;
            const fs::path leads = fs::weakly_canonical(absolute, e);
            const auto [inRoot, inLeads] =
                std::mismatch(root.begin(), root.end(), leads.begin(), leads.end());
            if (inRoot == root.end())
                continue;
            std::string shown = name + "/" + it->path().lexically_relative(top).string();
            std::replace(shown.begin(), shown.end(), '/', '\\');
            problems.push_back(
                {0, {}, "A link that leads outside the database (to " + leads.string() + ")", shown});
        }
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
    const std::string message =
        problem.file.empty() || problem.message.find(problem.file) != std::string::npos
        ? problem.message
        : problem.file + ": " + problem.message;
    if (problem.line == 0)
        return "database: " + message;
    return "line " + std::to_string(problem.line) + ", " + problem.country + ": " + message;
}
