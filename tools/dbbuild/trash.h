#pragma once

#include <filesystem>

// The desktop trash as freedesktop file managers keep it (and `gio trash` reads it): the user's
// own trash where it is on the item's volume, else the trash at the top of that volume.

/// Moves the item at `current` into the trash, recorded as deleted from `original` (its place
/// before the build moved it, on the same volume), so that restoring it puts it back there. False
/// when no trash on its volume takes it; the item is never copied, and stays where it is then.
bool moveToTrash(const std::filesystem::path &current, const std::filesystem::path &original);
