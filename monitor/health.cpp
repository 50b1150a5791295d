#include "monitor/health.h"

#include <algorithm>
#include <cstdio>

namespace monitor {
namespace {

float clamp01(float x) noexcept {
    return std::clamp(x, 0.0f, 1.0f);
}

} // namespace

float memoryPenalty(float ramLoad) noexcept {
    return 25.0f * clamp01((ramLoad - 0.6f) / 0.4f);
}

float diskPenalty(float diskUsedFraction) noexcept {
    return 25.0f * clamp01((diskUsedFraction - 0.7f) / 0.3f);
}

float processorPenalty(float cpuLoad) noexcept {
    return 10.0f * clamp01((cpuLoad - 0.5f) * 2.0f);
}

float junkPenalty(float junkSelectedMB) noexcept {
    return 20.0f * clamp01(junkSelectedMB / 4096.0f);
}

float computeHealth(const SystemMetrics& metrics, float junkSelectedMB) noexcept {
    const float score = 100.0f - memoryPenalty(metrics.ramLoad) - diskPenalty(metrics.diskUsedFraction) -
                        processorPenalty(metrics.cpuLoad) - junkPenalty(junkSelectedMB);
    return std::clamp(score, 0.0f, 100.0f);
}

std::array<HealthFactor, healthFactorCount> healthFactors(const SystemMetrics& metrics,
                                                          float junkSelectedMB) noexcept {
    return {{
        {HealthFactorId::Memory, memoryPenalty(metrics.ramLoad), 25.0f, FixAction::QuickOptimize},
        {HealthFactorId::DiskSpace, diskPenalty(metrics.diskUsedFraction), 25.0f, FixAction::AnalyzeDisk},
        {HealthFactorId::Processor, processorPenalty(metrics.cpuLoad), 10.0f, FixAction::None},
        {HealthFactorId::JunkFiles, junkPenalty(junkSelectedMB), 20.0f, FixAction::OpenCleanerAndScan},
    }};
}

float factorFraction(const HealthFactor& factor) noexcept {
    if (!(factor.maximum > 0.0f)) return 0.0f;
    return clamp01(factor.penalty / factor.maximum);
}

std::string penaltyText(float penalty) {
    char text[32];
    std::snprintf(text, sizeof text, "-%.0f", static_cast<double>(penalty));
    return text;
}

HealthBand healthBand(float score) noexcept {
    if (score >= 92.0f) return HealthBand::Excellent;
    if (score >= 75.0f) return HealthBand::Good;
    return HealthBand::NeedsAttention;
}

int healthBandTextId(HealthBand band) noexcept {
    switch (band) {
    case HealthBand::Excellent:
        return 29;
    case HealthBand::Good:
        return 30;
    case HealthBand::NeedsAttention:
        return 31;
    }
    return 31;
}

} // namespace monitor
