#include "monitor/advice.h"
#include "monitor/health.h"
#include "monitor/quick_optimize.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace {

using namespace monitor;

SystemMetrics figures(float ramLoad, float diskUsed, float cpu) {
    SystemMetrics m;
    m.ramLoad = ramLoad;
    m.diskUsedFraction = diskUsed;
    m.cpuLoad = cpu;
    return m;
}

TEST(Health, ScoreExamples) {
    struct Case {
        SystemMetrics metrics;
        float junkMB;
        float score;
    };
    const Case cases[] = {
        {figures(0.5f, 0.6f, 0.2f), 0.0f, 100.0f},
        {figures(0.6f, 0.7f, 0.5f), 0.0f, 100.0f},   // every penalty starts just above its limit
        {figures(1.0f, 1.0f, 1.0f), 4096.0f, 20.0f}, // everything at its maximum
        {figures(1.0f, 1.0f, 1.0f), 1.0e7f, 20.0f},  // and beyond it
        {figures(0.8f, 0.85f, 0.75f), 2048.0f, 60.0f},
        {figures(0.8f, 0.0f, 0.0f), 0.0f, 87.5f},
        {figures(0.0f, 0.85f, 0.0f), 0.0f, 87.5f},
        {figures(0.0f, 0.0f, 0.75f), 0.0f, 95.0f},
        {figures(0.0f, 0.0f, 0.0f), 2048.0f, 90.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(computeHealth(c.metrics, c.junkMB), c.score, 1e-4f);

    EXPECT_NEAR(memoryPenalty(0.8f), 12.5f, 1e-4f);
    EXPECT_NEAR(diskPenalty(0.85f), 12.5f, 1e-4f);
    EXPECT_NEAR(processorPenalty(0.75f), 5.0f, 1e-4f);
    EXPECT_NEAR(junkPenalty(2048.0f), 10.0f, 1e-4f);
    EXPECT_EQ(healthBand(computeHealth(figures(0.8f, 0.85f, 0.75f), 2048.0f)), HealthBand::NeedsAttention);
}

TEST(Health, BandsOfTheEasedScore) {
    struct Case {
        float score;
        HealthBand band;
        int textId;
    };
    const Case cases[] = {
        {100.0f, HealthBand::Excellent, 29},
        {92.0f, HealthBand::Excellent, 29},
        {91.9f, HealthBand::Good, 30},
        {75.0f, HealthBand::Good, 30},
        {74.99f, HealthBand::NeedsAttention, 31},
        {20.0f, HealthBand::NeedsAttention, 31},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(healthBand(c.score), c.band) << c.score;
        EXPECT_EQ(healthBandTextId(healthBand(c.score)), c.textId) << c.score;
    }
}

TEST(Health, FactorRowsInOrderWithTheirMaximaAndFixes) {
    const auto rows = healthFactors(figures(0.8f, 1.0f, 0.75f), 8192.0f);
    EXPECT_EQ(rows[0].id, HealthFactorId::Memory);
    EXPECT_EQ(rows[1].id, HealthFactorId::DiskSpace);
    EXPECT_EQ(rows[2].id, HealthFactorId::Processor);
    EXPECT_EQ(rows[3].id, HealthFactorId::JunkFiles);
    EXPECT_EQ(rows[0].fix, FixAction::QuickOptimize);
    EXPECT_EQ(rows[1].fix, FixAction::AnalyzeDisk);
    EXPECT_EQ(rows[2].fix, FixAction::None);
    EXPECT_EQ(rows[3].fix, FixAction::OpenCleanerAndScan);
    EXPECT_EQ(rows[0].maximum, 25.0f);
    EXPECT_EQ(rows[1].maximum, 25.0f);
    EXPECT_EQ(rows[2].maximum, 10.0f);
    EXPECT_EQ(rows[3].maximum, 20.0f);
    EXPECT_NEAR(rows[0].penalty, 12.5f, 1e-4f);
    EXPECT_NEAR(rows[1].penalty, 25.0f, 1e-4f);
    EXPECT_NEAR(rows[2].penalty, 5.0f, 1e-4f);
    EXPECT_NEAR(rows[3].penalty, 20.0f, 1e-4f);
    EXPECT_NEAR(factorFraction(rows[0]), 0.5f, 1e-5f);
    EXPECT_NEAR(factorFraction(rows[3]), 1.0f, 1e-5f);
    EXPECT_EQ(factorFraction({HealthFactorId::Memory, 5.0f, 0.0f, FixAction::None}), 0.0f);
    EXPECT_EQ(penaltyText(12.5f), "-12");
    EXPECT_EQ(penaltyText(4.6f), "-5");
    EXPECT_EQ(penaltyText(0.0f), "-0");
}

// Sampling steps every 0.5 s over an hour at 93 % memory and 96 % disk.
TEST(Advice, MemoryAtMostEvery900SecondsAndDiskAtMostHourly) {
    AdviceTimers timers;
    std::vector<double> memoryToasts;
    std::vector<double> diskToasts;
    for (int step = 0; step <= 7200; ++step) {
        const double now = 2.0 + step * 0.5;
        const AdviceDue due = adviceStep(timers, 0.93f, 0.96f, now);
        if (due.memory) memoryToasts.push_back(now);
        if (due.disk) diskToasts.push_back(now);
    }
    // The first step warns at once; "more than 900 s" puts the next one a step after 900 s.
    EXPECT_EQ(memoryToasts, (std::vector<double>{2.0, 902.5, 1803.0, 2703.5}));
    EXPECT_EQ(diskToasts, (std::vector<double>{2.0}));
    EXPECT_TRUE(adviceStep(timers, 0.93f, 0.96f, 3602.5).disk);
}

TEST(Advice, NothingAtOrBelowTheLimitsAndTimersOnlyMoveWhenDue) {
    AdviceTimers timers;
    const AdviceDue atLimits = adviceStep(timers, 0.92f, 0.95f, 10.0);
    EXPECT_FALSE(atLimits.memory);
    EXPECT_FALSE(atLimits.disk);
    EXPECT_EQ(timers.lastMemoryToastTime, -1000000000.0);
    EXPECT_EQ(timers.lastDiskToastTime, -1000000000.0);

    // A memory toast does not hold back the disk toast and the other way round.
    EXPECT_TRUE(adviceStep(timers, 0.95f, 0.5f, 20.0).memory);
    const AdviceDue both = adviceStep(timers, 0.95f, 0.99f, 21.0);
    EXPECT_FALSE(both.memory);
    EXPECT_TRUE(both.disk);
    EXPECT_EQ(timers.lastMemoryToastTime, 20.0);
    EXPECT_EQ(timers.lastDiskToastTime, 21.0);
    // Memory falling back and rising again within 900 s gives no second toast.
    adviceStep(timers, 0.5f, 0.5f, 500.0);
    EXPECT_FALSE(adviceStep(timers, 0.95f, 0.5f, 920.0).memory);
    EXPECT_TRUE(adviceStep(timers, 0.95f, 0.5f, 920.5).memory);
}

jobs::Job<std::int32_t> finished() {
    return jobs::finishedJob<std::int32_t>(12);
}

TEST(QuickOptimize, CompletesNoEarlierThan3Point2SecondsAfterAFastJob) {
    QuickOptimizeState state;
    ASSERT_TRUE(startQuickOptimize(state, 7.5f, 0.0, finished));
    EXPECT_TRUE(state.quickOptimizeRunning);
    EXPECT_EQ(state.ramUsedBefore, 7.5f);
    // The job ended after 1 s; the run is still going at 1 s and at exactly 3.2 s.
    EXPECT_FALSE(pollQuickOptimize(state, 7.25f, 1.0).has_value());
    EXPECT_FLOAT_EQ(optimizeProgress(state, 1.0), 1.0f / 3.2f);
    EXPECT_FALSE(pollQuickOptimize(state, 7.25f, 3.2).has_value());
    EXPECT_TRUE(state.quickOptimizeRunning);

    const auto done = pollQuickOptimize(state, 7.25f, 3.21);
    ASSERT_TRUE(done.has_value());
    EXPECT_DOUBLE_EQ(done->gainMB, 256.0);
    EXPECT_EQ(done->storedKB, 262144);
    EXPECT_FALSE(state.quickOptimizeRunning);
    EXPECT_FALSE(state.job.valid()); // the value was taken
    EXPECT_EQ(optimizeProgress(state, 3.21), 0.0f);
    EXPECT_FALSE(pollQuickOptimize(state, 7.25f, 4.0).has_value()); // completes once
}

TEST(QuickOptimize, ASlowJobKeepsTheRingFullUntilItEnds) {
    jobs::JobService service;
    std::atomic<bool> release{false};
    QuickOptimizeState state;
    ASSERT_TRUE(startQuickOptimize(state, 6.0f, 0.0, [&] {
        return service.start<std::int32_t>([&](const jobs::StopToken&) {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return std::int32_t{3};
        });
    }));
    EXPECT_FALSE(pollQuickOptimize(state, 6.0f, 10.0).has_value());
    EXPECT_TRUE(state.quickOptimizeRunning);
    EXPECT_EQ(optimizeProgress(state, 10.0), 1.0f);

    release = true;
    while (!state.job.ready()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto done = pollQuickOptimize(state, 6.5f, 10.5);
    ASSERT_TRUE(done.has_value());
    EXPECT_DOUBLE_EQ(done->gainMB, -512.0); // memory use rose meanwhile
    EXPECT_EQ(done->storedKB, 0);
}

TEST(QuickOptimize, OnlyOneRunAtATime) {
    QuickOptimizeState state;
    int started = 0;
    const QuickOptimizeStarter start = [&started] {
        ++started;
        return finished();
    };
    EXPECT_TRUE(startQuickOptimize(state, 8.0f, 1.0, start));
    EXPECT_FALSE(startQuickOptimize(state, 4.0f, 2.0, start)); // the Memory fix while running
    EXPECT_EQ(started, 1);
    EXPECT_EQ(state.ramUsedBefore, 8.0f);
    EXPECT_EQ(state.optimizeStart, 1.0);
    ASSERT_TRUE(pollQuickOptimize(state, 8.0f, 5.0).has_value());
    EXPECT_TRUE(startQuickOptimize(state, 4.0f, 6.0, start));
    EXPECT_EQ(started, 2);
}

TEST(QuickOptimize, ProgressAndTexts) {
    QuickOptimizeState state;
    EXPECT_EQ(optimizeProgress(state, 5.0), 0.0f); // idle
    startQuickOptimize(state, 1.0f, 10.0, finished);
    EXPECT_EQ(optimizeProgress(state, 9.0), 0.0f);
    EXPECT_FLOAT_EQ(optimizeProgress(state, 11.6), 0.5f);
    EXPECT_EQ(optimizeProgress(state, 20.0), 1.0f);

    EXPECT_DOUBLE_EQ(optimizeGainMB(7.5f, 7.25f), 256.0);
    EXPECT_EQ(optimizeToastBody("Memory trimmed, caches flushed", 256.0),
              "Memory trimmed, caches flushed : 256 Mo");
    EXPECT_EQ(optimizeToastBody("M\xC3\xA9moire", -40.0), "M\xC3\xA9moire : 0 Mo");
    EXPECT_EQ(measuredLineText(3584.0, 256.4, 12, 3),
              "Mesur\xC3\xA9 : disque lib\xC3\xA9r\xC3\xA9 (total) 3.50 Go  \xC2\xB7  dernier gain RAM 256 "
              "Mo  \xC2\xB7  "
              "r\xC3\xA9glages actifs 12  \xC2\xB7  d\xC3\xA9marrages d\xC3\xA9sactiv\xC3\xA9s 3");
}

} // namespace
