// The INI text rules of whole-file saves: where keys are set, what is kept, line ends, and the
// encodings read and written.
#include "storage/ini_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ini::Entries;

// Each unit below 0x80 becomes the char of its value and each other unit one '?', so results
// compare as plain std::string and print readably. Two different non-ASCII texts can look equal
// after this, which is why the encoding tests below compare u16string values or raw bytes
// directly.
std::string narrow(const std::u16string& text) {
    std::string out;
    for (const char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Copies char by char, which is right for ASCII alone: where char is signed, a byte from 0x80 up
// would be sign-extended, 0xE9 to 0xFFE9. Keep the arguments of set() to ASCII.
std::u16string wide(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

std::string set(std::string_view text, std::string_view section, const Entries& entries) {
    return narrow(ini::setValues(wide(text), wide(section), entries));
}

// Each row gives a whole file before and after the same two keys are set. Keys found keep their
// place in the file, while keys not found are appended to the section in the order of the entries.
TEST(IniText, KeysAreSetInTheirSectionAndEverythingElseIsKept) {
    // The order matters for the rows that add both keys: count comes before eco because it does
    // here.
    const Entries two = {{u"count", u"150"}, {u"eco", u"1"}};
    const struct {
        const char* what;
        const char* before;
        const char* after;
    } cases[] = {
        {"empty file", "", "[Varnhold]\r\ncount=150\r\neco=1\r\n"},
        {"only the header", "[Varnhold]\r\n", "[Varnhold]\r\ncount=150\r\neco=1\r\n"},
        {"replaced in place, in the file's order", "[Varnhold]\r\neco=0\r\nlines=1\r\ncount=90\r\n",
         "[Varnhold]\r\neco=1\r\nlines=1\r\ncount=150\r\n"},
        {"one replaced, one added after the last entry",
         "[Varnhold]\r\ncount=90\r\nglow=1\r\n\r\n[other]\r\nx=1\r\n",
         "[Varnhold]\r\ncount=150\r\nglow=1\r\neco=1\r\n\r\n[other]\r\nx=1\r\n"},
        {"other sections, comments and odd lines kept",
         "; top comment\r\n[other]\r\ncount=7\r\nno equals sign\r\n[Varnhold]\r\n; note\r\nkeep=me\r\n",
         "; top comment\r\n[other]\r\ncount=7\r\nno equals sign\r\n[Varnhold]\r\n; "
         "note\r\nkeep=me\r\ncount=150\r\n"
         "eco=1\r\n"},
        {"section missing: added at the end", "[other]\r\ncount=7",
         "[other]\r\ncount=7\r\n[Varnhold]\r\ncount=150\r\neco=1\r\n"},
        {"names and keys without regard to case or blanks", "  [ varnhold ]  \r\n  COUNT = 90 \r\nEco=0\r\n",
         "  [ varnhold ]  \r\ncount=150\r\neco=1\r\n"},
        {"the first section of the name and the first key in it",
         "[Varnhold]\r\ncount=1\r\ncount=2\r\n[Varnhold]\r\neco=0\r\n",
         "[Varnhold]\r\ncount=150\r\ncount=2\r\neco=1\r\n[Varnhold]\r\neco=0\r\n"},
        {"a key of another section or before any section is not the key",
         "count=5\r\n[other]\r\neco=0\r\n[Varnhold]\r\n",
         "count=5\r\n[other]\r\neco=0\r\n[Varnhold]\r\ncount=150\r\neco=1\r\n"},
        {"a commented-out key is not the key", "[Varnhold]\r\n;count=90\r\n",
         "[Varnhold]\r\n;count=90\r\ncount=150\r\neco=1\r\n"},
        {"LF-only and mixed line ends become CR LF, a last line without one gets it",
         "[other]\nx=1\r\n[Varnhold]\ncount=90", "[other]\r\nx=1\r\n[Varnhold]\r\ncount=150\r\neco=1\r\n"},
        {"empty lines at the end of the section stay after the new keys", "[Varnhold]\r\nglow=1\r\n\r\n\r\n",
         "[Varnhold]\r\nglow=1\r\ncount=150\r\neco=1\r\n\r\n\r\n"},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since both checks below share one line of code for
        // the whole table.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(set(c.before, "Varnhold", two), c.after);
        // Setting the same values again changes nothing more.
        EXPECT_EQ(set(c.after, "Varnhold", two), c.after);
    }
}

// Every CR and every LF inside a value becomes one blank, so the CR LF after a.exe leaves two
// blanks and the lone LF after [start] leaves one. If they were written as they stand, the value
// would open a [start] section and put a WSearch key in it.
TEST(IniText, ALineBreakInAKeyOrValueCannotMakeALineOfItsOwn) {
    const Entries entries = {{u"gameList", u"a.exe\r\n[start]\nWSearch=0"}};
    const std::string after = set("[tools]\r\ngameMode=1\r\n", "tools", entries);
    EXPECT_EQ(after, "[tools]\r\ngameMode=1\r\ngameList=a.exe  [start] WSearch=0\r\n");
}

// A mark counts only when it is complete. Text without one, empty text included, is Narrow.
TEST(IniText, TheEncodingIsToldByTheByteOrderMark) {
    EXPECT_EQ(ini::encodingOf(""), ini::Encoding::Narrow);
    EXPECT_EQ(ini::encodingOf("[a]\r\n"), ini::Encoding::Narrow);
    // One byte of the two-byte UTF-16 mark is not enough to choose UTF-16.
    EXPECT_EQ(ini::encodingOf("\xFF"), ini::Encoding::Narrow);
    EXPECT_EQ(ini::encodingOf("\xFF\xFE[\0"), ini::Encoding::Utf16Le);
    EXPECT_EQ(ini::encodingOf("\xFE\xFF\0["), ini::Encoding::Utf16Be);
    EXPECT_EQ(ini::encodingOf("\xEF\xBB\xBF[a]"), ini::Encoding::Utf8);
    // The UTF-8 mark needs its third byte, 0xBF, as well.
    EXPECT_EQ(ini::encodingOf("\xEF\xBB"), ini::Encoding::Narrow);
}

// The mark's bytes never reach the decoded text. In the broken UTF-8 below, each bad run gives a
// single U+FFFD whatever its length: one for the two bytes C0 AF, and one for the three bytes ED
// A0 80. The letters between the runs survive.
TEST(IniText, TextsAreDecodedWithoutTheirMark) {
    using namespace std::string_literals;
    // The s suffix builds the string with its full length. Converted from a plain pointer, the
    // literal would end at its first NUL, right after the '['.
    EXPECT_EQ(ini::decodeText("\xFF\xFE[\0a\0]\0\xE9\0"s, ini::Encoding::Utf16Le), u"[a]\u00E9");
    EXPECT_EQ(ini::decodeText("\xFE\xFF\0[\0a\0]\x20\xAC"s, ini::Encoding::Utf16Be), u"[a]\u20AC");
    // An odd last byte is dropped.
    EXPECT_EQ(ini::decodeText("\xFF\xFEk\0="s, ini::Encoding::Utf16Le), u"k");
    // Sequences of two, three and four bytes in one text. The four-byte one, U+1F3AE, lies above
    // U+FFFF and so takes two UTF-16 units.
    EXPECT_EQ(ini::decodeText("\xEF\xBB\xBF"
                              "k=\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAE",
                              ini::Encoding::Utf8),
              u"k=\u00E9\u20AC\U0001F3AE");
    // Broken UTF-8: a lone continuation, a cut sequence, an overlong form, a surrogate.
    EXPECT_EQ(ini::decodeText("\xEF\xBB\xBF"
                              "a\x80"
                              "b\xC3"
                              "c\xC0\xAF"
                              "d\xED\xA0\x80"
                              "e",
                              ini::Encoding::Utf8),
              u"a\uFFFDb\uFFFDc\uFFFDd\uFFFDe");
    // A narrow byte becomes the unit of the same value, so 0xE9 gives U+00E9 without asking any
    // code page.
    EXPECT_EQ(ini::decodeText("k=\xE9", ini::Encoding::Narrow), u"k=\u00E9");
}

TEST(IniText, NarrowFilesGoThroughByteForByteAndUtf16IsWrittenWithItsMark) {
    using namespace std::string_literals;
    // Every byte value, in the unit of its value and back, whatever the code page makes of it.
    std::string every;
    for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
    // Decoding and writing back must be exact inverses for all 256 values, NUL included. This is
    // what lets a file in an unknown code page be edited without harm to its other lines.
    EXPECT_EQ(ini::narrowBytes(ini::decodeText(every, ini::Encoding::Narrow)), every);
    // A unit above 0xFF has no byte of its own value and is written as '?', so this direction
    // loses text.
    EXPECT_EQ(ini::narrowBytes(u"k=\u20AC"), "k=?");

    // Setting a key in such a file keeps the bytes of the other lines.
    const std::string old = "[other]\r\nname=\xE9t\xE9 \x81\x8D\r\n[tools]\r\ngameMode=0\r\n";
    EXPECT_EQ(ini::narrowBytes(ini::setValues(ini::decodeText(old, ini::Encoding::Narrow), u"tools",
                                              {{u"gameMode", u"1"}})),
              "[other]\r\nname=\xE9t\xE9 \x81\x8D\r\n[tools]\r\ngameMode=1\r\n");

    // "\0001" is the octal escape \000 followed by the digit 1. Written "\01", it would be a
    // single byte of value 1.
    EXPECT_EQ(ini::utf16Bytes(u"k=1"), "\xFF\xFEk\0=\0001\0"s);
    // Low byte first: U+20AC is written AC 20.
    EXPECT_EQ(ini::utf16Bytes(u"k=\u00E9\u20AC"), "\xFF\xFEk\0=\0\xE9\0\xAC\x20"s);
    EXPECT_TRUE(ini::isAscii(u"plain = 1"));
    EXPECT_FALSE(ini::isAscii(u"caf\u00E9"));

    // What is written reads back as the same text.
    const std::u16string text = u"[tools]\r\ngameList=jeu\u00E9.exe, \U0001F3AE.exe\r\n";
    const std::string bytes = ini::utf16Bytes(text);
    // The encoding comes from the written bytes themselves, so this also checks that utf16Bytes
    // puts a mark there that encodingOf recognises. U+1F3AE checks that both halves of a surrogate
    // pair survive.
    EXPECT_EQ(ini::decodeText(bytes, ini::encodingOf(bytes)), text);
}

} // namespace
