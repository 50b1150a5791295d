// Quick optimize on the UI thread: the run's state, its completion rule (never before 3.2 s,
// and only once the job has ended), the memory it gained and the texts of its toast and of the
// dashboard's measured line. The job itself (trim working sets, purge the memory lists, flush the
// DNS cache) is Windows code that the caller starts. Portable.
#pragma once

#include "support/jobs.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace monitor {

// The ring fills over this time, and no run completes before it has passed.
inline constexpr double quickOptimizeSeconds = 3.2;

struct QuickOptimizeState {
    bool quickOptimizeRunning = false;
    double optimizeStart = 0.0;  // GUI time of the start
    float ramUsedBefore = 0.0f;  // GiB in use at the start
    jobs::Job<std::int32_t> job; // its value: the count of trimmed processes
};

// Starts the job that does the work.
using QuickOptimizeStarter = std::function<jobs::Job<std::int32_t>()>;

// Begins a run at GUI time `now` with the latest sample's memory in use; nothing (false) while
// one is running.
bool startQuickOptimize(QuickOptimizeState& state, float ramUsedGB, double now,
                        const QuickOptimizeStarter& start);

// What a finished run reports.
struct QuickOptimizeDone {
    double gainMB = 0.0;       // may be negative when memory use rose meanwhile
    std::int64_t storedKB = 0; // what the report keeps: truncate(gain x 1024) when positive, else 0
};

// The frame's completion check: once more than 3.2 s have passed since the start and the job has
// ended, the run is over and its gain against `ramUsedGB` (the latest sample) is returned.
std::optional<QuickOptimizeDone> pollQuickOptimize(QuickOptimizeState& state, float ramUsedGB, double now);

// clamp((now - optimizeStart) / 3.2, 0, 1) while running, else 0.
float optimizeProgress(const QuickOptimizeState& state, double now) noexcept;

// (before - after) x 1024: megabytes from two figures in GiB.
double optimizeGainMB(float ramUsedBefore, float ramUsedAfter) noexcept;

// The success toast's body "%s : %.0f Mo" from the localised label and the gain (0 when negative).
std::string optimizeToastBody(const std::string& label, double gainMB);

// The measured line, shown in this one form in every language.
std::string measuredLineText(double diskFreedMB, double lastRamGainMB, int activeTweakCount,
                             int disabledStartupCount);

} // namespace monitor
