// The monitoring model over a recording system and a real job service: the start-up sample and
// inventory job, the sampling step folding the reading of the step before (and dropping one that
// is not back), the health score and the advice, quick optimize's completion rule and its report
// figure, the measured line's refresh, the support text and the inventory's fallbacks. Jobs are
// held at the fake's gates and the tests wait (bounded) for them to hand back.
#include "monitor/monitor_model.h"

#include "fake_monitor_system.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using testfake::MonitorSystem;
using testfake::settleJobs;
using testfake::waitInside;
using Op = testfake::MonitorSystem::Op;

namespace {

constexpr std::uint64_t GiB = 1ull << 30;
constexpr std::uint64_t MiB = 1ull << 20;

// One reading of a two-processor machine: the machine's idle and busy time (both processors
// alike, half each), memory in use out of `totalMiB`, and C: with `diskFreeGiB` of 100 GiB free.
monitor::RawSample reading(std::uint64_t idle, std::uint64_t busy, std::uint64_t usedMiB,
                           std::uint64_t totalMiB = 16 * 1024, std::uint64_t diskFreeGiB = 40) {
    monitor::RawSample raw;
    raw.systemTimes = monitor::ProcessorTimes{idle, idle + busy / 2, busy - busy / 2};
    const monitor::ProcessorTimes half{idle / 2, idle / 2 + busy / 4, busy / 4};
    raw.processors = std::vector<monitor::ProcessorTimes>{half, half};
    raw.power = monitor::PowerStatus{1, 0x80, 255};
    raw.memory = monitor::MemoryStatus{totalMiB * MiB, (totalMiB - usedMiB) * MiB};
    raw.disk = monitor::DiskSpace{diskFreeGiB * GiB, 100 * GiB};
    raw.numberOfProcessors = 2;
    raw.tickCount = 90061000; // 25 h 01 m 01 s
    return raw;
}

// The fake outlives the job service, which outlives the model; held gates open before the
// service joins its jobs.
struct Rig {
    MonitorSystem fake;
    jobs::JobService service;
    monitor::Model model{fake, service};
    ~Rig() {
        fake.releaseAll();
        service.shutdown(std::chrono::milliseconds(20000));
    }
    // Lets every job hand back and runs one step at `now`.
    void step(double now, float junkMB = 0.0f) {
        ASSERT_TRUE(settleJobs(service));
        model.sample(now, junkMB);
    }
    std::vector<monitor::Event> tickSettled(double now) {
        EXPECT_TRUE(settleJobs(service));
        return model.tick(now);
    }
};

std::vector<monitor::EventKind> kinds(const std::vector<monitor::Event>& events) {
    std::vector<monitor::EventKind> out;
    for (const monitor::Event& e : events) out.push_back(e.kind);
    return out;
}

const monitor::Event* find(const std::vector<monitor::Event>& events, monitor::EventKind kind) {
    for (const monitor::Event& e : events)
        if (e.kind == kind) return &e;
    return nullptr;
}

// A machine the inventory texts are known for.
monitor::InventoryReadings knownReadings() {
    monitor::InventoryReadings r;
    r.activeProcessors = 16;
    r.coreRecords = 8;
    r.mhz = 3600;
    r.adapters = {{0x10DE, 8 * GiB, "NVIDIA GeForce RTX 3070", 0x001F00000012ABCDull}};
    r.totalPhysBytes = 32 * GiB;
    r.memory.slots = 4;
    r.memory.populated = 2;
    r.memory.maxSpeed = 3200;
    r.memory.ramSpeed = "3200 MT/s";
    r.memory.ramSlots = "2 / 4";
    r.baseBoardProduct = "B550 GAMING";
    r.biosVersion = "F15";
    r.firmware = {"UEFI", "Enabled"};
    r.virtualizationEnabled = true;
    r.installDate = monitor::LocalDate{2023, 4, 9};
    r.screenWidth = 2560;
    r.screenHeight = 1440;
    r.locale = "en-US";
    return r;
}

monitor::MachineNames knownNames() {
    return {"AMD Ryzen 7 5800X 8-Core Processor", "NVIDIA GeForce RTX 3070", "Windows 11 (build 22631)",
            "DESKTOP-7Q2", "ana"};
}

// ---- start-up -----------------------------------------------------------------------------------

TEST(MonitorModelTest, StartUpTakesTheBaselineSampleTheFirstScoreAndStartsTheInventory) {
    Rig rig;
    // Memory at 80 %, C: 85 % used; the baseline can give no processor load yet.
    rig.fake.samples = {reading(1000, 1000, 16 * 1024, 20 * 1024, 15)};
    rig.fake.reportFile = {512.0, 96.0};
    rig.fake.inventoryAnswer = knownReadings();
    rig.fake.namesAnswer = knownNames();
    EXPECT_FLOAT_EQ(rig.model.healthScore(), 78.0f);

    rig.model.startUp(2048.0f);

    // The baseline was read on the spot: its figures are in before any job is back.
    const monitor::SystemMetrics& m = rig.model.metrics();
    EXPECT_EQ(m.cpuLoad, 0.0f);
    EXPECT_NEAR(m.ramLoad, 0.8f, 1e-6);
    EXPECT_NEAR(m.diskUsedFraction, 0.85f, 1e-6);
    EXPECT_EQ(m.logicalProcessors, 2);
    EXPECT_EQ(m.uptimeSeconds, 90061u);
    // 100 - 12.5 (memory) - 12.5 (disk) - 0 (processor) - 10 (2 GiB of junk).
    EXPECT_NEAR(rig.model.healthScore(), 65.0f, 1e-3);
    EXPECT_EQ(rig.model.report().diskFreedMB, 512.0);
    EXPECT_EQ(rig.model.report().lastRamGainMB, 96.0);

    ASSERT_TRUE(settleJobs(rig.service));
    EXPECT_EQ(rig.fake.calls(Op::Inventory), 1);
    EXPECT_EQ(rig.fake.calls(Op::Names), 1);
    EXPECT_EQ(rig.fake.calls(Op::Report), 1);
    // Only the baseline: a reading started now would measure nothing but the gap to it.
    EXPECT_EQ(rig.fake.calls(Op::Sample), 1);
}

TEST(MonitorModelTest, FirstStepMeasuresTheLoadSinceStartUp) {
    Rig rig;
    // A reading taken right after the baseline finds the same counters.
    rig.fake.samples = {reading(1000, 1000, 4096), reading(1000, 1000, 4096)};
    rig.model.startUp(0.0f);
    ASSERT_TRUE(settleJobs(rig.service));
    // By the first frame the machine has run on: 400 more units, a quarter of them idle.
    {
        auto lock = rig.fake.lock();
        rig.fake.samples[1] = reading(1100, 1300, 4096);
    }

    rig.model.sample(0.0, 0.0f);

    const monitor::SystemMetrics& m = rig.model.metrics();
    EXPECT_FLOAT_EQ(m.cpuLoad, 0.75f);
    EXPECT_EQ(m.coreLoads, (std::vector<float>{0.75f, 0.75f}));
    for (const float v : rig.model.cpuHistory().values) EXPECT_FLOAT_EQ(v, 0.75f); // seeded flat
    // The step after it folds a reading of its own job, as before.
    ASSERT_TRUE(settleJobs(rig.service));
    EXPECT_EQ(rig.fake.calls(Op::Sample), 3);
}

// ---- the sampling step --------------------------------------------------------------------------

TEST(MonitorModelTest, EachStepFoldsTheReadingOfTheStepBeforeAndDropsOneNotBack) {
    Rig rig;
    rig.fake.samples = {
        reading(1000, 1000, 4096), // start-up: the baseline
        reading(1500, 1500, 5120), // 50 % over the baseline
        reading(1600, 2400, 6144), // held past its step, then dropped
        reading(2500, 2500, 7168), // 50 % against the second reading, 10 % against the third
    };
    rig.fake.hold(Op::Sample, 3);
    rig.model.startUp(0.0f);

    rig.step(0.0);
    const monitor::SystemMetrics& m = rig.model.metrics();
    EXPECT_FLOAT_EQ(m.cpuLoad, 0.5f);
    EXPECT_EQ(m.coreLoads, (std::vector<float>{0.5f, 0.5f}));
    EXPECT_NEAR(m.ramUsedGB, 5.0f, 1e-6);
    for (const float v : rig.model.cpuHistory().values) EXPECT_FLOAT_EQ(v, 0.5f); // seeded flat

    // The third reading is not back at the next step: it is dropped and a fourth one started.
    ASSERT_TRUE(waitInside(rig.fake, Op::Sample, 1));
    rig.model.sample(0.5, 0.0f);
    EXPECT_NEAR(m.ramUsedGB, 5.0f, 1e-6);
    ASSERT_TRUE(settleJobs(rig.service, 1));
    EXPECT_EQ(rig.fake.calls(Op::Sample), 4);

    // The fourth is folded and measured against the last reading folded, the second.
    rig.model.sample(1.0, 0.0f);
    EXPECT_FLOAT_EQ(m.cpuLoad, 0.5f);
    EXPECT_NEAR(m.ramUsedGB, 7.0f, 1e-6);

    // The dropped reading ending late changes nothing.
    rig.fake.release(Op::Sample, 3);
    ASSERT_TRUE(settleJobs(rig.service));
    (void)rig.model.tick(1.2);
    EXPECT_NEAR(m.ramUsedGB, 7.0f, 1e-6);
    EXPECT_EQ(rig.model.cpuHistory().values.back(), 0.5f);
}

TEST(MonitorModelTest, HealthIsRecomputedFromEachStepsMetricsAndTheTickedJunk) {
    Rig rig;
    rig.fake.samples = {
        reading(1000, 1000, 10 * 1024, 20 * 1024, 50), // start-up: 50 % memory, 50 % disk
        reading(1250, 1750, 16 * 1024, 20 * 1024, 15), // 75 % load, 80 % memory, 85 % disk
    };
    rig.model.startUp(0.0f);
    EXPECT_FLOAT_EQ(rig.model.healthScore(), 100.0f);

    struct Case {
        float junkMB;
        float score;
    };
    // 100 - 12.5 - 12.5 - 5 - the junk's share of 20 from 4 GiB on.
    const Case cases[] = {{2048.0f, 60.0f}, {0.0f, 70.0f}, {8192.0f, 50.0f}};
    double now = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.junkMB);
        rig.step(now, c.junkMB);
        now += 0.5;
        EXPECT_NEAR(rig.model.healthScore(), c.score, 1e-3);
        const auto factors = rig.model.factors(c.junkMB);
        EXPECT_NEAR(factors[0].penalty, 12.5f, 1e-3);
        EXPECT_NEAR(factors[2].penalty, 5.0f, 1e-3);
        EXPECT_NEAR(factors[1].penalty, 12.5f, 1e-3);
        EXPECT_NEAR(factors[3].penalty, 70.0f - c.score, 1e-3);
    }
}

TEST(MonitorModelTest, AdviceComesOutOfTickOncePerDueStep) {
    Rig rig;
    // Memory at 93 % and C: 96 % used for two hours, a step every 30 s.
    rig.fake.samples = {reading(1000, 1000, 9523, 10240, 4)};
    rig.model.startUp(0.0f);
    std::vector<double> memoryTimes;
    std::vector<double> diskTimes;
    for (int i = 0; i <= 240; ++i) {
        const double now = 30.0 * i;
        rig.step(now);
        const std::vector<monitor::Event> events = rig.model.tick(now);
        for (const monitor::Event& e : events) {
            if (e.kind == monitor::EventKind::MemoryAdvice) memoryTimes.push_back(now);
            if (e.kind == monitor::EventKind::DiskAdvice) diskTimes.push_back(now);
        }
        EXPECT_LE(events.size(), 2u);
        // A tick without a step in between announces nothing again.
        EXPECT_TRUE(rig.model.tick(now).empty());
    }
    // At the first step, then at the first step more than 900 s (3600 s) after the last toast.
    EXPECT_EQ(memoryTimes, (std::vector<double>{0, 930, 1860, 2790, 3720, 4650, 5580, 6510}));
    EXPECT_EQ(diskTimes, (std::vector<double>{0, 3630}));
}

TEST(MonitorModelTest, AdviceFoundByStepsBetweenTicksComesOutOnceInOrder) {
    Rig rig;
    rig.fake.samples = {reading(1000, 1000, 9523, 10240, 4)};
    rig.model.startUp(0.0f);
    rig.step(0.0);
    rig.step(0.5);
    rig.step(1000.0);
    EXPECT_EQ(
        kinds(rig.model.tick(1000.0)),
        (std::vector<monitor::EventKind>{monitor::EventKind::MemoryAdvice, monitor::EventKind::DiskAdvice,
                                         monitor::EventKind::MemoryAdvice}));
    EXPECT_TRUE(rig.model.tick(1000.1).empty());
}

// ---- quick optimize -----------------------------------------------------------------------------

// Start-up and the first step at 7.50 GiB in use; the readings after that at 7.25 GiB.
struct OptimizeRig : Rig {
    explicit OptimizeRig(std::uint64_t afterMiB = 7424) {
        fake.samples = {reading(1000, 1000, 7680), reading(1500, 1500, 7680), reading(2000, 2000, afterMiB)};
        fake.trimmedAnswer = 37;
        model.startUp(0.0f);
        step(0.0);
    }
};

TEST(MonitorModelTest, QuickOptimizeIsRefusedWhileRunningAndEndsNoEarlierThanItsTime) {
    OptimizeRig rig;
    ASSERT_TRUE(rig.model.startQuickOptimize(10.0));
    EXPECT_TRUE(rig.model.quickOptimizeRunning());
    EXPECT_FALSE(rig.model.startQuickOptimize(10.1));
    EXPECT_FLOAT_EQ(rig.model.optimizeProgress(11.6), 0.5f);
    rig.step(10.5); // 7.25 GiB in use from here on
    EXPECT_EQ(rig.fake.calls(Op::Optimize), 1);

    // The job ended within the first second; the run still lasts more than 3.2 s.
    for (const double now : {11.0, 12.5, 13.2}) {
        SCOPED_TRACE(now);
        EXPECT_EQ(find(rig.tickSettled(now), monitor::EventKind::QuickOptimized), nullptr);
        EXPECT_TRUE(rig.model.quickOptimizeRunning());
    }
    EXPECT_TRUE(rig.fake.storedGains.empty());

    const std::vector<monitor::Event> events = rig.model.tick(13.21);
    const monitor::Event* done = find(events, monitor::EventKind::QuickOptimized);
    ASSERT_NE(done, nullptr);
    EXPECT_DOUBLE_EQ(done->gainMB, 256.0);
    EXPECT_FALSE(rig.model.quickOptimizeRunning());
    EXPECT_EQ(rig.model.optimizeProgress(13.3), 0.0f);
    // The measured line shows the stored figure at once; the file is written on a job.
    EXPECT_DOUBLE_EQ(rig.model.report().lastRamGainMB, 256.0);

    ASSERT_TRUE(settleJobs(rig.service));
    {
        auto lock = rig.fake.lock();
        EXPECT_EQ(rig.fake.storedGains, std::vector<double>{256.0});
        ASSERT_EQ(rig.fake.storeThreads.size(), 1u);
        EXPECT_NE(rig.fake.storeThreads[0], std::this_thread::get_id());
    }
    EXPECT_EQ(find(rig.model.tick(13.3), monitor::EventKind::QuickOptimized), nullptr);
    EXPECT_DOUBLE_EQ(rig.model.report().lastRamGainMB, 256.0);
    EXPECT_TRUE(rig.model.startQuickOptimize(20.0));
    ASSERT_TRUE(settleJobs(rig.service));
    EXPECT_EQ(rig.fake.calls(Op::Optimize), 2);
}

TEST(MonitorModelTest, ASlowQuickOptimizeEndsWhenItsJobDoes) {
    OptimizeRig rig;
    rig.fake.hold(Op::Optimize, 1);
    ASSERT_TRUE(rig.model.startQuickOptimize(0.0));
    ASSERT_TRUE(waitInside(rig.fake, Op::Optimize, 1));
    for (const double now : {3.3, 5.0, 9.0}) {
        EXPECT_EQ(find(rig.model.tick(now), monitor::EventKind::QuickOptimized), nullptr);
        EXPECT_TRUE(rig.model.quickOptimizeRunning());
        EXPECT_FLOAT_EQ(rig.model.optimizeProgress(now), 1.0f);
    }
    rig.fake.release(Op::Optimize, 1);
    EXPECT_NE(find(rig.tickSettled(9.1), monitor::EventKind::QuickOptimized), nullptr);
    EXPECT_FALSE(rig.model.quickOptimizeRunning());
}

TEST(MonitorModelTest, MemoryThatRoseMeanwhileReportsTheNegativeGainAndStoresNothingPositive) {
    OptimizeRig rig(7936); // 7.75 GiB after
    rig.fake.reportFile.lastRamGainMB = 300.0;
    ASSERT_TRUE(rig.model.startQuickOptimize(0.0));
    rig.step(0.5);
    const std::vector<monitor::Event> events = rig.tickSettled(4.0);
    const monitor::Event* done = find(events, monitor::EventKind::QuickOptimized);
    ASSERT_NE(done, nullptr);
    EXPECT_DOUBLE_EQ(done->gainMB, -256.0);
    EXPECT_EQ(rig.model.report().lastRamGainMB, 0.0);
    ASSERT_TRUE(settleJobs(rig.service));
    EXPECT_EQ(rig.fake.storedGains, std::vector<double>{-256.0});
    (void)rig.model.tick(4.1);
    EXPECT_EQ(rig.model.report().lastRamGainMB, 0.0);
}

TEST(MonitorModelTest, AReportReadFromBeforeTheGainNeverPutsTheOldFigureBack) {
    OptimizeRig rig;
    rig.fake.reportFile = {100.0, 10.0};
    rig.fake.hold(Op::Report, 2); // the dashboard's refresh, under way while the run ends
    rig.model.refreshReport(1.0);
    ASSERT_TRUE(waitInside(rig.fake, Op::Report, 1));
    ASSERT_TRUE(rig.model.startQuickOptimize(1.0));
    rig.model.sample(1.5, 0.0f);
    ASSERT_TRUE(settleJobs(rig.service, 1));
    rig.model.sample(2.0, 0.0f); // folds the 7.25 GiB reading
    ASSERT_TRUE(settleJobs(rig.service, 1));
    ASSERT_NE(find(rig.model.tick(4.5), monitor::EventKind::QuickOptimized), nullptr);
    EXPECT_DOUBLE_EQ(rig.model.report().lastRamGainMB, 256.0);

    ASSERT_TRUE(settleJobs(rig.service, 1));
    (void)rig.model.tick(4.6);
    rig.fake.release(Op::Report, 2); // it read the file before the gain was stored
    ASSERT_TRUE(settleJobs(rig.service));
    for (const double now : {4.7, 4.8}) {
        (void)rig.model.tick(now);
        EXPECT_DOUBLE_EQ(rig.model.report().lastRamGainMB, 256.0);
        EXPECT_DOUBLE_EQ(rig.model.report().diskFreedMB, 100.0);
    }
}

// ---- the measured line --------------------------------------------------------------------------

TEST(MonitorModelTest, ReportIsReadAgainAtMostEveryTwoSecondsAndOneAtATime) {
    Rig rig;
    rig.fake.reportFile = {1.0, 2.0};
    rig.model.startUp(0.0f);
    ASSERT_TRUE(settleJobs(rig.service));
    ASSERT_EQ(rig.fake.calls(Op::Report), 1);

    {
        auto lock = rig.fake.lock();
        rig.fake.reportFile = {2048.0, 64.0};
    }
    rig.model.refreshReport(10.0);
    for (const double now : {10.5, 11.0, 11.99}) {
        (void)rig.tickSettled(now);
        rig.model.refreshReport(now);
    }
    EXPECT_EQ(rig.fake.calls(Op::Report), 2);
    EXPECT_EQ(rig.model.report().diskFreedMB, 2048.0);
    EXPECT_EQ(rig.model.report().lastRamGainMB, 64.0);

    // A read still under way is never joined by a second one, however late it is.
    rig.fake.hold(Op::Report, 3);
    rig.model.refreshReport(12.0);
    ASSERT_TRUE(waitInside(rig.fake, Op::Report, 1));
    for (const double now : {14.5, 20.0}) {
        (void)rig.model.tick(now);
        rig.model.refreshReport(now);
    }
    EXPECT_EQ(rig.fake.calls(Op::Report), 3);
    rig.fake.release(Op::Report, 3);
    (void)rig.tickSettled(20.5);
    rig.model.refreshReport(20.5);
    ASSERT_TRUE(settleJobs(rig.service));
    EXPECT_EQ(rig.fake.calls(Op::Report), 4);
}

// ---- the support text ---------------------------------------------------------------------------

const std::string knownHeader = "Varnhold 2.6.8\r\n"
                                "Windows 11 (build 22631)\r\n"
                                "CPU: AMD Ryzen 7 5800X 8-Core Processor\r\n"
                                "GPU: NVIDIA GeForce RTX 3070\r\n"
                                "RAM: 32 GB (3200 MT/s, 2 / 4)\r\n"
                                "Firmware: UEFI, Secure Boot: Enabled, Virtualization: Enabled\r\n";

TEST(MonitorModelTest, SupportTextIsBuiltOnAJobWithTheFactsAsAskedAndTheHistoryReadThere) {
    Rig rig;
    rig.fake.inventoryAnswer = knownReadings();
    rig.fake.namesAnswer = knownNames();
    rig.fake.historyLog = "2026-12-30 10:00:01 Apply ok Game Mode\n2026-12-30 10:00:02 Apply failed HAGS\n";
    rig.model.startUp(0.0f);
    (void)rig.tickSettled(0.0);
    ASSERT_TRUE(rig.model.inventoryReady());

    monitor::SupportFacts facts{"2.6.8", false, 0, {}};
    rig.fake.hold(Op::History, 1);
    ASSERT_TRUE(rig.model.requestSupportText(facts));
    facts.elevated = true; // what the job uses was copied when it was asked for
    facts.backupEntryCount = 99;
    ASSERT_TRUE(waitInside(rig.fake, Op::History, 1));
    EXPECT_TRUE(rig.model.supportTextRunning());
    EXPECT_FALSE(rig.model.requestSupportText(facts));
    EXPECT_EQ(find(rig.model.tick(0.5), monitor::EventKind::SupportTextReady), nullptr);
    rig.fake.release(Op::History, 1);

    const std::vector<monitor::Event> events = rig.tickSettled(1.0);
    const monitor::Event* ready = find(events, monitor::EventKind::SupportTextReady);
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->text, knownHeader + "Administrator: no\r\n"
                                         "Backed-up registry values: 0\r\n"
                                         "\r\n"
                                         "--- last changes ---\r\n"
                                         "2026-12-30 10:00:01 Apply ok Game Mode\r\n"
                                         "2026-12-30 10:00:02 Apply failed HAGS\r\n");
    EXPECT_FALSE(rig.model.supportTextRunning());
    {
        auto lock = rig.fake.lock();
        ASSERT_EQ(rig.fake.historyThreads.size(), 1u);
        EXPECT_NE(rig.fake.historyThreads[0], std::this_thread::get_id());
        rig.fake.historyLog.clear(); // a missing log: only the header line is left
    }

    ASSERT_TRUE(rig.model.requestSupportText(facts));
    const std::vector<monitor::Event> later = rig.tickSettled(1.5);
    const monitor::Event* again = find(later, monitor::EventKind::SupportTextReady);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->text, knownHeader + "Administrator: yes\r\n"
                                         "Backed-up registry values: 99\r\n"
                                         "\r\n"
                                         "--- last changes ---\r\n");
}

TEST(MonitorModelTest, SupportTextReadsTheBackupCountOnItsJobWhenTheFactsCanRead) {
    // The count the caller last saw is stale (a network switch recorded originals since): the
    // text carries the store's count as the job reads it, on the job's thread.
    Rig rig;
    rig.fake.inventoryAnswer = knownReadings();
    rig.fake.namesAnswer = knownNames();
    rig.model.startUp(0.0f);
    (void)rig.tickSettled(0.0);

    std::mutex mutex;
    std::vector<std::thread::id> readers;
    monitor::SupportFacts facts{"2.6.8", false, 1, [&] {
                                    std::lock_guard<std::mutex> lock(mutex);
                                    readers.push_back(std::this_thread::get_id());
                                    return 4;
                                }};
    ASSERT_TRUE(rig.model.requestSupportText(facts));
    const std::vector<monitor::Event> events = rig.tickSettled(1.0);
    const monitor::Event* ready = find(events, monitor::EventKind::SupportTextReady);
    ASSERT_NE(ready, nullptr);
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(readers.size(), 1u);
    EXPECT_NE(readers[0], std::this_thread::get_id());
    EXPECT_NE(ready->text.find("\r\nBacked-up registry values: 4\r\n"), std::string::npos) << ready->text;
}

TEST(MonitorModelTest, SupportTextAskedBeforeTheInventoryIsBackReadsTheMachineItself) {
    Rig rig;
    rig.fake.inventoryAnswer = knownReadings();
    rig.fake.namesAnswer = knownNames();
    rig.fake.hold(Op::Inventory, 1); // the start-up's inventory job
    rig.model.startUp(0.0f);
    ASSERT_TRUE(waitInside(rig.fake, Op::Inventory, 1));

    ASSERT_TRUE(rig.model.requestSupportText({"2.6.8", false, 3, {}}));
    ASSERT_TRUE(settleJobs(rig.service, 1));
    const std::vector<monitor::Event> events = rig.model.tick(0.5);
    const monitor::Event* ready = find(events, monitor::EventKind::SupportTextReady);
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->text.substr(0, knownHeader.size()), knownHeader);
    EXPECT_FALSE(rig.model.inventoryReady());
}

// ---- inventory ----------------------------------------------------------------------------------

TEST(MonitorModelTest, InventoryShowsItsFallbacksUntilTheJobIsBack) {
    Rig rig;
    rig.fake.inventoryAnswer = knownReadings();
    rig.fake.namesAnswer = knownNames();
    rig.fake.hold(Op::Inventory, 1);
    rig.model.startUp(0.0f);
    ASSERT_TRUE(waitInside(rig.fake, Op::Inventory, 1));

    for (const double now : {0.0, 0.5, 1.0}) {
        rig.model.sample(now, 0.0f);
        (void)rig.model.tick(now);
        EXPECT_FALSE(rig.model.inventoryReady());
        const monitor::HardwareInventory& inv = rig.model.inventory();
        EXPECT_EQ(inv.totalRam, "N/A");
        EXPECT_EQ(inv.board, "N/A");
        EXPECT_EQ(inv.directX, "DirectX 12");
        EXPECT_EQ(rig.model.names().cpuName, "Unknown");
        EXPECT_EQ(rig.model.names().gpuName, "Unknown");
        EXPECT_EQ(rig.model.names().osVersion, "N/A");
    }

    rig.fake.release(Op::Inventory, 1);
    (void)rig.tickSettled(1.5);
    ASSERT_TRUE(rig.model.inventoryReady());
    const monitor::HardwareInventory& inv = rig.model.inventory();
    EXPECT_EQ(inv.coreCount, 8);
    EXPECT_EQ(inv.threadCount, 16);
    EXPECT_EQ(inv.baseClock, "3.60 GHz");
    EXPECT_EQ(inv.vram, "8 GB");
    EXPECT_EQ(inv.totalRam, "32 GB");
    EXPECT_EQ(inv.ramSlots, "2 / 4");
    EXPECT_EQ(inv.board, "B550 GAMING");
    EXPECT_EQ(inv.installDate, "2023-04-09");
    EXPECT_EQ(inv.display, "2560 x 1440");
    EXPECT_EQ(rig.model.names().cpuName, "AMD Ryzen 7 5800X 8-Core Processor");
    EXPECT_EQ(rig.model.names().userName, "ana");
    EXPECT_EQ(rig.fake.calls(Op::Inventory), 1);
}

} // namespace
