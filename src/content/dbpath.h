#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "content/database.h"
#include "content/winerror.h"

// Turns a database path as formed (see database.h) into a file on the Linux file system: the
// Windows-1251 names become UTF-8, backslashes separators, and every name is looked up without
// regard to letter case.

/// The longest path the database allows, in characters.
inline constexpr std::size_t MaxPathLength = 259;

struct ResolvedPath {
    std::string nativePath; ///< the path on disk (valid on success, and for a missing last
                            ///< component when error is WinError::FileNotFound)
    WinError error = WinError::Success;
};

/// A UTF-8 name with its letters folded as the lookup folds them, for keys that must be unique
/// without regard to letter case.
std::u32string foldedName(std::string_view utf8);

/// Resolves a path as formed. ".." after its protected prefix may not climb above that prefix
/// (refused as WinError::AccessDenied); a path over MaxPathLength is refused as
/// WinError::PathNotFound before anything is looked up.
ResolvedPath resolveDatabasePath(const DatabasePath &path);

struct OpenedFile {
    int fd = -1; ///< open for reading, close-on-exec; the caller closes it
    WinError error = WinError::Success;
};

/// Resolves and opens a database file for reading. Anything but a regular file (a folder, a FIFO,
/// a device, a link to one) is refused as WinError::AccessDenied, and opening one never blocks.
OpenedFile openDatabaseFile(const DatabasePath &path);
