// The apply-run engine over a recording fake system: writes, batches, history lines, preview
// mode, the restore-point rule, the command-line log style and stopping between writes.
#include "tweaks/apply_plan.h"
#include "tweaks/catalogue.h"

#include "fake_tweaks_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using app::ApplyItem;
using app::ApplyJob;
using app::ApplyResult;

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
        EXPECT_EQ(app::historyLine("2026-03-01 14:05:09", c.dryRun, c.category, c.name, c.on, c.failed),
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
    EXPECT_EQ(app::formatHistoryTime(time), "2026-03-01 14:05:09");
    time.tm_mon = 11;
    time.tm_mday = 31;
    time.tm_hour = 0;
    time.tm_min = 0;
    time.tm_sec = 0;
    EXPECT_EQ(app::formatHistoryTime(time), "2026-12-31 00:00:00");
}

TEST_F(ApplyPlanTest, RealRunWritesEachTweakAndLogsInItemOrder) {
    fake.failingTweaks = {{0, 0}};
    ApplyJob job;
    job.logPath = L"C:\\data\\history.log";
    job.items = {item(0, {1, 1, 0, 0, 0, 0, 0, 0}), item(5, {1, 0, 1, 0, 0, 0, 0, 1})};
    const ApplyResult result = app::runApplyJobWith(job, fake, restorePointMade);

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
    const ApplyResult result = app::runApplyJobWith(job, fake, restorePointMade);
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
    const ApplyResult result = app::runApplyJobWith(job, fake, restorePointMade);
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
        (void)app::runApplyJobWith(*step.job, fake, restorePointMade);
        EXPECT_EQ(fake.restorePoints.size(), step.restorePoints);
        EXPECT_EQ(restorePointMade.load(), step.flag);
    }
    EXPECT_EQ(fake.restorePoints[0], L"Varnhold - before tweaks");
}

TEST_F(ApplyPlanTest, UnopenableLogAndEmptyJob) {
    fake.logOpens = false;
    ApplyJob job;
    job.items = {item(1, {1, 1, 1, 1, 1, 1, 1, 1})};
    const ApplyResult result = app::runApplyJobWith(job, fake, restorePointMade);
    EXPECT_EQ(result.failed, 0);
    EXPECT_EQ(result.onCount, 8);
    EXPECT_EQ(fake.logWrites.size(), 1u);

    fake.logWrites.clear();
    const ApplyResult none = app::runApplyJobWith(ApplyJob{}, fake, restorePointMade);
    EXPECT_EQ(none.onCount, 0);
    EXPECT_TRUE(fake.logWrites.empty());
}

TEST_F(ApplyPlanTest, ItemForCopiesNamesAndStates) {
    TweakStateGrid on{};
    for (int i = 0; i < 8; ++i) on[2][static_cast<std::size_t>(i)] = (i % 3) == 0;
    const ApplyItem copy = app::itemFor(2, on);
    on[2][0] = false; // later edits do not reach the copy
    ASSERT_EQ(copy.states.size(), 8u);
    EXPECT_EQ(copy.category, 2);
    EXPECT_EQ(copy.states, (std::vector<unsigned char>{1, 0, 0, 1, 0, 0, 1, 0}));
    EXPECT_EQ(copy.names[7], "Disable error reporting");
    EXPECT_TRUE(app::itemFor(7, on).states.empty());
    EXPECT_TRUE(app::itemFor(-1, on).states.empty());
}

TEST_F(ApplyPlanTest, CommandLineStyleLogsEachCategoryAndTheFailureCount) {
    fake.failingTweaks = {{1, 1}};
    fake.failingBatches = {4};
    ApplyJob job;
    job.log = app::ApplyLog::CommandLine;
    job.restorePointName = L"Varnhold - before tweaks (CLI)";
    job.items = {item(1, {1, 1}), item(4, {0, 1, 0})};
    const ApplyResult result = app::runApplyJobWith(job, fake, restorePointMade);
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
    empty.log = app::ApplyLog::CommandLine;
    (void)app::runApplyJobWith(empty, fake, restorePointMade);
    ASSERT_EQ(fake.logWrites.size(), 1u);
    EXPECT_EQ(fake.logWrites[0].second, "[2026-03-01 14:05:09] CLI done, 0 failed\n");
}

TEST_F(ApplyPlanTest, RaisedStopEndsTheRunBeforeItsNextWrite) {
    std::atomic<bool> stop{true};
    ApplyJob job;
    job.items = {item(0, {1, 0, 0, 0, 0, 0, 0, 0}), item(5, {1, 0, 0, 0, 0, 0, 0, 0})};
    const ApplyResult stopped = app::runApplyJobWith(job, fake, restorePointMade, &stop);
    EXPECT_TRUE(fake.tweakWrites.empty());
    EXPECT_TRUE(fake.batches.empty());
    EXPECT_EQ(stopped.applied, 0);
    EXPECT_TRUE(fake.logWrites.empty()) << "nothing written, nothing logged";
    stop = false;
    const ApplyResult whole = app::runApplyJobWith(job, fake, restorePointMade, &stop);
    EXPECT_EQ(fake.tweakWrites.size(), 8u);
    EXPECT_EQ(fake.batches.size(), 1u);
    EXPECT_EQ(whole.applied, 16);
}

} // namespace
