// The advice toasts of the sampling step: a memory warning at most every 15 minutes while more
// than 92 % of memory is in use, and a disk warning at most hourly while C: is more than 95 %
// full. The step decides which toast is due and moves its timer; the interface posts it. Portable.
#pragma once

namespace monitor {

inline constexpr float memoryAdviceLoad = 0.92f;
inline constexpr float diskAdviceFraction = 0.95f;
inline constexpr double memoryAdviceSeconds = 900.0;
inline constexpr double diskAdviceSeconds = 3600.0;

// GUI times of the latest advice toasts; far in the past at start so the first is due at once.
struct AdviceTimers {
    double lastMemoryToastTime = -1000000000.0;
    double lastDiskToastTime = -1000000000.0;
};

struct AdviceDue {
    bool memory = false; // "High memory usage"
    bool disk = false;   // "Disk almost full"
};

// One sampling step at GUI time `now`, memory first: a toast is due when its figure is above its
// limit and more than its interval has passed since the last one, and its timer becomes `now`.
AdviceDue adviceStep(AdviceTimers& timers, float ramLoad, float diskUsedFraction, double now) noexcept;

} // namespace monitor
