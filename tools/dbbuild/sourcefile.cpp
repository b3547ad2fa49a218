#include "sourcefile.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "messages.h"
#include "sourceerror.h"

namespace fs = std::filesystem;

SourceRoot::SourceRoot(const fs::path &folder)
{
    std::error_code error;
    m_resolved = fs::canonical(folder, error);
    if (error)
        throw SourceError(folder, say(DbBuild::tr("cannot open the source folder: %1"), error.message()));
}

bool SourceRoot::contains(const fs::path &resolved) const
{
    auto inner = resolved.begin();
    for (auto outer = m_resolved.begin(); outer != m_resolved.end(); ++outer, ++inner) {
        if (inner == resolved.end() || *inner != *outer)
            return false;
    }
    return true;
}

fs::path SourceRoot::resolve(const fs::path &path) const
{
    std::error_code error;
    if (!fs::exists(fs::symlink_status(path, error)))
        return {};
    const fs::path target = fs::canonical(path, error);
    if (error) {
        // A link to nothing, or a loop of links: where it leads is told as the link says it.
        const fs::path link = fs::read_symlink(path, error);
        throw SourceError(path,
                          link.empty() ? say(DbBuild::tr("is a link that leads nowhere"))
                                       : say(DbBuild::tr("is a link that leads nowhere (to %1)"),
                                             printable(link.string())));
    }
    if (!contains(target))
        throw SourceError(path,
                          say(DbBuild::tr("is a link that leads outside the source folder (to %1); the "
                                          "builder reads only the files in it"),
                              printable(target.string())));
    return target;
}

std::string readSourceBytes(const fs::path &file, std::size_t ceiling, const fs::path &reported)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        throw SourceError(reported, say(DbBuild::tr("cannot open: %1"), std::strerror(errno)));
    // Looked at before it is opened: opening a FIFO waits for a writer, a device may do anything.
    if (!S_ISREG(st.st_mode))
        throw SourceError(reported, say(DbBuild::tr("is not a regular file")));
    if (std::uint64_t(st.st_size) > ceiling)
        throw SourceError(
            reported,
            say(DbBuild::tr("is larger than the builder reads of such a file (%1)"), describeSize(ceiling)));
    // O_NONBLOCK as well, should the file have been swapped for a FIFO meanwhile.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw SourceError(reported, say(DbBuild::tr("cannot open: %1"), std::strerror(errno)));
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) > ceiling) {
        ::close(fd);
        throw SourceError(reported, say(DbBuild::tr("is not a regular file")));
    }
    std::string bytes(std::size_t(st.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            throw SourceError(reported, say(DbBuild::tr("cannot read: %1"), std::strerror(e)));
        }
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    ::close(fd);
    bytes.resize(got);
    return bytes;
}

std::string describeSize(std::size_t bytes)
{
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return say(DbBuild::tr("%1 MiB"), bytes >> 20);
    if (bytes >= 1024 && bytes % 1024 == 0)
        return say(DbBuild::tr("%1 KiB"), bytes >> 10);
    return say(DbBuild::tr("%1 bytes"), bytes);
}

void writeBuiltFile(const fs::path &target, std::string_view bytes)
{
    const auto fail = [&](int e) {
        throw std::runtime_error(
            say(DbBuild::tr("%1: cannot write: %2"), printable(target.string()), std::strerror(e)));
    };
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        fail(errno);
    if (const int e = writeAll(fd, bytes)) {
        ::close(fd);
        fail(e);
    }
    // A full volume may be told only when the file is closed (NFS, some FUSE file systems).
    if (::close(fd) != 0)
        fail(errno);
}

int writeAll(int fd, std::string_view bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        done += std::size_t(n);
    }
    return 0;
}
