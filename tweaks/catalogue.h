// The tweak catalogue: seven categories of eight tweaks, the network list, risk levels,
// administrator need and presets. A tweak is addressed everywhere by (category, index). Every
// answer is read from the tweak's row (tweaks/tweak_rows.h), which is where a tweak is typed.
// Constant data, safe on any thread; the toggles themselves live in the tweaks model
// (tweaks/tweaks_model.h).
#pragma once

#include <array>

enum class RiskLevel : int { Safe = 0, Moderate = 1, Risky = 2 };
enum class TweakPreset : int { Safe = 0, Balanced = 1, Aggressive = 2 };

struct TweakEntry {
    const char* name;        // shown on the toggle and written to the history log (English)
    const char* description; // one line under the name and in the risk tooltip (English)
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
extern const TweakCatalogue tweakCatalogue;
extern const NetworkTweakList networkTweakList;

// 8 for categories 0..6, 6 for the network list, 0 for anything else.
int tweakCount(int category) noexcept;
// The entry. Indices must be valid (0 <= index < tweakCount(category)).
const TweakEntry& tweak(int category, int index) noexcept;
// Categories 0..6 and the network list; Safe for unknown indices.
RiskLevel riskOf(int category, int index) noexcept;
// Categories 0..6 only; false otherwise.
bool needsAdmin(int category, int index) noexcept;
// English category name used by the history log ("Performance" ...); "" for unknown.
const char* categoryLogName(int category) noexcept;
// True exactly for categories 4, 5 and 6.
bool isRegFileCategory(int category) noexcept;
// The preset's mask for a category (low eight bits used); 0 for unknown presets and categories.
unsigned presetMask(TweakPreset preset, int category) noexcept;
