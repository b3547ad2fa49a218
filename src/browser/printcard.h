#pragma once

#include <string_view>

class QWidget;

/// Opens the desktop's print dialog over `parent` for the card of the country of this catalogue
/// name (Windows-1251) and prints it where the user chose, a printer or a PDF file. Throws
/// Exception when the chosen printer or file cannot be written.
void printCountryCardWithDialog(QWidget *parent, std::string_view name);
