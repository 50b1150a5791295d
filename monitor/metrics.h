// The live figures of the machine: the record every reader shares, the arithmetic of one sample
// from the raw counters the system side reads, and the 30-second processor history the dashboard
// draws. The system side (metrics_win32.cpp) fills a RawSample with what each call returned; the
// rules here turn it into SystemMetrics. UI thread only. Portable.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace monitor {

// Sizes in the record are gigabytes of 2^30 bytes.
inline constexpr double bytesPerGB = 1073741824.0;

struct SystemMetrics {
    float cpuLoad = 0.0f; // whole machine, 0 to 1
    float ramUsedGB = 0.0f;
    float ramTotalGB = 0.0f;
    float ramLoad = 0.0f;    // ramUsedGB / ramTotalGB, 0 to 1
    float diskFreeGB = 0.0f; // free space on C: available to the current user
    float diskTotalGB = 0.0f;
    float diskUsedFraction = 0.0f; // 1 - diskFreeGB / diskTotalGB
    std::int32_t logicalProcessors = 0;
    std::uint64_t uptimeSeconds = 0;
    std::vector<float> coreLoads;     // one per logical processor, 0 to 1
    std::int32_t batteryPercent = -1; // -1: no usable battery reading
    bool onAcPower = true;            // meaningful only while batteryPercent >= 0
};

// Idle, kernel (idle included) and user time in 100-ns units, of the machine or of one processor.
struct ProcessorTimes {
    std::uint64_t idle = 0;
    std::uint64_t kernel = 0;
    std::uint64_t user = 0;
};

// GetSystemPowerStatus's three fields.
struct PowerStatus {
    std::uint8_t acLineStatus = 0;
    std::uint8_t batteryFlag = 0;
    std::uint8_t batteryLifePercent = 0;
};

// GlobalMemoryStatusEx's physical totals in bytes.
struct MemoryStatus {
    std::uint64_t totalPhys = 0;
    std::uint64_t availPhys = 0;
};

// GetDiskFreeSpaceExW on C:\ in bytes.
struct DiskSpace {
    std::uint64_t freeToCaller = 0;
    std::uint64_t total = 0;
};

// What one sample read from the machine. An empty field is a call that failed (or, for the
// per-processor records, an entry point that is missing or a processor count of 0); its figures
// keep their previous values.
struct RawSample {
    std::optional<ProcessorTimes> systemTimes;
    std::optional<std::vector<ProcessorTimes>> processors; // one record per active processor
    std::optional<PowerStatus> power;
    std::optional<MemoryStatus> memory;
    std::optional<DiskSpace> disk;
    std::int32_t numberOfProcessors = 0; // GetSystemInfo
    std::uint64_t tickCount = 0;         // GetTickCount64, milliseconds
};

// The sampler's private state: the previous counters the loads are measured against.
struct SamplerState {
    std::uint64_t previousIdle = 0;
    std::uint64_t previousTotal = 0;
    std::vector<ProcessorTimes> previousProcessors;
};

// Folds one raw sample into the record. The first sample only sets the baselines (loads stay 0);
// a change in the number of processors gives zeros for every core once. The per-processor records
// are moved into the sampler as the next baseline.
void applySample(SystemMetrics& metrics, SamplerState& sampler, RawSample& raw) noexcept;

// 1 - idle delta / total delta, clamped to [0, 1]; 0 when total did not grow. Single precision.
float machineLoad(const ProcessorTimes& previous, const ProcessorTimes& current) noexcept;
// One processor's load: 1 - idle delta / (kernel + user) delta when that delta is above 0, else 0;
// computed in double and clamped to [0, 1].
float processorLoad(const ProcessorTimes& previous, const ProcessorTimes& current) noexcept;

// 30 seconds at two samples per second, oldest first.
inline constexpr int cpuHistorySize = 61;

struct CpuHistory {
    std::array<float, cpuHistorySize> values{};
    bool seeded = false; // set by the first load above 0, which fills every entry
};

// The sampling step's history update: seeds the whole history with the first load above 0, then
// drops the oldest entry and appends the load.
void pushCpuHistory(CpuHistory& history, float cpuLoad) noexcept;

// ---- Dashboard figures ----

// "%llu h %02llu m": whole hours, and minutes within the hour.
std::string uptimeText(std::uint64_t uptimeSeconds);
// Processor tile "%.0f%%" of load x 100; memory tile "%.1f GB"; storage tile "%.0f GB".
std::string percentText(float fraction);
std::string memoryValueText(float ramUsedGB);
std::string diskValueText(float diskFreeGB);
// The processor graph's upper bound before easing: max(0.25, 1.3 x the largest history value).
float cpuGraphMaximum(const CpuHistory& history) noexcept;
// How far the graph has glided toward its next step: (now - lastSampleTime) x 2.
float cpuGraphScroll(double now, double lastSampleTime) noexcept;
// Width of one per-core bar over a content width, bars 4 apart (unscaled gap times `scale`).
float coreBarWidth(float contentWidth, int cores, float scale) noexcept;
// The battery row's value "%d%% · %s" with the localised power text; the row is shown only when
// batteryPercent >= 0.
std::string batteryRowText(std::int32_t batteryPercent, const std::string& powerText);

} // namespace monitor
