#include "tweaks/catalogue.h"
#include "tweaks/tweaks_model.h"

#include "fake_tweaks_system.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace {

// Which presets switch each tweak on, read off the catalogue tables by hand: one string per
// category, eight tweaks, each "S", "B", "A" letters or "-" for none.
struct PresetColumn {
    int category;
    const char* presets[maxTweaksPerCategory];
};

const PresetColumn presetColumns[] = {
    {0, {"BA", "SBA", "BA", "-", "-", "SBA", "BA", "-"}},
    {1, {"SBA", "BA", "SBA", "SBA", "SBA", "BA", "A", "A"}},
    {2, {"SBA", "SBA", "SBA", "A", "A", "SBA", "SBA", "-"}},
    {3, {"A", "A", "SBA", "SBA", "-", "-", "SBA", "BA"}},
    {4, {"BA", "BA", "BA", "A", "A", "A", "-", "-"}},
    {5, {"A", "A", "A", "A", "A", "A", "A", "-"}},
    {6, {"BA", "A", "-", "A", "BA", "A", "-", "A"}},
};

bool expectedOn(const char* letters, TweakPreset preset) {
    const char letter = preset == TweakPreset::Safe ? 'S' : preset == TweakPreset::Balanced ? 'B' : 'A';
    return std::string(letters).find(letter) != std::string::npos;
}

// The presets and counts act on the tweaks model's toggles (no job is started here).
class CatalogueTest : public ::testing::Test {
protected:
    void setAll(bool on) {
        for (int c = 0; c < tweakCategoryCount; ++c)
            for (int i = 0; i < tweakCount(c); ++i) model.setOn(c, i, on);
    }
    void setNetwork(bool on) {
        for (int i = 0; i < tweakCount(networkCategory); ++i) model.setOn(networkCategory, i, on);
    }
    bool on(int category, int index) const { return model.isOn(category, index); }

    testfake::TweaksSystem system;
    jobs::JobService jobs;
    tweaks::Model model{system, system, jobs};
};

TEST_F(CatalogueTest, EveryPresetMatchesThePresetsColumnFromAnyStartingState) {
    for (TweakPreset preset : {TweakPreset::Safe, TweakPreset::Balanced, TweakPreset::Aggressive}) {
        for (bool start : {false, true}) {
            setAll(start);
            model.loadPreset(preset);
            for (const PresetColumn& column : presetColumns)
                for (int i = 0; i < maxTweaksPerCategory; ++i)
                    EXPECT_EQ(on(column.category, i), expectedOn(column.presets[i], preset))
                        << "preset " << static_cast<int>(preset) << " category " << column.category
                        << " tweak " << i << " start " << start;
        }
    }
}

TEST_F(CatalogueTest, SafeSwitchesOffWhatItLeavesOutAndNoRegistryFileTweak) {
    setAll(true);
    model.loadPreset(TweakPreset::Safe);
    EXPECT_FALSE(on(0, 0));
    for (int c = 4; c <= 6; ++c)
        for (int i = 0; i < tweakCount(c); ++i) EXPECT_FALSE(on(c, i)) << c << "/" << i;
    EXPECT_TRUE(model.applyAllPending());
}

TEST_F(CatalogueTest, AggressiveLeavesTheListedTweaksOff) {
    setAll(true);
    model.loadPreset(TweakPreset::Aggressive);
    const std::set<std::pair<int, int>> off = {{0, 3}, {0, 4}, {0, 7}, {2, 7}, {3, 4}, {3, 5},
                                               {4, 6}, {4, 7}, {5, 7}, {6, 2}, {6, 6}};
    for (int c = 0; c < tweakCategoryCount; ++c)
        for (int i = 0; i < tweakCount(c); ++i) EXPECT_EQ(on(c, i), off.count({c, i}) == 0) << c << "/" << i;
}

TEST_F(CatalogueTest, NoPresetSwitchesOnARiskyTweak) {
    for (TweakPreset preset : {TweakPreset::Safe, TweakPreset::Balanced, TweakPreset::Aggressive}) {
        model.loadPreset(preset);
        for (int c = 0; c < tweakCategoryCount; ++c)
            for (int i = 0; i < tweakCount(c); ++i)
                if (riskOf(c, i) == RiskLevel::Risky) {
                    EXPECT_FALSE(on(c, i)) << c << "/" << i;
                }
    }
    EXPECT_EQ(riskOf(4, 6), RiskLevel::Risky);
    EXPECT_EQ(riskOf(6, 2), RiskLevel::Risky);
}

TEST_F(CatalogueTest, PresetsNeverTouchTheNetworkList) {
    for (bool net : {false, true}) {
        setNetwork(net);
        for (TweakPreset preset : {TweakPreset::Safe, TweakPreset::Balanced, TweakPreset::Aggressive}) {
            model.loadPreset(preset);
            for (int i = 0; i < tweakCount(networkCategory); ++i) EXPECT_EQ(on(networkCategory, i), net);
        }
    }
}

TEST_F(CatalogueTest, LoadingTwiceGivesTheSameTogglesAndWritesNothing) {
    model.loadPreset(TweakPreset::Balanced);
    const TweakStateGrid first = model.toggles();
    model.loadPreset(TweakPreset::Balanced);
    EXPECT_EQ(model.toggles(), first);
    EXPECT_TRUE(system.calls().empty()) << "a preset only sets toggles";
    EXPECT_FALSE(model.applyRunning());
}

TEST_F(CatalogueTest, UnknownPresetChangesNothing) {
    model.setOn(2, 2, true);
    const TweakStateGrid before = model.toggles();
    model.loadPreset(static_cast<TweakPreset>(3));
    EXPECT_EQ(model.toggles(), before);
    EXPECT_FALSE(model.applyAllPending());
    EXPECT_EQ(presetMask(static_cast<TweakPreset>(3), 0), 0u);
    EXPECT_EQ(presetMask(TweakPreset::Safe, tweakCategoryCount), 0u);
}

TEST_F(CatalogueTest, CountOnIgnoresTheNetworkList) {
    setNetwork(true);
    EXPECT_EQ(model.countOn(), 0);
    model.setOn(0, 0, true);
    model.setOn(6, 7, true);
    EXPECT_EQ(model.countOn(), 2);
    setAll(true);
    EXPECT_EQ(model.countOn(), 56);
    setNetwork(false);
    EXPECT_EQ(model.countOn(), 56);
    model.loadPreset(TweakPreset::Safe); // 2 + 4 + 5 + 3 tweaks from the Presets column
    EXPECT_EQ(model.countOn(), 14);
}

TEST_F(CatalogueTest, AdministratorRequirementAndRiskPerTweak) {
    // Admin column, written out per category (1 = yes).
    const char* admin[tweakCategoryCount] = {"10011111", "00100111", "11001001", "00000000",
                                             "11111111", "11100010", "11111111"};
    // Risk column: s Safe, m Moderate, r Risky.
    const char* risk[tweakCategoryCount] = {"mssmmsms", "ssmssssm", "sssmsssm", "ssssssss",
                                            "sssmmsrm", "ssssmmms", "smrmssmm"};
    for (int c = 0; c < tweakCategoryCount; ++c)
        for (int i = 0; i < maxTweaksPerCategory; ++i) {
            EXPECT_EQ(needsAdmin(c, i), admin[c][i] == '1') << c << "/" << i;
            const RiskLevel want = risk[c][i] == 'r'   ? RiskLevel::Risky
                                   : risk[c][i] == 'm' ? RiskLevel::Moderate
                                                       : RiskLevel::Safe;
            EXPECT_EQ(riskOf(c, i), want) << c << "/" << i;
        }
    EXPECT_FALSE(needsAdmin(networkCategory, 0));
    EXPECT_EQ(riskOf(networkCategory, 1), RiskLevel::Safe);
    EXPECT_FALSE(needsAdmin(-1, 0));
    EXPECT_FALSE(needsAdmin(0, 8));
}

TEST_F(CatalogueTest, CategoriesNamesAndCounts) {
    const char* names[] = {"Performance", "Gaming", "Privacy", "Visual", "Games", "FiveM", "Delay"};
    for (int c = 0; c < tweakCategoryCount; ++c) {
        EXPECT_STREQ(categoryLogName(c), names[c]);
        EXPECT_EQ(tweakCount(c), 8);
        EXPECT_EQ(isRegFileCategory(c), c >= 4);
    }
    EXPECT_EQ(tweakCount(networkCategory), 6);
    EXPECT_EQ(tweakCount(8), 0);
    EXPECT_EQ(tweakCount(-1), 0);
    EXPECT_STREQ(categoryLogName(7), "");
    EXPECT_FALSE(isRegFileCategory(networkCategory));
}

TEST_F(CatalogueTest, SampleNamesAndDescriptions) {
    EXPECT_STREQ(tweak(0, 0).name, "Ultimate power plan");
    EXPECT_STREQ(tweak(1, 7).name, "Disable Nagle's algorithm");
    EXPECT_STREQ(tweak(1, 7).description, "Send packets immediately");
    EXPECT_STREQ(tweak(3, 3).description, "Always show .exe, .txt, ...");
    EXPECT_STREQ(tweak(5, 7).description, "Lighter drag + longer focus lock");
    EXPECT_STREQ(tweak(6, 2).description, "Skip SEHOP checks (lowers security)");
    EXPECT_STREQ(tweak(6, 7).name, "Mouse input delay fix");
    EXPECT_STREQ(tweak(networkCategory, 1).name, "Disable Nagle's algorithm");
    EXPECT_STREQ(tweak(networkCategory, 1).description, "Lower latency for small packets");
    EXPECT_STREQ(tweak(networkCategory, 5).name, "Interrupt moderation");
    // Names are unique inside a category.
    for (int c = 0; c <= networkCategory; ++c) {
        std::set<std::string> seen;
        for (int i = 0; i < tweakCount(c); ++i) EXPECT_TRUE(seen.insert(tweak(c, i).name).second);
    }
}

} // namespace
