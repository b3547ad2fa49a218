#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Database paths are formed by plain joining, Windows-style: a fixed folder prefix, a name and an
// extension, Windows-1251 bytes, backslash separators, relative to the current directory, looked up
// without regard to letter case. This turns such a path into a file on the Linux file system.

/// Windows system error numbers that the database readers report (the I/O failures' numbers).
enum WinError : int {
    ErrorSuccess = 0,
    ErrorFileNotFound = 2,
    ErrorPathNotFound = 3,
    ErrorTooManyOpenFiles = 4,
    ErrorAccessDenied = 5,
};

/// The Windows error number that means the same as a POSIX errno value (one table for all readers).
int winErrorFromErrno(int errnoValue);

/// The longest path the database allows, in characters.
inline constexpr std::size_t MaxPathLength = 259;

struct ResolvedPath {
    std::string nativePath; ///< the path on disk (valid when error == 0, and for a missing last
                            ///< component when error == ErrorFileNotFound)
    int error = ErrorSuccess;
};

/// Resolves a path as formed. `protectedPrefix` is the byte length of the fixed folder prefix of
/// the formed path: ".." components after it may not climb above it (refused as ErrorAccessDenied).
ResolvedPath resolveDatabasePath(std::string_view formed, std::size_t protectedPrefix = 0);

struct OpenedFile {
    int fd = -1; ///< open for reading, close-on-exec; the caller closes it
    int error = ErrorSuccess;
};

/// Resolves and opens a database file for reading. A folder is refused as ErrorAccessDenied.
OpenedFile openDatabaseFile(std::string_view formed, std::size_t protectedPrefix = 0);
