// Drift bookkeeping without the registry: folding a fresh probe into the baseline and the
// toggles, pending changes and the check's timing, and the tweaks model's drift check over a fake
// system (its probe runs as a job; the warning's texts are tested with the other toasts' texts).
#include "tweaks/catalogue.h"
#include "tweaks/probe_table.h"
#include "tweaks/tweaks_model.h"

#include "fake_tweaks_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

class ProbeDrift : public ::testing::Test {
protected:
    void SetUp() override { model.startUp(); }

    // One frame of the drift check at `now`: when it was due, its probe is folded in before this
    // returns. The number of toggles it changed, or -1 when no check was due.
    int driftCheckAt(double now) {
        const int probesBefore = system.count("probeAll");
        const std::vector<tweaks::Event> events = testfake::settle(model, now);
        if (system.count("probeAll") == probesBefore) return -1;
        int changed = 0;
        for (const tweaks::Event& e : events)
            if (e.kind == tweaks::EventKind::DriftFound) changed += e.count;
        return changed;
    }
    // The outside world changes a tweak.
    void outside(int category, int index, bool on) { system.setTweak(category, index, on); }

    testfake::TweaksSystem system;
    jobs::JobService jobs;
    tweaks::Model model{system, system, jobs};
};

struct MergeCase {
    bool baseline;
    bool on;
    bool probed;
    bool onAfter;
    bool baselineAfter;
    int counted;
};

// Every combination for one tweak. The toggle follows the system only when it still showed the
// baseline; a pending toggle is never counted, whatever the system did.
constexpr MergeCase kMergeCases[] = {
    {false, false, false, false, false, 0}, // nothing moved
    {false, false, true, true, true, 1},    // turned on outside
    {true, true, false, false, false, 1},   // turned off outside
    {true, true, true, true, true, 0},      // nothing moved
    {false, true, false, true, false, 0},   // pending on, system unchanged
    {false, true, true, true, true, 0},     // pending on, system followed: no longer pending
    {true, false, true, false, true, 0},    // pending off, system unchanged
    {true, false, false, false, false, 0},  // pending off, system followed: no longer pending
};

} // namespace

TEST(ProbeLogic, MergeDriftForEveryStateCombinationAtEveryPosition) {
    for (const MergeCase& m : kMergeCases) {
        for (int c = 0; c < tweakCategoryCount; ++c) {
            for (int i = 0; i < maxTweaksPerCategory; i += 7) {
                TweakStateGrid baseline{}, on{}, probed{};
                baseline[c][i] = m.baseline;
                on[c][i] = m.on;
                probed[c][i] = m.probed;
                EXPECT_EQ(mergeDrift(probed, baseline, on), m.counted) << c << "/" << i;
                EXPECT_EQ(on[c][i], m.onAfter) << c << "/" << i;
                EXPECT_EQ(baseline[c][i], m.baselineAfter) << c << "/" << i;
                EXPECT_EQ(baseline, probed) << "the baseline always becomes the probe";
            }
        }
    }
}

TEST(ProbeLogic, MergeDriftCountsEveryUnpendingChangeAcrossCategories) {
    TweakStateGrid baseline{}, on{}, probed{};
    probed[0][0] = probed[3][3] = probed[6][7] = true; // three outside changes
    on[2][5] = true;                                   // one pending change...
    probed[2][5] = true;                               // ...which the system then matched
    on[4][1] = true;                                   // one pending change the system did not match
    TweakStateGrid expectedOn = probed;
    expectedOn[4][1] = true;
    EXPECT_EQ(mergeDrift(probed, baseline, on), 3);
    EXPECT_EQ(on, expectedOn);
    EXPECT_EQ(baseline, probed);
    EXPECT_EQ(countPending(baseline, on), 1);
}

TEST(ProbeLogic, CountPendingIsTheNumberOfDifferingToggles) {
    TweakStateGrid baseline{}, on{};
    EXPECT_EQ(countPending(baseline, on), 0);
    for (int c = 0; c < tweakCategoryCount; ++c) on[c][c] = true;
    EXPECT_EQ(countPending(baseline, on), 7);
    baseline = on;
    EXPECT_EQ(countPending(baseline, on), 0);
    for (auto& row : on) row.fill(true);
    EXPECT_EQ(countPending(baseline, on), 56 - 7);
    for (auto& row : baseline) row.fill(false);
    EXPECT_EQ(countPending(baseline, on), 56);
}

TEST(ProbeLogic, DriftCheckTimingFirstAfterThirtySecondsThenEveryMinute) {
    struct Step {
        double now;
        bool running;
        bool due;
        double nextAfter;
    };
    const Step steps[] = {
        {0.0, false, false, 30.0},      {29.9, false, false, 30.0},  {30.0, false, false, 30.0},
        {30.5, false, true, 90.5},      {31.0, false, false, 90.5},  {90.5, false, false, 90.5},
        {95.0, true, false, 90.5},      {140.0, true, false, 90.5},  {140.25, false, true, 200.25},
        {200.25, false, false, 200.25}, {260.0, false, true, 320.0},
    };
    double next = firstDriftCheckTime;
    for (const Step& s : steps) {
        EXPECT_EQ(driftCheckDue(s.now, s.running, next), s.due) << s.now;
        EXPECT_DOUBLE_EQ(next, s.nextAfter) << s.now;
    }
}

TEST_F(ProbeDrift, OutsideChangeTurnsTheToggleAndReportsOneChange) {
    // "Show file extensions" (Visual 3) turned on by another program.
    outside(3, 3, true);
    EXPECT_EQ(driftCheckAt(30.5), 1);
    EXPECT_TRUE(model.isOn(3, 3));
    EXPECT_TRUE(model.lastProbed(3, 3));
    EXPECT_EQ(model.pendingCount(), 0);
    EXPECT_DOUBLE_EQ(model.nextDriftCheckTime(), 90.5);
}

TEST_F(ProbeDrift, TwoChangesAreOneEventWithTheirCount) {
    outside(0, 5, true);
    outside(5, 1, true);
    const std::vector<tweaks::Event> events = testfake::settle(model, 31.0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, tweaks::EventKind::DriftFound);
    EXPECT_EQ(events[0].count, 2);
}

TEST_F(ProbeDrift, PendingChoiceIsKeptAndNotCounted) {
    model.setOn(3, 3, true); // the user switched it on and has not applied yet
    ASSERT_EQ(model.pendingCount(), 1);
    outside(3, 3, false); // another program writes something, but the probe still says off
    outside(2, 2, true);  // and flips an unrelated tweak
    EXPECT_EQ(driftCheckAt(40.0), 1);
    EXPECT_TRUE(model.isOn(3, 3));
    EXPECT_TRUE(model.isOn(2, 2));

    // Now the system turns the pending tweak on too: the baseline follows, the toggle stays, no
    // event, and it no longer counts as pending.
    outside(3, 3, true);
    const std::vector<tweaks::Event> events = testfake::settle(model, 100.5);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(model.isOn(3, 3));
    EXPECT_TRUE(model.lastProbed(3, 3));
    EXPECT_EQ(model.pendingCount(), 0);
}

TEST_F(ProbeDrift, UserChoiceMatchedBySystemStopsBeingPending) {
    // On in the system and on the toggle; the user switches it off (pending); the system then
    // turns it off as well, so the user's choice equals the system and nothing is pending.
    outside(1, 0, true);
    TweakStateGrid baseline{};
    baseline[1][0] = true;
    model.setBaseline(baseline);
    model.setOn(1, 0, false);
    ASSERT_EQ(model.pendingCount(), 1);
    outside(1, 0, false);
    EXPECT_EQ(driftCheckAt(30.1), 0);
    EXPECT_EQ(model.pendingCount(), 0);
    EXPECT_FALSE(model.isOn(1, 0));
    // And the other way: the system turns it back on while the toggle shows off by the user's
    // earlier choice, which now equals the old baseline, so the toggle follows.
    outside(1, 0, true);
    EXPECT_EQ(driftCheckAt(90.2), 1);
    EXPECT_TRUE(model.isOn(1, 0));
}

TEST_F(ProbeDrift, NothingChangedMeansNoEvent) {
    const std::vector<tweaks::Event> events = testfake::settle(model, 30.5);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(system.count("probeAll"), 2) << "the start-up probe and the check's";
}

TEST_F(ProbeDrift, ChecksRunOnlyWhenDueAndNeverDuringARun) {
    std::vector<int> checks;
    int changesSeen = 0;
    system.holdWrites(); // the run started at 80 stays in progress until 160
    for (double now = 0.0; now < 200.0; now += 0.25) {
        if (now == 80.0) {
            ASSERT_TRUE(model.startApply({3}, now));
        }
        if (now == 100.0) outside(6, 4, true); // changed while the run is in progress
        if (now == 160.0) system.releaseWrites();
        const int before = system.count("probeAll");
        const bool running = model.applyRunning();
        std::vector<tweaks::Event> events = testfake::settle(model, now, now >= 160.0);
        if (!running && system.count("probeAll") > before) checks.push_back(static_cast<int>(now * 4));
        for (const tweaks::Event& e : events)
            if (e.kind == tweaks::EventKind::DriftFound) changesSeen += e.count;
    }
    // 30.25 (first); the next falls due at 90.25 during the run and waits for its end: the frame
    // that collects the run (160.0) does not check, the next one does. The run's own probe took
    // the outside change in, so that check finds nothing.
    EXPECT_EQ(checks, (std::vector<int>{121, 641}));
    EXPECT_EQ(changesSeen, 0);
    EXPECT_TRUE(model.isOn(6, 4)) << "the run's probe shows the system";
    EXPECT_DOUBLE_EQ(model.nextDriftCheckTime(), 220.25);
}

TEST_F(ProbeDrift, ProbeThatSawARunStartIsDropped) {
    // The check's probe is back but not yet folded in when a run starts: what it read may be half
    // of the run's writes, so it is not taken for drift; the run's own probe sets the toggles.
    outside(2, 0, true);
    ASSERT_TRUE(model.tick(30.5).empty()); // the check's job starts
    for (int i = 0; i < 1000 && system.count("probeAll") < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // and hands its probe back
    ASSERT_TRUE(model.startApply({3}, 30.5));
    const std::vector<tweaks::Event> events = testfake::settle(model, 31.2);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, tweaks::EventKind::ApplyFinished);
    EXPECT_TRUE(model.isOn(2, 0));
    EXPECT_TRUE(model.lastProbed(2, 0));
}

TEST_F(ProbeDrift, PendingCountIgnoresTheNetworkList) {
    for (int i = 0; i < tweakCount(networkCategory); ++i) model.setOn(networkCategory, i, true);
    EXPECT_EQ(model.pendingCount(), 0);
    model.setOn(0, 0, true);
    model.setOn(6, 7, true);
    EXPECT_EQ(model.pendingCount(), 2);
    TweakStateGrid baseline{};
    baseline[6][7] = true;
    model.setBaseline(baseline);
    EXPECT_EQ(model.pendingCount(), 1);
    EXPECT_FALSE(model.lastProbed(7, 0));
    EXPECT_FALSE(model.lastProbed(-1, 0));
    EXPECT_FALSE(model.lastProbed(0, 8));
}

TEST(ProbeLogic, TableCoversEveryTweakAndNothingElse) {
    for (int c = 0; c < tweakCategoryCount; ++c) {
        for (int i = 0; i < maxTweaksPerCategory; ++i) {
            const TweakProbe* p = tweakProbe(c, i);
            ASSERT_NE(p, nullptr) << c << "/" << i;
            EXPECT_GE(p->count, 1);
            EXPECT_LE(p->count, maxProbeConditions);
        }
    }
    EXPECT_EQ(tweakProbe(7, 0), nullptr);
    EXPECT_EQ(tweakProbe(-1, 0), nullptr);
    EXPECT_EQ(tweakProbe(0, 8), nullptr);
    EXPECT_EQ(tweakProbe(0, -1), nullptr);
}
