// The network model over a recording system and a real job service: the probe chain and the
// history, the throughput readings, the provider selector, the flush, the comparison, the custom
// and DNS over HTTPS changes and their report, the connection card's refresh and the switch
// writes. Jobs are held at the fake's gates and the tests wait (bounded) for them to hand back.
#include "network/network_model.h"

#include "fake_network_system.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using testfake::NetworkSystem;
using testfake::settle;
using testfake::waitInside;
using Op = testfake::NetworkSystem::Op;

namespace {

// Drives the model the way a program would: a call starts a job, the job hands back on its own,
// and a later sample or tick takes the result in. Sample collects probe and octet readings, while
// tick collects finished changes and returns them as events. To look at the time in between, a
// test holds one kind of job inside the fake, checks the model, then releases the job and settles
// before collecting. Time is passed in as a number, so rates and ages come out exact without
// waiting on a clock. Each test builds its own Rig, so no state carries over.
constexpr std::uint64_t MiB = 1024 * 1024;

// The fake outlives the job service, which outlives the model; held gates open before the
// service joins its jobs.
struct Rig {
    NetworkSystem fake;
    jobs::JobService service;
    // Declaration order sets these lifetimes: members are destroyed from the last to the first, so
    // the model goes first and the fake last. Moving a line here changes that.
    network::Model model{fake, service};
    ~Rig() {
        // This matters most when an ASSERT leaves a test early with a gate still held: a job stuck
        // there could not finish while the shutdown waits for it.
        fake.releaseAll();
        service.shutdown(std::chrono::milliseconds(20000));
    }
    // Lets every job hand back and runs one step at `now`.
    void step(double now) {
        // A failed ASSERT returns from this helper alone, so after a timeout the sample is skipped
        // but the calling test goes on.
        ASSERT_TRUE(settle(service));
        model.sample(now);
    }
    // The counterpart of step for changes. Tests that ignore the returned events still call it,
    // because finished work is taken in by the tick.
    std::vector<network::Event> tickSettled(double now = 0.0) {
        // ASSERT needs a function returning void, so a timeout is recorded here and the tick still
        // runs.
        EXPECT_TRUE(settle(service));
        return model.tick(now);
    }
};

// Keeps the kind and outcome of each event so that one comparison checks the count, the order and
// the results. The provider is dropped, so a test that needs it reads the event itself.
std::vector<std::pair<network::EventKind, bool>> kinds(const std::vector<network::Event>& events) {
    std::vector<std::pair<network::EventKind, bool>> out;
    for (const network::Event& e : events) out.emplace_back(e.kind, e.ok);
    return out;
}

// Exact comparison works here because the tests use whole numbers such as 20 and 35, which a float
// holds without rounding.
bool historyIsAll(const LatencyStats& stats, float value) {
    for (const float v : stats.history)
        if (v != value) return false;
    return true;
}

// ---- start-up and the latency probe ------------------------------------------------------------

TEST(NetworkModelTest, StartUpDetectsTheProviderAndStartsOneProbe) {
    // Pairs of detected and expected index. Values from 0 to 3 are kept and others fall back to 0,
    // with -1 and 4 as the nearest ones outside.
    const std::pair<int, int> cases[] = {{0, 0}, {2, 2}, {3, 3}, {-1, 0}, {4, 0}, {9, 0}};
    for (const auto& [detected, expected] : cases) {
        SCOPED_TRACE(detected);
        Rig rig;
        rig.fake.detected = detected;
        rig.model.startUp();
        // Read before settling, so the index has to be in place when startUp returns.
        EXPECT_EQ(rig.model.providerIndex(), expected);
        ASSERT_TRUE(settle(rig.service));
        EXPECT_EQ(rig.fake.detections, 1);
        EXPECT_EQ(rig.fake.probedAddresses, std::vector<std::string>{"1.1.1.1"});
        EXPECT_TRUE(rig.model.probeRunning()); // finished, waiting for the step to collect it
        // The answer has come back but counts from the step that takes it in, so the history still
        // shows its starting value of 20.
        EXPECT_EQ(rig.model.latency().probeCount, 0);
        EXPECT_TRUE(historyIsAll(rig.model.latency(), 20.0f));
        // An entry of -2 means not compared yet, as opposed to -1 for a probe that failed.
        EXPECT_EQ(rig.model.compareResults(), (std::array<std::int32_t, 4>{-2, -2, -2, -2}));
        EXPECT_FALSE(rig.model.dohEnabled());
    }
}

TEST(NetworkModelTest, StepsFoldProbeResultsIntoTheHistory) {
    Rig rig;
    // One answer per probe, in order; -1 is a lost probe.
    rig.fake.probeAnswers = {-1, -1, 35, -1, 50};
    rig.model.startUp();
    // What the model shows after one step. A lost probe leaves the last latency alone, and seeded
    // stays true from the first success on.
    struct Expect {
        std::int32_t probes, lost;
        float last;
        bool seeded;
    };
    // Two losses keep the starting 20, then 35 arrives and seeds the history. The fourth probe is
    // lost, so 35 is repeated, and the fifth brings 50.
    const Expect expected[] = {
        {1, 1, 20, false}, {2, 2, 20, false}, {3, 2, 35, true}, {4, 3, 35, true}, {5, 3, 50, true}};
    double now = 1.0;
    for (const Expect& e : expected) {
        // Each step takes in the probe started before it and starts the next, so the first step
        // collects the one from startUp.
        rig.step(now += 0.5);
        const LatencyStats& stats = rig.model.latency();
        EXPECT_EQ(stats.probeCount, e.probes);
        EXPECT_EQ(stats.lossCount, e.lost);
        EXPECT_EQ(stats.lastLatencyMs, e.last);
        EXPECT_EQ(stats.seeded, e.seeded);
        EXPECT_EQ(stats.history.back(), e.last);
        // Limited to the third step because a later success adds a different value: after the
        // fifth the newest entry is 50.
        if (e.probes == 3) {
            EXPECT_TRUE(historyIsAll(stats, 35.0f)); // the first success fills it
        }
    }
    const LatencyStats& stats = rig.model.latency();
    EXPECT_EQ(stats.history[latencyHistorySize - 2], 35.0f);
    EXPECT_EQ(stats.history[0], 35.0f);
    // Three lost out of five collected. The sixth probe is started but not collected, so it does
    // not count.
    EXPECT_FLOAT_EQ(rig.model.lossPercent(), 60.0f);
    ASSERT_TRUE(settle(rig.service));
    EXPECT_EQ(rig.fake.probedAddresses.size(), 6u); // the start-up probe and one per step
}

TEST(NetworkModelTest, WithoutNetworkEveryProbeIsLost) {
    Rig rig; // no answers: every probe fails
    rig.model.startUp();
    for (int i = 1; i <= 12; ++i) rig.step(i * 0.5);
    // A failed probe's -1 is not shown as a latency; the starting value stays.
    EXPECT_EQ(rig.model.latency().lastLatencyMs, 20.0f);
    EXPECT_FLOAT_EQ(rig.model.lossPercent(), 100.0f);
    // The history holds the same value throughout, so there is no variation to measure.
    EXPECT_FLOAT_EQ(rig.model.jitterMs(), 0.0f);
    EXPECT_TRUE(historyIsAll(rig.model.latency(), 20.0f));
}

TEST(NetworkModelTest, NeverTwoProbesAtOnce) {
    Rig rig;
    rig.fake.probeAnswers = {40, 45};
    rig.fake.hold(Op::Probe);
    rig.model.startUp();
    // Makes sure the probe has reached the fake; otherwise the address count below could still be
    // zero.
    ASSERT_TRUE(waitInside(rig.fake, Op::Probe, 1));
    // Calls sample directly, since step would wait for the held probe to hand back.
    for (int i = 1; i <= 5; ++i) rig.model.sample(i * 0.5); // the probe is still out
    {
        // A job is still inside the fake, so the list is read under its lock. After a settle the
        // tests read such fields without one.
        auto lock = rig.fake.lock();
        EXPECT_EQ(rig.fake.probedAddresses.size(), 1u);
    }
    EXPECT_TRUE(rig.model.probeRunning());
    EXPECT_EQ(rig.model.latency().probeCount, 0);
    EXPECT_TRUE(historyIsAll(rig.model.latency(), 20.0f)); // steps without a result repeat the value

    rig.fake.release(Op::Probe);
    rig.step(3.0); // collects 40 and starts the next probe
    EXPECT_EQ(rig.model.latency().probeCount, 1);
    EXPECT_EQ(rig.model.latency().lastLatencyMs, 40.0f);
    rig.step(3.5);
    EXPECT_EQ(rig.model.latency().lastLatencyMs, 45.0f);
    ASSERT_TRUE(settle(rig.service));
    // The start-up probe plus those started at 3.0 and 3.5. The five steps during the hold added
    // none.
    EXPECT_EQ(rig.fake.probedAddresses.size(), 3u);
    // The total alone would not reveal two probes that overlapped, so the highest number at one
    // time is checked as well.
    EXPECT_EQ(rig.fake.maxProbesAtOnce, 1);
}

// ---- throughput ----------------------------------------------------------------------------------

TEST(NetworkModelTest, RatesComeFromTwoReadingsStampedWithTheirSteps) {
    Rig rig;
    // Running totals as received and sent bytes, one pair per reading. The integer division is
    // exact: 3 MiB / 2 is 1.5 MiB. The last pair is lower than the one before, like a counter that
    // restarted.
    rig.fake.octetAnswers = {{0, 0}, {3 * MiB, 1 * MiB}, {5 * MiB, 3 * MiB / 2}, {1 * MiB, 0}};
    rig.step(1.0); // starts the first reading
    // The reading is out but not stored, and -1 marks that there is no earlier one to compare
    // with.
    EXPECT_EQ(rig.model.throughput().previousTime, -1.0);
    rig.step(2.0); // the first reading is stored, no rate yet
    // The stamp is the step that started the reading, 1.0, not the step at 2.0 that stored it.
    EXPECT_EQ(rig.model.throughput().previousTime, 1.0);
    EXPECT_EQ(rig.model.throughput().downloadMBps, 0.0);
    rig.step(3.0);
    // From 0 to 3 MiB received and 0 to 1 MiB sent between 1.0 and 2.0.
    EXPECT_DOUBLE_EQ(rig.model.throughput().downloadMBps, 3.0);
    EXPECT_DOUBLE_EQ(rig.model.throughput().uploadMBps, 1.0);
    // The reading started at 3.0 against the one started at 2.0: 2 MiB and 0.5 MiB over one second,
    // although the steps that took them in are half a second apart.
    rig.step(3.5);
    EXPECT_DOUBLE_EQ(rig.model.throughput().downloadMBps, 2.0);
    EXPECT_DOUBLE_EQ(rig.model.throughput().uploadMBps, 0.5);
    rig.step(4.0); // a counter that went down keeps the last rates
    EXPECT_DOUBLE_EQ(rig.model.throughput().downloadMBps, 2.0);
    // The rates stay but the baseline moves to the lower total, so the next reading is measured
    // from the restarted counter.
    EXPECT_EQ(rig.model.throughput().previousIn, 1 * MiB);
    EXPECT_EQ(rig.model.throughput().previousTime, 3.5);
}

TEST(NetworkModelTest, AReadingNotBackAtTheNextStepIsDropped) {
    Rig rig;
    // Reading 2 has totals far above the others, so counting it would show at once in the rates.
    rig.fake.octetAnswers = {{0, 0}, {100 * MiB, 100 * MiB}, {2 * MiB, 1 * MiB}, {3 * MiB, 2 * MiB}};
    rig.fake.holdOctetRead(2);
    rig.step(1.0);
    rig.step(2.0); // stores reading 1, starts reading 2 (held)
    // The 1 leaves room for the held reading, which cannot hand back yet.
    ASSERT_TRUE(settle(rig.service, 1));
    // Reading 2 must have taken its number before reading 3 starts, or reading 3 would be held.
    ASSERT_TRUE(waitInside(rig.fake, Op::Octets, 1));
    rig.model.sample(3.0); // reading 2 is not back: dropped; reading 3 starts
    ASSERT_TRUE(settle(rig.service, 1));
    rig.model.sample(4.0); // reading 3 (step 3) against reading 1 (step 1)
    // From 0 to 2 MiB received and 0 to 1 MiB sent over the two seconds between 1.0 and 3.0. The
    // dropped reading makes the interval longer, and the rate allows for it.
    EXPECT_DOUBLE_EQ(rig.model.throughput().downloadMBps, 1.0);
    EXPECT_DOUBLE_EQ(rig.model.throughput().uploadMBps, 0.5);
    rig.fake.releaseOctetRead(2);
    rig.step(5.0); // reading 4 (step 4); reading 2 never counts
    // Reading 4 against reading 3: 3 - 2 MiB received and 2 - 1 MiB sent over one second. The late
    // 100 MiB has no effect even though it has now come back.
    EXPECT_DOUBLE_EQ(rig.model.throughput().downloadMBps, 1.0);
    EXPECT_DOUBLE_EQ(rig.model.throughput().uploadMBps, 1.0);
    EXPECT_EQ(rig.model.throughput().previousIn, 3 * MiB);
    EXPECT_EQ(rig.model.throughput().previousTime, 4.0);
}

// ---- the provider selector and the flush -----------------------------------------------------

TEST(NetworkModelTest, SelectingAProviderChangesTheIndexAtOnceAndReportsTheChange) {
    Rig rig;
    rig.fake.detected = 1;
    rig.model.startUp();
    rig.fake.hold(Op::Provider);
    EXPECT_TRUE(rig.model.selectProvider(3));
    // The index moves as soon as the pick is accepted, while the system is still working on it.
    EXPECT_EQ(rig.model.providerIndex(), 3);
    EXPECT_TRUE(rig.model.providerChangeRunning());
    // With a change running, the valid picks 2 and 0 are refused just like the out-of-range 4 and
    // -1.
    for (const int refused : {2, 0, 4, -1}) EXPECT_FALSE(rig.model.selectProvider(refused)) << refused;
    EXPECT_EQ(rig.model.providerIndex(), 3);
    EXPECT_TRUE(rig.model.tick(0.0).empty());

    rig.fake.release(Op::Provider);
    std::vector<network::Event> events = rig.tickSettled();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, network::EventKind::ProviderChanged);
    EXPECT_TRUE(events[0].ok);
    EXPECT_EQ(events[0].provider, 3);
    EXPECT_FALSE(rig.model.providerChangeRunning());

    // A failed change keeps the user's pick.
    rig.fake.providerAnswer = false;
    // Picking the current provider starts nothing, which is why 3 appears once in the list of sets
    // below.
    EXPECT_FALSE(rig.model.selectProvider(3)); // already selected
    EXPECT_TRUE(rig.model.selectProvider(0));
    events = rig.tickSettled();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, network::EventKind::ProviderChanged);
    EXPECT_FALSE(events[0].ok);
    EXPECT_EQ(events[0].provider, 0);
    EXPECT_EQ(rig.model.providerIndex(), 0);
    EXPECT_EQ(rig.fake.providerSets, (std::vector<int>{3, 0}));
}

TEST(NetworkModelTest, FlushIsBusyUntilItReports) {
    // A failed flush has to clear the busy state just as a successful one does, or no further
    // flush could start.
    for (const bool answer : {true, false}) {
        Rig rig;
        rig.fake.flushAnswer = answer;
        rig.fake.hold(Op::Flush);
        EXPECT_TRUE(rig.model.startFlush());
        EXPECT_TRUE(rig.model.flushRunning());
        EXPECT_FALSE(rig.model.startFlush());
        ASSERT_TRUE(waitInside(rig.fake, Op::Flush, 1));
        EXPECT_TRUE(rig.model.tick(0.0).empty());
        rig.fake.release(Op::Flush);
        const std::vector<network::Event> events = rig.tickSettled();
        EXPECT_EQ(kinds(events), (std::vector<std::pair<network::EventKind, bool>>{
                                     {network::EventKind::CacheFlushed, answer}}));
        EXPECT_FALSE(rig.model.flushRunning());
        EXPECT_EQ(rig.fake.flushes, 1);
        // Accepted again once the report is out. This flush is left running and is waited for when
        // the Rig goes away.
        EXPECT_TRUE(rig.model.startFlush());
    }
}

// ---- the comparison --------------------------------------------------------------------------

TEST(NetworkModelTest, ComparisonProbesTheFourResolversInOrder) {
    Rig rig;
    // The queued 12 goes to the first address probed, 1.1.1.1. The others are looked up by
    // address, and one without an entry gives -1.
    rig.fake.probeAnswers = {12};
    rig.fake.addressAnswers = {{"9.9.9.9", 30}, {"94.140.14.14", 44}}; // 8.8.8.8 fails
    rig.fake.hold(Op::Probe);
    EXPECT_TRUE(rig.model.startCompare());
    EXPECT_TRUE(rig.model.compareRunning());
    EXPECT_FALSE(rig.model.startCompare());
    EXPECT_TRUE(rig.model.tick(0.0).empty()); // the comparison has no toast
    // Nothing is shown piece by piece: the entries stay at -2 until a tick collects the
    // comparison.
    EXPECT_EQ(rig.model.compareResults(), (std::array<std::int32_t, 4>{-2, -2, -2, -2}));
    rig.fake.release(Op::Probe);
    EXPECT_TRUE(rig.tickSettled().empty());
    EXPECT_EQ(rig.model.compareResults(), (std::array<std::int32_t, 4>{12, -1, 30, 44}));
    EXPECT_FALSE(rig.model.compareRunning());
    EXPECT_EQ(rig.fake.probedAddresses,
              (std::vector<std::string>{"1.1.1.1", "8.8.8.8", "9.9.9.9", "94.140.14.14"}));

    // A second comparison replaces every entry.
    rig.fake.addressAnswers = {{"8.8.8.8", 9}};
    EXPECT_TRUE(rig.model.startCompare());
    rig.tickSettled();
    EXPECT_EQ(rig.model.compareResults(), (std::array<std::int32_t, 4>{-1, 9, -1, -1}));
}

// ---- custom DNS and DNS over HTTPS -----------------------------------------------------------

TEST(NetworkModelTest, CustomDnsWorksOnCopiesOfTheBuffers) {
    Rig rig;
    // The model hands out its own buffers, as a text field edits them in place. Text written here
    // has to fit customDnsCapacity, terminator included.
    std::strcpy(rig.model.customPrimary(), "1.1.1.1");
    std::strcpy(rig.model.customSecondary(), "8.8.4.4");
    rig.fake.hold(Op::CustomDns);
    rig.model.startCustomDns();
    EXPECT_EQ(rig.model.dnsChangesRunning(), 1);
    // The user goes on typing while the change runs.
    std::strcpy(rig.model.customPrimary(), "9.9.9.9");
    std::strcpy(rig.model.customSecondary(), "");
    rig.fake.release(Op::CustomDns);
    EXPECT_EQ(kinds(rig.tickSettled()),
              (std::vector<std::pair<network::EventKind, bool>>{{network::EventKind::DnsChanged, true}}));
    EXPECT_EQ(rig.model.dnsChangesRunning(), 0);

    // A full buffer: 31 characters and the terminator.
    const std::string longest(network::customDnsCapacity - 1, '7');
    std::strcpy(rig.model.customPrimary(), longest.c_str());
    rig.fake.customAnswer = false;
    rig.model.startCustomDns();
    EXPECT_EQ(kinds(rig.tickSettled()),
              (std::vector<std::pair<network::EventKind, bool>>{{network::EventKind::DnsChanged, false}}));
    EXPECT_EQ(rig.fake.customSets,
              (std::vector<std::pair<std::string, std::string>>{{"1.1.1.1", "8.8.4.4"}, {longest, ""}}));
}

TEST(NetworkModelTest, DnsOverHttpsNeedsAProvider) {
    Rig rig;
    rig.fake.detected = 0;
    rig.model.startUp();
    *rig.model.dohToggle() = true; // the check box flips the switch, then asks
    // Provider 0 means there is none to use. The request is turned down before a job starts, and
    // the switch, already flipped, is put back.
    EXPECT_EQ(rig.model.requestDnsOverHttps(true), network::DohRequest::NeedsProvider);
    EXPECT_FALSE(rig.model.dohEnabled());
    EXPECT_EQ(rig.model.dnsChangesRunning(), 0);
    EXPECT_TRUE(rig.tickSettled().empty());
    EXPECT_TRUE(rig.fake.dohSets.empty());

    EXPECT_TRUE(rig.model.selectProvider(2));
    rig.tickSettled();
    *rig.model.dohToggle() = true;
    EXPECT_EQ(rig.model.requestDnsOverHttps(true), network::DohRequest::Started);
    EXPECT_TRUE(rig.model.dohEnabled());
    EXPECT_EQ(kinds(rig.tickSettled()),
              (std::vector<std::pair<network::EventKind, bool>>{{network::EventKind::DnsChanged, true}}));
    *rig.model.dohToggle() = false;
    EXPECT_EQ(rig.model.requestDnsOverHttps(false), network::DohRequest::Started);
    EXPECT_FALSE(rig.model.dohEnabled());
    rig.tickSettled();
    // The refused request left no entry, and both accepted ones carry the selected provider, 2.
    EXPECT_EQ(rig.fake.dohSets, (std::vector<std::pair<int, bool>>{{2, true}, {2, false}}));
}

TEST(NetworkModelTest, ChangesFinishingInOneTickReportOnce) {
    struct Case {
        bool customOk, dohOk;
    };
    // Both succeeding is left out. With mixed results the outcome tells which change was reported,
    // and two failures must still give a single event.
    for (const Case c : {Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(std::to_string(c.customOk) + " " + std::to_string(c.dohOk));
        Rig rig;
        rig.fake.detected = 1;
        rig.fake.customAnswer = c.customOk;
        rig.fake.dohAnswer = c.dohOk;
        rig.model.startUp();
        std::strcpy(rig.model.customPrimary(), "1.1.1.1");
        rig.model.startCustomDns();
        EXPECT_EQ(rig.model.requestDnsOverHttps(true), network::DohRequest::Started);
        EXPECT_EQ(rig.model.dnsChangesRunning(), 2);
        // The latest started one decides the report.
        EXPECT_EQ(kinds(rig.tickSettled()), (std::vector<std::pair<network::EventKind, bool>>{
                                                {network::EventKind::DnsChanged, c.dohOk}}));
        EXPECT_EQ(rig.model.dnsChangesRunning(), 0);
        // The outcome of the earlier change is gone, not put off to the next tick.
        EXPECT_TRUE(rig.model.tick(1.0).empty());
    }
}

TEST(NetworkModelTest, ChangesFinishingInTwoTicksReportTwice) {
    Rig rig;
    rig.fake.detected = 3;
    rig.fake.dohAnswer = false;
    rig.model.startUp();
    std::strcpy(rig.model.customPrimary(), "1.1.1.1");
    // Holding the change started second lets the custom one finish alone, so the two land in
    // different ticks.
    rig.fake.hold(Op::Doh);
    rig.model.startCustomDns();
    rig.model.requestDnsOverHttps(true);
    ASSERT_TRUE(waitInside(rig.fake, Op::Doh, 1));
    ASSERT_TRUE(settle(rig.service, 1));
    // Ticks directly, since tickSettled would wait for the held change as well.
    EXPECT_EQ(kinds(rig.model.tick(0.0)),
              (std::vector<std::pair<network::EventKind, bool>>{{network::EventKind::DnsChanged, true}}));
    EXPECT_EQ(rig.model.dnsChangesRunning(), 1);
    rig.fake.release(Op::Doh);
    EXPECT_EQ(kinds(rig.tickSettled()),
              (std::vector<std::pair<network::EventKind, bool>>{{network::EventKind::DnsChanged, false}}));
}

// ---- the connection card ---------------------------------------------------------------------

TEST(NetworkModelTest, ConnectionTextsAreFetchedAgainAfterFiveSeconds) {
    Rig rig;
    rig.fake.connectionAnswer = {"Intel(R) Ethernet", "192.168.1.5", "192.168.1.1"};
    rig.fake.hold(Op::Connection);
    rig.model.refreshConnection(10.0);
    ASSERT_TRUE(waitInside(rig.fake, Op::Connection, 1));
    // At 16.0 the last start is six seconds old, enough for a new fetch, but the running one
    // prevents it.
    rig.model.refreshConnection(16.0); // one fetch at a time
    EXPECT_TRUE(rig.model.tick(16.0).empty());
    EXPECT_FALSE(rig.model.connectionKnown());
    rig.fake.release(Op::Connection);
    rig.tickSettled();
    ASSERT_TRUE(rig.model.connectionKnown());
    EXPECT_EQ(rig.model.connection().adapter, "Intel(R) Ethernet");
    EXPECT_EQ(rig.model.connection().address, "192.168.1.5");
    EXPECT_EQ(rig.model.connection().gateway, "192.168.1.1");

    // Five seconds after the last fetch started, counted from when it started.
    for (const double now : {11.0, 14.9, 15.0}) rig.model.refreshConnection(now);
    ASSERT_TRUE(settle(rig.service));
    EXPECT_EQ(rig.fake.connectionFetches, 1);
    rig.fake.connectionAnswer = {"Unknown", "", "-"};
    rig.model.refreshConnection(15.1);
    rig.tickSettled();
    EXPECT_EQ(rig.fake.connectionFetches, 2);
    EXPECT_EQ(rig.model.connection().adapter, "Unknown");
    EXPECT_EQ(rig.model.connection().gateway, "-");
    // The second fetch started at 15.1, so this is 4.9 seconds later and too soon.
    rig.model.refreshConnection(20.0);
    rig.tickSettled();
    EXPECT_EQ(rig.fake.connectionFetches, 2);
}

// ---- the switches ----------------------------------------------------------------------------

TEST(NetworkModelTest, WritesOfOneSwitchFollowEachOtherAndCollapseToTheLatest) {
    Rig rig;
    rig.fake.hold(Op::Tweak);
    rig.model.startTweakWrite(2, true);
    // The first write has to be under way before the next requests, so that they queue up behind
    // it.
    ASSERT_TRUE(waitInside(rig.fake, Op::Tweak, 1));
    rig.model.startTweakWrite(2, false);
    rig.model.startTweakWrite(2, true);
    rig.model.startTweakWrite(2, false);
    // One write running and one waiting. The three later requests share the waiting place, which
    // ends up holding false.
    EXPECT_EQ(rig.model.tweakWritesRunning(), 2);
    rig.model.startTweakWrite(3, true); // another switch does not wait
    ASSERT_TRUE(waitInside(rig.fake, Op::Tweak, 2));
    rig.model.startTweakWrite(6, true);
    rig.model.startTweakWrite(-1, true);
    // Two for switch 2 and one for switch 3; the indices 6 and -1 match no switch and are ignored.
    EXPECT_EQ(rig.model.tweakWritesRunning(), 3);
    EXPECT_TRUE(rig.model.tick(0.0).empty());
    EXPECT_EQ(rig.model.tweakWritesRunning(), 3);

    rig.fake.release(Op::Tweak);
    EXPECT_TRUE(rig.tickSettled().empty()); // the waiting write of switch 2 starts
    EXPECT_EQ(rig.model.tweakWritesRunning(), 1);
    // A second round is needed because the waiting write was started by the tick above, after its
    // settle.
    rig.tickSettled();
    EXPECT_EQ(rig.model.tweakWritesRunning(), 0);

    std::vector<bool> second, third;
    // Anything that is not switch 2 lands in the other list, so a stray write for 6 or -1 would
    // show there too.
    for (const auto& [index, on] : rig.fake.tweakWrites) (index == 2 ? second : third).push_back(on);
    EXPECT_EQ(second, (std::vector<bool>{true, false}));
    EXPECT_EQ(third, (std::vector<bool>{true}));
    EXPECT_EQ(rig.fake.tweakWrites.size(), 3u);
    EXPECT_EQ(rig.fake.maxWritesAtOnceOnOneSwitch, 1);
}

} // namespace
