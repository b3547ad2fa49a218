#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <QImage>
#include <QString>
#include <QStringList>

class QPageLayout;
class QPagedPaintDevice;

// A country's card for paper or PDF: its name as the title, its map, flag and coat of arms, its
// whole description as text over as many pages as it takes, page numbers, and a last line that
// names the program and the database folder. It is read from the database of the current
// directory by the same readers, paths and encodings as the main window's country page.

/// A country's card as read. A part that failed to load is left out and named in `missing`.
struct CountryCard {
    QString name;
    QImage map;  ///< null when missing or an empty picture
    QImage flag; ///< null when missing or an empty picture
    QImage arms; ///< null when missing or an empty picture
    bool hasDescription = false;
    QString description;
    /// One line for every part that failed to load, with the failure's message, in the order the
    /// parts are read: map, flag, coat of arms, description.
    QStringList missing;
    /// The database folder's absolute path.
    QString databaseFolder;
};

/// Reads the card of the country of this catalogue name (Windows-1251, exactly as read). A part
/// that fails is recorded in the card's `missing`, never thrown: the card is printed with what
/// loaded.
CountryCard readCountryCard(std::string_view name);

/// The card's pages: A4, upright, 20 mm margins. A print dialog starts from it.
QPageLayout cardPageLayout();

/// Draws the card on a paged device (a printer, a PDF writer) in the device's page layout, only
/// the pages of the device's page ranges when it has any. Returns the card's number of pages, or
/// 0 when the device could not be painted on.
int printCountryCard(const CountryCard &card, QPagedPaintDevice &device);

/// Writes the card as a PDF of A4 pages to `target`, whole or not at all: it is written beside
/// the target and renamed into place once complete. Returns an empty string when it was written,
/// else why it was not.
QString writeCountryCardPdf(const CountryCard &card, const QString &target);

/// The catalogue's names as the main window reads them: its first 32 lines. Throws EInOutError as
/// the main window's start does.
std::vector<std::string> readCatalogueNames();

/// The index in `names` of the country named `utf8`: the name itself or, when there is none, the
/// first name that differs from it only in letter case, as a file's name is looked up; -1 when no
/// name matches.
int findCountryName(const std::vector<std::string> &names, std::string_view utf8);
