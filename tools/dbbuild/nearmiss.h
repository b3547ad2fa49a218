#pragma once

#include <string>

// A country folder that an author meant but named a little differently from the catalogue: the
// two look the same on screen, so a plain "no folder" leaves the author looking for a difference
// that cannot be seen.

/// Why the folder named `folder` is, to the eye, the one the catalogue line `name` names: spaces at
/// either end, a Latin letter for the Cyrillic one of the same look (А/A, В/B, Е/E, К/K, М/M, Н/H,
/// О/O, Р/P, С/C, Т/T, Х/X, у/y, in either case), е for ё. Empty when the names differ otherwise,
/// or not at all but for letter case.
std::string nearMiss(const std::string &name, const std::string &folder);
