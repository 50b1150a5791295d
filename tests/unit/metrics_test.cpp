#include "monitor/metrics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

using namespace monitor;

constexpr std::uint64_t gib = 1ull << 30;

// The machine's counters from a busy and an idle amount (kernel includes idle).
ProcessorTimes times(std::uint64_t idle, std::uint64_t kernelBusy, std::uint64_t user) {
    return {idle, idle + kernelBusy, user};
}

RawSample cpuOnly(ProcessorTimes machine, std::vector<ProcessorTimes> cores) {
    RawSample raw;
    raw.systemTimes = machine;
    raw.processors = std::move(cores);
    return raw;
}

struct Sampler {
    SystemMetrics metrics;
    SamplerState state;
    void take(RawSample raw) { applySample(metrics, state, raw); }
};

TEST(Metrics, FirstSampleOnlySetsTheBaselineAndTheNextGivesRealLoads) {
    Sampler s;
    s.take(cpuOnly(times(1000, 500, 500), {times(100, 50, 50), times(100, 50, 50)}));
    EXPECT_EQ(s.metrics.cpuLoad, 0.0f);
    EXPECT_EQ(s.metrics.coreLoads, (std::vector<float>{0.0f, 0.0f}));

    // Machine: 100 more ticks, 25 of them idle. Core 0 fully busy, core 1 half idle.
    s.take(cpuOnly(times(1025, 550, 525), {times(100, 100, 50), times(140, 70, 70)}));
    EXPECT_FLOAT_EQ(s.metrics.cpuLoad, 0.75f);
    ASSERT_EQ(s.metrics.coreLoads.size(), 2u);
    EXPECT_FLOAT_EQ(s.metrics.coreLoads[0], 1.0f);
    EXPECT_FLOAT_EQ(s.metrics.coreLoads[1], 0.5f);
}

TEST(Metrics, AChangedProcessorCountGivesZerosOnceThenRealLoads) {
    Sampler s;
    s.take(cpuOnly(times(0, 10, 10), {times(0, 10, 0), times(0, 10, 0)}));
    s.take(cpuOnly(times(0, 20, 20), {times(0, 20, 0), times(0, 20, 0)}));
    EXPECT_EQ(s.metrics.coreLoads, (std::vector<float>{1.0f, 1.0f}));

    s.take(cpuOnly(times(0, 30, 30), {times(0, 30, 0), times(0, 30, 0), times(0, 30, 0)}));
    EXPECT_EQ(s.metrics.coreLoads, (std::vector<float>{0.0f, 0.0f, 0.0f}));

    s.take(cpuOnly(times(0, 40, 40), {times(5, 35, 0), times(0, 40, 0), times(10, 30, 0)}));
    ASSERT_EQ(s.metrics.coreLoads.size(), 3u);
    EXPECT_FLOAT_EQ(s.metrics.coreLoads[0], 0.5f);
    EXPECT_FLOAT_EQ(s.metrics.coreLoads[1], 1.0f);
    EXPECT_FLOAT_EQ(s.metrics.coreLoads[2], 0.0f);

    // Fewer processors than before: zeros once as well.
    s.take(cpuOnly(times(0, 50, 50), {times(5, 45, 0), times(0, 50, 0)}));
    EXPECT_EQ(s.metrics.coreLoads, (std::vector<float>{0.0f, 0.0f}));
    s.take(cpuOnly(times(0, 60, 60), {times(5, 55, 0), times(10, 50, 0)}));
    EXPECT_EQ(s.metrics.coreLoads, (std::vector<float>{1.0f, 0.0f}));
}

TEST(Metrics, LoadsAreClampedAndNeedGrowingTotals) {
    // Idle grew by more than the total: load 0, not negative.
    EXPECT_EQ(machineLoad(times(100, 100, 100), {400, 400, 110}), 0.0f);
    EXPECT_EQ(processorLoad(times(100, 100, 100), {400, 400, 110}), 0.0f);
    // Idle went backwards: clamped to 1.
    EXPECT_EQ(machineLoad(times(100, 100, 100), {50, 250, 150}), 1.0f);
    EXPECT_EQ(processorLoad(times(100, 100, 100), {50, 250, 150}), 1.0f);
    // No baseline yet, or a total that did not grow: no load.
    EXPECT_EQ(machineLoad({}, times(10, 10, 10)), 0.0f);
    EXPECT_EQ(processorLoad(times(10, 10, 10), times(10, 10, 10)), 0.0f);

    // In the sampler a total that did not grow keeps the previous load.
    Sampler s;
    s.take(cpuOnly(times(100, 100, 100), {}));
    s.take(cpuOnly(times(150, 150, 100), {}));
    EXPECT_FLOAT_EQ(s.metrics.cpuLoad, 0.5f);
    s.take(cpuOnly(times(150, 150, 100), {}));
    EXPECT_FLOAT_EQ(s.metrics.cpuLoad, 0.5f);
    // A failed GetSystemTimes keeps both the load and the baseline.
    s.take(RawSample{});
    EXPECT_FLOAT_EQ(s.metrics.cpuLoad, 0.5f);
    s.take(cpuOnly(times(175, 200, 125), {})); // +100 total, +25 idle over the kept baseline
    EXPECT_FLOAT_EQ(s.metrics.cpuLoad, 0.75f);
}

TEST(Metrics, FailedPerProcessorQueryKeepsLoadsAndBaseline) {
    Sampler s;
    s.take(cpuOnly(times(0, 1, 1), {times(0, 10, 0)}));
    s.take(cpuOnly(times(0, 2, 2), {times(0, 20, 0)}));
    EXPECT_EQ(s.metrics.coreLoads, std::vector<float>{1.0f});
    RawSample failed;
    failed.systemTimes = times(0, 3, 3);
    s.take(failed);
    EXPECT_EQ(s.metrics.coreLoads, std::vector<float>{1.0f});
    s.take(cpuOnly(times(0, 4, 4), {times(10, 20, 0)})); // 10 idle over 10 more busy ticks
    EXPECT_EQ(s.metrics.coreLoads, std::vector<float>{0.0f});
}

TEST(Metrics, MemoryAndDiskFractionsWithoutDivisionByZero) {
    Sampler s;
    RawSample raw;
    raw.memory = MemoryStatus{16 * gib, 4 * gib};
    raw.disk = DiskSpace{100 * gib, 400 * gib};
    s.take(raw);
    EXPECT_FLOAT_EQ(s.metrics.ramTotalGB, 16.0f);
    EXPECT_FLOAT_EQ(s.metrics.ramUsedGB, 12.0f);
    EXPECT_FLOAT_EQ(s.metrics.ramLoad, 0.75f);
    EXPECT_FLOAT_EQ(s.metrics.diskFreeGB, 100.0f);
    EXPECT_FLOAT_EQ(s.metrics.diskTotalGB, 400.0f);
    EXPECT_FLOAT_EQ(s.metrics.diskUsedFraction, 0.75f);

    // Failed calls leave every figure as it was.
    s.take(RawSample{});
    EXPECT_FLOAT_EQ(s.metrics.ramLoad, 0.75f);
    EXPECT_FLOAT_EQ(s.metrics.diskUsedFraction, 0.75f);
    EXPECT_FLOAT_EQ(s.metrics.diskTotalGB, 400.0f);

    // A drive of 0 bytes and no memory reported give fractions of 0.
    raw.memory = MemoryStatus{0, 0};
    raw.disk = DiskSpace{0, 0};
    s.take(raw);
    EXPECT_EQ(s.metrics.ramLoad, 0.0f);
    EXPECT_EQ(s.metrics.diskUsedFraction, 0.0f);
    EXPECT_EQ(s.metrics.diskTotalGB, 0.0f);
}

TEST(Metrics, BatteryReadingRules) {
    struct Case {
        std::optional<PowerStatus> power;
        bool acBefore;
        int percent;
        bool ac;
    };
    const Case cases[] = {
        {PowerStatus{1, 0x08, 80}, false, 80, true}, // charging on mains
        {PowerStatus{0, 0x00, 35}, true, 35, false}, // on battery
        {PowerStatus{1, 0x00, 100}, false, 100, true},
        {PowerStatus{1, 0x80, 50}, false, -1, false}, // no system battery: AC flag left alone
        {PowerStatus{0, 0x00, 255}, true, -1, true},  // charge not reported
        {PowerStatus{30, 0x00, 0}, true, 0, false},   // what Wine reports without a battery
        {std::nullopt, false, -1, false},             // the call failed
    };
    for (const Case& c : cases) {
        Sampler s;
        s.metrics.batteryPercent = 42;
        s.metrics.onAcPower = c.acBefore;
        RawSample raw;
        raw.power = c.power;
        s.take(raw);
        EXPECT_EQ(s.metrics.batteryPercent, c.percent);
        EXPECT_EQ(s.metrics.onAcPower, c.ac);
    }
}

TEST(Metrics, ProcessorCountAndUptime) {
    Sampler s;
    RawSample raw;
    raw.numberOfProcessors = 12;
    raw.tickCount = 90'060'999; // 25 h 1 min 0.999 s
    s.take(raw);
    EXPECT_EQ(s.metrics.logicalProcessors, 12);
    EXPECT_EQ(s.metrics.uptimeSeconds, 90'060u);
    EXPECT_EQ(uptimeText(s.metrics.uptimeSeconds), "25 h 01 m");
    EXPECT_EQ(uptimeText(0), "0 h 00 m");
    EXPECT_EQ(uptimeText(3599), "0 h 59 m");
    EXPECT_EQ(uptimeText(3600ull * 1000 + 61), "1000 h 01 m");
}

TEST(CpuHistory, StaysAtZeroUntilTheFirstLoadThenIsSeededFlat) {
    CpuHistory history;
    ASSERT_EQ(history.values.size(), 61u);
    pushCpuHistory(history, 0.0f);
    EXPECT_FALSE(history.seeded);
    for (const float v : history.values) EXPECT_EQ(v, 0.0f);

    pushCpuHistory(history, 0.3f);
    EXPECT_TRUE(history.seeded);
    for (const float v : history.values) EXPECT_EQ(v, 0.3f);

    // Later loads only append, oldest first; a load of 0 does not seed again.
    pushCpuHistory(history, 0.9f);
    pushCpuHistory(history, 0.0f);
    EXPECT_EQ(history.values[58], 0.3f);
    EXPECT_EQ(history.values[59], 0.9f);
    EXPECT_EQ(history.values[60], 0.0f);
    EXPECT_EQ(history.values[0], 0.3f);
    for (int i = 0; i < 59; ++i) pushCpuHistory(history, 0.5f);
    EXPECT_EQ(history.values[0], 0.9f);
    EXPECT_EQ(history.values[1], 0.0f);
}

} // namespace
