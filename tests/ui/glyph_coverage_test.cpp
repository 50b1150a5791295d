// Every code point the interface draws has a glyph of its own: the three fonts (the test prefix's
// stand-ins for Segoe UI) with Segoe UI Symbol's stand-in merged in as the fallback for the marks
// and arrows the main font lacks. A lookup that found no glyph anywhere leaves its mark in the
// baked font (the library then draws the replacement glyph), which is what these tests look for.
#include "ui/shell_state.h"
#include "headless.h"
#include "storage/settings.h"
#include "ui/animation.h"
#include "ui/font_files.h"
#include "ui/frame.h"
#include "ui/language.h"
#include "ui/network_texts.h"
#include "ui/strings.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
const fs::path kDebianFonts = "Z:/usr/share/fonts/truetype";
#else
const fs::path kDebianFonts = "/usr/share/fonts/truetype";
#endif

constexpr ImU16 kNotFound = 0xFFFE; // the library's mark for a code point no source has

// The Windows file names and the free fonts that stand in for them (scripts/setup installs them).
struct StandIn {
    const char* windowsName;
    const char* debianFile;
};
constexpr StandIn kStandIns[] = {
    {"segoeui.ttf", "open-sans/OpenSans-Regular.ttf"},
    {"seguisb.ttf", "open-sans/OpenSans-Semibold.ttf"},
    {"segoeuib.ttf", "open-sans/OpenSans-Bold.ttf"},
    {"seguisym.ttf", "dejavu/DejaVuSans.ttf"},
};

int processId() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

// A scratch fonts folder holding the stand-ins under the Windows names (all but `leaveOut`).
class FontFolder {
public:
    explicit FontFolder(const std::string& leaveOut = {}) {
        // The test cases run as processes side by side: the folder carries the process id.
        path_ = fs::temp_directory_path() /
                ("varnhold-glyphs-" + std::to_string(processId()) + "-" + std::to_string(counter()++));
        fs::remove_all(path_);
        fs::create_directories(path_);
        for (const StandIn& s : kStandIns) {
            if (leaveOut == s.windowsName) continue;
            std::error_code error;
            fs::copy_file(kDebianFonts / s.debianFile, path_ / s.windowsName, error);
            if (error) missing_.push_back(s.debianFile);
        }
    }
    ~FontFolder() {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    FontFolder(const FontFolder&) = delete;
    FontFolder& operator=(const FontFolder&) = delete;

    std::string path() const { return path_.string(); }
    const std::vector<std::string>& missing() const { return missing_; }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    fs::path path_;
    std::vector<std::string> missing_;
};

std::string utf8(unsigned int c) {
    std::string s;
    uitest::appendUtf8(s, c);
    return s;
}

// The code points of `font` (any size) that were looked up and found in none of its sources.
std::set<unsigned int> replacedCodePoints(ImFont* font) {
    std::set<unsigned int> out;
    ImFontAtlasBuilder* builder = ImGui::GetIO().Fonts->Builder;
    if (!builder) return out;
    for (int i = 0; i < builder->BakedPool.Size; ++i) {
        const ImFontBaked& baked = builder->BakedPool[i];
        if (baked.ContainerFont != font) continue;
        for (int c = 0; c < baked.IndexLookup.Size; ++c)
            if (baked.IndexLookup[c] == kNotFound) out.insert(static_cast<unsigned int>(c));
    }
    return out;
}

std::string describe(const std::set<unsigned int>& codePoints) {
    std::string s;
    for (unsigned int c : codePoints) {
        char buf[16];
        std::snprintf(buf, sizeof(buf), "U+%04X ", c);
        s += buf + utf8(c) + " ";
    }
    return s;
}

class GlyphCoverageTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetFrameState();
        clearAnimations();
        clearToasts();
        settings() = Settings{};
        settings().firstRun = false;
        closeRequested = quitRequested = false;
    }
    void TearDown() override {
        setFontFolder({});
        setSystemFontsEnabled(false);
        setLanguage(0);
        resetFrameState();
        clearAnimations();
        clearToasts();
        settings() = Settings{};
    }

    // Loads the three fonts from `folder` as the program loads them from the Windows folder.
    void loadFonts(const FontFolder& folder) {
        ASSERT_TRUE(folder.missing().empty())
            << "stand-in font missing (scripts/setup installs it): " << folder.missing().front();
        setSystemFontsEnabled(true);
        setFontFolder(folder.path());
        setupFontsAndStyle(1.0f);
        ASSERT_NE(fontRegular, nullptr);
    }

    // One frame in which `draw` adds its texts to a full-screen window.
    template <class Draw> void frameWith(Draw&& draw) {
        ui.beginFrame();
        uitest::beginTestWindow();
        draw(ImGui::GetWindowDrawList());
        ImGui::End();
        ui.endFrame();
    }

    std::map<std::string, std::set<unsigned int>> replacedPerFont() {
        std::map<std::string, std::set<unsigned int>> out;
        const std::pair<const char*, ImFont*> fonts[] = {
            {"regular", fontRegular}, {"semibold", fontSemibold}, {"bold", fontBold}};
        for (const auto& [name, font] : fonts) {
            const std::set<unsigned int> replaced = replacedCodePoints(font);
            if (!replaced.empty()) out[name] = replaced;
        }
        return out;
    }

    HeadlessUi ui{ImVec2(980, 640)};
};

// Every text of the numbered table, in each language and each of the three fonts, at the sizes
// the interface uses; then the texts that carry the marks and arrows (the latency card's subtitle
// with its throughput arrows) in each language.
TEST_F(GlyphCoverageTest, NoTextOfTheTableOrTheLatencyLineDrawsAReplacementGlyph) {
    FontFolder folder;
    ASSERT_NO_FATAL_FAILURE(loadFonts(folder));
    ImFont* const fonts[] = {fontRegular, fontSemibold, fontBold};
    for (int language = 0; language < languageCount; ++language) {
        setLanguage(language);
        for (ImFont* font : fonts) {
            for (float size : {11.0f, 13.0f, 15.0f}) {
                frameWith([&](ImDrawList* list) {
                    for (int id = 0; id < uiTextCount; ++id)
                        drawText(list, font, size, ImVec2(10, 10), warmText(0.9f, 1), uiText(id));
                    drawText(list, font, size, ImVec2(10, 40), warmText(0.9f, 1),
                             netui::latencySubtitle(1.5f, 2.25, 0.5));
                });
            }
        }
        const auto replaced = replacedPerFont();
        for (const auto& [font, codePoints] : replaced)
            ADD_FAILURE() << "language " << language << ", " << font << ": " << describe(codePoints);
    }
}

// The whole frame (sidebar, header, chrome, outline) of each of the eight pages in each language.
TEST_F(GlyphCoverageTest, NoPageOfTheFrameDrawsAReplacementGlyphInAnyLanguage) {
    FontFolder folder;
    ASSERT_NO_FATAL_FAILURE(loadFonts(folder));
    for (int language = 0; language < languageCount; ++language) {
        setLanguage(language);
        for (int p = 0; p < pageCount; ++p) {
            switchPage(p);
            for (int i = 0; i < 3; ++i) {
                ui.beginFrame();
                drawFrame(ui::Models{});
                ui.endFrame();
            }
            EXPECT_EQ(currentPage(), p);
            const auto replaced = replacedPerFont();
            for (const auto& [font, codePoints] : replaced)
                ADD_FAILURE() << "language " << language << ", page " << p << ", " << font << ": "
                              << describe(codePoints);
        }
    }
}

// The marks come from the merged symbol font, everything the main font has from the main font;
// without the symbol file the fonts still load and the same marks fall back to the replacement.
TEST_F(GlyphCoverageTest, MarksComeFromTheSymbolFontOnlyWhereTheMainFontHasNoGlyph) {
    struct Case {
        unsigned int codePoint;
        int source; // 0 the main font, 1 the merged symbol font
    };
    const Case cases[] = {
        {'A', 0},    {0x00E7, 0}, {0x0131, 0}, {0x00B7, 0}, // Latin, ç, dotless ı, middle dot
        {0x25B8, 1}, {0x2193, 1}, {0x2191, 1}, {0x2713, 1}, // ▸ ↓ ↑ ✓
    };
    {
        FontFolder folder;
        ASSERT_NO_FATAL_FAILURE(loadFonts(folder));
        ImFont* const fonts[] = {fontRegular, fontSemibold, fontBold};
        EXPECT_NE(fontSemibold, fontRegular);
        EXPECT_NE(fontBold, fontSemibold);
        for (ImFont* font : fonts) {
            ASSERT_EQ(font->Sources.Size, 2);
            ImFontBaked* baked = font->GetFontBaked(15.0f);
            for (const Case& c : cases) {
                const ImFontGlyph* glyph = baked->FindGlyphNoFallback(static_cast<ImWchar>(c.codePoint));
                ASSERT_NE(glyph, nullptr) << utf8(c.codePoint);
                EXPECT_EQ(static_cast<int>(glyph->SourceIdx), c.source) << utf8(c.codePoint);
            }
        }
    }
}

TEST_F(GlyphCoverageTest, WithoutTheSymbolFileTheMarksAreReplacedAndTheTextsStillDraw) {
    FontFolder folder("seguisym.ttf");
    ASSERT_TRUE(folder.missing().empty());
    setSystemFontsEnabled(true);
    setFontFolder(folder.path());
    setupFontsAndStyle(1.0f);
    ASSERT_EQ(fontRegular->Sources.Size, 1);
    frameWith([&](ImDrawList* list) {
        drawText(list, fontRegular, 12, ImVec2(10, 40), warmText(0.9f, 1), netui::latencySubtitle(0, 1, 1));
    });
    EXPECT_EQ(replacedCodePoints(fontRegular), (std::set<unsigned int>{0x2191, 0x2193}));
}

} // namespace
