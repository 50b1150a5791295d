// Interface texts: the numbered table in its three languages, the inline English/French pairs
// and the language names.
#include "ui/language.h"
#include "ui/strings.h"
#include "ui/text_ids.h"

#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// One row of the table below. A text added to the program needs a row here as well, since
// UnusedSlotsAreEmptyInEveryLanguage fails for an id that has text but no row. Gaps in the
// numbering, such as 45 or 51 to 55, are slots that must stay empty.
struct UsedText {
    int id;
    std::string_view english;
};

// Every id the program draws, with the English text its callers rely on.
constexpr UsedText usedTexts[] = {
    {13, "Dashboard"},
    {14, "Cleaner"},
    {15, "Tweaks"},
    {16, "Network"},
    {17, "Settings"},
    {18, "System Info"},
    {19, "Overview of your system at a glance"},
    {20, "Find and remove junk files to reclaim space"},
    {21, "Fine-tune Windows for performance and privacy"},
    {22, "Lower latency and optimize your connection"},
    {23, "Personalize the look and behaviour of Varnhold"},
    {24, "Detailed hardware and software information"},
    {25, "Processor"},
    {26, "Memory"},
    {27, "Storage"},
    {28, "Health"},
    {29, "Excellent"},
    {30, "Good"},
    {31, "Needs attention"},
    {32, "%d logical threads"},
    {33, "of %.0f GB in use"},
    {34, "free of %.0f GB on C:"},
    {35, "Processor load"},
    {36, "Live · last 30 seconds"},
    {37, "Quick optimize"},
    {38, "One click, every module"},
    {39, "health score"},
    {40, "optimizing"},
    {41, "Optimize now"},
    {42, "System optimized"},
    {43, "Memory trimmed, caches flushed"},
    {44, "System"},
    {46, "Operating system"},
    {47, "Graphics"},
    {48, "Computer"},
    {49, "User"},
    {50, "Uptime"},
    {56, "Ready to scan"},
    {57, "Select categories below and start a scan."},
    {58, "Scan complete"},
    {59, "Junk found"},
    {60, "ready to clean"},
    {61, "All clean"},
    {62, "your system is spotless"},
    {63, "freed"},
    {64, "Scan"},
    {65, "Rescan"},
    {66, "Clean now"},
    {67, "CATEGORIES"},
    {68, "Temporary files"},
    {69, "Browser cache"},
    {70, "Windows Update cache"},
    {71, "Recycle Bin"},
    {72, "Prefetch data"},
    {73, "System logs"},
    {74, "Thumbnail cache"},
    {75, "Crash dumps"},
    {76, "Shader cache"},
    {77, "Delivery Optimization"},
    {78, "User and system temp folders"},
    {79, "Chrome, Edge, Firefox, Opera"},
    {80, "Downloaded update packages"},
    {81, "Deleted files waiting to go"},
    {82, "Application launch traces"},
    {83, "Event and setup log files"},
    {84, "Explorer preview database"},
    {85, "Memory dumps and error reports"},
    {86, "DirectX and driver shaders"},
    {87, "Peer-to-peer update cache"},
    {88, "Performance"},
    {89, "Gaming"},
    {90, "Privacy"},
    {91, "Visual"},
    {92, "Games"},
    {93, "FiveM"},
    {94, "Delay"},
    {95, "Apply"},
    {96, "Reset"},
    {97, "Defaults restored"},
    {98, "Tweaks applied"},
    {99, "tweaks active"},
    {100, "need admin"},
    {101, "restart recommended"},
    {102, "RAM optimization"},
    {103, "Group services into fewer svchost processes"},
    {104, "Installed memory"},
    {105, "detected"},
    {106, "Current profile"},
    {107, "Apply profile"},
    {108, "RAM profile applied"},
    {109, "Restart required to take effect"},
    {110, "Custom"},
    {111, "recommended"},
    {112, "Latency"},
    {113, "Round-trip time"},
    {114, "simulated"},
    {115, "jitter"},
    {116, "DNS provider"},
    {117, "Resolver used by your network adapters"},
    {118, "Flush DNS cache"},
    {119, "DNS updated"},
    {120, "DNS cache flushed"},
    {121, "Connection"},
    {122, "Active network adapter details"},
    {123, "Automatic"},
    {124, "OPTIMIZATIONS"},
    {125, "Visual effects"},
    {126, "Tune the background scene"},
    {127, "Particles"},
    {128, "Connection lines"},
    {129, "Mouse interaction"},
    {130, "Top light"},
    {131, "Light sweep"},
    {132, "Particle count"},
    {133, "Particle speed"},
    {134, "General"},
    {135, "Application behaviour"},
    {137, "Notifications"},
    {138, "Show toast messages"},
    {139, "Launch at startup"},
    {140, "Minimize to tray"},
    {143, "Language"},
    {144, "Hardware"},
    {145, "Software"},
    {146, "Security"},
    {147, "Network"},
    {148, "CPU"},
    {149, "Cores"},
    {150, "Threads"},
    {151, "Base clock"},
    {152, "GPU"},
    {153, "VRAM"},
    {154, "Driver"},
    {155, "Total RAM"},
    {156, "Speed"},
    {157, "Slots"},
    {158, "Motherboard"},
    {159, "BIOS version"},
    {160, "BIOS mode"},
    {161, "Secure Boot"},
    {162, "Enabled"},
    {163, "Disabled"},
    {164, "Not supported"},
    {165, "Virtualization"},
    {166, "Install date"},
    {167, "DirectX"},
    {168, "Display"},
    {169, "System locale"},
    {170, "Administrator rights are required for most tweaks"},
    {171, "Relaunch as admin"},
    {172, "Scanning"},
    {173, "Cleaning"},
    {174, "Skipped"},
    {180, "Startup"},
    {181, "Programs that launch when Windows starts"},
    {182, "No startup entries found"},
    {183, "Open Varnhold"},
    {184, "Quit"},
    {186, "Undo"},
    {187, "Safe"},
    {188, "Balanced"},
    {189, "Aggressive"},
    {190, "Preset loaded - press Apply to write it"},
    {191, "Open log"},
    {193, "Tools"},
    {194, "Services, debloat, disk, processes and repair tools"},
};

// A plain linear search, so the rows need no particular order.
bool isUsed(int id) {
    for (const UsedText& row : usedTexts)
        if (row.id == id) return true;
    return false;
}

// The printf conversions of `text` in order, each as written ("%d", "%-08.3lf"); "%%" is a
// literal and yields nothing. std::nullopt when a '%' does not start a complete conversion.
std::optional<std::vector<std::string>> placeholders(std::string_view text) {
    // Holds copies of the conversions, so a result stays usable after the language has changed.
    std::vector<std::string> found;
    // False at the end of the text as well, so the parser can test the next character without a
    // bounds check of its own, and a conversion that is cut off fails at the last test.
    const auto has = [&](std::size_t i, std::string_view set) {
        return i < text.size() && set.find(text[i]) != std::string_view::npos;
    };
    // Moves the caller's index past a run of digits, which may be empty: in "%.f" the precision
    // has none.
    const auto digits = [&](std::size_t& i) {
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            ++i;
            continue;
        }
        // start stays on the '%' while i moves past it, so that the whole conversion can be cut
        // out at the end.
        const std::size_t start = i++;
        // Both characters are skipped together. Otherwise the second '%' of "%%d" would start a
        // conversion and yield "%d".
        if (has(i, "%")) {
            ++i;
            continue;
        }
        while (has(i, "-+ #0")) ++i;
        // A '*' takes the width from an extra argument. It stays in the stored text, so "%*d" and
        // "%5d" compare as different.
        if (has(i, "*"))
            ++i;
        else
            digits(i);
        if (has(i, ".")) {
            ++i;
            if (has(i, "*"))
                ++i;
            else
                digits(i);
        }
        // The two-letter lengths must be tried first: if a single 'h' were taken from "%hhx", the
        // second 'h' would be read as the conversion letter and the text rejected.
        if (text.substr(i, 2) == "hh" || text.substr(i, 2) == "ll")
            i += 2;
        else if (has(i, "hljztL"))
            ++i;
        // The conversion letter is compulsory. "%5" and "%.2" run out of text here, and "%lk" has
        // a letter that is not in the set.
        if (!has(i, "diouxXeEfFgGaAcspn")) return std::nullopt;
        ++i;
        // For "%-08.3lf" the steps took the flags "-0", the width 8, the precision 3, the length
        // 'l' and the letter 'f'; the slice from start puts them back together as written.
        found.emplace_back(text.substr(start, i - start));
    }
    return found;
}

// Strict UTF-8: no stray continuation bytes, no truncated, overlong or surrogate sequences and
// nothing above U+10FFFF.
bool validUtf8(std::string_view text) {
    // char may be signed, in which case 0xC3 would be negative and fail the range tests below.
    // There is no bounds check here, so callers must know that the byte exists.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t i = 0;
    while (i < text.size()) {
        // The first byte settles the length of the sequence and, for four lead values, a narrower
        // range for the second byte.
        const unsigned lead = byte(i);
        std::size_t length = 0;
        unsigned low = 0x80, high = 0xBF; // allowed range of the second byte
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            // 0xC0 and 0xC1 are left out because they could only encode values below U+0080, which
            // fit in one byte.
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // A second byte below 0xA0 would give a value under U+0800, which has a two-byte form.
            if (lead == 0xE0) low = 0xA0;
            // ED A0 to ED BF would encode the surrogates U+D800 to U+DFFF.
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // A second byte below 0x90 would give a value under U+10000, which fits in three
            // bytes.
            if (lead == 0xF0) low = 0x90;
            // F4 8F BF BF is U+10FFFF, so a second byte of 0x90 or more goes past the end of
            // Unicode.
            if (lead == 0xF4) high = 0x8F;
        } else {
            // Reached by continuation bytes in the lead position (0x80 to 0xBF), by 0xC0 and 0xC1,
            // and by 0xF5 and above.
            return false;
        }
        // Must come before the loop, which reads the following bytes unchecked. In "ab\xC3" one
        // byte is left at i = 2 but two are needed.
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned b = byte(i + k);
            // Only the second byte can have a narrowed range; later ones may be anything from 0x80
            // to 0xBF.
            const unsigned min = k == 1 ? low : 0x80;
            const unsigned max = k == 1 ? high : 0xBF;
            if (b < min || b > max) return false;
        }
        i += length;
    }
    return true;
}

// Names for failure messages, indexed by language number. The loops run up to languageCount, so
// another language needs an entry here or the index goes past the end.
constexpr const char* languageLabels[] = {"English", "Turkish", "French"};

// The current language is shared state that outlives a test, so the fixture saves it before each
// test and puts it back afterwards. Tests can then switch freely without affecting the ones that
// follow.
class StringsTest : public ::testing::Test {
protected:
    void SetUp() override { saved = currentLanguage(); }
    // GoogleTest also calls this after a failed ASSERT has ended the test body early, so the
    // language is restored then too.
    void TearDown() override { setLanguage(saved); }

    // The text of `id` in `language`, through the public lookup.
    static std::string_view textIn(int language, int id) {
        // The language stays switched after the call; a test that calls uiText directly afterwards
        // gets the language of its last textIn call.
        setLanguage(language);
        const char* text = uiText(id);
        EXPECT_NE(text, nullptr) << "id " << id << " in " << languageLabels[language];
        // EXPECT_NE does not stop the function, and a string_view must not be built from a null
        // pointer, so null becomes an empty view.
        return text == nullptr ? std::string_view{} : std::string_view{text};
    }

private:
    int saved = 0;
};

// The checkers that the table tests rely on must themselves reject what they are meant to.
TEST(StringsCheckTest, PlaceholderParserReadsWholeConversions) {
    struct Case {
        std::string_view text;
        // An empty list means well-formed text without conversions, while nullopt means malformed
        // text; the two do not compare equal.
        std::optional<std::vector<std::string>> expected;
    };
    // In "%+ #5.f%%%s" the first conversion has three flags, width 5 and a precision without
    // digits; the "%%" after it is skipped, and the third '%' starts "%s".
    const Case cases[] = {
        {"plain text", std::vector<std::string>{}},
        {"%d logical threads", std::vector<std::string>{"%d"}},
        {"100%% of %.0f GB", std::vector<std::string>{"%.0f"}},
        {"%%d is literal", std::vector<std::string>{}},
        {"%-08.3lf|%*d|%.*s|%llu h %02llu m|%hhx|%zu",
         std::vector<std::string>{"%-08.3lf", "%*d", "%.*s", "%llu", "%02llu", "%hhx", "%zu"}},
        {"%+ #5.f%%%s", std::vector<std::string>{"%+ #5.f", "%s"}},
        {"ends with %", std::nullopt},
        {"%q is no conversion", std::nullopt},
        {"%5", std::nullopt},
        {"%.2", std::nullopt},
        {"%lk", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(placeholders(c.text), c.expected) << c.text;
}

TEST(StringsCheckTest, Utf8CheckerRejectsMalformedSequences) {
    struct Case {
        std::string_view text;
        bool valid;
    };
    // Besides one plain case, the valid rows reach the top of the range, and each kind of invalid
    // sequence has a row of its own. The truncated row ends inside a sequence, which covers the
    // length check made before any further byte is read.
    const Case cases[] = {
        {"ASCII only", true},
        {"Türkçe · Français · cœur", true},
        {"\xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", true}, // U+20AC, U+1F600, U+10FFFF
        {"\x80", false},                                          // stray continuation byte
        {"ab\xC3", false},                                        // truncated at the end
        {"\xC3(", false},                                         // lead without continuation
        {"\xC0\xAF", false},                                      // overlong '/'
        {"\xE0\x80\xAF", false},                                  // overlong, three bytes
        {"\xF0\x80\x80\xAF", false},                              // overlong, four bytes
        {"\xED\xA0\x80", false},                                  // UTF-16 surrogate
        {"\xF4\x90\x80\x80", false},                              // above U+10FFFF
        {"\xFE\xFF", false},
    };
    for (const Case& c : cases) EXPECT_EQ(validUtf8(c.text), c.valid) << ::testing::PrintToString(c.text);
}

// Language 0 is English. Changing an English text means changing its row in usedTexts too, since
// the comparison is exact.
TEST_F(StringsTest, EnglishColumnHoldsEveryUsedText) {
    for (const UsedText& row : usedTexts) EXPECT_EQ(textIn(0, row.id), row.english) << "id " << row.id;
}

// Checks presence only, so a new id without a Turkish or French text fails here instead of showing
// up blank.
TEST_F(StringsTest, EveryUsedIdHasTextInEveryLanguage) {
    for (int language = 0; language < languageCount; ++language)
        for (const UsedText& row : usedTexts)
            EXPECT_FALSE(textIn(language, row.id).empty())
                << "id " << row.id << " in " << languageLabels[language];
}

// The reverse of the test above: text in a slot that usedTexts does not list is a failure, so the
// list and the table have to change together.
TEST_F(StringsTest, UnusedSlotsAreEmptyInEveryLanguage) {
    int unused = 0;
    for (int id = 0; id < uiTextCount; ++id) {
        if (isUsed(id)) continue;
        ++unused;
        for (int language = 0; language < languageCount; ++language)
            EXPECT_EQ(textIn(language, id), "") << "id " << id << " in " << languageLabels[language];
    }
    // Also checks usedTexts itself. An id listed twice, or one outside the table, adds to the row
    // count without removing a slot from the unused ones, and the two sides then differ.
    EXPECT_EQ(unused, uiTextCount - static_cast<int>(std::size(usedTexts)));
}

// printf matches arguments to conversions by position, so a translation that swaps, drops or
// changes one would read the wrong argument or type. The comparison is textual: "%.0f" and "%.1f"
// count as different.
TEST_F(StringsTest, TranslationsKeepThePlaceholdersInOrder) {
    int withPlaceholders = 0;
    for (int id = 0; id < uiTextCount; ++id) {
        const auto english = placeholders(textIn(0, id));
        // Has to be an ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(english.has_value()) << "malformed placeholder in English id " << id;
        if (!english->empty()) ++withPlaceholders;
        for (int language = 1; language < languageCount; ++language) {
            const std::string_view text = textIn(language, id);
            // A malformed translation gives nullopt, which never equals the English list, so it
            // fails here without a check of its own.
            EXPECT_EQ(placeholders(text), english)
                << "id " << id << " in " << languageLabels[language] << ": " << text;
        }
    }
    // The dashboard's tile texts carry numbers, so the comparison above is never vacuous.
    EXPECT_EQ(placeholders(textIn(0, 32)), std::vector<std::string>{"%d"});
    EXPECT_EQ(placeholders(textIn(0, 33)), std::vector<std::string>{"%.0f"});
    // Ids 32, 33 and 34 contain one conversion each, which makes up the three.
    EXPECT_GE(withPlaceholders, 3);
}

TEST_F(StringsTest, SizeUnitsFollowTheLanguage) {
    // French writes Go/Mo, Turkish keeps GB/MB.
    int sized = 0;
    for (int id = 0; id < uiTextCount; ++id) {
        // An own copy, because the textIn calls below switch the language while this text is still
        // being searched.
        const std::string english{textIn(0, id)};
        // Each pair holds the unit shared by English and Turkish, then the French one. Id 33 shows
        // the rule: "GB" in the English and Turkish texts, "Go" in the French.
        for (const auto& [unit, french] : {std::pair{"GB", "Go"}, std::pair{"MB", "Mo"}}) {
            // The English text decides whether an id is checked; a unit that appears only in a
            // translation is not noticed here.
            if (english.find(unit) == std::string::npos) continue;
            ++sized;
            EXPECT_NE(textIn(1, id).find(unit), std::string_view::npos) << "Turkish id " << id;
            EXPECT_NE(textIn(2, id).find(french), std::string_view::npos) << "French id " << id;
            // Finding "Go" is not enough: a French text that held both units would pass the line
            // above.
            EXPECT_EQ(textIn(2, id).find(unit), std::string_view::npos) << "French id " << id;
        }
    }
    // Ids 33 and 34 both mention GB. Without this minimum the test would pass even if no text had
    // matched a unit.
    EXPECT_GE(sized, 2);
}

// Covers unused slots too; their empty text passes because the checker's loop never runs.
TEST_F(StringsTest, EveryTextIsValidUtf8) {
    for (int language = 0; language < languageCount; ++language)
        for (int id = 0; id < uiTextCount; ++id)
            EXPECT_TRUE(validUtf8(textIn(language, id))) << "id " << id << " in " << languageLabels[language];
}

// 195 is the first id past the last text, 194. INT_MIN is a special case because it has no
// positive counterpart, so a lookup that negated the id would overflow.
TEST_F(StringsTest, IdsOutsideTheTableGiveQuestionMarks) {
    for (int language = 0; language < languageCount; ++language) {
        setLanguage(language);
        for (const int id : {-1, 195, 196, -195, INT_MIN, INT_MAX})
            EXPECT_STREQ(uiText(id), "???") << "id " << id << " in " << languageLabels[language];
        // Slot 0 has no text but lies inside the table, so it must give an empty string and not
        // the question marks.
        EXPECT_STRNE(uiText(0), "???");
        EXPECT_STRNE(uiText(194), "???");
    }
}

// Fixes the exact wording of selected translations, so rewording one of them in the table means
// editing its row here. The comparison is byte by byte, accents included.
TEST_F(StringsTest, GivenTranslationsAreUsedAsWritten) {
    struct Case {
        int language;
        int id;
        std::string_view text;
    };
    const Case cases[] = {
        {1, 13, "Gösterge Paneli"},
        {2, 13, "Tableau de bord"},
        {1, 15, "İnce Ayarlar"},
        {2, 15, "Réglages"},
        {1, 32, "%d mantıksal iş parçacığı"},
        {2, 32, "%d threads logiques"},
        {1, 33, "%.0f GB kullanımda"},
        {2, 33, "sur %.0f Go utilisés"},
        {1, 34, "C: üzerinde %.0f GB boş"},
        {2, 34, "libres sur %.0f Go (C:)"},
        {1, 36, "Canlı · son 30 saniye"},
        {2, 36, "En direct · 30 dernières secondes"},
        {1, 172, "Taranıyor"},
        {2, 172, "Analyse de"},
        {1, 173, "Temizleniyor"},
        {2, 173, "Nettoyage de"},
        {1, 184, "Çık"},
        {2, 184, "Quitter"},
        {1, 190, "Hazır ayar yüklendi - yazmak için Uygula'ya basın"},
        {2, 190, "Préréglage chargé - cliquez sur Appliquer pour l'écrire"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textIn(c.language, c.id), c.text) << "id " << c.id << " in " << languageLabels[c.language];
}

// Turkish has no text in a pair and falls back to the English one.
TEST_F(StringsTest, PairGivesFrenchOnlyInFrench) {
    const char* english = "Update channel";
    const char* french = "Canal de mise à jour";
    struct Case {
        int language;
        const char* expected;
    };
    for (const Case& c : {Case{0, english}, Case{1, english}, Case{2, french}}) {
        setLanguage(c.language);
        // Both sides are C string pointers, so this compares addresses: the function has to hand
        // back one of its two arguments, not a copy with the same text.
        EXPECT_EQ(uiTextPair(english, french), c.expected) << languageLabels[c.language];
    }
}

// Asks for the same id and the same pair again after each switch, so a lookup that kept its first
// answer would fail. The last step returns to English to show that the change works in both
// directions.
TEST_F(StringsTest, LookupsFollowALanguageChangeAtOnce) {
    setLanguage(1);
    EXPECT_STREQ(uiText(txt::PageDashboard), "Gösterge Paneli");
    EXPECT_STREQ(uiTextPair("Update channel", "Canal de mise à jour"), "Update channel");
    setLanguage(2);
    EXPECT_STREQ(uiText(txt::PageDashboard), "Tableau de bord");
    EXPECT_STREQ(uiTextPair("Update channel", "Canal de mise à jour"), "Canal de mise à jour");
    setLanguage(0);
    EXPECT_STREQ(uiText(txt::PageDashboard), "Dashboard");
}

// Each name is written in its own language, unlike languageLabels, and the test expects it
// whatever language is current.
TEST_F(StringsTest, LanguageNamesInPickerOrder) {
    struct Case {
        int language;
        std::string_view name;
    };
    // Numbers outside 0 to 2 give question marks here, whereas setLanguage moves them to the
    // nearest valid language.
    const Case cases[] = {{0, "English"}, {1, "Türkçe"}, {2, "Français"},
                          {-1, "???"},    {3, "???"},    {INT_MIN, "???"}};
    // The view makes this a comparison of contents; two plain pointers would be compared by
    // address.
    for (const Case& c : cases) EXPECT_EQ(std::string_view{languageName(c.language)}, c.name) << c.language;
}

// Does not use the fixture, so it has to save and restore the language itself.
TEST(Language, SetLanguageClamps) {
    const int before = currentLanguage();
    // Each pair is the number requested and the one expected afterwards: 9 ends at 2, the last
    // language, and -3 at 0. Adding a language changes what 9 should give.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {9, 2}, {-3, 0}};
    for (const auto& [set, got] : cases) {
        setLanguage(set);
        EXPECT_EQ(currentLanguage(), got) << set;
    }
    setLanguage(before);
}

} // namespace
