#include "tweaks/catalogue.h"

#include "tweaks/tweak_rows.h"

namespace {

constexpr const char* logNames[tweakCategoryCount] = {"Performance", "Gaming", "Privacy", "Visual",
                                                      "Games",       "FiveM",  "Delay"};

} // namespace

const TweakCatalogue tweakCatalogue = [] {
    TweakCatalogue lists{};
    for (int c = 0; c < tweakCategoryCount; ++c)
        for (int i = 0; i < maxTweaksPerCategory; ++i)
            lists[c][i] = {tweakrows::tweakRow(c, i)->name, tweakrows::tweakRow(c, i)->description};
    return lists;
}();

const NetworkTweakList networkTweakList = [] {
    NetworkTweakList list{};
    for (int i = 0; i < networkTweakCount; ++i)
        list[static_cast<unsigned>(i)] = {tweakrows::tweakRow(networkCategory, i)->name,
                                          tweakrows::tweakRow(networkCategory, i)->description};
    return list;
}();

int tweakCount(int category) noexcept {
    if (category >= 0 && category < tweakCategoryCount) return maxTweaksPerCategory;
    if (category == networkCategory) return networkTweakCount;
    return 0;
}

const TweakEntry& tweak(int category, int index) noexcept {
    if (category == networkCategory) return networkTweakList[static_cast<unsigned>(index)];
    return tweakCatalogue[static_cast<unsigned>(category)][static_cast<unsigned>(index)];
}

RiskLevel riskOf(int category, int index) noexcept {
    const tweakrows::TweakRow* row = tweakrows::tweakRow(category, index);
    return row != nullptr ? row->risk : RiskLevel::Safe; // the network rows are all Safe
}

bool needsAdmin(int category, int index) noexcept {
    const tweakrows::TweakRow* row = tweakrows::tweakRow(category, index);
    return row != nullptr && row->needsAdmin;
}

const char* categoryLogName(int category) noexcept {
    if (category < 0 || category >= tweakCategoryCount) return "";
    return logNames[category];
}

bool isRegFileCategory(int category) noexcept {
    return category >= 4 && category <= 6;
}

unsigned presetMask(TweakPreset preset, int category) noexcept {
    const int p = static_cast<int>(preset);
    if (p < 0 || p > 2 || category < 0 || category >= tweakCategoryCount) return 0;
    unsigned mask = 0;
    for (int i = 0; i < maxTweaksPerCategory; ++i)
        if (tweakrows::tweakRow(category, i)->inPreset(preset)) mask |= 1u << i;
    return mask;
}
