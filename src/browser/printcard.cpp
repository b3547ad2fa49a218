#include "browser/printcard.h"

#include <string>

#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>

#include "card/countrycard.h"
#include "content/exceptions.h"

void printCountryCardWithDialog(QWidget *parent, std::string_view name)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(cardPageLayout());
    const CountryCard card = readCountryCard(name);
    // The name a print to file offers: the country's.
    printer.setDocName(card.name);
    printer.setCreator(QStringLiteral("Странарий"));
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (printCountryCard(card, printer) == 0) {
        const QString file = printer.outputFileName();
        throw Exception((file.isEmpty() ? QStringLiteral("Cannot print to ") + printer.printerName()
                                        : QStringLiteral("Cannot create file ") + file)
                            .toStdString());
    }
}
