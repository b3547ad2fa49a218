#pragma once

#include <string>

#include <QByteArray>
#include <QString>

// Windows-1251 text for the window tests: what the database holds, from and to the test's text.

/// The text's bytes in Windows-1251; an empty array for text the code page cannot hold, which
/// also fails the running test.
QByteArray cp1251(const QString &text);

/// Windows-1251 bytes (a country name, a path as formed) as text.
QString fromCp1251(const std::string &bytes);
