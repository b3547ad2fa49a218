/*
 * Checks the conversion between Windows-1251 bytes and UTF-8 in both directions. Chosen bytes are
 * compared with their characters, then all 256 go there and back. The last tests separate two
 * reasons for refusal: utf8ToCp1251 gives nullopt both for characters outside the code page and
 * for broken UTF-8, while isValidUtf8 tells them apart.
 */
#include "content/cp1251.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

struct ByteCase {
    unsigned char byte;
    const char *utf8;
};

// Printed as a number, since an unsigned char would go to the stream as a raw character.
void PrintTo(const ByteCase &c, std::ostream *os)
{
    *os << int(c.byte);
}

class Cp1251Byte : public testing::TestWithParam<ByteCase> {};

TEST_P(Cp1251Byte, DecodesToItsCharacter)
{
    const ByteCase c = GetParam();
    EXPECT_EQ(cp1251ToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(Table, Cp1251Byte,
                         testing::Values(ByteCase{0x41, "A"}, ByteCase{0x7F, "\x7F"}, ByteCase{0x80, "Ђ"},
                                         ByteCase{0x82, "‚"}, ByteCase{0x88, "€"}, ByteCase{0x8F, "Џ"},
                                         ByteCase{0x97, "—"}, ByteCase{0x98, "\uFFFD"}, ByteCase{0x99, "™"},
                                         ByteCase{0x9F, "џ"}, ByteCase{0xA0, "\u00A0"}, ByteCase{0xA5, "Ґ"},
                                         ByteCase{0xA8, "Ё"}, ByteCase{0xAD, "\u00AD"}, ByteCase{0xB2, "І"},
                                         ByteCase{0xB4, "ґ"}, ByteCase{0xB8, "ё"}, ByteCase{0xB9, "№"},
                                         ByteCase{0xBF, "ї"}, ByteCase{0xC0, "А"}, ByteCase{0xDF, "Я"},
                                         ByteCase{0xE0, "а"}, ByteCase{0xFF, "я"}));

TEST(Cp1251, EveryByteSurvivesTheRoundTripAndHasItsOwnCharacter)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string utf8 = cp1251ToUtf8(all);
    // Byte 0x98 has no character and decodes to U+FFFD, so the encoder must turn U+FFFD back into
    // 0x98 for this to hold.
    EXPECT_EQ(utf8ToCp1251(utf8), all);

    std::set<std::string> characters;
    for (int b = 0; b < 256; ++b)
        characters.insert(cp1251ToUtf8(std::string(1, static_cast<char>(b))));
    // A character shared by two bytes would shrink the set, and encoding could not tell which byte
    // was meant.
    EXPECT_EQ(characters.size(), 256u);
}

TEST(Cp1251, CountryNameEncodes)
{
    EXPECT_EQ(utf8ToCp1251("Кот-д’Ивуар"), std::string("\xCA\xEE\xF2-\xE4\x92\xC8\xE2\xF3\xE0\xF0"));
}

TEST(Cp1251, EncodingRefusesWhatTheCodePageCannotHold)
{
    for (const char *text : {"é", "日本", "😀"}) {
        EXPECT_TRUE(isValidUtf8(text)) << text;
        EXPECT_EQ(utf8ToCp1251(text), std::nullopt) << text;
    }
}

TEST(Cp1251, EncodingRefusesBrokenUtf8)
{
    // Stray continuation, overlong forms, truncated sequences, a surrogate, beyond U+10FFFF.
    for (const char *text : {"\x80", "\xC0\x80", "\xC1\xBF", "\xC3", "ok\xD0", "\xE0\x9F\xBF", "\xE2\x82",
                             "\xED\xA0\x80", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xFF", "\xD0\x41"}) {
        // "ok\xD0" shows that a good beginning does not save a text whose last sequence is cut
        // short.
        EXPECT_FALSE(isValidUtf8(text)) << text;
        EXPECT_EQ(utf8ToCp1251(text), std::nullopt) << text;
    }
}

} // namespace
