// Database paths resolved and opened over a real tree (names in mixed case, in Cyrillic, one in
// Windows-1251 bytes on disk, a link to a folder outside the database, a link to /dev/zero and a
// FIFO). For any name a catalogue could hold:
// - nothing resolves above the folder of its kind, and a file opened lies inside the database
//   unless the way to it goes through a link the database itself holds;
// - resolving and opening agree: the same error, or the same file;
// - the name in other letter case finds the same file.
// The first input byte picks the kind of file; the rest is the country name.
#include "content/database.h"
#include "content/dbpath.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path g_root;     // the temporary folder: work/ (the current directory of each run) and outside/
fs::path g_database; // work/database, as the file system spells it, links resolved

[[noreturn]] void fail(const char *what, const std::string &formed, const std::string &detail = {})
{
    std::fprintf(stderr, "database path disagrees: %s\n  formed: ", what);
    for (const unsigned char c : formed)
        std::fprintf(stderr, (c >= 0x20 && c < 0x7F) ? "%c" : "\\x%02X", c);
    std::fprintf(stderr, "\n  %s\n", detail.c_str());
    std::abort();
}

void write(const fs::path &file, const std::string &bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

void removeTree()
{
    std::error_code ignored;
    fs::remove_all(g_root, ignored);
}

void makeTree()
{
    std::string pattern = (fs::temp_directory_path() / "stranarium-fuzz-dbpath-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        std::abort();
    g_root = pattern;
    std::atexit(removeTree);
    const fs::path db = g_root / "work" / "database";
    write(db / "countries.dat", "catalogue");
    write(db / "Карты" / "Россия.bmp", "map of Russia");
    write(db / "Карты" / "Ёлкино.bmp", "map of Yolkino");
    write(db / "Карты" / "Остров" / "Малый.bmp", "map in a sub-folder");
    write(db / "Карты" / ".bmp", "map of the empty name");
    write(db / "флаги" / "Mali.bmp", "flag of Mali");
    write(db / "гербы" / "\xC3\xE5\xF0\xEC\xE0\xED\xE8\xFF.bmp", "arms, name in Windows-1251"); // Германия
    write(db / "ГИМНЫ" / "Чили.mid", "anthem of Chile");
    write(db / "страны" / "Франция .txt", "description with a trailing space");
    write(db / "статьи" / "статья.txt", "article");
    write(g_root / "outside" / "secret.txt", "outside the database");
    write(g_root / "outside" / "Россия.bmp", "outside the database too");
    fs::create_directory_symlink("../../../outside", db / "Карты" / "наружу");
    fs::create_symlink("/dev/zero", db / "Карты" / "Ноль.bmp");
    if (::mkfifo((db / "страны" / "Труба.txt").c_str(), 0644) != 0)
        std::abort();
    g_database = fs::canonical(db);
}

// The program looks its database up from the current directory; the fuzzer reads and writes its
// corpus by relative paths between runs, so each run enters the tree and leaves it again.
class InTree {
public:
    InTree() : m_previous(fs::current_path()) { fs::current_path(g_root / "work"); }
    ~InTree() { fs::current_path(m_previous); }
    InTree(const InTree &) = delete;
    InTree &operator=(const InTree &) = delete;

private:
    fs::path m_previous;
};

// Windows-1251 letters in the other case: Latin, Cyrillic А to я, Ё and ё.
std::string otherCase(std::string text)
{
    for (char &ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            ch = static_cast<char>(c ^ 0x20);
        else if (c >= 0xC0)
            ch = static_cast<char>(c ^ 0x20);
        else if (c == 0xA8 || c == 0xB8)
            ch = static_cast<char>(c ^ 0x10);
    }
    return text;
}

std::string folded(const std::string &utf8)
{
    // Only the names of the tree's own folders are compared, so Latin and the Cyrillic capitals
    // used there are enough.
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c + 0x20);
        } else if (c == 0xD0 && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[++i]);
            if (next >= 0x90 && next <= 0x9F) { // А to П
                out += '\xD0';
                out += static_cast<char>(next + 0x20);
            } else if (next >= 0xA0 && next <= 0xAF) { // Р to Я
                out += '\xD1';
                out += static_cast<char>(next - 0x20);
            } else {
                out += '\xD0';
                out += static_cast<char>(next);
            }
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Where a resolved path may lie: below "database/<folder of its kind>", or that folder itself
// when a NUL byte cuts the name off (the open then refuses a folder), without "." or "..".
void checkInsideFolder(const DatabasePath &path, const std::string &native, CountryFile kind)
{
    static const char *const folders[] = {"карты", "флаги", "гербы", "гимны", "страны"};
    std::vector<std::string> names;
    for (const auto &part : fs::path(native))
        names.push_back(part.string());
    if (names.size() < 2 || folded(names[0]) != "database" || folded(names[1]) != folders[int(kind)])
        fail("resolved outside the folder of its kind", path.formed(), native);
    for (const std::string &name : names)
        if (name == "." || name == ".." || name.empty())
            fail("resolved path is not plain", path.formed(), native);
}

// A file opened lies in the database, or the way to it goes through the link to the outside.
void checkPhysicallyInside(const DatabasePath &path, const std::string &native)
{
    std::error_code error;
    const fs::path real = fs::canonical(native, error);
    if (error)
        return;
    const std::string inside = g_database.string() + "/";
    if (real.string().rfind(inside, 0) == 0)
        return;
    if (native.find("/наружу") != std::string::npos)
        return;
    fail("opened a file outside the database", path.formed(), native + " is " + real.string());
}

struct Identity {
    dev_t device;
    ino_t inode;
    bool operator==(const Identity &) const = default;
};

Identity identityOf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        std::abort();
    return {st.st_dev, st.st_ino};
}

// Resolving and opening agree; returns the file opened, if any.
bool resolveAndOpen(const DatabasePath &path, Identity &opened, ResolvedPath &resolved)
{
    resolved = resolveDatabasePath(path);
    const OpenedFile file = openDatabaseFile(path);
    if (file.error == WinError::Success) {
        if (file.fd < 0)
            fail("opened without a handle", path.formed());
        opened = identityOf(file.fd);
        ::close(file.fd);
        struct stat st {};
        if (resolved.error != WinError::Success || ::stat(resolved.nativePath.c_str(), &st) != 0)
            fail("opened what does not resolve", path.formed(), resolved.nativePath);
        if (Identity{st.st_dev, st.st_ino} != opened)
            fail("opened another file than the one resolved", path.formed(), resolved.nativePath);
        return true;
    }
    if (file.fd >= 0)
        fail("a failed open left a handle", path.formed());
    if (resolved.error == WinError::Success) {
        // Only what is not a regular file resolves and is still refused.
        struct stat st {};
        if (::stat(resolved.nativePath.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            fail("a regular file that resolves does not open", path.formed(), resolved.nativePath);
        if (file.error != WinError::AccessDenied)
            fail("a file that is no regular file is refused with another error", path.formed());
        return false;
    }
    if (file.error != resolved.error)
        fail("resolving and opening fail differently", path.formed(),
             std::to_string(number(resolved.error)) + " against " + std::to_string(number(file.error)));
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (g_root.empty())
        makeTree();
    if (size == 0)
        return 0;
    const InTree inTree;
    const auto kind = static_cast<CountryFile>(data[0] % 5);
    const std::string name(reinterpret_cast<const char *>(data) + 1, size - 1);
    const DatabasePath path = countryFile(kind, name);

    Identity opened{};
    ResolvedPath resolved;
    const bool found = resolveAndOpen(path, opened, resolved);
    // The path on disk is told for a file found and for a missing last name.
    if (resolved.error == WinError::Success || resolved.error == WinError::FileNotFound)
        checkInsideFolder(path, resolved.nativePath, kind);
    if (found)
        checkPhysicallyInside(path, resolved.nativePath);

    // The same path in other letter case, prefix and name, finds the same file.
    const DatabasePath other(otherCase(path.formed()), path.protectedPrefix());
    Identity otherOpened{};
    ResolvedPath otherResolved;
    const bool otherFound = resolveAndOpen(other, otherOpened, otherResolved);
    if (found != otherFound || (found && otherOpened != opened))
        fail("other letter case finds another file or none", other.formed(),
             resolved.nativePath + " against " + otherResolved.nativePath);
    return 0;
}
