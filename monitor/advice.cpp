#include "monitor/advice.h"

namespace monitor {

AdviceDue adviceStep(AdviceTimers& timers, float ramLoad, float diskUsedFraction, double now) noexcept {
    AdviceDue due;
    if (ramLoad > memoryAdviceLoad && now - timers.lastMemoryToastTime > memoryAdviceSeconds) {
        timers.lastMemoryToastTime = now;
        due.memory = true;
    }
    if (diskUsedFraction > diskAdviceFraction && now - timers.lastDiskToastTime > diskAdviceSeconds) {
        timers.lastDiskToastTime = now;
        due.disk = true;
    }
    return due;
}

} // namespace monitor
