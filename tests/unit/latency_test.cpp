/*
 * Checks the latency statistics, the throughput meter and the choice of probe addresses, mostly as
 * plain state changes with hand-picked numbers and times, so no clock or network is needed. The
 * latency tests feed probe results into a LatencyStats and read back its history, loss share and
 * jitter. The throughput tests pass running byte totals and a time in seconds to a meter that
 * turns the difference from its stored reading into MiB per second. The last tests compare the
 * built-in targets with literal addresses, then run a whole model against a fake network system
 * and a job service.
 */
#include "network/latency.h"
#include "network/network_model.h"

#include "fake_network_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// One sampling step as the frame driver runs it: an optional collected result, then the push.
void step(LatencyStats& stats, std::int32_t resultMs) {
    recordProbeResult(stats, resultMs);
    pushLatencySample(stats);
}

TEST(Latency, StartsWithTheInitialValueEverywhere) {
    const LatencyStats stats = makeLatencyStats();
    // With 61 entries the newest value sits at index 60 and the last ten at 51 to 60; the fixed
    // indices in the tests below depend on this size.
    ASSERT_EQ(stats.history.size(), 61u);
    for (const float value : stats.history) EXPECT_EQ(value, 20.0f);
    EXPECT_FALSE(stats.seeded);
    EXPECT_EQ(lossPercent(stats), 0.0f);
    EXPECT_EQ(jitterMs(stats), 0.0f);
}

TEST(Latency, EveryProbeFailingKeepsTheLatencyAndReachesFullLoss) {
    LatencyStats stats = makeLatencyStats();
    // A negative result counts as a probe and as a loss but carries no latency, so each push
    // repeats the initial 20 and the history stays unseeded.
    for (int i = 0; i < 100; ++i) step(stats, -1);
    EXPECT_EQ(stats.probeCount, 100);
    EXPECT_EQ(stats.lossCount, 100);
    EXPECT_EQ(stats.lastLatencyMs, 20.0f);
    EXPECT_FALSE(stats.seeded);
    for (const float value : stats.history) EXPECT_EQ(value, 20.0f);
    EXPECT_FLOAT_EQ(lossPercent(stats), 100.0f);
    EXPECT_EQ(jitterMs(stats), 0.0f);
}

TEST(Latency, FirstSuccessReplacesTheWholeHistoryAndLaterOnesOnlyAppend) {
    LatencyStats stats = makeLatencyStats();
    step(stats, -1);
    // The failure before this has already pushed a 20, so seeding has to overwrite pushed entries
    // as well as the initial ones.
    step(stats, 35);
    EXPECT_TRUE(stats.seeded);
    for (const float value : stats.history) EXPECT_EQ(value, 35.0f);

    step(stats, 50);
    EXPECT_EQ(stats.history.back(), 50.0f);
    EXPECT_EQ(stats.history[59], 35.0f);
    EXPECT_EQ(stats.history.front(), 35.0f);

    // A failure and a step without a result repeat the last good value.
    step(stats, -1);
    pushLatencySample(stats);
    EXPECT_EQ(stats.history[58], 50.0f);
    EXPECT_EQ(stats.history[59], 50.0f);
    EXPECT_EQ(stats.history[60], 50.0f);
    EXPECT_EQ(stats.lastLatencyMs, 50.0f);
}

TEST(Latency, ZeroMillisecondsIsASuccess) {
    LatencyStats stats = makeLatencyStats();
    // 0 is the boundary between the two outcomes: only negative results are losses, and seeding
    // can't be inferred from a nonzero latency.
    step(stats, 0);
    EXPECT_EQ(stats.lossCount, 0);
    EXPECT_TRUE(stats.seeded);
    EXPECT_EQ(stats.history.front(), 0.0f);
}

TEST(Latency, LossShareOverTheWholeRun) {
    struct Case {
        int failures;
        int probes;
        float expected;
    };
    const Case cases[] = {{2, 8, 25.0f}, {0, 5, 0.0f}, {1, 3, 100.0f / 3.0f}, {7, 7, 100.0f}};
    for (const Case& c : cases) {
        LatencyStats stats = makeLatencyStats();
        // Failures come first, then successes of 12 ms; {2, 8} gives 2 / 8 = 25 percent.
        for (int i = 0; i < c.probes; ++i) step(stats, i < c.failures ? -1 : 12);
        EXPECT_FLOAT_EQ(lossPercent(stats), c.expected) << c.failures << " of " << c.probes;
    }
}

TEST(Latency, JitterIsThePopulationDeviationOfTheLastTenValues) {
    LatencyStats stats = makeLatencyStats();
    stats.history.fill(500.0f); // older entries must not count
    // The mean is 20 and each value is 10 away from it, so the deviation is exactly 10. Dividing
    // by 9 instead of 10 would give about 10.54, and counting the 500s would give far more.
    for (int i = 0; i < 10; ++i) stats.history[51 + i] = i % 2 == 0 ? 10.0f : 30.0f;
    EXPECT_FLOAT_EQ(jitterMs(stats), 10.0f);

    // 1..10: mean 5.5, population variance 8.25.
    for (int i = 0; i < 10; ++i) stats.history[51 + i] = static_cast<float>(i + 1);
    EXPECT_NEAR(jitterMs(stats), 2.8722813f, 1e-5f);
}

TEST(Throughput, FirstStepOnlyStoresTheCounters) {
    ThroughputMeter meter;
    stepThroughput(meter, 5u << 20, 3u << 20, 10.0);
    EXPECT_EQ(meter.downloadMBps, 0.0);
    EXPECT_EQ(meter.uploadMBps, 0.0);
    EXPECT_EQ(meter.previousIn, 5u << 20);
    EXPECT_EQ(meter.previousOut, 3u << 20);
    EXPECT_EQ(meter.previousTime, 10.0);

    // 1 MiB in 0.5 s is 2 MiB/s, and 256 KiB in 0.5 s is 0.5 MiB/s.
    stepThroughput(meter, (5u << 20) + (1u << 20), (3u << 20) + (1u << 18), 10.5);
    EXPECT_DOUBLE_EQ(meter.downloadMBps, 2.0);
    EXPECT_DOUBLE_EQ(meter.uploadMBps, 0.5);
}

TEST(Throughput, ACounterThatWentDownKeepsTheLastRatesForOneStep) {
    struct Case {
        const char* what;
        std::uint64_t in;
        std::uint64_t out;
    };
    const std::uint64_t mib = 1u << 20;
    // Only one counter falls in each case while the other rises, which shows that a single drop is
    // enough to hold both rates. The counters are unsigned, so subtracting across a drop would
    // wrap to a huge value.
    const Case cases[] = {{"received went down", 1 * mib, 12 * mib}, {"sent went down", 14 * mib, 1 * mib}};
    for (const Case& c : cases) {
        ThroughputMeter meter;
        stepThroughput(meter, 10 * mib, 10 * mib, 1.0);
        stepThroughput(meter, 12 * mib, 11 * mib, 2.0);
        // Nonzero rates are needed here, otherwise keeping them could not be told apart from
        // resetting them.
        ASSERT_DOUBLE_EQ(meter.downloadMBps, 2.0);
        ASSERT_DOUBLE_EQ(meter.uploadMBps, 1.0);

        stepThroughput(meter, c.in, c.out, 3.0);
        EXPECT_DOUBLE_EQ(meter.downloadMBps, 2.0) << c.what;
        EXPECT_DOUBLE_EQ(meter.uploadMBps, 1.0) << c.what;
        EXPECT_EQ(meter.previousIn, c.in) << c.what;
        EXPECT_EQ(meter.previousOut, c.out) << c.what;

        // The next step measures from the stored reading again.
        stepThroughput(meter, c.in + 3 * mib, c.out, 4.0);
        EXPECT_DOUBLE_EQ(meter.downloadMBps, 3.0) << c.what;
        EXPECT_DOUBLE_EQ(meter.uploadMBps, 0.0) << c.what;
    }
}

TEST(Throughput, TimeNotMovingForwardKeepsTheRates) {
    ThroughputMeter meter;
    stepThroughput(meter, 0, 0, 1.0);
    stepThroughput(meter, 1u << 20, 1u << 20, 2.0);
    // The totals jump by 8 MiB with no time elapsed; a rate computed here would divide by zero.
    stepThroughput(meter, 9u << 20, 9u << 20, 2.0);
    EXPECT_DOUBLE_EQ(meter.downloadMBps, 1.0);
    EXPECT_DOUBLE_EQ(meter.uploadMBps, 1.0);
}

TEST(Throughput, NoInterfaceUpDropsTheRatesToZeroAfterTheReset) {
    // Totals of (0, 0) after real traffic: one step keeps the rates, the next one reads 0.
    ThroughputMeter meter;
    // Zero totals at time 0 still count as a first reading, so the next step yields 4 MiB/s down
    // instead of only storing a baseline.
    stepThroughput(meter, 0, 0, 0.0);
    stepThroughput(meter, 4u << 20, 2u << 20, 1.0);
    stepThroughput(meter, 0, 0, 2.0);
    EXPECT_DOUBLE_EQ(meter.downloadMBps, 4.0);
    stepThroughput(meter, 0, 0, 3.0);
    EXPECT_EQ(meter.downloadMBps, 0.0);
    EXPECT_EQ(meter.uploadMBps, 0.0);
}

// ---- what the model probes ------------------------------------------------------------------

// The program as shipped probes 1.1.1.1 for the latency card and the four public resolvers for
// the comparison (the test builds' own addresses come from their own copy of the settings).
TEST(LatencyTargets, TheShippedProgramProbesThePublicResolvers) {
    EXPECT_STREQ(network::latencyProbeAddress, "1.1.1.1");
    const char* const names[] = {"Cloudflare", "Google", "Quad9", "AdGuard"};
    const char* const addresses[] = {"1.1.1.1", "8.8.8.8", "9.9.9.9", "94.140.14.14"};
    const network::ProbeTargets targets = network::builtInProbeTargets();
    EXPECT_EQ(targets.latency, "1.1.1.1");
    // Entries are matched by index, so the order of compareList is checked too, and both local
    // arrays need an entry for each of its elements.
    for (std::size_t i = 0; i < network::compareList.size(); ++i) {
        EXPECT_STREQ(network::compareList[i].name, names[i]);
        EXPECT_STREQ(network::compareList[i].address, addresses[i]);
        EXPECT_EQ(targets.compare[i], addresses[i]);
    }
}

// A model given other targets probes only those: every latency probe goes to its latency
// address, and the answers from there fill the history.
TEST(LatencyTargets, TheModelProbesTheLatencyAddressItIsGiven) {
    testfake::NetworkSystem fake;
    jobs::JobService service;
    {
        // The inner block destroys the model before the service is shut down, while the fake and
        // the service it was given are still alive.
        network::Model model(
            fake, service,
            network::ProbeTargets{"127.0.0.9", {"127.0.0.5", "127.0.0.6", "127.0.0.7", "127.0.0.8"}});
        fake.addressAnswers = {{"127.0.0.9", 7}};
        model.startUp();
        for (int i = 1; i <= 4; ++i) {
            // Waiting before each sample makes sure a finished result is there to collect, so the
            // counts below don't depend on thread timing.
            ASSERT_TRUE(testfake::settle(service));
            model.sample(i * 0.5);
        }
        ASSERT_TRUE(testfake::settle(service));
        // Five probes were sent but only four collected, as no sample follows the last one.
        EXPECT_EQ(fake.probedAddresses, std::vector<std::string>(5, "127.0.0.9"));
        EXPECT_EQ(model.latency().probeCount, 4);
        EXPECT_EQ(model.latency().lossCount, 0);
        EXPECT_EQ(model.latency().lastLatencyMs, 7.0f);
        EXPECT_TRUE(model.latency().seeded);
        EXPECT_EQ(model.latency().history.front(), 7.0f);
    }
    service.shutdown(std::chrono::milliseconds(20000));
}

} // namespace
