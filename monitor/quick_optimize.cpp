#include "monitor/quick_optimize.h"

#include "storage/settings.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace monitor {

bool startQuickOptimize(QuickOptimizeState& state, float ramUsedGB, double now,
                        const QuickOptimizeStarter& start) {
    if (state.quickOptimizeRunning) return false;
    state.quickOptimizeRunning = true;
    state.ramUsedBefore = ramUsedGB;
    state.optimizeStart = now;
    state.job = start ? start() : jobs::Job<std::int32_t>{};
    return true;
}

std::optional<QuickOptimizeDone> pollQuickOptimize(QuickOptimizeState& state, float ramUsedGB, double now) {
    if (!state.quickOptimizeRunning) return std::nullopt;
    if (!(now - state.optimizeStart > quickOptimizeSeconds)) return std::nullopt;
    // A run whose job could not be started counts as a job that has ended.
    if (state.job.valid()) {
        if (!state.job.ready()) return std::nullopt;
        (void)state.job.take();
    }
    state.quickOptimizeRunning = false;
    QuickOptimizeDone done;
    done.gainMB = optimizeGainMB(state.ramUsedBefore, ramUsedGB);
    done.storedKB = ramGainKB(done.gainMB);
    return done;
}

float optimizeProgress(const QuickOptimizeState& state, double now) noexcept {
    if (!state.quickOptimizeRunning) return 0.0f;
    return static_cast<float>(std::clamp((now - state.optimizeStart) / quickOptimizeSeconds, 0.0, 1.0));
}

double optimizeGainMB(float ramUsedBefore, float ramUsedAfter) noexcept {
    return (static_cast<double>(ramUsedBefore) - static_cast<double>(ramUsedAfter)) * 1024.0;
}

std::string optimizeToastBody(const std::string& label, double gainMB) {
    char figure[64];
    std::snprintf(figure, sizeof figure, " : %.0f Mo", gainMB > 0.0 ? gainMB : 0.0);
    return label + figure;
}

std::string measuredLineText(double diskFreedMB, double lastRamGainMB, int activeTweakCount,
                             int disabledStartupCount) {
    char text[256];
    std::snprintf(
        text, sizeof text,
        "Mesur\xC3\xA9 : disque lib\xC3\xA9r\xC3\xA9 (total) %.2f Go  \xC2\xB7  dernier gain RAM %.0f Mo  "
        "\xC2\xB7  r\xC3\xA9glages actifs %d  \xC2\xB7  d\xC3\xA9marrages d\xC3\xA9sactiv\xC3\xA9s %d",
        diskFreedMB / 1024.0, lastRamGainMB, activeTweakCount, disabledStartupCount);
    return text;
}

} // namespace monitor
