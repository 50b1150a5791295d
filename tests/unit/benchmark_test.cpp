#include "fake_bench_system.h"
#include "support/jobs.h"
#include "tools/benchmark.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

using bench::Comparison;
using bench::Result;
using Log = std::vector<std::string>;

Result result(double cpu, double memory, double write = 400, double read = 800) {
    return Result{cpu, memory, write, read, true};
}

// ---------------------------------------------------------------------------------------------
// The figures' arithmetic

TEST(BenchFigures, ScoresAndBandwidthsFromElapsedTimes) {
    const struct {
        double elapsed;
        double cpu;    // elapsed taken as milliseconds
        double memory; // elapsed taken as seconds
    } cases[] = {{1000, 200, 0.768}, {500, 400, 1.536}, {1, 200'000, 768}, {0.5, 400'000, 1536},
                 {0, 0, 0},          {-3, 0, 0},        {2000, 100, 0.384}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(bench::cpuScoreFor(c.elapsed), c.cpu) << c.elapsed;
        EXPECT_DOUBLE_EQ(bench::memoryMbpsFor(c.elapsed), c.memory) << c.elapsed;
    }
    EXPECT_DOUBLE_EQ(bench::memoryMbpsFor(1), 768); // twelve copies of 64 MiB
}

TEST(BenchFigures, ADiskFigureNeedsAll128Blocks) {
    const struct {
        int blocks;
        double seconds;
        double mbps;
    } cases[] = {{128, 1, 128}, {128, 0.25, 512}, {128, 2, 64}, {127, 1, 0},
                 {0, 1, 0},     {129, 1, 0},      {128, 0, 0},  {128, -1, 0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(bench::diskMbpsFor(c.blocks, c.seconds), c.mbps) << c.blocks << " in " << c.seconds;
}

TEST(BenchFigures, CounterTicksToMilliseconds) {
    EXPECT_DOUBLE_EQ(bench::tickMilliseconds(3'000'000, 10'000'000), 300);
    EXPECT_DOUBLE_EQ(bench::tickMilliseconds(10'000'000, 10'000'000), 1000);
    EXPECT_DOUBLE_EQ(bench::tickMilliseconds(5, 1000), 5);
    EXPECT_DOUBLE_EQ(bench::tickMilliseconds(5, 0), 0);
    EXPECT_DOUBLE_EQ(bench::tickMilliseconds(5, -1), 0);
}

TEST(BenchFigures, TheProcessorWorkloadCountsPrimesAndAddsHalfSquareRoots) {
    const jobs::StopToken go;
    const struct {
        int flags;
        int roots;
        double value;
    } cases[] = {{100, 1, 25},     {2, 1, 0},  {3, 1, 1},
                 {0, 1, 0},        {10, 1, 4}, {1, 5, 0.5 * (1 + std::sqrt(2.0) + std::sqrt(3.0) + 2)},
                 {30, 2, 10 + 0.5}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(bench::processorWorkload(c.flags, c.roots, go), c.value)
            << c.flags << ", " << c.roots;
    // The real sieve: 412,849 primes below 6,000,000.
    EXPECT_DOUBLE_EQ(bench::processorWorkload(bench::sieveFlags, 1, go), 412'849);

    // A raised stop skips the square roots.
    const jobs::StopToken stopped;
    stopped.requestStop();
    EXPECT_DOUBLE_EQ(bench::processorWorkload(100, 5, stopped), 25);
}

// ---------------------------------------------------------------------------------------------
// Comparison with the baseline

TEST(BenchComparison, ChangesAndTheirLine) {
    const struct {
        const char* what;
        Result latest;
        Result baseline;
        std::optional<Comparison> comparison;
        const char* line;
    } cases[] = {
        {"equal results", result(212.5, 9876), result(212.5, 9876), Comparison{0, 0},
         "CPU +0.0%  \xC2\xB7  RAM +0.0%"},
        {"faster", result(220, 11'000), result(200, 10'000), Comparison{10, 10},
         "CPU +10.0%  \xC2\xB7  RAM +10.0%"},
        {"slower", result(150, 9'000), result(200, 10'000), Comparison{-25, -10},
         "CPU -25.0%  \xC2\xB7  RAM -10.0%"},
        {"rounded to one place", result(201.6, 10'012), result(200, 10'000), Comparison{0.8, 0.12},
         "CPU +0.8%  \xC2\xB7  RAM +0.1%"},
        {"baseline without bandwidth", result(300, 5'000), result(200, 0), Comparison{50, 0},
         "CPU +50.0%  \xC2\xB7  RAM +0.0%"},
        {"baseline without processor score", result(300, 5'000), result(0, 5'000), std::nullopt, nullptr},
        {"negative baseline score", result(300, 5'000), result(-1, 5'000), std::nullopt, nullptr},
        {"no latest result", Result{}, result(200, 10'000), std::nullopt, nullptr},
        {"no baseline", result(200, 10'000), Result{}, std::nullopt, nullptr},
        {"baseline figures but not valid", result(200, 10'000), Result{200, 10'000, 1, 1, false},
         std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<Comparison> got = bench::compare(c.latest, c.baseline);
        ASSERT_EQ(got.has_value(), c.comparison.has_value()) << c.what;
        if (!got) continue;
        EXPECT_NEAR(got->cpuChange, c.comparison->cpuChange, 1e-9) << c.what;
        EXPECT_NEAR(got->ramChange, c.comparison->ramChange, 1e-9) << c.what;
        EXPECT_EQ(bench::comparisonLine(*got), c.line) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// The run over a recording system

TEST(BenchRun, ProcessorMemoryDiskInThisOrderThenValid) {
    testfake::BenchSystem system;
    system.setFigures(187.4, 12'345, {321, 654});
    const Result r = tools::runBenchmark(system, jobs::StopToken{});
    EXPECT_EQ(system.log(), (Log{"cpu", "memory", "disk"}));
    EXPECT_EQ(r, (Result{187.4, 12'345, 321, 654, true}));
}

TEST(BenchRun, AFailedDiskTestKeepsTheProcessorAndMemoryFigures) {
    testfake::BenchSystem system;
    system.setFigures(187.4, 12'345, {0, 0});
    EXPECT_EQ(tools::runBenchmark(system, jobs::StopToken{}), (Result{187.4, 12'345, 0, 0, true}));
}

TEST(BenchRun, AStopSkipsTheRestAndTheResultIsNotValid) {
    const struct {
        const char* stopDuring;
        Log calls;
    } cases[] = {{"cpu", {"cpu"}}, {"memory", {"cpu", "memory"}}, {"disk", {"cpu", "memory", "disk"}}};
    for (const auto& c : cases) {
        testfake::BenchSystem system;
        system.stopDuring(c.stopDuring);
        const Result r = tools::runBenchmark(system, jobs::StopToken{});
        EXPECT_EQ(system.log(), c.calls) << c.stopDuring;
        EXPECT_FALSE(r.valid) << c.stopDuring;
    }
}

// ---------------------------------------------------------------------------------------------
// The model

class BenchModelTest : public ::testing::Test {
protected:
    ~BenchModelTest() override {
        system.release();
        service.shutdown(std::chrono::milliseconds(10000));
    }
    void run(double cpu, double memory, tools::DiskFigures disk = {400, 800}) {
        system.setFigures(cpu, memory, disk);
        ASSERT_TRUE(model.startBenchmark());
        ASSERT_EQ(testfake::settle(model), 1);
    }

    testfake::BenchSystem system;
    jobs::JobService service;
    tools::BenchModel model{system, service};
};

TEST_F(BenchModelTest, ARunIsAJobAndASecondStartDuringItIsIgnored) {
    system.hold();
    EXPECT_FALSE(model.benchmarkRunning());
    ASSERT_TRUE(model.startBenchmark());
    EXPECT_TRUE(model.benchmarkRunning());
    EXPECT_FALSE(model.startBenchmark());
    EXPECT_FALSE(model.startBenchmark());

    // Nothing comes back while it runs, and the poll leaves its output alone.
    Result untouched = result(1, 2, 3, 4);
    EXPECT_FALSE(model.pollBenchmark(untouched));
    EXPECT_EQ(untouched, result(1, 2, 3, 4));
    EXPECT_FALSE(model.tick());
    EXPECT_FALSE(model.latest().valid);

    system.setFigures(150, 8'000, {0, 0});
    system.release();
    EXPECT_EQ(testfake::settle(model), 1);
    EXPECT_FALSE(model.benchmarkRunning());
    EXPECT_EQ(system.runs(), 1);
    EXPECT_EQ(model.latest(), (Result{150, 8'000, 0, 0, true}));
    // Reported once.
    EXPECT_FALSE(model.tick());
    EXPECT_FALSE(model.pollBenchmark(untouched));
}

TEST_F(BenchModelTest, PollMovesTheResultOutAndClearsTheRunningFlag) {
    system.setFigures(111, 2'222, {33, 44});
    ASSERT_TRUE(model.startBenchmark());
    Result out;
    bool polled = false;
    for (int i = 0; i < 10000 && !polled; ++i) {
        polled = model.pollBenchmark(out);
        if (!polled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(polled);
    EXPECT_EQ(out, (Result{111, 2'222, 33, 44, true}));
    EXPECT_FALSE(model.benchmarkRunning());
    // Polled by hand, the result is the caller's: the model's latest result stays empty.
    EXPECT_FALSE(model.latest().valid);
    // Another run can start.
    EXPECT_TRUE(model.startBenchmark());
    testfake::settle(model);
    EXPECT_EQ(system.runs(), 2);
}

TEST_F(BenchModelTest, SaveAsBaselineWaitsForTheFirstRunThenCopiesTheLatestResult) {
    EXPECT_FALSE(model.canSaveBaseline());
    EXPECT_FALSE(model.saveBaseline());
    EXPECT_FALSE(model.baseline().valid);
    EXPECT_FALSE(model.comparison());

    // Still disabled while the first run is in progress.
    system.hold();
    ASSERT_TRUE(model.startBenchmark());
    EXPECT_FALSE(model.canSaveBaseline());
    EXPECT_FALSE(model.saveBaseline());
    system.setFigures(200, 10'000, {400, 800});
    system.release();
    testfake::settle(model);

    ASSERT_TRUE(model.canSaveBaseline());
    // The latest result alone: no comparison yet.
    EXPECT_FALSE(model.comparison());
    ASSERT_TRUE(model.saveBaseline());
    EXPECT_EQ(model.baseline(), model.latest());
    // Equal results compare as +0.0%.
    ASSERT_TRUE(model.comparison());
    EXPECT_EQ(bench::comparisonLine(*model.comparison()), "CPU +0.0%  \xC2\xB7  RAM +0.0%");

    // After optimizing: the next run is compared with the kept baseline.
    run(250, 9'000);
    EXPECT_EQ(model.baseline(), result(200, 10'000));
    ASSERT_TRUE(model.comparison());
    EXPECT_EQ(bench::comparisonLine(*model.comparison()), "CPU +25.0%  \xC2\xB7  RAM -10.0%");

    // Saving during a run copies the result shown before it.
    system.hold();
    ASSERT_TRUE(model.startBenchmark());
    EXPECT_TRUE(model.canSaveBaseline());
    ASSERT_TRUE(model.saveBaseline());
    EXPECT_EQ(model.baseline(), result(250, 9'000));
    system.release();
    testfake::settle(model);
}

TEST_F(BenchModelTest, ARunCutShortByShutdownIsNotAResult) {
    run(200, 10'000);
    system.stopDuring("memory");
    ASSERT_TRUE(model.startBenchmark());
    EXPECT_EQ(testfake::settle(model), 0);
    EXPECT_FALSE(model.benchmarkRunning());
    EXPECT_EQ(model.latest(), result(200, 10'000));
}

TEST_F(BenchModelTest, AfterShutdownARunEndsAtOnceWithoutAResult) {
    service.shutdown(std::chrono::milliseconds(1000));
    ASSERT_TRUE(model.startBenchmark());
    EXPECT_EQ(testfake::settle(model), 0);
    EXPECT_FALSE(model.benchmarkRunning());
    EXPECT_FALSE(model.latest().valid);
    EXPECT_TRUE(system.log().empty());
}

} // namespace
