#pragma once

// The desktop trash of the shell layer.

#include <optional>

#include <QByteArray>

namespace Shell::detail {

/// Where a trashed item went.
struct TrashedItem {
    QByteArray file; ///< the item, inside the trash's "files" folder
    QByteArray info; ///< its ".trashinfo" record
};

/// Moves the item at a path (byte for byte as the file system spells it) to the trash of its
/// volume, the trash's folders made where they are missing. Nothing when it stays where it is:
/// the item is never copied, nor deleted.
std::optional<TrashedItem> trashPath(const QByteArray &path);

/// Puts a trashed item back at `path` (never over anything there) and drops its record.
bool restoreFromTrash(const TrashedItem &item, const QByteArray &path);

/// A path as a ".trashinfo" record holds it: every byte but the unreserved ones and "/"
/// percent-encoded.
QByteArray encodeTrashPath(const QByteArray &path);

} // namespace Shell::detail
