/*
 * Checks how a path formed in Windows-1251 with backslashes is turned into a file on disk, and
 * which Windows error number each refusal gives. The errno table is tested by itself; the lookup
 * and opening tests then expect the same numbers. They share a fixture that builds a small tree in
 * a fresh current directory, so the relative paths of the cases resolve there. A path goes to
 * resolveDatabasePath or openDatabaseFile, and the test closes the descriptor that a successful
 * open hands out. Failures that need fewer privileges or a lowered limit run in a forked child,
 * which reports the number as its exit status.
 */
#include "content/dbpath.h"

#include "content/exceptions.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// ---- The error numbers ---------------------------------------------------------------------

struct ErrnoCase {
    int errnoValue;
    int winError;
    const char *message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ErrnoCase; without it a failing case would be shown as raw bytes.
void PrintTo(const ErrnoCase &c, std::ostream *os)
{
    *os << c.message;
}

class ErrorMapping : public testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrorMapping, ErrnoGivesTheWindowsNumberAndItsMessage)
{
    const ErrnoCase c = GetParam();
    // Both directions are checked: errno to number here, then number to text, and last that the
    // exception keeps the number it was built with.
    EXPECT_EQ(number(winErrorFromErrno(c.errnoValue)), c.winError);
    EXPECT_EQ(EInOutError::messageFor(WinError(c.winError)), c.message);
    EXPECT_EQ(number(EInOutError(WinError(c.winError)).errorCode()), c.winError);
}

// Several errno values may share one number: EMFILE and ENFILE both give 4, and EACCES, EPERM and
// EISDIR all give 5. Numbers without a text of their own fall back to "I/O error" and the number,
// as ENOSPC does with 112.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorMapping,
    testing::Values(ErrnoCase{ENOENT, 2, "File not found"}, ErrnoCase{ENOTDIR, 3, "Invalid filename"},
                    ErrnoCase{EMFILE, 4, "Too many open files"}, ErrnoCase{ENFILE, 4, "Too many open files"},
                    ErrnoCase{EACCES, 5, "File access denied"}, ErrnoCase{EPERM, 5, "File access denied"},
                    ErrnoCase{EISDIR, 5, "File access denied"}, ErrnoCase{ETXTBSY, 32, "I/O error 32"},
                    ErrnoCase{ENOSPC, 112, "I/O error 112"}, ErrnoCase{ENAMETOOLONG, 206, "I/O error 206"},
                    ErrnoCase{EIO, 1117, "I/O error 1117"}, ErrnoCase{ELOOP, 1921, "I/O error 1921"},
                    ErrnoCase{EHOSTDOWN, 31, "I/O error 31"}));

// A plain TEST can reuse the suite name because the parameterised cases are registered as
// "Table/ErrorMapping"; under one and the same name GoogleTest would reject the two different
// fixture classes.
TEST(ErrorMapping, InputOutputLayerNumbersHaveTheirTexts)
{
    EXPECT_EQ(EInOutError::messageFor(WinError(100)), "Read beyond end of file");
    EXPECT_EQ(EInOutError::messageFor(WinError(101)), "Disk full");
    EXPECT_EQ(EInOutError::messageFor(WinError(106)), "Invalid numeric input");
    // 103 lies between numbers that have texts but has none itself, so it takes the fallback form.
    EXPECT_EQ(EInOutError::messageFor(WinError(103)), "I/O error 103");
    EXPECT_STREQ(EInOutError(WinError::FileNotFound).className(), "EInOutError");
}

// ---- Looking a formed path up -----------------------------------------------------------------

// The tree every lookup case runs against. Names are UTF-8 on disk except where noted.
class DatabaseTree : public testing::Test {
protected:
    // Runs after m_folder is constructed, so the relative paths below are created in the temporary
    // folder and not where the tests were started.
    void SetUp() override
    {
        TempFolder::write("database/countries.dat", "Россия\n");
        TempFolder::write("database/карты/Россия.bmp", "map");
        TempFolder::write("database/карты/Ёлкино.bmp", "map");
        TempFolder::write("database/карты/.bmp", "empty name");
        TempFolder::write("database/карты/Остров/Малый.bmp", "sub-folder");
        // The longest name that still fits: "database\карты\" is 15 characters in Windows-1251,
        // and 15 + 240 + 4 for ".bmp" makes 259.
        TempFolder::write("database/карты/" + std::string(240, 'a') + ".bmp", "long");
        // Two names that differ only in case need a case-sensitive file system; elsewhere the
        // second write would replace the first.
        TempFolder::write("database/флаги/Mali.bmp", "flag");
        TempFolder::write("database/флаги/MALI.bmp", "other case");
        TempFolder::write("database/страны/Франция .txt", "trailing space");
        // Unpacked from a Windows archive without conversion: the name's bytes are Windows-1251.
        TempFolder::write("database/гербы/" + formed("Германия") + ".bmp", "arms");
        // The folder has a capital on disk while the case asks for "гимны", so folders, not only
        // file names, have to match without regard to case.
        TempFolder::write("database/Гимны/Чили.mid", "anthem");
        // Lies beside "database", so a path that climbs out of it could reach a file that really
        // exists; a refusal then comes from the climbing rule and not from a missing file.
        TempFolder::write("etc/passwd", "outside");
    }

    // Its constructor changes the current directory of the whole process and its destructor
    // restores it and deletes the tree, so each test starts from a new copy.
    TempFolder m_folder;
};

struct LookupCase {
    const char *name;
    const char *formed; // UTF-8 here, Windows-1251 when looked up
    std::size_t prefix; // characters of protected prefix
    int error;
    // Left empty when only the error matters; the test then does not look at the resolved path.
    std::optional<std::string> nativePath;
};

void PrintTo(const LookupCase &c, std::ostream *os)
{
    *os << c.name;
}

// DatabaseTree is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class Lookup : public DatabaseTree, public testing::WithParamInterface<LookupCase> {};

TEST_P(Lookup, FindsTheFileOrTellsWhy)
{
    const LookupCase c = GetParam();
    // The prefix counts characters of the converted path, one byte each: "database\карты\" is 15
    // although its UTF-8 form is longer.
    const ResolvedPath resolved = resolveDatabasePath(DatabasePath(formed(c.formed), c.prefix));
    EXPECT_EQ(number(resolved.error), c.error);
    if (c.nativePath) {
        EXPECT_EQ(resolved.nativePath, *c.nativePath);
    }
}

// The folder part is UTF-8 and the file name raw Windows-1251, just as they lie on disk, so the
// lookup has to recognise an entry in either encoding and return its bytes unchanged.
const std::string cp1251Arms = "database/гербы/" + formed("Германия") + ".bmp";

// With prefix 15, "database\карты\" must not be left. "Остров\..\Россия.bmp" goes one level down
// and one up, which is allowed; "Остров\..\..\флаги" goes up once more and gives 5. With prefix 0
// the same step into "флаги" is allowed, but climbing above the starting folder still gives 5. A
// missing file gives 2 together with the path it would have, while a missing folder, or a file in
// a folder's place, gives 3. "mali.bmp" fits two names and has to yield the same one each time.
INSTANTIATE_TEST_SUITE_P(
    Cases, Lookup,
    testing::Values(
        LookupCase{"Exact", "database\\карты\\Россия.bmp", 15, 0, "database/карты/Россия.bmp"},
        LookupCase{"CapitalFolderLatin", "Database\\countries.dat", 0, 0, "database/countries.dat"},
        LookupCase{"UpperCaseLatin", "DATABASE\\COUNTRIES.DAT", 0, 0, "database/countries.dat"},
        LookupCase{"CyrillicMixedCase", "database\\КАРТЫ\\рОССИЯ.bmp", 15, 0, "database/карты/Россия.bmp"},
        LookupCase{"CyrillicYo", "database\\карты\\ёЛКИНО.BMP", 15, 0, "database/карты/Ёлкино.bmp"},
        LookupCase{"CaseInFolderOnDisk", "database\\гимны\\чили.mid", 15, 0, "database/Гимны/Чили.mid"},
        LookupCase{"NameOnDiskInCp1251", "database\\гербы\\ГЕРМАНИЯ.bmp", 15, 0, cp1251Arms},
        LookupCase{"ForwardSlashes", "database/карты/Россия.bmp", 15, 0, "database/карты/Россия.bmp"},
        LookupCase{"RepeatedSeparators", "database\\\\карты\\Россия.bmp", 16, 0, "database/карты/Россия.bmp"},
        LookupCase{"ExactCaseWinsOverOtherCase", "database\\флаги\\MALI.bmp", 15, 0,
                   "database/флаги/MALI.bmp"},
        LookupCase{"OtherCaseTakesOneNameEveryTime", "database\\флаги\\mali.bmp", 15, 0,
                   "database/флаги/MALI.bmp"},
        LookupCase{"TrailingSpaceKept", "database\\страны\\Франция .txt", 16, 0,
                   "database/страны/Франция .txt"},
        LookupCase{"TrailingSpaceNotTrimmedAway", "database\\страны\\Франция.txt", 16, 2, std::nullopt},
        LookupCase{"EmptyName", "database\\карты\\.bmp", 15, 0, "database/карты/.bmp"},
        LookupCase{"BackslashSubFolder", "database\\карты\\остров\\малый.bmp", 15, 0,
                   "database/карты/Остров/Малый.bmp"},
        LookupCase{"ClimbInsideTypeFolder", "database\\карты\\Остров\\..\\Россия.bmp", 15, 0,
                   "database/карты/Россия.bmp"},
        LookupCase{"ClimbOutOfDatabase", "database\\карты\\..\\..\\..\\etc\\passwd", 15, 5, std::nullopt},
        LookupCase{"ClimbIntoSiblingTypeFolder", "database\\карты\\..\\флаги\\Mali.bmp", 15, 5, std::nullopt},
        LookupCase{"ClimbAfterDescending", "database\\карты\\Остров\\..\\..\\флаги\\Mali.bmp", 15, 5,
                   std::nullopt},
        LookupCase{"ClimbUnprotectedPath", "database\\карты\\..\\флаги\\Mali.bmp", 0, 0,
                   "database/флаги/Mali.bmp"},
        LookupCase{"ClimbAboveUnprotectedStart", "database\\..\\..\\etc\\passwd", 0, 5, std::nullopt},
        LookupCase{"MissingFile", "database\\карты\\Атлантида.bmp", 15, 2, "database/карты/Атлантида.bmp"},
        LookupCase{"MissingFolder", "database\\гимны2\\Чили.mid", 16, 3, std::nullopt},
        LookupCase{"MissingDatabase", "base\\countries.dat", 0, 3, std::nullopt},
        LookupCase{"FileWhereFolderShouldBe", "database\\countries.dat\\x.txt", 0, 3, std::nullopt}),
    [](const testing::TestParamInfo<LookupCase> &info) { return std::string(info.param.name); });

TEST_F(DatabaseTree, PathsUpTo259CharactersAreLookedUp)
{
    // Folder and name are in the other case, so the longest allowed path is also matched without
    // regard to case. The limit counts the formed path: on disk the five Cyrillic letters take ten
    // bytes, which makes the native path longer than 259.
    const std::string at259 = formed("database\\КАРТЫ\\") + std::string(240, 'A') + ".bmp";
    ASSERT_EQ(at259.size(), MaxPathLength);
    EXPECT_EQ(resolveDatabasePath(DatabasePath(at259, 15)).error, WinError::Success);
    const OpenedFile opened = openDatabaseFile(DatabasePath(at259, 15));
    EXPECT_EQ(opened.error, WinError::Success);
    ::close(opened.fd);
}

TEST_F(DatabaseTree, LongerPathsAreRefusedAsPathNotFound)
{
    // The file has to exist, or the refusal could not be told from a failed lookup. One more
    // letter than in the tree gives 15 + 241 + 4 = 260.
    TempFolder::write("database/карты/" + std::string(241, 'a') + ".bmp", "exists, but too long");
    const std::string at260 = formed("database\\карты\\") + std::string(241, 'a') + ".bmp";
    ASSERT_EQ(at260.size(), MaxPathLength + 1);
    EXPECT_EQ(resolveDatabasePath(DatabasePath::fixed(at260)).error, WinError::PathNotFound);
    EXPECT_EQ(openDatabaseFile(DatabasePath::fixed(at260)).error, WinError::PathNotFound);
}

TEST_F(DatabaseTree, NulByteEndsThePath)
{
    using namespace std::string_literals;
    // The s suffix keeps the NUL and the ".txt" after it in the string; a plain literal would
    // already end at the NUL and test nothing.
    EXPECT_EQ(
        resolveDatabasePath(DatabasePath(formed("database\\карты\\Россия.bmp") + "\0.txt"s, 15)).nativePath,
        "database/карты/Россия.bmp");
}

// ---- Opening ----------------------------------------------------------------------------------

std::string readAll(int fd)
{
    std::string bytes;
    char buffer[256];
    // Stops at end of file (0) and at a read error (-1) alike, so an error shows up as missing
    // bytes in the comparison. The descriptor stays open and belongs to the caller.
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(got));
    return bytes;
}

TEST_F(DatabaseTree, OpensTheFileFoundWithoutRegardToCase)
{
    const OpenedFile opened = openDatabaseFile(DatabasePath(formed("DATABASE\\ГЕРБЫ\\германия.bmp"), 15));
    // Has to be an ASSERT, since the checks below would otherwise use a descriptor that was not
    // opened.
    ASSERT_EQ(opened.error, WinError::Success);
    EXPECT_EQ(readAll(opened.fd), "arms");
    // The descriptor must close on exec, so that a program started while a file is open does not
    // inherit it.
    EXPECT_NE(::fcntl(opened.fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(opened.fd);
}

TEST_F(DatabaseTree, OpeningGivesTheLookupErrors)
{
    EXPECT_EQ(openDatabaseFile(DatabasePath(formed("database\\карты\\Атлантида.bmp"), 15)).error,
              WinError::FileNotFound);
    EXPECT_EQ(openDatabaseFile(DatabasePath(formed("database\\нет\\Чили.mid"), 15)).error,
              WinError::PathNotFound);
    // Two steps up from "карты" lead to the etc/passwd that SetUp wrote, so an open without the
    // prefix rule would succeed here.
    EXPECT_EQ(openDatabaseFile(DatabasePath(formed("database\\карты\\..\\..\\etc\\passwd"), 15)).error,
              WinError::AccessDenied);
    EXPECT_EQ(openDatabaseFile(DatabasePath::fixed("")).error, WinError::PathNotFound);
}

TEST_F(DatabaseTree, FolderIsRefusedAsAFile)
{
    // Three spellings of a folder: the exact name, one found only by ignoring case, and one with a
    // trailing separator. Opening a folder read-only succeeds on POSIX systems, so the refusal
    // cannot be left to open alone.
    EXPECT_EQ(openDatabaseFile(DatabasePath::fixed(formed("database\\карты"))).error, WinError::AccessDenied);
    EXPECT_EQ(openDatabaseFile(DatabasePath(formed("database\\КАРТЫ\\остров"), 15)).error,
              WinError::AccessDenied);
    EXPECT_EQ(openDatabaseFile(DatabasePath::fixed(formed("database\\карты\\Остров\\"))).error,
              WinError::AccessDenied);
}

// Only a regular file is a file of the database: what else a name can stand for is refused at
// once, as a folder is, and never blocks the open.
TEST_F(DatabaseTree, AnythingButARegularFileIsRefused)
{
    // The first FIFO gets no writer, so an ordinary blocking open for reading would wait for one
    // and hang the test; the second gets a writer below.
    ASSERT_EQ(::mkfifo("database/страны/Труба.txt", 0644), 0);
    ASSERT_EQ(::mkfifo("database/страны/Занято.txt", 0644), 0);
    // A FIFO that a writer holds open would hand out whatever it writes, for ever.
    const int writer = ::open("database/страны/Занято.txt", O_RDWR | O_NONBLOCK);
    // O_RDWR lets the open succeed on Linux without another process at the far end.
    ASSERT_GE(writer, 0);
    // Reading /dev/zero would never end, and /dev/null would pass for an empty file. The relative
    // targets further down are resolved from the folder of the link, "database/карты".
    std::filesystem::create_symlink("/dev/zero", "database/карты/Ноль.bmp");
    std::filesystem::create_symlink("/dev/null", "database/карты/Пусто.bmp");
    std::filesystem::create_symlink("Остров", "database/карты/Ссылка.bmp");
    std::filesystem::create_symlink("Россия.bmp", "database/карты/Верная.bmp");

    struct {
        const char *formed;
        WinError error;
    } const cases[] = {
        {"database\\страны\\труба.txt", WinError::AccessDenied},
        {"database\\страны\\ЗАНЯТО.txt", WinError::AccessDenied},
        {"database\\карты\\Ноль.bmp", WinError::AccessDenied},
        {"database\\карты\\пусто.bmp", WinError::AccessDenied},
        {"database\\карты\\Ссылка.bmp", WinError::AccessDenied},
        {"database\\карты\\верная.bmp", WinError::Success}, // a link to a file is that file
    };
    for (const auto &c : cases) {
        const OpenedFile opened = openDatabaseFile(DatabasePath(formed(c.formed), 15));
        EXPECT_EQ(opened.error, c.error) << c.formed;
        // A descriptor comes with success and with nothing else; a refused file must not leave one
        // open.
        EXPECT_EQ(opened.fd >= 0, c.error == WinError::Success) << c.formed;
        // Content is read only where success was expected: if a device were opened by mistake,
        // reading it to the end might never finish.
        if (opened.fd >= 0 && c.error == WinError::Success) {
            // The file kept reads blocking, as every file of the database is read.
            EXPECT_EQ(::fcntl(opened.fd, F_GETFL) & O_NONBLOCK, 0);
            EXPECT_EQ(readAll(opened.fd), "map");
        }
        // Tested apart from the expectations, so a descriptor handed out wrongly is closed too.
        if (opened.fd >= 0)
            ::close(opened.fd);
    }
    ::close(writer);
}

// Runs `body` in a child process (as user nobody when this process is root) and returns the
// number it exits with, or nullopt when the child could not drop its privileges.
template <typename Body> std::optional<int> inChild(bool unprivileged, Body body)
{
    // Empties the stdio buffers before the fork, so that the child does not start with a copy of
    // output still waiting to be written.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (unprivileged && ::geteuid() == 0) {
            // The order matters: once setuid has given up root, the process may no longer change
            // its groups.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(255);
        }
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // 255 is reserved for a child that could not drop its privileges, so `body` must not return
    // it. An exit status carries only eight bits: 4 and 5 come back whole, but 1117 would arrive
    // as 93.
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return std::nullopt;
    return WEXITSTATUS(status);
}

TEST_F(DatabaseTree, UnreadableFileAndUnsearchableFolderAreAccessDenied)
{
    TempFolder::write("database/страны/Тайна.txt", "secret");
    TempFolder::write("database/закрыто/Файл.txt", "secret");
    // Leaves no read permission for anyone, the owner included; root would read the file all the
    // same, which is why the open runs in a child without root's rights.
    std::filesystem::permissions("database/страны/Тайна.txt", std::filesystem::perms::owner_write);
    std::filesystem::permissions("database/закрыто", std::filesystem::perms::owner_all);

    const auto file = inChild(true, [] {
        return number(openDatabaseFile(DatabasePath(formed("database\\страны\\тайна.txt"), 16)).error);
    });
    const auto folder = inChild(true, [] {
        return number(openDatabaseFile(DatabasePath::fixed(formed("database\\закрыто\\Файл.txt"))).error);
    });
    if (!file || !folder)
        GTEST_SKIP() << "cannot run a child process as an unprivileged user here";
    EXPECT_EQ(WinError(*file), WinError::AccessDenied);
    EXPECT_EQ(WinError(*folder), WinError::AccessDenied);
}

TEST_F(DatabaseTree, RunningOutOfFileHandlesIsTooManyOpenFiles)
{
    // The limit is lowered in a child because it holds for the whole process and would make later
    // tests fail to open files.
    const auto error = inChild(false, [] {
        // The limit is one more than the highest descriptor allowed, so with 0, 1 and 2 in use the
        // next open fails with EMFILE, which maps to 4.
        const rlimit limit{3, 3}; // standard input, output and error take all three
        ::setrlimit(RLIMIT_NOFILE, &limit);
        return number(openDatabaseFile(DatabasePath::fixed(formed("database\\countries.dat"))).error);
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(WinError(*error), WinError::TooManyOpenFiles);
}

} // namespace
