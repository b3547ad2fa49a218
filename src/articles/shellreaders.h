#pragma once

// The shell's readers of what other programs write: the clipboard's list of files, the working
// names of a paste, a folder's ".hidden" list. Qt Core only, so that each is fuzzed on its own.

#include <optional>

#include <sys/types.h>

#include <QByteArray>
#include <QList>
#include <QSet>

class QMimeData;

namespace Shell::detail {

/// What marks a hidden working name, followed by the process that owns it and that process's
/// counter: ".name.paste-<process>-<counter>".
constexpr char WorkMark[] = ".paste-";

/// The process that owns a working name; nothing for any other name.
std::optional<pid_t> workOwner(const QByteArray &name);

/// The names a folder's ".hidden" file hides, one a line, as file managers read it.
QSet<QByteArray> hiddenNamesIn(const QByteArray &list);

/// The local path of a file URI, byte for byte; nothing for other URIs.
std::optional<QByteArray> localPathOfUri(QByteArray uri);

/// The files a clipboard holds, as desktop file managers put them there, and whether they were cut.
struct ClipboardFiles {
    QList<QByteArray> paths;
    bool cut = false;
};

/// The files of the clipboard's data (none when it holds no files or nothing at all).
ClipboardFiles clipboardFilesOf(const QMimeData *data);

} // namespace Shell::detail
