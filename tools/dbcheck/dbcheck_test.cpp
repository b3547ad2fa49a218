#include "dbcheck.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "content/database.h"
#include "media/mcierror.h"
#include "support/tempfolder.h"

namespace fs = std::filesystem;

namespace {

// A copy of the bundled database in a folder of its own, to damage.
class DamagedCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy(fs::path(STRANARIUM_SAMPLE_DIR) / "database", m_folder.path() / "database",
                 fs::copy_options::recursive);
    }

    fs::path db(const std::string &relative) const { return m_folder.path() / "database" / relative; }
    void write(const std::string &relative, const std::string &bytes) const
    {
        std::ofstream(db(relative), std::ios::binary | std::ios::trunc) << bytes;
    }
    void writeCatalogue(const std::vector<std::string> &utf8Names) const
    {
        std::string bytes;
        for (const auto &name : utf8Names)
            bytes += formed(name) + "\r\n";
        write("countries.dat", bytes);
    }
    std::vector<DbProblem> check() const { return checkDatabase(m_folder.path().string()); }

    TempFolder m_folder{TempFolder::Enter::No};
};

std::set<std::pair<int, std::string>> linesAndMessages(const std::vector<DbProblem> &problems)
{
    std::set<std::pair<int, std::string>> out;
    for (const auto &p : problems)
        out.insert({p.line, p.message});
    return out;
}

TEST(DbCheck, SampleDatabaseHasNoProblem)
{
    const auto problems = checkDatabase(STRANARIUM_SAMPLE_DIR);
    for (const auto &p : problems)
        ADD_FAILURE() << formatProblem(p);
}

TEST_F(DamagedCopy, EveryProblemIsReportedWithTheProgramsMessage)
{
    fs::remove(db("карты/Австрия.bmp"));
    write("флаги/Аргентина.bmp", "GIF89a not a bitmap at all");
    write("гербы/Бельгия.bmp", "BM\x10\0\0\0"); // ends inside the file header
    write("гимны/Бразилия.mid", "these are not MIDI bytes\r\n");
    fs::remove(db("страны/Великобритания.txt"));
    fs::remove(db("гимны/Венгрия.mid"));
    fs::remove_all(db("статьи"));

    const auto problems = check();
    const std::set<std::pair<int, std::string>> expected{
        {0, "The articles folder database\\статьи does not exist"},
        {2, "Cannot open file database\\карты\\Австрия.bmp"},
        {3, "Bitmap image is not valid"},
        {4, "Stream read error"},
        {5, media::mciErrorMessage(media::MciNotMidiFile)},
        {6, "File not found (database\\страны\\Великобритания.txt)"},
        {7, media::mciErrorMessage(media::MciFileNotFound)},
    };
    EXPECT_EQ(linesAndMessages(problems), expected);
    EXPECT_EQ(problems.size(), expected.size());
    const auto belgium = std::find_if(problems.begin(), problems.end(), [](auto &p) { return p.line == 4; });
    ASSERT_NE(belgium, problems.end());
    EXPECT_EQ(belgium->country, "Бельгия");

    // The command-line tool prints the same problems and fails.
    const std::string command =
        std::string("'") + STRANARIUM_DBCHECK + "' '" + m_folder.path().string() + "'";
    FILE *pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, got);
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    for (const auto &p : problems)
        EXPECT_NE(output.find(formatProblem(p) + "\n"), std::string::npos) << formatProblem(p) << "\n"
                                                                           << output;
    // Every line names its file, once.
    for (const char *line :
         {"line 2, Австрия: Cannot open file database\\карты\\Австрия.bmp\n",
          "line 4, Бельгия: database\\гербы\\Бельгия.bmp: Stream read error\n",
          "line 6, Великобритания: File not found (database\\страны\\Великобритания.txt)\n"})
        EXPECT_NE(output.find(line), std::string::npos) << line << output;
}

TEST_F(DamagedCopy, WhatIsNoFileIsReportedAndTheCheckGoesOn)
{
    // A FIFO that a writer holds open and links to /dev/zero would never end if they were read.
    fs::remove(db("гимны/Австрия.mid"));
    fs::create_symlink("/dev/zero", db("гимны/Австрия.mid"));
    fs::remove(db("страны/Аргентина.txt"));
    ASSERT_EQ(::mkfifo(db("страны/Аргентина.txt").c_str(), 0644), 0);
    const int writer = ::open(db("страны/Аргентина.txt").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    fs::remove(db("карты/Бельгия.bmp"));
    fs::create_symlink("/dev/zero", db("карты/Бельгия.bmp"));

    const auto problems = check();
    EXPECT_EQ(
        linesAndMessages(problems),
        (std::set<std::pair<int, std::string>>{{0, "A link that leads outside the database (to /dev/zero)"},
                                               {2, media::mciErrorMessage(media::MciAccessDenied)},
                                               {3, "File access denied (database\\страны\\Аргентина.txt)"},
                                               {4, "Cannot open file database\\карты\\Бельгия.bmp"}}));
    std::set<std::string> files;
    for (const auto &p : problems)
        files.insert(p.file);
    EXPECT_EQ(files,
              (std::set<std::string>{"database\\гимны\\Австрия.mid", "database\\страны\\Аргентина.txt",
                                     "database\\карты\\Бельгия.bmp"}));
    ::close(writer);
}

TEST_F(DamagedCopy, LinksThatLeadOutsideTheDatabaseAreReportedWithTheirNames)
{
    // Links the articles window would follow out of the database, and two that stay inside it.
    fs::create_symlink("/etc/passwd", db("статьи/пароли.txt"));
    fs::create_directory_symlink("../..", db("статьи/вверх"));
    fs::create_symlink("../../снаружи", db("статьи/нет такого"));
    fs::create_directory_symlink("..", db("статьи/база"));
    fs::create_symlink("../карты/Австрия.bmp", db("статьи/карта.bmp"));
    fs::create_directory_symlink("../статьи", db("статьи/сами"));
    std::set<std::string> reported;
    for (const auto &p : check()) {
        EXPECT_EQ(p.line, 0);
        EXPECT_TRUE(p.message.starts_with("A link that leads outside the database (to ")) << p.message;
        reported.insert(formatProblem(p));
    }
    const std::string up = fs::canonical(m_folder.path()).string();
    EXPECT_EQ(
        reported,
        (std::set<std::string>{
            "database: database\\статьи\\пароли.txt: A link that leads outside the database (to /etc/passwd)",
            "database: database\\статьи\\вверх: A link that leads outside the database (to " + up + ")",
            "database: database\\статьи\\нет такого: A link that leads outside the database (to " + up +
                "/снаружи)"}));
}

TEST_F(DamagedCopy, FilesOverTheProgramsCeilingAreReportedAsTooLarge)
{
    // Just over what the program reads of a description, and (below) of the catalogue: sparse
    // files, so the test writes almost nothing.
    fs::resize_file(db("страны/Австрия.txt"), DescriptionCeiling + 1);
    EXPECT_EQ(linesAndMessages(check()),
              (std::set<std::pair<int, std::string>>{{2, "File too large (database\\страны\\Австрия.txt)"}}));

    fs::resize_file(db("countries.dat"), CatalogueCeiling + 1);
    EXPECT_EQ(linesAndMessages(check()),
              (std::set<std::pair<int, std::string>>{
                  {0, "File too large (the catalogue Database\\countries.dat)"}}));
}

TEST_F(DamagedCopy, MissingDatabaseFolder)
{
    fs::remove_all(m_folder.path() / "database");
    EXPECT_EQ(linesAndMessages(check()),
              (std::set<std::pair<int, std::string>>{
                  {0, "Invalid filename (the catalogue Database\\countries.dat)"},
                  {0, "The articles folder database\\статьи does not exist"}}));
}

TEST_F(DamagedCopy, CatalogueLongerThanTheListIsReportedAndTheRestIgnored)
{
    std::ifstream in(db("countries.dat"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 32);
    // Line 33 is never shown, so its missing files do not matter.
    write("countries.dat", bytes + formed("Атлантида") + "\r\n");
    EXPECT_EQ(linesAndMessages(check()),
              (std::set<std::pair<int, std::string>>{
                  {0, "The catalogue has 33 lines; only the first 32 are shown"}}));
}

TEST_F(DamagedCopy, NameThatClimbsOutOfItsFolderIsRefusedEvenWhenTheFileExists)
{
    // database\карты\..\карты\Австрия.bmp names a real map, but only by leaving the maps folder.
    writeCatalogue({"Россия", "..\\карты\\Австрия"});
    const auto problems = check();
    ASSERT_EQ(problems.size(), 5u); // map, flag, arms, anthem, description
    for (const auto &p : problems) {
        EXPECT_EQ(p.line, 2);
        EXPECT_TRUE(p.message.ends_with(" (the name climbs out of its folder)")) << p.message;
    }
    EXPECT_EQ(problems[0].message,
              "Cannot open file database\\карты\\..\\карты\\Австрия.bmp (the name climbs out of its folder)");
}

TEST_F(DamagedCopy, PathLimitIsExactly259Characters)
{
    // With a name of 240 characters the picture and anthem paths have 259 characters and open;
    // the description's, under the one longer folder name, has 260.
    const std::string name(240, 'a');
    for (const char *folder : {"карты", "флаги", "гербы"})
        fs::copy_file(db(std::string(folder) + "/Австрия.bmp"),
                      db(std::string(folder) + "/" + name + ".bmp"));
    fs::copy_file(db("гимны/Австрия.mid"), db("гимны/" + name + ".mid"));
    fs::copy_file(db("страны/Австрия.txt"), db("страны/" + name + ".txt"));
    writeCatalogue({"Россия", name});
    const auto problems = check();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].line, 2);
    EXPECT_TRUE(problems[0].message.ends_with("(the path has 260 characters, more than 259)"))
        << problems[0].message;
}

TEST_F(DamagedCopy, FirstCountryNeedsNoAnthemButEveryOtherDoes)
{
    writeCatalogue({"Австрия", "Россия"});
    // Австрия's anthem is never opened; Россия, now second, has none in the sample.
    EXPECT_EQ(linesAndMessages(check()),
              (std::set<std::pair<int, std::string>>{{2, media::mciErrorMessage(media::MciFileNotFound)}}));
}

} // namespace
