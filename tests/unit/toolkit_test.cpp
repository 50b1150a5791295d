// The shared helpers of support/: ASCII case folding, UTF-16 decoding and building, sizes.
#include "support/ascii.h"
#include "support/size_text.h"
#include "support/utf16.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// Both directions are checked for each character, so a letter already in the wanted case must come
// back unchanged.
TEST(AsciiCase, OnlyTheLettersAToZFold) {
    struct Case {
        char in, lower, upper;
    };
    // '@' and '[' are the neighbours of 'A' and 'Z', '`' and '{' those of 'a' and 'z'; a range one
    // too wide would change them. '\xC9' is negative where char is signed, so it also covers a
    // value below the ASCII range.
    const Case cases[] = {{'A', 'a', 'A'}, {'Z', 'z', 'Z'},         {'a', 'a', 'A'}, {'z', 'z', 'Z'},
                          {'@', '@', '@'}, {'[', '[', '['},         {'`', '`', '`'}, {'{', '{', '{'},
                          {'0', '0', '0'}, {'\xC9', '\xC9', '\xC9'}};
    for (const Case& c : cases) {
        EXPECT_EQ(ascii::lower(c.in), c.lower) << c.in;
        EXPECT_EQ(ascii::upper(c.in), c.upper) << c.in;
    }
    // Wide units outside ASCII stay as they are (no locale: U+00C9 and U+0130 are not letters here).
    EXPECT_EQ(ascii::lower(L'\u00C9'), L'\u00C9');
    EXPECT_EQ(ascii::lower(u'\u0130'), u'\u0130');
    EXPECT_EQ(ascii::upper(L'\u00E9'), L'\u00E9');
    EXPECT_EQ(ascii::lower(L'Q'), L'q');
    EXPECT_EQ(ascii::upper(u'q'), u'Q');
}

TEST(AsciiCase, LoweredEqualAndContains) {
    // The bytes of a multi-byte UTF-8 character are 0x80 or above, so folding byte by byte leaves
    // them whole: the capital C3 89 stays a capital while the letters around it change.
    EXPECT_EQ(ascii::lowered("GameBar.EXE \xC3\x89t\xC3\xA9"), "gamebar.exe \xC3\x89t\xC3\xA9");
    EXPECT_EQ(ascii::lowered(std::wstring_view(L"C:\\Users\\\u00C9MILE")), L"c:\\users\\\u00C9mile");
    EXPECT_EQ(ascii::lowered(""), "");

    struct Case {
        const char *a, *b;
        bool equal;
    };
    // '[' and '{' (0x5B, 0x7B), '@' and '`' (0x40, 0x60), and the bytes 0x89 and 0xA9 differ by
    // 0x20, just as 'A' and 'a' do. A comparison that ignored that bit without checking for a
    // letter would call these pairs equal.
    const Case pairs[] = {{"Notepad.EXE", "notepad.exe", true},
                          {"", "", true},
                          {"abc", "abcd", false},
                          {"[x]", "{x}", false},
                          {"@", "`", false},
                          {"\xC3\x89", "\xC3\xA9", false}};
    for (const Case& c : pairs) EXPECT_EQ(ascii::equalNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_TRUE(ascii::equalNoCase(std::wstring_view(L"FOLDER"), std::wstring_view(L"folder")));
    // Equal up to the end of the shorter text is not enough: the lengths must match too.
    EXPECT_FALSE(ascii::equalNoCase(std::wstring_view(L"FOLDER"), std::wstring_view(L"folders")));

    struct Search {
        const char *text, *needle;
        bool found;
    };
    // An empty needle is found in any text, even an empty one. A needle longer than the text is
    // not found, "bd" fails after its first letter matched, and "Ab" matches at the very end of
    // "xxaB".
    const Search searches[] = {{"Disable Game DVR", "game dvr", true},
                               {"Disable Game DVR", "GAME", true},
                               {"Disable Game DVR", "", true},
                               {"", "", true},
                               {"Game", "Games", false},
                               {"Hyper-V Adapter", "hyper-v", true},
                               {"abc", "bd", false},
                               {"xxaB", "Ab", true}};
    for (const Search& s : searches)
        EXPECT_EQ(ascii::containsNoCase(s.text, s.needle), s.found) << s.text << " / " << s.needle;
}

// Each code point of the text with the units it took.
template <typename Char>
std::vector<std::pair<char32_t, std::size_t>> decoded(std::basic_string_view<Char> text) {
    std::vector<std::pair<char32_t, std::size_t>> out;
    // The lengths show how many units each step consumed, so a wrong advance is seen even where
    // the code point is right.
    utf16::forEachCode(text, [&](char32_t code, std::size_t length) { out.emplace_back(code, length); });
    return out;
}

TEST(Utf16, DecodesPairsAndReplacesLoneSurrogates) {
    using Out = std::vector<std::pair<char32_t, std::size_t>>;
    // The pair decodes as 0x10000 + (0xD83D - 0xD800) * 0x400 + (0xDE00 - 0xDC00) = 0x1F600.
    const char16_t pair[] = {u'a', 0xD83D, 0xDE00, u'b'};
    EXPECT_EQ(decoded(std::u16string_view(pair, 4)), (Out{{U'a', 1}, {0x1F600, 2}, {U'b', 1}}));
    // A high surrogate without a low one after it consumes just itself, so the 'x' that follows is
    // not lost.
    const char16_t loneHigh[] = {0xD800, u'x'};
    EXPECT_EQ(decoded(std::u16string_view(loneHigh, 2)), (Out{{0xFFFD, 1}, {U'x', 1}}));
    const char16_t highAtEnd[] = {u'x', 0xDBFF};
    EXPECT_EQ(decoded(std::u16string_view(highAtEnd, 2)), (Out{{U'x', 1}, {0xFFFD, 1}}));
    // In the wrong order the two do not pair: each is replaced separately.
    const char16_t lowFirst[] = {0xDC00, 0xD800};
    EXPECT_EQ(decoded(std::u16string_view(lowFirst, 2)), (Out{{0xFFFD, 1}, {0xFFFD, 1}}));
    // The first high surrogate must not take the second with it, since the second forms a valid
    // pair with the unit after it.
    const char16_t twoHighs[] = {0xD800, 0xD800, 0xDC00};
    EXPECT_EQ(decoded(std::u16string_view(twoHighs, 3)), (Out{{0xFFFD, 1}, {0x10000, 2}}));
    // The highest pair gives U+10FFFF. 0xD7FF and 0xE000 lie directly outside the surrogate range
    // and pass unchanged, as does 0xFFFF.
    const char16_t edges[] = {0xDBFF, 0xDFFF, 0xFFFF, 0xD7FF, 0xE000};
    EXPECT_EQ(decoded(std::u16string_view(edges, 5)),
              (Out{{0x10FFFF, 2}, {0xFFFF, 1}, {0xD7FF, 1}, {0xE000, 1}}));
    // 32-bit units are code points: surrogates never pair, and nothing above U+10FFFF passes.
    const char32_t wide[] = {0xD83D, 0xDE00, 0x110000, 0x10FFFF};
    EXPECT_EQ(decoded(std::u32string_view(wide, 4)),
              (Out{{0xFFFD, 1}, {0xFFFD, 1}, {0xFFFD, 1}, {0x10FFFF, 1}}));
}

TEST(Utf16, ToUtf8AndBack) {
    // Takes one, two, three and four UTF-8 bytes in turn. The lone surrogate then becomes EF BF
    // BD, the encoding of U+FFFD, and the 'z' shows that decoding goes on after it.
    const char16_t text[] = {u'A', 0x00E9, 0x20AC, 0xD83D, 0xDE00, 0xD800, u'z'};
    EXPECT_EQ(utf16::toUtf8(std::u16string_view(text, 7)),
              "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBDz");
    EXPECT_EQ(utf16::toUtf8(std::u16string_view()), "");

    struct Case {
        std::string_view utf8;
        std::u16string expected;
    };
    // Malformed input gives one U+FFFD per rejected byte. C0 AF would be '/' in two bytes, ED A0
    // 80 would be U+D800 and F4 90 80 80 would be U+110000; none of these may be decoded.
    const Case cases[] = {
        {"plain", u"plain"},
        {"\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                     // overlong: each byte on its own
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
        {"a\xE2\x82", u"a\uFFFD\uFFFD"},                   // cut short
        {"\x80z", u"\uFFFDz"},                             // a continuation byte first
    };
    for (const Case& c : cases) EXPECT_EQ(utf16::fromUtf8(c.utf8), c.expected) << c.utf8;

    std::u16string built;
    // 0xFFFF is the last code point that fits one unit and 0x10000 the first that needs a pair.
    // The casts give the list a single element type, without which the loop does not compile.
    for (const char32_t code : {U'a', char32_t(0xFFFF), char32_t(0x10000), char32_t(0x10FFFF)})
        utf16::append(built, code);
    EXPECT_EQ(built, (std::u16string{u'a', 0xFFFF, 0xD800, 0xDC00, 0xDBFF, 0xDFFF}));
    EXPECT_EQ(utf16::wide(u"HKLM\\Software"), L"HKLM\\Software");
}

TEST(SizeText, MegabytesBelowAGigabyteThenGigabytes) {
    struct Case {
        double mb;
        const char* text;
    };
    // Below 1024 the number is rounded to whole megabytes, so 12.6 gives 13 and 0.4 gives 0. From
    // exactly 1024 it is divided by 1024 and shown with two decimals: 1536 / 1024 = 1.50.
    const Case cases[] = {{0.0, "0 MB"},       {0.4, "0 MB"},       {12.6, "13 MB"},      {1023.4, "1023 MB"},
                          {1024.0, "1.00 GB"}, {1536.0, "1.50 GB"}, {10240.0, "10.00 GB"}};
    for (const Case& c : cases) EXPECT_EQ(sizetext::formatMegabytes(c.mb), c.text) << c.mb;
}

} // namespace
