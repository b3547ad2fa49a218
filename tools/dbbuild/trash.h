#pragma once

#include <filesystem>
#include <string>

// The desktop trash as freedesktop file managers keep it (and `gio trash` reads it): the user's
// own trash where it is on the item's volume, else the trash at the top of that volume.

/// Moves the item at `current` into the trash, recorded as deleted from `original` (its place
/// before the build moved it, on the same volume), so that restoring it puts it back there. False
/// when no trash on its volume takes it; the item is never copied, and stays where it is then.
bool moveToTrash(const std::filesystem::path &current, const std::filesystem::path &original);

/// Renames without ever replacing what is at `to` (where the file system lacks the flag for it,
/// only when nothing is there); errno tells why when it does not.
bool renameNoReplace(const std::filesystem::path &from, const std::filesystem::path &to);

/// The local time now, in a `strftime` format.
std::string localTimeNow(const char *format);
