#include "browser/printcard.h"

#include <string>

#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>

#include "card/countrycard.h"
#include "content/cp1251.h"
#include "content/exceptions.h"

void printCountryCardWithDialog(QWidget *parent, std::string_view name)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(cardPageLayout());
    // The name a print to file offers: the country's.
    printer.setDocName(QString::fromStdString(cp1251ToUtf8(name)));
    printer.setCreator(QStringLiteral("Странарий"));
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Read once the user has chosen to print: a cancelled dialog reads none of the country's files.
    if (printCountryCard(readCountryCard(name), printer) == 0) {
        const QString file = printer.outputFileName();
        throw Exception((file.isEmpty() ? QStringLiteral("Cannot print to ") + printer.printerName()
                                        : QStringLiteral("Cannot create file ") + file)
                            .toStdString());
    }
}
