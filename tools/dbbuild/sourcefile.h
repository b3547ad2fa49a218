#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

// The builder reads only the source folder: every file it takes is a regular file whose path,
// links followed, stays below the folder, and none is read past the ceiling of its kind. A FIFO
// or a device is never opened, so that nothing waits on a writer that never comes.

class SourceRoot {
public:
    /// Throws SourceError when the folder cannot be resolved.
    explicit SourceRoot(const std::filesystem::path &folder);

    /// The path `path` (the folder's own or below it) leads to, every link followed. Throws
    /// SourceError naming `path` when it leads outside the folder; an empty path when there is
    /// nothing there.
    std::filesystem::path resolve(const std::filesystem::path &path) const;

    /// Whether a resolved path is the folder or lies below it.
    bool contains(const std::filesystem::path &resolved) const;

    const std::filesystem::path &resolved() const { return m_resolved; }

private:
    std::filesystem::path m_resolved;
};

/// The bytes of a regular file, at most `ceiling` of them. Throws SourceError naming `reported`
/// when `file` is not a regular file (without opening it), is larger or cannot be read.
std::string readSourceBytes(const std::filesystem::path &file, std::size_t ceiling,
                            const std::filesystem::path &reported);

/// A size in the builder's messages: "16 MiB", "512 KiB".
std::string describeSize(std::size_t bytes);

/// Writes a file of the database being built, replacing what is there. Throws std::runtime_error
/// with the system's reason ("No space left on device") when it cannot.
void writeBuiltFile(const std::filesystem::path &target, std::string_view bytes);

/// Writes all of `bytes` to `fd`, again where a write is interrupted or short: 0, or the errno of
/// the write that failed (ENOSPC for one that wrote nothing).
int writeAll(int fd, std::string_view bytes);
