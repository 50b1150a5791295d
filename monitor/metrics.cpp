/*
 * Turns raw processor, power, memory and disk samples into the figures shown, and formats those
 * figures as text. applySample does the main work: a part that is present in the sample updates
 * its own metrics. Processor loads come from the difference between two samples, so the sampler
 * state has to be carried from one call to the next. The text and graph helpers work from their
 * arguments alone, and pushCpuHistory changes the history it is given.
 */
#include "monitor/metrics.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace monitor {

float machineLoad(const ProcessorTimes& previous, const ProcessorTimes& current) noexcept {
    const std::uint64_t previousTotal = previous.kernel + previous.user;
    const std::uint64_t total = current.kernel + current.user;
    // A zero total means there is no earlier sample. The second test keeps the unsigned
    // subtraction from wrapping and the division from having a zero divisor.
    if (previousTotal == 0 || total <= previousTotal) return 0.0f;
    // Idle can run backwards or past the total on a bad reading: the signed difference and the
    // clamp below turn that into a load of 1 or 0 rather than a wrapped value.
    const float idleDelta =
        static_cast<float>(static_cast<double>(current.idle) - static_cast<double>(previous.idle));
    const float totalDelta = static_cast<float>(total - previousTotal);
    // Kernel time includes idle time, so the busy share is what idle leaves over: idle up 150 and
    // total up 200 gives 0.25.
    return std::clamp(1.0f - idleDelta / totalDelta, 0.0f, 1.0f);
}

float processorLoad(const ProcessorTimes& previous, const ProcessorTimes& current) noexcept {
    // Both sums still contain idle time; the ratio at the end takes it out. Working in doubles
    // lets a counter that ran backwards give a negative difference instead of a wrapped one.
    const double busyNow = static_cast<double>(current.kernel) + static_cast<double>(current.user);
    const double busyBefore = static_cast<double>(previous.kernel) + static_cast<double>(previous.user);
    const double d = busyNow - busyBefore;
    if (!(d > 0.0)) return 0.0f;
    const double idleDelta = static_cast<double>(current.idle) - static_cast<double>(previous.idle);
    return static_cast<float>(std::clamp(1.0 - idleDelta / d, 0.0, 1.0));
}

void applySample(SystemMetrics& metrics, SamplerState& sampler, RawSample& raw) noexcept {
    if (raw.systemTimes) {
        const ProcessorTimes& now = *raw.systemTimes;
        const std::uint64_t total = now.kernel + now.user;
        // When the total has not advanced, cpuLoad keeps its last value instead of dropping to 0.
        if (sampler.previousTotal != 0 && total > sampler.previousTotal) {
            // The stored total goes into the first field with 0 in the second, which works because
            // machineLoad uses only their sum.
            const ProcessorTimes before{sampler.previousIdle, sampler.previousTotal, 0};
            metrics.cpuLoad = machineLoad(before, now);
        }
        // Stored even when no load was computed, so the next sample has a fresh baseline.
        sampler.previousIdle = now.idle;
        sampler.previousTotal = total;
    }

    if (raw.processors) {
        std::vector<ProcessorTimes>& now = *raw.processors;
        const std::size_t n = now.size();
        metrics.coreLoads.assign(n, 0.0f);
        // On the first sample, or when the processor count changes, there is nothing to compare
        // with and the loads stay 0 for this round.
        if (sampler.previousProcessors.size() == n) {
            for (std::size_t j = 0; j < n; ++j)
                metrics.coreLoads[j] = processorLoad(sampler.previousProcessors[j], now[j]);
        }
        // Swapping avoids a copy but leaves the older counters in raw, so a sample must not be
        // applied twice.
        sampler.previousProcessors.swap(now);
    }

    if (raw.power) {
        const PowerStatus& power = *raw.power;
        // Either condition means there is no usable charge figure, shown as -1; a reading of 255
        // lands here too. onAcPower keeps its earlier value.
        if ((power.batteryFlag & 0x80) != 0 || power.batteryLifePercent > 100) {
            metrics.batteryPercent = -1;
        } else {
            metrics.batteryPercent = power.batteryLifePercent;
            metrics.onAcPower = power.acLineStatus == 1;
        }
    } else {
        metrics.batteryPercent = -1;
    }

    if (raw.memory) {
        const MemoryStatus& memory = *raw.memory;
        // Caps available memory at the total so that the subtraction below cannot wrap.
        const std::uint64_t avail = std::min(memory.availPhys, memory.totalPhys);
        metrics.ramTotalGB = static_cast<float>(static_cast<double>(memory.totalPhys) / bytesPerGB);
        metrics.ramUsedGB = static_cast<float>(static_cast<double>(memory.totalPhys - avail) / bytesPerGB);
        metrics.ramLoad = metrics.ramTotalGB > 0.0f ? metrics.ramUsedGB / metrics.ramTotalGB : 0.0f;
    }

    if (raw.disk) {
        const DiskSpace& disk = *raw.disk;
        metrics.diskFreeGB = static_cast<float>(static_cast<double>(disk.freeToCaller) / bytesPerGB);
        metrics.diskTotalGB = static_cast<float>(static_cast<double>(disk.total) / bytesPerGB);
        // Everything the caller cannot use counts as used: 100 free of 400 gives 0.75.
        metrics.diskUsedFraction =
            metrics.diskTotalGB > 0.0f ? 1.0f - metrics.diskFreeGB / metrics.diskTotalGB : 0.0f;
    }

    metrics.logicalProcessors = raw.numberOfProcessors;
    metrics.uptimeSeconds = raw.tickCount / 1000;
}

void pushCpuHistory(CpuHistory& history, float cpuLoad) noexcept {
    // The first load above 0 fills the whole history, so the graph starts level instead of
    // climbing from zeros.
    if (!history.seeded && cpuLoad > 0.0f) {
        history.values.fill(cpuLoad);
        history.seeded = true;
    }
    // The rotation brings the oldest value to the back, where the new one overwrites it.
    std::rotate(history.values.begin(), history.values.begin() + 1, history.values.end());
    history.values.back() = cpuLoad;
}

std::string uptimeText(std::uint64_t uptimeSeconds) {
    char text[64];
    // Hours are not folded into days: 93784 seconds gives "26 h 03 m".
    std::snprintf(text, sizeof text, "%" PRIu64 " h %02" PRIu64 " m", uptimeSeconds / 3600,
                  (uptimeSeconds / 60) % 60);
    return text;
}

std::string percentText(float fraction) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f%%", static_cast<double>(fraction) * 100.0);
    return text;
}

std::string memoryValueText(float ramUsedGB) {
    char text[48];
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(ramUsedGB));
    return text;
}

std::string diskValueText(float diskFreeGB) {
    char text[48];
    std::snprintf(text, sizeof text, "%.0f GB", static_cast<double>(diskFreeGB));
    return text;
}

float cpuGraphMaximum(const CpuHistory& history) noexcept {
    const float largest = *std::max_element(history.values.begin(), history.values.end());
    // Leaves 30 % headroom and never falls below 0.25: a peak of 0.5 gives 0.65, a peak of 0.1
    // gives 0.25.
    return std::max(0.25f, 1.3f * largest);
}

float cpuGraphScroll(double now, double lastSampleTime) noexcept {
    // Reaches 1 half a second after the last sample and is not capped there.
    return static_cast<float>((now - lastSampleTime) * 2.0);
}

float coreBarWidth(float contentWidth, int cores, float scale) noexcept {
    if (cores < 1) return 0.0f;
    // The gaps between bars are taken off first: width 412, 8 cores and scale 1 give (412 - 28) /
    // 8 = 48.
    return (contentWidth - static_cast<float>(cores - 1) * 4.0f * scale) / static_cast<float>(cores);
}

std::string batteryRowText(std::int32_t batteryPercent, const std::string& powerText) {
    // The two escaped bytes are the UTF-8 form of a middle dot.
    return std::to_string(batteryPercent) + "% \xC2\xB7 " + powerText;
}

} // namespace monitor
