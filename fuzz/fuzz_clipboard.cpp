// Feeds arbitrary bytes to the articles list's reader of the clipboard's files, as another
// program's file manager would put them there: the first byte chooses the format (GNOME's
// copied-files list, or a URI list with KDE's cut mark), the rest is the data. Checks what it
// gives: absolute local paths only, without NUL and without a trailing slash (but "/").
#include "articles/shellreaders.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QMimeData>
#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, static_cast<qsizetype>(size - 1));
    QMimeData mime;
    if (data[0] & 1) {
        mime.setData(QStringLiteral("x-special/gnome-copied-files"), bytes);
    } else {
        mime.setData(QStringLiteral("text/uri-list"), bytes);
        mime.setData(QStringLiteral("application/x-kde-cutselection"), (data[0] & 2) ? "1" : "0");
    }
    const Shell::detail::ClipboardFiles files = Shell::detail::clipboardFilesOf(&mime);
    for (const QByteArray &path : files.paths) {
        if (!path.startsWith('/') || path.contains('\0') || (path.size() > 1 && path.endsWith('/')))
            std::abort();
    }
    return 0;
}
