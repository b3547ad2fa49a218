#include "dbcheck.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "content/bitmap.h"
#include "content/cp1251.h"
#include "content/dbpath.h"
#include "content/exceptions.h"
#include "media/midifile.h"
#include "content/textfile.h"

namespace {

// The list has 32 slots: further catalogue lines are never shown.
constexpr int CatalogueSlots = 32;

std::string cp1251(const char *utf8)
{
    return *utf8ToCp1251(utf8);
}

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

std::vector<std::string> readLines(const std::string &formed, std::size_t protectedPrefix = 0)
{
    TextFile file;
    file.open(formed, protectedPrefix);
    std::vector<std::string> lines;
    while (!file.atEnd())
        lines.push_back(file.readLine());
    file.close();
    return lines;
}

// What the program's message leaves unsaid: a path over the limit, or a name that leaves its
// folder (the readers refuse both, with the message of a file they cannot open).
std::string cause(const std::string &formed, std::size_t prefix)
{
    if (formed.size() > MaxPathLength)
        // One Windows-1251 byte is one character.
        return " (the path has " + std::to_string(formed.size()) + " characters, more than "
            + std::to_string(MaxPathLength) + ")";
    if (resolveDatabasePath(formed, prefix).error == ErrorAccessDenied)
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
            names = readLines("Database\\countries.dat");
        } catch (const Exception &e) {
            report(0, {}, e.message() + " (the catalogue Database\\countries.dat)");
            return;
        }
        if (names.size() > std::size_t(CatalogueSlots)) {
            report(0, {}, "The catalogue has " + std::to_string(names.size()) + " lines; only the first "
                       + std::to_string(CatalogueSlots) + " are shown");
            names.resize(CatalogueSlots);
        }
        for (std::size_t i = 0; i < names.size(); ++i)
            checkCountry(int(i) + 1, names[i]);
    }

    void checkCountry(int line, const std::string &name)
    {
        static const std::string maps = cp1251("database\\карты\\");
        static const std::string flags = cp1251("database\\флаги\\");
        static const std::string arms = cp1251("database\\гербы\\");
        static const std::string anthems = cp1251("database\\гимны\\");
        static const std::string descriptions = cp1251("database\\страны\\");

        for (const std::string *prefix : {&maps, &flags, &arms}) {
            const std::string formed = *prefix + name + ".bmp";
            try {
                (void)loadBitmapFile(formed, prefix->size());
            } catch (const Exception &e) {
                report(line, name, e.message() + cause(formed, prefix->size()));
            }
        }
        // The first country's anthem is never opened.
        if (line > 1) {
            const std::string formed = anthems + name + ".mid";
            const std::string problem = media::anthemFileProblem(formed, anthems.size());
            if (!problem.empty())
                report(line, name, problem + cause(formed, anthems.size()));
        }
        const std::string formed = descriptions + name + ".txt";
        try {
            (void)readLines(formed, descriptions.size());
        } catch (const Exception &e) {
            report(line, name, e.message() + " (" + cp1251ToUtf8(formed) + ")" + cause(formed, descriptions.size()));
        }
    }

    void checkArticles()
    {
        const std::string formed = cp1251("database\\статьи");
        const ResolvedPath resolved = resolveDatabasePath(formed);
        struct stat st {};
        if (resolved.error != ErrorSuccess || ::stat(resolved.nativePath.c_str(), &st) != 0
            || !S_ISDIR(st.st_mode))
            report(0, {}, "The articles folder " + cp1251ToUtf8(formed) + " does not exist");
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
