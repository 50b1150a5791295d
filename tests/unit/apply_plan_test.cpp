#include "storage/settings.h"
#include "tweaks/apply_plan.h"
#include "tweaks/catalogue.h"
#include "ui/language.h"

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

// A scripted system: records every call and fails the writes it is told to fail.
struct FakeSystem {
    bool elevated = true;
    std::set<std::pair<int, int>> failingTweaks;
    std::set<int> failingBatches;
    bool logOpens = true;

    int elevationChecks = 0;
    std::vector<std::wstring> restorePoints;
    std::vector<std::pair<int, int>> tweakCalls;
    std::vector<std::pair<int, std::vector<bool>>> batchCalls;
    std::vector<std::pair<std::wstring, std::string>> logWrites;
};
FakeSystem fake;

const app::ApplySystem fakeSystem = {
    []() noexcept {
        ++fake.elevationChecks;
        return fake.elevated;
    },
    [](const std::wstring& description) noexcept {
        fake.restorePoints.push_back(description);
        return true;
    },
    [](int category, int index, bool) noexcept {
        fake.tweakCalls.emplace_back(category, index);
        return fake.failingTweaks.count({category, index}) == 0;
    },
    [](int category, const bool* states, int count) noexcept {
        fake.batchCalls.emplace_back(category, std::vector<bool>(states, states + count));
        return fake.failingBatches.count(category) == 0;
    },
    [](const std::wstring& path, const std::string& text) noexcept {
        fake.logWrites.emplace_back(path, text);
        return fake.logOpens;
    },
    [] { return std::string("2026-03-01 14:05:09"); },
};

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
    void SetUp() override {
        fake = FakeSystem{};
        setLanguage(0);
    }
    void TearDown() override { setLanguage(0); }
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

TEST_F(ApplyPlanTest, ToastBodies) {
    EXPECT_EQ(app::applyToastBody(0, 0), "0 tweaks active - restart recommended");
    EXPECT_EQ(app::applyToastBody(14, 0), "14 tweaks active - restart recommended");
    EXPECT_EQ(app::applyToastBody(12, 8), "12 tweaks active (8 need admin) - restart recommended");
    setLanguage(2);
    EXPECT_EQ(app::applyToastBody(3, 1),
              "3 réglages actifs (1 droits admin requis) - redémarrage recommandé");
}

TEST_F(ApplyPlanTest, CutKeepsWholeUtf8Sequences) {
    const std::string e = "\xC3\xA9";        // 2 bytes
    const std::string euro = "\xE2\x82\xAC"; // 3 bytes
    struct Case {
        std::string text;
        std::size_t kept;
    } cases[] = {
        {std::string(159, 'a'), 159},
        {std::string(160, 'a'), 159},
        {std::string(157, 'a') + e, 159},           // ends exactly at the limit
        {std::string(158, 'a') + e, 158},           // would split the pair
        {std::string(157, 'a') + euro, 157},        // would keep two of three bytes
        {std::string(156, 'a') + euro + "zz", 159}, // the sequence fits, the rest is cut
        {std::string(10, 'a'), 10},
    };
    for (const Case& c : cases) {
        const std::string cut = app::cutUtf8(c.text, app::maxToastBodyBytes);
        EXPECT_EQ(cut.size(), c.kept);
        EXPECT_EQ(cut, c.text.substr(0, c.kept));
    }
}

TEST_F(ApplyPlanTest, ResultToasts) {
    ApplyResult preview;
    preview.dryRun = true;
    preview.onCount = 5;
    app::ApplyToast toast = app::applyResultToast(preview);
    EXPECT_EQ(toast.kind, 1);
    EXPECT_EQ(toast.title, "Preview mode");
    EXPECT_EQ(toast.body, "Nothing was written. See the history log.");
    EXPECT_FLOAT_EQ(toast.seconds, 3.6f);

    ApplyResult clean;
    clean.onCount = 0;
    toast = app::applyResultToast(clean);
    EXPECT_EQ(toast.kind, 0);
    EXPECT_EQ(toast.title, "Tweaks applied");
    EXPECT_EQ(toast.body, "0 tweaks active - restart recommended");

    ApplyResult failing;
    failing.onCount = 6;
    failing.failed = 8;
    toast = app::applyResultToast(failing);
    EXPECT_EQ(toast.kind, 2);
    EXPECT_EQ(toast.body, "6 tweaks active (8 need admin) - restart recommended");

    setLanguage(2);
    toast = app::applyResultToast(preview);
    EXPECT_EQ(toast.title, "Mode aperçu");
    EXPECT_EQ(toast.body, "Rien n'a été écrit. Voir le journal.");
}

TEST_F(ApplyPlanTest, RealRunWritesEachTweakAndLogsInItemOrder) {
    fake.failingTweaks = {{0, 0}};
    ApplyJob job;
    job.logPath = L"C:\\data\\history.log";
    job.items = {item(0, {1, 1, 0, 0, 0, 0, 0, 0}), item(5, {1, 0, 1, 0, 0, 0, 0, 1})};
    const ApplyResult result = app::runApplyJobWith(job, fakeSystem, restorePointMade);

    EXPECT_FALSE(result.dryRun);
    EXPECT_EQ(result.onCount, 5);
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(result.applied, 15);
    EXPECT_EQ(result.failedNames, std::vector<std::string>{"Ultimate power plan"});
    ASSERT_EQ(fake.tweakCalls.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(fake.tweakCalls[static_cast<std::size_t>(i)], std::make_pair(0, i));
    ASSERT_EQ(fake.batchCalls.size(), 1u);
    EXPECT_EQ(fake.batchCalls[0].first, 5);
    EXPECT_EQ(fake.batchCalls[0].second,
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
    const ApplyResult result = app::runApplyJobWith(job, fakeSystem, restorePointMade);
    EXPECT_EQ(result.failed, 8);
    EXPECT_EQ(result.applied, 0);
    EXPECT_EQ(result.onCount, 3);
    EXPECT_TRUE(fake.tweakCalls.empty());
    ASSERT_EQ(fake.logWrites.size(), 1u);
    const std::vector<std::string> got = lines(fake.logWrites[0].second);
    ASSERT_EQ(got.size(), 8u);
    for (const std::string& line : got) EXPECT_TRUE(line.ends_with("  FAILED")) << line;
    EXPECT_EQ(got[0], "[2026-03-01 14:05:09] Games / Game task priority -> ON  FAILED");
    EXPECT_EQ(app::applyResultToast(result).body, "3 tweaks active (8 need admin) - restart recommended");
}

TEST_F(ApplyPlanTest, PreviewWritesNothingAndMarksNothing) {
    fake.failingTweaks = {{0, 0}};
    fake.failingBatches = {6};
    ApplyJob job;
    job.dryRun = true;
    job.items = {item(0, {1, 0, 1, 0, 0, 0, 0, 0}), item(6, {1, 1, 0, 0, 0, 0, 0, 0})};
    const ApplyResult result = app::runApplyJobWith(job, fakeSystem, restorePointMade);
    EXPECT_TRUE(result.dryRun);
    EXPECT_EQ(result.onCount, 4);
    EXPECT_EQ(result.failed, 0);
    EXPECT_EQ(result.applied, 0);
    EXPECT_TRUE(fake.tweakCalls.empty());
    EXPECT_TRUE(fake.batchCalls.empty());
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
        (void)app::runApplyJobWith(*step.job, fakeSystem, restorePointMade);
        EXPECT_EQ(fake.restorePoints.size(), step.restorePoints);
        EXPECT_EQ(restorePointMade.load(), step.flag);
    }
    EXPECT_EQ(fake.restorePoints[0], L"Varnhold - before tweaks");
}

TEST_F(ApplyPlanTest, UnopenableLogAndEmptyJob) {
    fake.logOpens = false;
    ApplyJob job;
    job.items = {item(1, {1, 1, 1, 1, 1, 1, 1, 1})};
    const ApplyResult result = app::runApplyJobWith(job, fakeSystem, restorePointMade);
    EXPECT_EQ(result.failed, 0);
    EXPECT_EQ(result.onCount, 8);
    EXPECT_EQ(fake.logWrites.size(), 1u);

    fake = FakeSystem{};
    const ApplyResult none = app::runApplyJobWith(ApplyJob{}, fakeSystem, restorePointMade);
    EXPECT_EQ(none.onCount, 0);
    EXPECT_TRUE(fake.logWrites.empty());
}

TEST_F(ApplyPlanTest, CatalogueItemCopiesNamesAndStates) {
    for (int i = 0; i < 8; ++i) tweak(2, i).on = (i % 3) == 0;
    const ApplyItem copy = app::catalogueItem(2);
    tweak(2, 0).on = false; // later edits do not reach the copy
    ASSERT_EQ(copy.states.size(), 8u);
    EXPECT_EQ(copy.states, (std::vector<unsigned char>{1, 0, 0, 1, 0, 0, 1, 0}));
    EXPECT_EQ(copy.names[7], "Disable error reporting");
    for (int i = 0; i < 8; ++i) tweak(2, i).on = false;
}

} // namespace
