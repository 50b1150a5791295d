/*
 * Checks the theme layer: the accent palette, the colour helpers, the ImGui style set for a given
 * scale, and text drawn with extra spacing between characters. The chosen accent and uiScale are
 * globals that outlive a test, so the base fixture puts both back after each one. Colours are
 * mostly compared as 8-bit channels, which makes rounding part of the expectation. The text tests
 * derive from the same fixture but run inside one open frame, comparing returned advances with the
 * measured widths of the single units.
 */
#include "ui/shell_state.h"
#include "headless.h"
#include "ui/theme.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

ImVec4 unpack(ImU32 c) {
    return ImGui::ColorConvertU32ToFloat4(c);
}

using uitest::Channels;
using uitest::channels;

class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override { setAccentIndex(0); }
    void TearDown() override {
        setAccentIndex(0);
        uiScale = 1.0f;
    }
    // Constructed before SetUp and destroyed after TearDown, so it outlasts the style and frame
    // calls made in both.
    HeadlessUi ui;
};

TEST_F(ThemeTest, AccentTableMatchesTheEightBitValues) {
    const Channels expected[5] = {{0x94, 0x61, 0xFF, 255},
                                  {0x5C, 0x7A, 0xFF, 255},
                                  {0xE0, 0x5C, 0xF2, 255},
                                  {0x38, 0xBD, 0xFF, 255},
                                  {0x38, 0xD6, 0x94, 255}};
    for (int i = 0; i < 5; ++i) {
        setAccentIndex(i);
        EXPECT_EQ(channels(accentColor(1.0f)), expected[i]) << "accent " << i;
        // Activates a different accent so that a swatch wrongly following the active one shows up:
        // for i = 0, accent 4 is active while swatch 0 must still give 0x94, 0x61, 0xFF.
        setAccentIndex(4 - i);
        EXPECT_EQ(channels(accentSwatch(i, 1.0f)), expected[i])
            << "swatch " << i << " with another accent chosen";
        // accentVec takes only an alpha and follows the active accent, so accent i has to be
        // chosen again after the swatch check.
        setAccentIndex(i);
        const ImVec4 v = accentVec(0.25f);
        EXPECT_NEAR(v.w, 0.25f, 1e-6f);
        // The alpha of 0.25 was checked above; it is replaced by 1 here because the expected
        // entries hold 255.
        EXPECT_EQ(channels(ImGui::ColorConvertFloat4ToU32(ImVec4(v.x, v.y, v.z, 1))), expected[i]);
    }
}

TEST_F(ThemeTest, AccentIndexIsClampedIntoRange) {
    // Pairs of the index set and the index read back: 5 and 7 end at the last accent, 4, and
    // negative ones at 0.
    const int cases[][2] = {{7, 4}, {-1, 0}, {5, 4}, {4, 4}, {0, 0}, {2, 2}, {-100, 0}};
    for (const auto& c : cases) {
        setAccentIndex(c[0]);
        EXPECT_EQ(accentIndex(), c[1]) << "set " << c[0];
    }
}

TEST_F(ThemeTest, ColourFunctions) {
    // Violet moved half-way to white: 0.58 -> 0.79, 0.38 -> 0.69, 1.0 stays.
    const ImVec4 light = unpack(accentLight(0.5f));
    // The colour went through 8 bits, where rounding shifts a channel by at most half a step,
    // about 0.002, so 0.003 is enough.
    EXPECT_NEAR(light.x, 0.79f, 0.003f);
    EXPECT_NEAR(light.y, 0.69f, 0.003f);
    EXPECT_NEAR(light.z, 1.0f, 0.003f);
    EXPECT_NEAR(light.w, 0.5f, 0.003f);

    const ImVec4 warm = unpack(warmText(0.5f, 1.0f));
    EXPECT_NEAR(warm.x, 0.5f, 0.003f);
    EXPECT_NEAR(warm.y, 0.48f, 0.003f);
    EXPECT_NEAR(warm.z, 0.46f, 0.003f);

    EXPECT_EQ(channels(tintColor(1.0f)), (Channels{230, 217, 255, 255}));
    EXPECT_EQ(channels(tintColor(0.0f)).a, 0);
    EXPECT_EQ(channels(shadeColor(0.6f)), (Channels{0, 0, 0, 153}));
}

TEST_F(ThemeTest, MixColorsInterpolatesEveryChannel) {
    const ImU32 a = IM_COL32(0, 100, 200, 0);
    const ImU32 b = IM_COL32(200, 0, 100, 255);
    EXPECT_EQ(mixColors(a, b, 0.0f), a);
    EXPECT_EQ(mixColors(a, b, 1.0f), b);
    // Alpha half-way from 0 to 255 is 127.5 and must become 128; at a quarter, 63.75 must become
    // 64. Truncation would give 127 and 63.
    EXPECT_EQ(channels(mixColors(a, b, 0.5f)), (Channels{100, 50, 150, 128}));
    EXPECT_EQ(channels(mixColors(a, b, 0.25f)), (Channels{50, 75, 175, 64}));
}

TEST_F(ThemeTest, StyleIsScaledAndColoured) {
    setupFontsAndStyle(1.5f);
    EXPECT_FLOAT_EQ(uiScale, 1.5f);
    const ImGuiStyle& s = ImGui::GetStyle();
    // ImGui multiplies the base size by FontScaleDpi itself, so the effective text size here is 15
    // * 1.5 = 22.5.
    EXPECT_FLOAT_EQ(s.FontSizeBase, 15.0f);
    EXPECT_FLOAT_EQ(s.FontScaleDpi, 1.5f);
    EXPECT_FLOAT_EQ(s.FrameRounding, 12.0f);
    EXPECT_FLOAT_EQ(s.FramePadding.x, 15.0f);
    EXPECT_FLOAT_EQ(s.ItemSpacing.y, 15.0f);
    EXPECT_FLOAT_EQ(s.ScrollbarSize, 9.0f);
    EXPECT_FLOAT_EQ(s.DisabledAlpha, 0.38f);
    EXPECT_FLOAT_EQ(s.Colors[ImGuiCol_WindowBg].z, 0.06f);
    EXPECT_FLOAT_EQ(s.Colors[ImGuiCol_ButtonHovered].w, 0.09f);
    // Without the Windows fonts every handle falls back to the library's font.
    ASSERT_NE(fontRegular, nullptr);
    EXPECT_EQ(fontSemibold, fontRegular);
    EXPECT_EQ(fontBold, fontSemibold);
}

class SpacedTextTest : public ThemeTest {
protected:
    void SetUp() override {
        ThemeTest::SetUp();
        setupFontsAndStyle(1.0f);
        // The frame stays open for the whole test body, which draws into its foreground list;
        // TearDown ends it before the base fixture resets the scale.
        ui.beginFrame();
        list = ImGui::GetForegroundDrawList();
    }
    void TearDown() override {
        ui.endFrame();
        ThemeTest::TearDown();
    }
    float width(const std::string& unit) { return measureText(fontRegular, 13, unit).x; }
    ImDrawList* list = nullptr;
};

TEST_F(SpacedTextTest, AdvancesByEachGlyphPlusSpacing) {
    const float advance = drawSpacedText(list, fontRegular, 13, ImVec2(0, 0), IM_COL32_WHITE, "AB", 3.0f);
    // The advance includes the spacing after the last character, while spacedTextWidth leaves it
    // out: for two characters at 3.0 that is 6 against 3 on top of the glyphs.
    EXPECT_FLOAT_EQ(advance, width("A") + 3.0f + width("B") + 3.0f);
    EXPECT_FLOAT_EQ(spacedTextWidth(fontRegular, 13, "AB", 3.0f), width("A") + 3.0f + width("B"));
    EXPECT_FLOAT_EQ(drawSpacedText(list, fontRegular, 13, ImVec2(0, 0), IM_COL32_WHITE, "", 3.0f), 0.0f);
}

TEST_F(SpacedTextTest, MultiByteCharactersAreOneUnit) {
    // 2-byte e acute, 3-byte euro sign, 4-byte emoji: each one glyph and one spacing.
    const std::string samples[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    for (const std::string& ch : samples) {
        const float advance =
            drawSpacedText(list, fontRegular, 13, ImVec2(0, 0), IM_COL32_WHITE, "A" + ch, 2.0f);
        // Stepping by bytes would add 4 spacings for the emoji instead of one.
        EXPECT_FLOAT_EQ(advance, width("A") + 2.0f + width(ch) + 2.0f) << ch.size() << "-byte character";
        EXPECT_FLOAT_EQ(spacedTextWidth(fontRegular, 13, "A" + ch + "A", 2.0f),
                        2 * width("A") + width(ch) + 2 * 2.0f);
    }
}

TEST_F(SpacedTextTest, SequenceCutShortStopsAtTheEnd) {
    // A 3-byte lead with only one continuation byte left: one final unit, nothing read beyond.
    const std::string text = std::string("A") + "\xE2\x82";
    const float advance = drawSpacedText(list, fontRegular, 13, ImVec2(0, 0), IM_COL32_WHITE, text, 1.0f);
    EXPECT_FLOAT_EQ(advance, width("A") + 1.0f + width("\xE2\x82") + 1.0f);
    // The same bytes followed by more text: the 3-byte unit swallows the next byte as usual.
    const float longer =
        drawSpacedText(list, fontRegular, 13, ImVec2(0, 0), IM_COL32_WHITE, text + "BC", 1.0f);
    // The literal is split because a hex escape takes in every hex digit that follows, and B is
    // one. The units are A, the two bytes with B, and C, hence three spacings.
    EXPECT_FLOAT_EQ(longer, width("A") + 1.0f +
                                width("\xE2\x82"
                                      "B") +
                                1.0f + width("C") + 1.0f);
}

TEST_F(SpacedTextTest, SizesAndSpacingScaleAndPositionsLandOnWholePixels) {
    const float at1 = measureText(fontRegular, 13, "Hello").y;
    uiScale = 2.0f;
    EXPECT_NEAR(measureText(fontRegular, 13, "Hello").y, 2 * at1, 0.01f);
    const float advance = drawSpacedText(list, fontRegular, 13, ImVec2(0, 0), IM_COL32_WHITE, "A", 3.0f);
    // The spacing scales too, 3 * 2 = 6, while measureText already returns the scaled glyph width.
    EXPECT_FLOAT_EQ(advance, measureText(fontRegular, 13, "A").x + 6.0f);

    // A fractional position draws exactly what its floored position draws.
    auto verticesAt = [&](ImVec2 pos) {
        // The list still holds everything drawn earlier in this frame, so only vertices added from
        // here on are collected.
        const int before = list->VtxBuffer.Size;
        drawText(list, fontRegular, 13, pos, IM_COL32_WHITE, "Iq");
        std::vector<ImVec2> v;
        for (int i = before; i < list->VtxBuffer.Size; ++i) v.push_back(list->VtxBuffer[i].pos);
        return v;
    };
    const std::vector<ImVec2> fractional = verticesAt(ImVec2(10.7f, 20.4f));
    const std::vector<ImVec2> whole = verticesAt(ImVec2(10.0f, 20.0f));
    // Without vertices the loop below would pass having compared nothing, and it indexes both
    // vectors by one size.
    ASSERT_FALSE(fractional.empty());
    ASSERT_EQ(fractional.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) {
        EXPECT_FLOAT_EQ(fractional[i].x, whole[i].x);
        EXPECT_FLOAT_EQ(fractional[i].y, whole[i].y);
    }
}

} // namespace
