#include "browser/printcard.h"

#include <string>

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>

#include "card/countrycard.h"
#include "content/exceptions.h"

void printCountryCardWithDialog(QWidget *parent, std::string_view name)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));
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
