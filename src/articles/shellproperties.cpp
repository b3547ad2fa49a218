// The properties dialog of an item.

#include "articles/shell.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPushButton>
#include <QVBoxLayout>

#include "articles/shellplaces.h"

using namespace Shell::detail;

namespace Shell {

// Builds a non-modal properties window for one item and returns at once with it already showing.
// The rows depend on the item: one without a path gets only name and type, a folder gets its entry
// count, anything else its size. The window deletes itself when closed, so the returned pointer is
// valid only until then.
QWidget *showProperties(const ShellItem &item, QWidget *parent)
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // Owned by the top-level window rather than the widget passed in; with no parent, only closing
    // deletes it.
    auto *dialog =
        new QDialog(parent ? parent->window() : nullptr,
                    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Свойства: %1").arg(item.name));
    auto *form = new QFormLayout;
    auto addRow = [form](const QString &caption, const QString &text) {
        auto *value = new QLabel(text);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        form->addRow(caption, value);
    };
    addRow(QStringLiteral("Имя:"), item.name);
    if (item.path.isEmpty()) {
        addRow(QStringLiteral("Тип:"), ComputerName);
    } else {
        // Asked of the file system by the name's own bytes, which need not be UTF-8.
        struct stat st {};
        // stat follows links, so size and time are those of a link's target; a dangling link fails
        // here.
        const bool known = ::stat(item.native.constData(), &st) == 0;
        static QMimeDatabase mimeTypes;
        // The type is judged by the file name alone; the contents are not read.
        addRow(QStringLiteral("Тип:"),
               item.folder ? QStringLiteral("Папка")
                           : mimeTypes.mimeTypeForFile(item.path, QMimeDatabase::MatchExtension).comment());
        addRow(QStringLiteral("Расположение:"), QFileInfo(item.path).absolutePath());
        if (item.folder) {
            // A folder that cannot be opened shows 0, the same as an empty one.
            qsizetype count = 0;
            if (DIR *dir = ::opendir(item.native.constData())) {
                while (const dirent *entry = ::readdir(dir))
                    count += entry->d_name[0] != '.'; // hidden ones, and "." and "..", are not counted
                ::closedir(dir);
            }
            addRow(QStringLiteral("Содержит:"), QStringLiteral("объектов: %1").arg(count));
        } else {
            // When stat failed the size reads 0 and the row for the time is left out below.
            const qint64 size = known ? static_cast<qint64>(st.st_size) : 0;
            const QString bytes = QStringLiteral("%1 байт").arg(russian.toString(size));
            // 1023 shows as bytes alone; 1536 shows as 1.5 binary kilobytes with the exact byte
            // count in brackets.
            addRow(QStringLiteral("Размер:"),
                   size < 1024 ? bytes
                               : QStringLiteral("%1 (%2)").arg(russian.formattedDataSize(size), bytes));
        }
        if (known) {
            const QDateTime modified = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(st.st_mtim.tv_sec));
            addRow(QStringLiteral("Изменён:"),
                   russian.toString(modified, QStringLiteral("d MMMM yyyy, HH:mm")));
        }
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    auto *layout = new QVBoxLayout(dialog);
    // The labels were made without a parent; adding the form to the dialog's layout hands them to
    // the dialog, which then deletes them.
    layout->addLayout(form);
    layout->addWidget(buttons);
    dialog->setMinimumWidth(320);
    dialog->setModal(false);
    dialog->show();
    return dialog;
}

} // namespace Shell
