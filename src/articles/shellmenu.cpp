// The context menu of an item, its commands, and the desktop's default application.

#include "articles/shell.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include "articles/shellplaces.h"

using namespace Shell::detail;

namespace {

/// Starts the launcher in the background and watches it: GIO's launcher returns as soon as the
/// application runs, and fails at once, with a status, when there is none for the file.
class DesktopOpener : public Shell::Opener {
public:
    // Reports a missing target or launcher at once. With gio, later failures arrive through the
    // two signal handlers, after this call has returned; with xdg-open only a failed start is
    // reported.
    void open(const QByteArray &target, const QByteArray &workingDirectory, QWidget *parent) override
    {
        if (!exists(target)) {
            Shell::reportOpenFailure(target, Shell::FileNotFoundCause, parent);
            return;
        }
        // A file URI carries the name's own bytes whatever their encoding.
        const QString uri = QString::fromLatin1("file://" + target.toPercentEncoding("/"));
        QString program = QStandardPaths::findExecutable(QStringLiteral("gio"));
        QStringList arguments{QStringLiteral("open"), uri};
        const bool watched = !program.isEmpty();
        if (!watched) {
            // xdg-open without a desktop waits for the application itself: it is only started.
            program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
            arguments = QStringList{uri};
        }
        if (program.isEmpty()) {
            Shell::reportOpenFailure(target, Shell::NoApplicationCause, parent);
            return;
        }
        // The application object owns the launcher because it must outlive this call. Each way out
        // below deletes it explicitly, so finished launchers do not pile up until exit.
        auto *launcher = new QProcess(QCoreApplication::instance());
        launcher->setProgram(program);
        launcher->setArguments(arguments);
        launcher->setStandardInputFile(QProcess::nullDevice());
        launcher->setStandardOutputFile(QProcess::nullDevice());
        launcher->setStandardErrorFile(QProcess::nullDevice());
        if (!workingDirectory.isEmpty()) {
            // The child changes folder by raw bytes, so a name that does not decode cleanly still
            // works. The lambda holds its own copy because it runs later, when the process starts.
            const QByteArray folder = workingDirectory;
            launcher->setChildProcessModifier([folder] {
                // This runs in the child before the launcher is executed. `_exit` skips the exit
                // handlers and buffers inherited from the program; under gio, status 127 then
                // reaches the finished handler as a failure.
                if (::chdir(folder.constData()) != 0)
                    ::_exit(127);
            });
        }
        if (!watched) {
            // A detached start may not run the modifier: the folder is also given by name.
            if (!workingDirectory.isEmpty())
                launcher->setWorkingDirectory(QFile::decodeName(workingDirectory));
            // The detached process does not depend on this object, which can be deleted at once.
            const bool started = launcher->startDetached();
            delete launcher;
            if (!started)
                Shell::reportOpenFailure(target, Shell::NoApplicationCause, parent);
            return;
        }
        // The parent widget may be destroyed while the launcher runs; the pointer then becomes
        // null and the message is shown without a parent.
        const QPointer<QWidget> owner(parent);
        QObject::connect(launcher, &QProcess::finished, launcher,
                         [launcher, target, owner](int code, QProcess::ExitStatus status) {
                             launcher->deleteLater();
                             if (status == QProcess::NormalExit && code == 0)
                                 return;
                             // The target is checked again because it may have vanished since the
                             // first check, which changes the cause to report.
                             Shell::reportOpenFailure(target,
                                                      exists(target) ? Shell::NoApplicationCause
                                                                     : Shell::FileNotFoundCause,
                                                      owner.data());
                         });
        // A launcher that fails to start never emits finished, so it is reported and deleted here.
        // Other errors, such as a crash, are left to the finished handler; handling them here too
        // would show two messages.
        QObject::connect(launcher, &QProcess::errorOccurred, launcher,
                         [launcher, target, owner](QProcess::ProcessError error) {
                             if (error != QProcess::FailedToStart)
                                 return;
                             launcher->deleteLater();
                             Shell::reportOpenFailure(target, Shell::NoApplicationCause, owner.data());
                         });
        launcher->start();
    }
};

} // namespace

namespace Shell {

Opener::~Opener() = default;

void reportOpenFailure(const QByteArray &target, const QString &cause, QWidget *parent)
{
    // Both arguments go into one `arg` call, so a file name that itself contains "%2" is not
    // filled in with the cause. For "/home/a.txt" the name shown is "a.txt".
    QMessageBox::warning(parent ? parent->window() : nullptr, ShellTitle,
                         QStringLiteral("Не удалось открыть «%1».\n%2.")
                             .arg(displayName(target.mid(target.lastIndexOf('/') + 1)), cause));
}

Opener &desktopOpener()
{
    static DesktopOpener opener;
    return opener;
}

// Entries with empty text and verb separate the groups. An item with an empty path that cannot be
// renamed gets only the properties entry, with no separator before it.
std::vector<MenuCommand> contextMenu(const ShellItem &item)
{
    std::vector<MenuCommand> menu;
    // The clipboard is read last, only for a folder that has a path.
    const bool canPaste = item.folder && !item.path.isEmpty() && !clipboardFiles().isEmpty();
    if (!item.path.isEmpty())
        menu.push_back({QStringLiteral("Открыть"), QStringLiteral("open")});
    if (item.canRename) {
        menu.push_back({QString(), QString()});
        menu.push_back({QStringLiteral("Вырезать"), QStringLiteral("cut")});
        menu.push_back({QStringLiteral("Копировать"), QStringLiteral("copy")});
    }
    if (canPaste) {
        // For a renamable item, paste joins the cut and copy group; otherwise it needs a separator
        // of its own.
        if (!item.canRename)
            menu.push_back({QString(), QString()});
        menu.push_back({QStringLiteral("Вставить"), QStringLiteral("paste")});
    }
    if (item.canRename) {
        menu.push_back({QString(), QString()});
        menu.push_back({QStringLiteral("Удалить"), QStringLiteral("delete")});
        menu.push_back({QStringLiteral("Переименовать"), QStringLiteral("rename")});
    }
    if (!menu.empty())
        menu.push_back({QString(), QString()});
    menu.push_back({QStringLiteral("Свойства"), QStringLiteral("properties")});
    return menu;
}

// Verbs match in any letter case, and the item's conditions are checked again here, whatever the
// menu offered. False means an unknown or inapplicable verb, or a paste or delete that did not
// succeed.
bool invokeCommand(const QString &verb, const ShellItem &item, Opener &opener, QWidget *parent)
{
    const QString key = verb.toLower();
    if (key == QLatin1String("open") && !item.path.isEmpty()) {
        // True here means only that the request was handed over; the opener reports its own
        // failures.
        opener.open(item.native, QByteArray(), parent);
        return true;
    }
    if ((key == QLatin1String("cut") || key == QLatin1String("copy")) && item.canRename) {
        // Cutting leaves the file where it is; paste moves it later.
        putOnClipboard(QList<QByteArray>{item.native}, key == QLatin1String("cut"));
        return true;
    }
    // Also false when the user declines every replacement, since nothing was pasted.
    if (key == QLatin1String("paste") && item.folder && !item.path.isEmpty())
        return paste(item.native, parent);
    if (key == QLatin1String("delete") && item.canRename) {
        if (moveToTrash(item))
            return true;
        QMessageBox::warning(parent, ShellTitle,
                             QStringLiteral("Не удалось удалить «%1» в корзину.").arg(item.name));
        return false;
    }
    if (key == QLatin1String("properties")) {
        showProperties(item, parent);
        return true;
    }
    return false;
}

} // namespace Shell
