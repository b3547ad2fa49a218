#include "content/textfile.h"

#include "content/exceptions.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

// Reads a file the way the catalogue and the descriptions are read: at-end test before each line.
Lines readLines(TextFile &file, const std::string &path)
{
    file.open(DatabasePath::fixed(path));
    Lines lines;
    while (!file.atEnd())
        lines.push_back(file.readLine());
    file.close();
    return lines;
}

struct LineCase {
    const char *name;
    std::string bytes;
    Lines lines;
};

void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << c.name;
}

class LineRules : public testing::TestWithParam<LineCase> {
protected:
    TempFolder m_folder;
};

TEST_P(LineRules, CutTheFileIntoLines)
{
    const LineCase &c = GetParam();
    TempFolder::write("file.txt", c.bytes);
    TextFile file;
    EXPECT_EQ(readLines(file, "file.txt"), c.lines);
}

const std::string cp1251Name = "\xD0\xEE\xF1\xF1\xE8\xFF"; // Россия

// A line end split between two reads, wherever the reader's block ends.
std::vector<LineCase> splitLineEnds()
{
    std::vector<LineCase> cases;
    for (const std::size_t block : {TextFile::BlockSize, 2 * TextFile::BlockSize}) {
        const std::string head(block - 1, 'x');
        cases.push_back({"CrLfAcrossBlock", head + "\r\nb", {head, "b"}});
        cases.push_back({"LfOnBlockEdge", head + "a\nb", {head + "a", "b"}});
        cases.push_back({"CtrlZStartsNextBlock", head + "\n\x1A" + "b", {head}});
        cases.push_back({"LoneCrEndsBlock", head + "\ra", {head + "a"}});
    }
    return cases;
}

std::vector<LineCase> lineCases()
{
    std::vector<LineCase> cases = {
        {"EmptyFileHasNoLines", "", {}},
        {"LfEndsLines", "a\nb\n", {"a", "b"}},
        {"LastLineNeedsNoEnd", "a\nb", {"a", "b"}},
        {"CrLfEndsLines", "a\r\nb\r\n", {"a", "b"}},
        {"MixedLineEnds", "a\r\nb\nc", {"a", "b", "c"}},
        {"EmptyLineBeforeFinalEnd", "a\n\n", {"a", ""}},
        {"SingleLfIsOneEmptyLine", "\n", {""}},
        {"SingleCrLfIsOneEmptyLine", "\r\n", {""}},
        {"LoneCarriageReturnIsDropped", "a\rb\n", {"ab"}},
        {"CrBeforeEndOfFileIsDropped", "a\r", {"a"}},
        {"CrCrLfIsOneLineEnd", "a\r\r\nb", {"a", "b"}},
        {"LfCrGivesEmptyLastLine", "a\n\r", {"a", ""}},
        {"CtrlZAtStartEndsText",
         "\x1A"
         "abc\n",
         {}},
        {"CtrlZAtLineStartEndsText",
         "a\nb\n\x1A"
         "c\nd\n",
         {"a", "b"}},
        {"CtrlZAfterCrLfEndsText", "a\r\n\x1A\r\n", {"a"}},
        {"CtrlZInsideLineIsACharacter",
         "a\x1A"
         "b\nc",
         {"a\x1A"
          "b",
          "c"}},
        {"CtrlZAfterDroppedCrIsInsideLine", "\r\x1A\n", {"\x1A"}},
        {"ByteOrderMarkBelongsToFirstLine",
         "\xEF\xBB\xBF" + cp1251Name + "\r\n",
         {"\xEF\xBB\xBF" + cp1251Name}},
        {"NothingIsTrimmed", " \ta \t\n  \n", {" \ta \t", "  "}},
        {"EveryOtherByteIsKept", "\0\x01\x7F\x80\x98\xFF\x0C\n"s, {"\0\x01\x7F\x80\x98\xFF\x0C"s}},
        {"LineWithoutLengthLimit", std::string(3'000'000, 'q') + "\nz", {std::string(3'000'000, 'q'), "z"}},
    };
    for (LineCase &c : splitLineEnds())
        cases.push_back(std::move(c));
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, LineRules, testing::ValuesIn(lineCases()),
                         [](const testing::TestParamInfo<LineCase> &info) {
                             return std::string(info.param.name) + "_" + std::to_string(info.index);
                         });

class TextFileUse : public testing::Test {
protected:
    TempFolder m_folder;
};

// The message each failing operation gives, in one place so the cases read as a table.
void expectInOutError(const std::function<void()> &operation, int number, const char *message)
{
    try {
        operation();
        ADD_FAILURE() << "no failure, expected " << message;
    } catch (const EInOutError &e) {
        EXPECT_EQ(static_cast<int>(e.errorCode()), number);
        EXPECT_EQ(e.message(), message);
    }
}

TEST_F(TextFileUse, OpeningFailsWithTheMessageOfItsCause)
{
    TempFolder::write("Database/countries.dat", "Россия\n");
    TextFile file;
    expectInOutError([&] { file.open(DatabasePath(formed("database\\страны\\Чили.txt"), 16)); }, 3,
                     "Invalid filename");
    expectInOutError([&] { file.open(DatabasePath::fixed(formed("Database\\Чили.txt"))); }, 2,
                     "File not found");
    expectInOutError([&] { file.open(DatabasePath::fixed(formed("database"))); }, 5, "File access denied");
    expectInOutError([&] { file.open(DatabasePath(formed("database\\страны\\..\\..\\x"), 16)); }, 5,
                     "File access denied");
    EXPECT_FALSE(file.isOpen());
}

TEST_F(TextFileUse, WhatIsNoFileOrNoPathFailsAtOnce)
{
    // A FIFO with a writer would never end, a link to /dev/zero would fill the memory, and a name
    // over the path limit is refused before anything is looked up.
    TempFolder::write("database/страны/Чили.txt", "Анды\n");
    ASSERT_EQ(::mkfifo("database/страны/Труба.txt", 0644), 0);
    const int writer = ::open("database/страны/Труба.txt", O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    std::filesystem::create_symlink("/dev/zero", "database/страны/Ноль.txt");
    const auto description = [](const std::string &name) {
        return countryFile(CountryFile::Description, name);
    };
    TextFile file;
    expectInOutError([&] { file.open(description(formed("Труба"))); }, 5, "File access denied");
    expectInOutError([&] { file.open(description(formed("Ноль"))); }, 5, "File access denied");
    expectInOutError([&] { file.open(description(std::string(1 << 20, 'a'))); }, 3, "Invalid filename");
    expectInOutError([&] { file.open(description(std::string(240, 'a'))); }, 3, "Invalid filename");
    EXPECT_FALSE(file.isOpen());
    ::close(writer);
}

TEST_F(TextFileUse, ReadingFailureRaisesItsNumber)
{
    // Reading the first page of the process's own memory fails with EIO.
    TextFile file;
    file.open(DatabasePath::fixed("/proc/self/mem"));
    expectInOutError([&] { file.atEnd(); }, 1117, "I/O error 1117");
    file.close();
}

TEST_F(TextFileUse, OperationsOnAClosedFileFail)
{
    TempFolder::write("a.txt", "a\n");
    TextFile file;
    expectInOutError([&] { file.atEnd(); }, 103, "I/O error 103");
    file.open(DatabasePath::fixed("a.txt"));
    file.close();
    expectInOutError([&] { file.readLine(); }, 103, "I/O error 103");
    expectInOutError([&] { file.close(); }, 103, "I/O error 103");
}

TEST_F(TextFileUse, OneHandleServesOneFileAfterAnother)
{
    TempFolder::write("database/countries.dat", formed("Чили\r\nПеру\r\n"));
    TempFolder::write("database/страны/Перу.txt", formed("Анды\n"));
    TextFile file;
    file.open(DatabasePath::fixed(formed("Database\\countries.dat")));
    EXPECT_EQ(file.readLine(), formed("Чили"));
    // Opened again while open: reading starts over in the new file.
    file.open(DatabasePath(formed("database\\страны\\ПЕРУ.txt"), 16));
    EXPECT_EQ(file.readLine(), formed("Анды"));
    EXPECT_TRUE(file.atEnd());
    EXPECT_EQ(file.readLine(), "");
    file.close();
    EXPECT_EQ(readLines(file, formed("DATABASE\\COUNTRIES.DAT")), (Lines{formed("Чили"), formed("Перу")}));
}

// The ceiling bounds the bytes read, whatever the lines: a file within it reads whole, one byte
// beyond it fails at the read that meets that byte, and a reader that stops early never meets it.
struct CeilingCase {
    const char *name;
    std::string bytes;
    std::size_t ceiling;
    std::size_t linesRead; // how many lines the reader asks for (at most)
    bool fails;
};

void PrintTo(const CeilingCase &c, std::ostream *os)
{
    *os << c.name;
}

class Ceiling : public testing::TestWithParam<CeilingCase> {
protected:
    TempFolder m_folder;
};

TEST_P(Ceiling, BoundsWhatIsRead)
{
    const CeilingCase &c = GetParam();
    TempFolder::write("file.txt", c.bytes);
    TextFile file;
    file.setCeiling(c.ceiling);
    file.open(DatabasePath::fixed("file.txt"));
    std::size_t lines = 0;
    try {
        while (lines < c.linesRead && !file.atEnd()) {
            file.readLine();
            ++lines;
        }
        EXPECT_FALSE(c.fails) << "read " << lines << " lines";
    } catch (const EInOutError &e) {
        EXPECT_TRUE(c.fails);
        EXPECT_EQ(e.errorCode(), WinError::FileTooLarge);
        EXPECT_EQ(e.message(), "File too large");
    }
    file.close();
}

std::vector<CeilingCase> ceilingCases()
{
    const std::size_t big = 3 * TextFile::BlockSize + 5;
    const std::string line(big - 1, 'x');
    return {
        {"FileOfTheCeilingReadsWhole", line + "\n", big, 10, false},
        {"OneByteBeyondFails", line + "\ny", big, 10, true},
        {"EndlessLineFails", std::string(big * 2, 'x'), big, 10, true},
        {"ManyShortLinesFail",
         [] {
             std::string s;
             while (s.size() < 100000)
                 s += "ab\r\n";
             return s;
         }(),
         4096, 100000, true},
        {"ReaderStoppingEarlyNeverMeetsTheCeiling", "a\nb\n" + std::string(big * 2, 'x'), 1000, 2, false},
        {"SmallCeilingOnTinyFile", "a\n", 2, 10, false},
    };
}

INSTANTIATE_TEST_SUITE_P(Table, Ceiling, testing::ValuesIn(ceilingCases()),
                         [](const testing::TestParamInfo<CeilingCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(TextFileUse, DefaultCeilingHoldsAHugeSparseFile)
{
    // A file of 2 GiB that takes no disk space: reading stops at the ceiling, not at its end.
    {
        std::ofstream(m_folder.path() / "sparse.txt");
    }
    std::filesystem::resize_file(m_folder.path() / "sparse.txt", std::uintmax_t(2) << 30);
    TextFile file;
    file.open(DatabasePath::fixed("sparse.txt"));
    EXPECT_EQ(file.fileSize(), std::uint64_t(2) << 30);
    std::string text;
    expectInOutError(
        [&] {
            while (!file.atEnd())
                file.appendLine(text);
        },
        223, "File too large");
    EXPECT_LE(text.size(), TextFile::DefaultCeiling);
    file.close();
}

TEST_F(TextFileUse, AppendedLinesAreTheLinesRead)
{
    // Lines across block edges, with CRs to drop, appended one after another as descriptions are.
    std::string bytes;
    Lines expected;
    for (int i = 0; i < 40; ++i) {
        const std::string line(static_cast<std::size_t>(i) * 20011 % (TextFile::BlockSize + 7),
                               char('a' + i % 26));
        bytes += line + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r\r\n");
        expected.push_back(line);
    }
    TempFolder::write("file.txt", bytes);
    TextFile file;
    file.open(DatabasePath::fixed("file.txt"));
    std::string joined;
    std::string expectedJoined;
    for (const std::string &line : expected) {
        ASSERT_FALSE(file.atEnd());
        file.appendLine(joined);
        joined += ' ';
        expectedJoined += line + ' ';
    }
    EXPECT_TRUE(file.atEnd());
    file.close();
    EXPECT_EQ(joined, expectedJoined);
}

TEST_F(TextFileUse, LongLineBufferIsReleasedAtClose)
{
    TempFolder::write("long.txt", std::string(8 * TextFile::BlockSize, 'x') + "\n");
    TempFolder::write("short.txt", "a\n");
    TextFile file;
    file.open(DatabasePath::fixed("long.txt"));
    EXPECT_EQ(file.readLine().size(), 8 * TextFile::BlockSize);
    EXPECT_GT(file.bufferedBytes(), 8 * TextFile::BlockSize);
    file.close();
    EXPECT_LT(file.bufferedBytes(), 2 * TextFile::BlockSize);
    EXPECT_EQ(readLines(file, "short.txt"), Lines{"a"});
}

} // namespace
