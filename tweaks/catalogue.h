// The tweak catalogue: seven categories of eight tweaks, the network list, risk levels,
// administrator masks and presets. A tweak is addressed everywhere by (category, index).
// UI thread only; background runs receive copies of what they need.
#pragma once

#include <array>

enum class RiskLevel : int { Safe = 0, Moderate = 1, Risky = 2 };
enum class TweakPreset : int { Safe = 0, Balanced = 1, Aggressive = 2 };

struct TweakEntry {
    const char* name;        // shown on the toggle and written to the history log (English)
    const char* description; // one line under the name and in the risk tooltip (English)
    bool on;                 // the toggle: what the page shows and the next apply run writes
};

// Categories 0..6: Performance, Gaming, Privacy, Visual, Games, FiveM, Delay.
inline constexpr int tweakCategoryCount = 7;
// The category index that addresses the six network tweaks.
inline constexpr int networkCategory = 7;
inline constexpr int maxTweaksPerCategory = 8;
inline constexpr int networkTweakCount = 6;

// The lists themselves: seven categories of eight, and the network page's six.
using TweakCatalogue = std::array<std::array<TweakEntry, maxTweaksPerCategory>, tweakCategoryCount>;
using NetworkTweakList = std::array<TweakEntry, networkTweakCount>;
extern TweakCatalogue tweakCatalogue;
extern NetworkTweakList networkTweakList;

// 8 for categories 0..6, 6 for the network list, 0 for anything else.
int tweakCount(int category) noexcept;
// The entry, mutable for `on`. Indices must be valid (0 <= index < tweakCount(category)).
TweakEntry& tweak(int category, int index) noexcept;
// Categories 0..6 and the network list; Safe for unknown indices.
RiskLevel riskOf(int category, int index) noexcept;
// Categories 0..6 only; false otherwise.
bool needsAdmin(int category, int index) noexcept;
// English category name used by the history log ("Performance" ...); "" for unknown.
const char* categoryLogName(int category) noexcept;
// The numbered UI string of the category's display name (88..94); -1 for unknown.
int categoryStringId(int category) noexcept;
// True exactly for categories 4, 5 and 6.
bool isRegFileCategory(int category) noexcept;
// Tweaks of categories 0..6 whose `on` is set (the network list is not counted).
int countOn() noexcept;
// Sets every tweak of categories 0..6 from the preset's masks, raises applyAllPending and posts
// the preset toast. Writes nothing to the system.
void loadPreset(TweakPreset preset);
// The preset's mask for a category (low eight bits used).
unsigned presetMask(TweakPreset preset, int category) noexcept;

// The next Apply on the tweaks page writes all seven categories; starting a run clears it.
extern bool applyAllPending;
