// The context menu of an item, its commands, and the desktop's default application.

#include "articles/shell.h"

#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>

#include "articles/shellplaces.h"

using namespace Shell::detail;

namespace {

class DesktopOpener : public Shell::Opener {
public:
    void open(const QString &target, const QString &workingDirectory) override
    {
        QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        QStringList arguments{target};
        if (program.isEmpty()) {
            program = QStandardPaths::findExecutable(QStringLiteral("gio"));
            arguments.prepend(QStringLiteral("open"));
        }
        if (program.isEmpty() || !QProcess::startDetached(program, arguments, workingDirectory))
            QMessageBox::warning(nullptr, ShellTitle,
                                 QStringLiteral("Не удалось открыть «%1»: на компьютере нет программы xdg-open.")
                                     .arg(target));
    }
};

} // namespace

namespace Shell {

Opener::~Opener() = default;

Opener &desktopOpener()
{
    static DesktopOpener opener;
    return opener;
}

std::vector<MenuCommand> contextMenu(const ShellItem &item)
{
    std::vector<MenuCommand> menu;
    const bool canPaste = item.folder && !item.path.isEmpty() && !clipboardFiles().isEmpty();
    if (!item.path.isEmpty())
        menu.push_back({QStringLiteral("Открыть"), QStringLiteral("open")});
    if (item.canRename) {
        menu.push_back({QString(), QString()});
        menu.push_back({QStringLiteral("Вырезать"), QStringLiteral("cut")});
        menu.push_back({QStringLiteral("Копировать"), QStringLiteral("copy")});
    }
    if (canPaste) {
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

bool invokeCommand(const QString &verb, const ShellItem &item, Opener &opener, QWidget *parent)
{
    const QString key = verb.toLower();
    if (key == QLatin1String("open") && !item.path.isEmpty()) {
        opener.open(item.path, QString());
        return true;
    }
    if ((key == QLatin1String("cut") || key == QLatin1String("copy")) && item.canRename) {
        putOnClipboard({item.path}, key == QLatin1String("cut"));
        return true;
    }
    if (key == QLatin1String("paste") && item.folder && !item.path.isEmpty())
        return paste(item.path, parent);
    if (key == QLatin1String("delete") && item.canRename) {
        if (moveToTrash(item))
            return true;
        QMessageBox::warning(parent, ShellTitle, QStringLiteral("Не удалось удалить «%1» в корзину.").arg(item.name));
        return false;
    }
    if (key == QLatin1String("properties")) {
        showProperties(item, parent);
        return true;
    }
    return false;
}

} // namespace Shell
