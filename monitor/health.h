// The health score: one number from the latest sample and the ticked junk, the four factors that
// lower it (each with the fix the dashboard offers) and the band the eased score falls in. The
// interface names the factors, fixes and bands in the current language. Portable.
#pragma once

#include "monitor/metrics.h"

#include <array>
#include <string>

namespace monitor {

// The score before start-up initialisation computes the first one.
inline constexpr float initialHealthScore = 78.0f;

// Each penalty from the latest sample; clamp limits to [0, 1].
// 25 x clamp((ramLoad - 0.6) / 0.4)
float memoryPenalty(float ramLoad) noexcept;
// 25 x clamp((diskUsedFraction - 0.7) / 0.3)
float diskPenalty(float diskUsedFraction) noexcept;
// 10 x clamp((cpuLoad - 0.5) x 2)
float processorPenalty(float cpuLoad) noexcept;
// 20 x clamp(junkSelectedMB / 4096)
float junkPenalty(float junkSelectedMB) noexcept;

// 100 minus the four penalties, clamped to [0, 100]; never below 20.
float computeHealth(const SystemMetrics& metrics, float junkSelectedMB) noexcept;

enum class HealthFactorId { Memory = 0, DiskSpace = 1, Processor = 2, JunkFiles = 3 };

// What a factor's fix button does.
enum class FixAction {
    None,              // no button
    QuickOptimize,     // startQuickOptimize, only while none is running
    AnalyzeDisk,       // the Tools page (5) with its Disk tab
    OpenCleanerAndScan // the Cleaner page (1), and a scan when the cleaner is Ready
};

struct HealthFactor {
    HealthFactorId id = HealthFactorId::Memory;
    float penalty = 0.0f;
    float maximum = 0.0f;
    FixAction fix = FixAction::None;
};

inline constexpr int healthFactorCount = 4;

// The four rows in the dashboard's order: Memory, Disk space, Processor, Junk files.
std::array<HealthFactor, healthFactorCount> healthFactors(const SystemMetrics& metrics,
                                                          float junkSelectedMB) noexcept;
// The row's bar: clamp(penalty / maximum, 0, 1).
float factorFraction(const HealthFactor& factor) noexcept;
// The row's figure, "-%.0f" of the penalty.
std::string penaltyText(float penalty);

enum class HealthBand { Excellent, Good, NeedsAttention };

// 92 or more Excellent, 75 or more Good, below that Needs attention (of the eased score).
HealthBand healthBand(float score) noexcept;
// The band's row of the interface text table: 29 "Excellent", 30 "Good", 31 "Needs attention".
int healthBandTextId(HealthBand band) noexcept;

} // namespace monitor
