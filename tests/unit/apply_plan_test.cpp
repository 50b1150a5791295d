// The apply-run engine over a recording fake system: writes, batches, history lines, preview
// mode, the restore-point rule, the command-line log style and stopping between writes.
#include "tweaks/apply_plan.h"
#include "tweaks/apply_system.h"
#include "tweaks/catalogue.h"

#include "fake_tweaks_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using tweaks::ApplyItem;
using tweaks::ApplyJob;
using tweaks::ApplyResult;

ApplyItem item(int category, std::vector<unsigned char> states) {
    ApplyItem out;
    out.category = category;
    out.states = std::move(states);
    for (std::size_t i = 0; i < out.states.size(); ++i)
        out.names.push_back(tweak(category, static_cast<int>(i)).name);
    return out;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Every write it is told of, in order: (accepted, category, index, state).
class RecordingObserver final : public tweaks::WriteObserver {
public:
    using Write = std::tuple<bool, int, int, bool>;
    std::vector<Write> writes;

    void accepted(int category, int index, bool on) noexcept override {
        writes.emplace_back(true, category, index, on);
    }
    void refused(int category, int index, bool on) noexcept override {
        writes.emplace_back(false, category, index, on);
    }
};

class ApplyPlanTest : public ::testing::Test {
protected:
    // The tweaks a run wrote, as (category, index) in call order.
    std::vector<std::pair<int, int>> tweakCalls() const {
        std::vector<std::pair<int, int>> out;
        for (const auto& [c, i, on] : fake.tweakWrites) out.emplace_back(c, i);
        return out;
    }
    testfake::TweaksSystem fake;
    std::atomic<bool> restorePointMade{false};
};

TEST_F(ApplyPlanTest, HistoryLinesFollowTheLogFormat) {
    struct Case {
        bool dryRun;
        int category;
        const char* name;
        bool on;
        bool failed;
        const char* line;
    } cases[] = {
        {false, 0, "Ultimate power plan", true, true,
         "[2026-03-01 14:05:09] Performance / Ultimate power plan -> ON  FAILED\n"},
        {false, 0, "Disable background apps", true, false,
         "[2026-03-01 14:05:09] Performance / Disable background apps -> ON\n"},
        {false, 0, "Optimize visual effects", false, false,
         "[2026-03-01 14:05:09] Performance / Optimize visual effects -> OFF\n"},
        {true, 3, "Show file extensions", true, false,
         "[2026-03-01 14:05:09] [DRY-RUN] Visual / Show file extensions -> ON\n"},
        {false, 6, "Mouse input delay fix", false, true,
         "[2026-03-01 14:05:09] Delay / Mouse input delay fix -> OFF  FAILED\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tweaks::historyLine("2026-03-01 14:05:09", c.dryRun, c.category, c.name, c.on, c.failed),
                  c.line);
}

TEST_F(ApplyPlanTest, TimeStampFormat) {
    std::tm time = {};
    time.tm_year = 2026 - 1900;
    time.tm_mon = 2;
    time.tm_mday = 1;
    time.tm_hour = 14;
    time.tm_min = 5;
    time.tm_sec = 9;
    EXPECT_EQ(tweaks::formatHistoryTime(time), "2026-03-01 14:05:09");
    time.tm_mon = 11;
    time.tm_mday = 31;
    time.tm_hour = 0;
    time.tm_min = 0;
    time.tm_sec = 0;
    EXPECT_EQ(tweaks::formatHistoryTime(time), "2026-12-31 00:00:00");
}

TEST_F(ApplyPlanTest, RealRunWritesEachTweakAndLogsInItemOrder) {
    fake.failingTweaks = {{0, 0}};
    ApplyJob job;
    job.logPath = L"C:\\data\\history.log";
    job.items = {item(0, {1, 1, 0, 0, 0, 0, 0, 0}), item(5, {1, 0, 1, 0, 0, 0, 0, 1})};
    const ApplyResult result = tweaks::runApplyJobWith(job, fake, restorePointMade);

    EXPECT_FALSE(result.dryRun);
    EXPECT_EQ(result.onCount, 5);
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(result.applied, 15);
    EXPECT_EQ(result.failedNames, std::vector<std::string>{"Ultimate power plan"});
    ASSERT_EQ(tweakCalls().size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(tweakCalls()[static_cast<std::size_t>(i)], std::make_pair(0, i));
    ASSERT_EQ(fake.batches.size(), 1u);
    EXPECT_EQ(fake.batches[0].first, 5);
    EXPECT_EQ(fake.batches[0].second,
              (std::vector<bool>{true, false, true, false, false, false, false, true}));

    ASSERT_EQ(fake.logWrites.size(), 1u); // one write for the whole run
    EXPECT_EQ(fake.logWrites[0].first, job.logPath);
    const std::vector<std::string> got = lines(fake.logWrites[0].second);
    ASSERT_EQ(got.size(), 16u);
    EXPECT_EQ(got[0], "[2026-03-01 14:05:09] Performance / Ultimate power plan -> ON  FAILED");
    EXPECT_EQ(got[1], "[2026-03-01 14:05:09] Performance / Disable background apps -> ON");
    EXPECT_EQ(got[2], "[2026-03-01 14:05:09] Performance / Optimize visual effects -> OFF");
    EXPECT_EQ(got[8], "[2026-03-01 14:05:09] FiveM / FiveM task boost -> ON");
    EXPECT_EQ(got[15], "[2026-03-01 14:05:09] FiveM / Disable full window drag -> ON");
    EXPECT_EQ(fake.logWrites[0].second.find('\r'), std::string::npos);
}

TEST_F(ApplyPlanTest, FailedImportMarksTheWholeCategory) {
    fake.failingBatches = {4};
    ApplyJob job;
    job.items = {item(4, {1, 1, 1, 0, 0, 0, 0, 0})};
    const ApplyResult result = tweaks::runApplyJobWith(job, fake, restorePointMade);
    EXPECT_EQ(result.failed, 8);
    EXPECT_EQ(result.applied, 0);
    EXPECT_EQ(result.onCount, 3);
    EXPECT_TRUE(fake.tweakWrites.empty());
    ASSERT_EQ(fake.logWrites.size(), 1u);
    const std::vector<std::string> got = lines(fake.logWrites[0].second);
    ASSERT_EQ(got.size(), 8u);
    for (const std::string& line : got) EXPECT_TRUE(line.ends_with("  FAILED")) << line;
    EXPECT_EQ(got[0], "[2026-03-01 14:05:09] Games / Game task priority -> ON  FAILED");
}

TEST_F(ApplyPlanTest, PreviewWritesNothingAndMarksNothing) {
    fake.failingTweaks = {{0, 0}};
    fake.failingBatches = {6};
    ApplyJob job;
    job.dryRun = true;
    job.items = {item(0, {1, 0, 1, 0, 0, 0, 0, 0}), item(6, {1, 1, 0, 0, 0, 0, 0, 0})};
    const ApplyResult result = tweaks::runApplyJobWith(job, fake, restorePointMade);
    EXPECT_TRUE(result.dryRun);
    EXPECT_EQ(result.onCount, 4);
    EXPECT_EQ(result.failed, 0);
    EXPECT_EQ(result.applied, 0);
    EXPECT_TRUE(fake.tweakWrites.empty());
    EXPECT_TRUE(fake.batches.empty());
    EXPECT_TRUE(fake.restorePoints.empty());
    EXPECT_FALSE(restorePointMade.load());
    ASSERT_EQ(fake.logWrites.size(), 1u);
    const std::vector<std::string> got = lines(fake.logWrites[0].second);
    ASSERT_EQ(got.size(), 16u);
    EXPECT_EQ(got[0], "[2026-03-01 14:05:09] [DRY-RUN] Performance / Ultimate power plan -> ON");
    EXPECT_EQ(got[9], "[2026-03-01 14:05:09] [DRY-RUN] Delay / DPC watchdog offset -> ON");
    for (const std::string& line : got) EXPECT_EQ(line.find("FAILED"), std::string::npos);
}

TEST_F(ApplyPlanTest, OneRestorePointForTheFirstRealElevatedRun) {
    ApplyJob real;
    real.items = {item(3, {0, 0, 0, 0, 0, 0, 0, 0})};
    ApplyJob preview = real;
    preview.dryRun = true;

    // Sequence of runs and how many restore points have been asked for after each.
    struct Step {
        const ApplyJob* job;
        bool elevated;
        std::size_t restorePoints;
        bool flag;
    } steps[] = {
        {&preview, true, 0, false}, // preview never uses the attempt
        {&real, false, 0, false},   // no rights: no attempt, still available
        {&real, true, 1, true},     // the first real run with rights
        {&real, true, 1, true},     // never again in this process
        {&preview, true, 1, true},
    };
    for (const Step& step : steps) {
        fake.elevated = step.elevated;
        (void)tweaks::runApplyJobWith(*step.job, fake, restorePointMade);
        EXPECT_EQ(fake.restorePoints.size(), step.restorePoints);
        EXPECT_EQ(restorePointMade.load(), step.flag);
    }
    EXPECT_EQ(fake.restorePoints[0], L"Varnhold - before tweaks");
}

TEST_F(ApplyPlanTest, UnopenableLogAndEmptyJob) {
    fake.logOpens = false;
    ApplyJob job;
    job.items = {item(1, {1, 1, 1, 1, 1, 1, 1, 1})};
    const ApplyResult result = tweaks::runApplyJobWith(job, fake, restorePointMade);
    EXPECT_EQ(result.failed, 0);
    EXPECT_EQ(result.onCount, 8);
    EXPECT_EQ(fake.logWrites.size(), 1u);

    fake.logWrites.clear();
    const ApplyResult none = tweaks::runApplyJobWith(ApplyJob{}, fake, restorePointMade);
    EXPECT_EQ(none.onCount, 0);
    EXPECT_TRUE(fake.logWrites.empty());
}

TEST_F(ApplyPlanTest, ItemForCopiesNamesAndStates) {
    TweakStateGrid on{};
    for (int i = 0; i < 8; ++i) on[2][static_cast<std::size_t>(i)] = (i % 3) == 0;
    const ApplyItem copy = tweaks::itemFor(2, on);
    on[2][0] = false; // later edits do not reach the copy
    ASSERT_EQ(copy.states.size(), 8u);
    EXPECT_EQ(copy.category, 2);
    EXPECT_EQ(copy.states, (std::vector<unsigned char>{1, 0, 0, 1, 0, 0, 1, 0}));
    EXPECT_EQ(copy.names[7], "Disable error reporting");
    EXPECT_TRUE(tweaks::itemFor(7, on).states.empty());
    EXPECT_TRUE(tweaks::itemFor(-1, on).states.empty());
}

TEST_F(ApplyPlanTest, CommandLineStyleLogsEachCategoryAndTheFailureCount) {
    fake.failingTweaks = {{1, 1}};
    fake.failingBatches = {4};
    ApplyJob job;
    job.log = tweaks::ApplyLog::CommandLine;
    job.restorePointName = L"Varnhold - before tweaks (CLI)";
    job.items = {item(1, {1, 1}), item(4, {0, 1, 0})};
    const ApplyResult result = tweaks::runApplyJobWith(job, fake, restorePointMade);
    EXPECT_EQ(result.failed, 4);
    ASSERT_EQ(fake.restorePoints.size(), 1u);
    EXPECT_EQ(fake.restorePoints[0], L"Varnhold - before tweaks (CLI)");
    ASSERT_EQ(fake.logWrites.size(), 1u);
    EXPECT_EQ(fake.logWrites[0].second, "[2026-03-01 14:05:09] CLI category 1 applied\n"
                                        "[2026-03-01 14:05:09] CLI category 4 applied\n"
                                        "[2026-03-01 14:05:09] CLI done, 4 failed\n");
    // With nothing listed, only the closing line.
    fake.logWrites.clear();
    ApplyJob empty;
    empty.log = tweaks::ApplyLog::CommandLine;
    (void)tweaks::runApplyJobWith(empty, fake, restorePointMade);
    ASSERT_EQ(fake.logWrites.size(), 1u);
    EXPECT_EQ(fake.logWrites[0].second, "[2026-03-01 14:05:09] CLI done, 0 failed\n");
}

TEST_F(ApplyPlanTest, RaisedStopEndsTheRunBeforeItsNextWrite) {
    std::atomic<bool> stop{true};
    ApplyJob job;
    job.items = {item(0, {1, 0, 0, 0, 0, 0, 0, 0}), item(5, {1, 0, 0, 0, 0, 0, 0, 0})};
    const ApplyResult stopped = tweaks::runApplyJobWith(job, fake, restorePointMade, &stop);
    EXPECT_TRUE(fake.tweakWrites.empty());
    EXPECT_TRUE(fake.batches.empty());
    EXPECT_EQ(stopped.applied, 0);
    EXPECT_TRUE(fake.logWrites.empty()) << "nothing written, nothing logged";
    stop = false;
    const ApplyResult whole = tweaks::runApplyJobWith(job, fake, restorePointMade, &stop);
    EXPECT_EQ(fake.tweakWrites.size(), 8u);
    EXPECT_EQ(fake.batches.size(), 1u);
    EXPECT_EQ(whole.applied, 16);
}

TEST_F(ApplyPlanTest, TheObserverIsToldEveryWriteAsTheSystemAnsweredIt) {
    fake.failingTweaks = {{2, 1}};
    fake.failingBatches = {6};
    ApplyJob job;
    job.items = {item(2, {1, 0}), item(5, {0, 1, 1}), item(6, {1, 0})};
    RecordingObserver observer;
    const ApplyResult result = tweaks::runApplyJobWith(job, fake, restorePointMade, nullptr, &observer);

    using W = RecordingObserver::Write;
    EXPECT_EQ(observer.writes, (std::vector<W>{
                                   W{true, 2, 0, true},   // written
                                   W{false, 2, 1, false}, // refused by the system
                                   W{true, 5, 0, false},  // an accepted batch, tweak by tweak
                                   W{true, 5, 1, true},
                                   W{true, 5, 2, true},
                                   W{false, 6, 0, true}, // a refused batch, tweak by tweak
                                   W{false, 6, 1, false},
                               }));
    // Its single writes are the ones the system was asked for, and its refusals are the run's count.
    std::vector<std::tuple<int, int, bool>> single;
    for (const auto& [ok, c, i, on] : observer.writes)
        if (!isRegFileCategory(c)) single.emplace_back(c, i, on);
    EXPECT_EQ(single, fake.tweakWrites);
    int refused = 0;
    for (const W& w : observer.writes) refused += std::get<0>(w) ? 0 : 1;
    EXPECT_EQ(refused, result.failed);
}

TEST_F(ApplyPlanTest, ARunThatWritesNothingTellsTheObserverNothing) {
    struct Case {
        const char* what;
        bool dryRun;
        bool stopped;
        bool elevated;
    } cases[] = {
        {"preview", true, false, true},
        {"stopped before the first write", false, true, true},
        {"stopped preview without rights", true, true, false},
    };
    for (const Case& c : cases) {
        testfake::TweaksSystem system;
        system.elevated = c.elevated;
        system.failingTweaks = {{0, 0}};
        ApplyJob job;
        job.dryRun = c.dryRun;
        job.items = {item(0, {1, 1}), item(4, {1, 0})};
        std::atomic<bool> stop{c.stopped};
        std::atomic<bool> made{false};
        RecordingObserver observer;
        (void)tweaks::runApplyJobWith(job, system, made, &stop, &observer);
        EXPECT_TRUE(observer.writes.empty()) << c.what;
        EXPECT_TRUE(system.tweakWrites.empty()) << c.what;
    }
}

} // namespace
