// UTF-8 <-> UTF-16 conversion through the system conversion calls.
#include "support/text.h"

#include <gtest/gtest.h>

#include <string>

TEST(Text, EAcuteRoundTrips) {
    const std::wstring wide = toUtf16("\xC3\xA9");
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(wide[0], 0x00E9);
    EXPECT_EQ(toUtf8(wide), "\xC3\xA9");
    EXPECT_EQ(toUtf8(std::wstring(1, L'\u00E9')), "\xC3\xA9");
}

TEST(Text, EmptyGivesEmpty) {
    EXPECT_TRUE(toUtf16("").empty());
    EXPECT_TRUE(toUtf8(L"").empty());
    EXPECT_TRUE(toUtf16(std::string_view()).empty());
    EXPECT_TRUE(toUtf8(std::wstring_view()).empty());
}

TEST(Text, EmbeddedZerosAreConverted) {
    const std::string utf8("a\0b\0\0\xC3\xA9", 7);
    const std::wstring wide = toUtf16(utf8);
    ASSERT_EQ(wide.size(), 6u);
    EXPECT_EQ(wide, std::wstring(L"a\0b\0\0\u00E9", 6));
    EXPECT_EQ(toUtf8(wide), utf8);
    EXPECT_EQ(toUtf16(std::string(3, '\0')), std::wstring(3, L'\0'));
    EXPECT_EQ(toUtf8(std::wstring(2, L'\0')), std::string(2, '\0'));
}

TEST(Text, OnlyTheGivenLengthIsConverted) {
    const char bytes[] = "abcdef";
    EXPECT_EQ(toUtf16(std::string_view(bytes, 3)), L"abc");
    const wchar_t wide[] = L"uvwxyz";
    EXPECT_EQ(toUtf8(std::wstring_view(wide, 2)), "uv");
}

TEST(Text, AllSizesOfUtf8AndSurrogatePairs) {
    const std::string utf8 = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"; // A, e-acute, euro, U+1F600
    const std::wstring wide = toUtf16(utf8);
    ASSERT_EQ(wide.size(), 5u);
    EXPECT_EQ(wide[0], L'A');
    EXPECT_EQ(wide[1], 0x00E9);
    EXPECT_EQ(wide[2], 0x20AC);
    EXPECT_EQ(wide[3], 0xD83D);
    EXPECT_EQ(wide[4], 0xDE00);
    EXPECT_EQ(toUtf8(wide), utf8);
}

TEST(Text, LongTextRoundTrips) {
    std::string utf8;
    for (int i = 0; i < 100000; ++i) utf8 += "x\xC3\xA9\xE2\x82\xAC";
    const std::wstring wide = toUtf16(utf8);
    EXPECT_EQ(wide.size(), 300000u);
    EXPECT_EQ(toUtf8(wide), utf8);
}

TEST(Text, InvalidInputIsReplacedNotDropped) {
    // The system calls' default replacement: an invalid byte becomes U+FFFD, a lone surrogate
    // becomes EF BF BD. The neighbours survive either way.
    const std::wstring wide = toUtf16("a\xFF"
                                      "b");
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_EQ(wide[0], L'a');
    EXPECT_EQ(wide[1], 0xFFFD);
    EXPECT_EQ(wide[2], L'b');
    const std::string utf8 = toUtf8(std::wstring{L'a', static_cast<wchar_t>(0xD800), L'b'});
    EXPECT_EQ(utf8, "a\xEF\xBF\xBD"
                    "b");
}
