#pragma once

/// Whether the command line asks for a country's card (`--card COUNTRY FILE.pdf`) instead of the
/// windows.
bool asksForCard(int argc, char **argv);

/// Writes the card of the country named on the command line to the PDF file named there, with no
/// window and no display. Returns the exit code: 0 when the file was written; 1, with one line on
/// standard error and no file, when the arguments are wrong, the catalogue cannot be read, the
/// country is not in it or the file cannot be written.
int runCardCommand(int argc, char **argv);
