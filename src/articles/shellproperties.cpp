// The properties dialog of an item.

#include "articles/shell.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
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

QWidget *showProperties(const ShellItem &item, QWidget *parent)
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    auto *dialog = new QDialog(parent ? parent->window() : nullptr,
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
        const QFileInfo info(item.path);
        static QMimeDatabase mimeTypes;
        addRow(QStringLiteral("Тип:"), item.folder ? QStringLiteral("Папка") : mimeTypes.mimeTypeForFile(info).comment());
        addRow(QStringLiteral("Расположение:"), info.absolutePath());
        if (item.folder) {
            const qsizetype count =
                QDir(item.path).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
            addRow(QStringLiteral("Содержит:"), QStringLiteral("объектов: %1").arg(count));
        } else {
            const QString bytes = QStringLiteral("%1 байт").arg(russian.toString(info.size()));
            addRow(QStringLiteral("Размер:"), info.size() < 1024 ? bytes
                                                                 : QStringLiteral("%1 (%2)").arg(russian.formattedDataSize(info.size()), bytes));
        }
        addRow(QStringLiteral("Изменён:"), russian.toString(info.lastModified(), QStringLiteral("d MMMM yyyy, HH:mm")));
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    auto *layout = new QVBoxLayout(dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    dialog->setMinimumWidth(320);
    dialog->setModal(false);
    dialog->show();
    return dialog;
}

} // namespace Shell
