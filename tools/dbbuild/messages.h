#pragma once

#include <QCoreApplication>
#include <QString>

#include <filesystem>
#include <string>
#include <type_traits>

// The builder's messages are written in English as DbBuild::tr("… %1 …") and shown in the user's
// language: main() installs the translation of the locale (stranarium-dbbuild_ru.qm under a
// Russian one). say() fills in the arguments in one pass, so that a country name holding "%2" is
// shown as it is, and gives UTF-8.

class DbBuild {
    Q_DECLARE_TR_FUNCTIONS(DbBuild)
};

namespace messages {

inline QString argument(const std::string &text)
{
    return QString::fromStdString(text);
}
inline QString argument(const char *text)
{
    return QString::fromUtf8(text);
}
inline QString argument(const QString &text)
{
    return text;
}
inline QString argument(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}
template <typename Number, typename = std::enable_if_t<std::is_arithmetic_v<Number>>>
QString argument(Number number)
{
    return QString::number(number);
}

} // namespace messages

/// The translated message with its %1, %2 … replaced by the arguments, in UTF-8.
template <typename... Args> std::string say(const QString &translated, const Args &...args)
{
    if constexpr (sizeof...(Args) == 0)
        return translated.toStdString();
    else
        return translated.arg(messages::argument(args)...).toStdString();
}
