#include "articles/shellreaders.h"

#include <algorithm>
#include <limits>

#include <QMimeData>
#include <QString>

namespace Shell::detail {

std::optional<pid_t> workOwner(const QByteArray &name)
{
    const qsizetype mark = name.lastIndexOf(WorkMark);
    if (!name.startsWith('.') || mark < 1)
        return std::nullopt;
    const QList<QByteArray> parts = name.mid(mark + qsizetype(sizeof WorkMark) - 1).split('-');
    auto number = [](const QByteArray &part) {
        return !part.isEmpty() && part.size() < 19 &&
            std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (parts.size() != 2 || !number(parts[0]) || !number(parts[1]))
        return std::nullopt;
    const qlonglong pid = parts[0].toLongLong();
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return std::nullopt;
    return static_cast<pid_t>(pid);
}

QSet<QByteArray> hiddenNamesIn(const QByteArray &list)
{
    QSet<QByteArray> names;
    for (QByteArray line : list.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            names.insert(line);
    }
    return names;
}

std::optional<QByteArray> localPathOfUri(QByteArray uri)
{
    uri = uri.trimmed();
    if (!uri.startsWith("file://"))
        return std::nullopt;
    uri = uri.mid(7);
    if (uri.startsWith("localhost/"))
        uri = uri.mid(9);
    if (!uri.startsWith('/'))
        return std::nullopt; // another host's file
    QByteArray path = QByteArray::fromPercentEncoding(uri);
    if (path.contains('\0'))
        return std::nullopt;
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

ClipboardFiles clipboardFilesOf(const QMimeData *data)
{
    ClipboardFiles files;
    if (!data)
        return files;
    QList<QByteArray> uris;
    const QString gnomeFormat = QStringLiteral("x-special/gnome-copied-files");
    if (data->hasFormat(gnomeFormat)) {
        uris = data->data(gnomeFormat).split('\n');
        files.cut = !uris.isEmpty() && uris.front().trimmed() == "cut";
        if (!uris.isEmpty())
            uris.removeFirst();
    } else {
        uris = data->data(QStringLiteral("text/uri-list")).split('\n');
        files.cut = data->data(QStringLiteral("application/x-kde-cutselection")).startsWith('1');
    }
    for (const QByteArray &uri : uris) {
        if (const std::optional<QByteArray> path = localPathOfUri(uri))
            files.paths.append(*path);
    }
    return files;
}

} // namespace Shell::detail
