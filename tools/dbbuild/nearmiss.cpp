#include "nearmiss.h"

#include <string_view>

#include "content/cp1251.h"
#include "content/dbpath.h"
#include "messages.h"

namespace {

std::u32string decoded(std::string_view utf8)
{
    std::u32string out;
    for (std::size_t pos = 0; pos < utf8.size();)
        out += decodeUtf8(utf8, pos);
    return out;
}

char32_t folded(char32_t c)
{
    std::string utf8;
    appendUtf8(utf8, c);
    const std::u32string f = foldedName(utf8);
    return f.size() == 1 ? f[0] : c;
}

// A folded letter as the eye reads it: the Latin letters that look Cyrillic become Cyrillic, ё е.
char32_t seen(char32_t c)
{
    static constexpr std::pair<char32_t, char32_t> LookAlikes[] = {
        {U'a', U'а'}, {U'b', U'в'}, {U'e', U'е'}, {U'k', U'к'}, {U'm', U'м'}, {U'h', U'н'}, {U'o', U'о'},
        {U'p', U'р'}, {U'c', U'с'}, {U't', U'т'}, {U'x', U'х'}, {U'y', U'у'}, {U'ё', U'е'},
    };
    c = folded(c);
    for (const auto &[from, to] : LookAlikes)
        if (c == from)
            return to;
    return c;
}

bool isLatin(char32_t c)
{
    return c < 0x80;
}

std::u32string::size_type leading(const std::u32string &text)
{
    const auto at = text.find_first_not_of(U' ');
    return at == std::u32string::npos ? text.size() : at;
}

std::u32string::size_type trailing(const std::u32string &text)
{
    const auto at = text.find_last_not_of(U' ');
    return at == std::u32string::npos ? 0 : text.size() - 1 - at;
}

std::string utf8Of(char32_t c)
{
    std::string out;
    appendUtf8(out, c);
    return out;
}

} // namespace

std::string nearMiss(const std::string &name, const std::string &folder)
{
    const std::u32string a = decoded(name);
    const std::u32string b = decoded(folder);
    const auto aLead = leading(a), bLead = leading(b);
    if (aLead == a.size() || bLead == b.size())
        return {};
    const std::u32string aCore = a.substr(aLead, a.size() - aLead - trailing(a));
    const std::u32string bCore = b.substr(bLead, b.size() - bLead - trailing(b));
    if (aCore.size() != bCore.size())
        return {};
    for (std::size_t i = 0; i < aCore.size(); ++i)
        if (seen(aCore[i]) != seen(bCore[i]))
            return {};

    std::string why;
    const auto add = [&](const std::string &reason) { why += (why.empty() ? "" : "; ") + reason; };
    if (trailing(b) > trailing(a))
        add(say(DbBuild::tr("a space too many at the end")));
    else if (trailing(b) < trailing(a))
        add(say(DbBuild::tr("the catalogue's name ends in a space the folder's lacks")));
    if (bLead > aLead)
        add(say(DbBuild::tr("a space too many at the start")));
    else if (bLead < aLead)
        add(say(DbBuild::tr("the catalogue's name starts with a space the folder's lacks")));
    for (std::size_t i = 0; i < aCore.size(); ++i) {
        const char32_t want = aCore[i], have = bCore[i];
        if (folded(want) == folded(have))
            continue;
        if (seen(want) == U'е' && (folded(want) == U'ё' || folded(have) == U'ё'))
            add(say(DbBuild::tr("the folder has «%1» where the catalogue has «%2»"), utf8Of(have),
                    utf8Of(want)));
        else if (isLatin(have))
            add(say(DbBuild::tr("the folder's «%1» is a Latin letter, the catalogue's «%2» a Cyrillic one"),
                    utf8Of(have), utf8Of(want)));
        else
            add(say(DbBuild::tr("the folder's «%1» is a Cyrillic letter, the catalogue's «%2» a Latin one"),
                    utf8Of(have), utf8Of(want)));
    }
    return why;
}
