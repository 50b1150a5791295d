// Drift bookkeeping without the registry: folding a fresh probe into the baseline and the
// toggles, pending changes, the check's timing and its warning toast.
#include "storage/settings.h"
#include "tweaks/catalogue.h"
#include "tweaks/probe_table.h"
#include "tweaks/probes.h"
#include "ui/language.h"
#include "ui/toasts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the fake probe reports, per tweak, and how often it was asked.
TweakStateGrid gSystem{};
int gProbeCalls = 0;

bool fakeProbe(int category, int index) {
    ++gProbeCalls;
    return gSystem[category][index];
}

class ProbeDrift : public ::testing::Test {
protected:
    void SetUp() override {
        resetProbeState();
        gSystem = {};
        gProbeCalls = 0;
        setCatalogueToggles({});
        for (int i = 0; i < tweakCount(networkCategory); ++i) tweak(networkCategory, i).on = false;
        clearToasts();
        settings().notifications = true;
        setLanguage(0);
    }
    void TearDown() override {
        clearToasts();
        setLanguage(0);
    }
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

TEST_F(ProbeDrift, OutsideChangeTurnsTheToggleAndPostsOneWarning) {
    // "Show file extensions" (Visual 3) turned on by another program.
    gSystem[3][3] = true;
    EXPECT_EQ(runDriftCheck(30.5, false, fakeProbe), 1);
    EXPECT_TRUE(tweak(3, 3).on);
    EXPECT_TRUE(lastProbed(3, 3));
    EXPECT_EQ(pendingCount(), 0);
    ASSERT_EQ(toastQueue().size(), 1u);
    const Toast& t = toastQueue().front();
    EXPECT_EQ(t.kind, toastWarning);
    EXPECT_EQ(t.title, "Settings changed outside Varnhold");
    EXPECT_EQ(t.body, "1 tweak(s) were changed by another program.");
    EXPECT_FLOAT_EQ(t.duration, 3.6f);
}

TEST_F(ProbeDrift, FrenchWarningCarriesTheCount) {
    setLanguage(2);
    gSystem[0][5] = gSystem[5][1] = true;
    EXPECT_EQ(runDriftCheck(31.0, false, fakeProbe), 2);
    ASSERT_EQ(toastQueue().size(), 1u);
    EXPECT_EQ(toastQueue().front().title, "Réglages modifiés hors d'Varnhold");
    EXPECT_EQ(toastQueue().front().body, "2 réglage(s) modifié(s) par un autre programme.");
}

TEST_F(ProbeDrift, PendingChoiceIsKeptAndNotCounted) {
    tweak(3, 3).on = true; // the user switched it on and has not applied yet
    ASSERT_EQ(pendingCount(), 1);
    gSystem[3][3] = false; // another program writes something, but the probe still says off
    gSystem[2][2] = true;  // and flips an unrelated tweak
    EXPECT_EQ(runDriftCheck(40.0, false, fakeProbe), 1);
    EXPECT_TRUE(tweak(3, 3).on);
    EXPECT_TRUE(tweak(2, 2).on);
    ASSERT_EQ(toastQueue().size(), 1u);
    EXPECT_EQ(toastQueue().front().body, "1 tweak(s) were changed by another program.");

    // Now the system turns the pending tweak on too: the baseline follows, the toggle stays, no
    // toast, and it no longer counts as pending.
    clearToasts();
    gSystem[3][3] = true;
    EXPECT_EQ(runDriftCheck(100.5, false, fakeProbe), 0);
    EXPECT_TRUE(tweak(3, 3).on);
    EXPECT_TRUE(lastProbed(3, 3));
    EXPECT_EQ(pendingCount(), 0);
    EXPECT_TRUE(toastQueue().empty());
}

TEST_F(ProbeDrift, UserChoiceMatchedBySystemStopsBeingPending) {
    // On in the system and on the toggle; the user switches it off (pending); the system then
    // turns it off as well, so the user's choice equals the system and nothing is pending.
    gSystem[1][0] = true;
    probeBaseline()[1][0] = true;
    tweak(1, 0).on = false;
    ASSERT_EQ(pendingCount(), 1);
    gSystem[1][0] = false;
    EXPECT_EQ(runDriftCheck(30.1, false, fakeProbe), 0);
    EXPECT_EQ(pendingCount(), 0);
    EXPECT_FALSE(tweak(1, 0).on);
    // And the other way: the system turns it back on while the toggle shows off by the user's
    // earlier choice, which now equals the old baseline, so the toggle follows.
    gSystem[1][0] = true;
    EXPECT_EQ(runDriftCheck(90.2, false, fakeProbe), 1);
    EXPECT_TRUE(tweak(1, 0).on);
}

TEST_F(ProbeDrift, NothingChangedMeansNoToast) {
    EXPECT_EQ(runDriftCheck(30.5, false, fakeProbe), 0);
    EXPECT_EQ(gProbeCalls, 56);
    EXPECT_TRUE(toastQueue().empty());
}

TEST_F(ProbeDrift, ChecksRunOnlyWhenDueAndNeverDuringARun) {
    std::vector<int> results;
    int changesSeen = 0;
    for (double now = 0.0; now < 200.0; now += 0.25) {
        if (now == 100.0) gSystem[6][4] = true; // changed while a run is in progress
        const bool running = now >= 80.0 && now < 160.0;
        const int r = runDriftCheck(now, running, fakeProbe);
        if (r >= 0) {
            results.push_back(static_cast<int>(now * 4));
            changesSeen += r;
        }
    }
    // 30.25 (first); the next falls due at 90.25 during the run and waits for its end at 160.0.
    EXPECT_EQ(results, (std::vector<int>{121, 640}));
    EXPECT_EQ(changesSeen, 1);
    EXPECT_EQ(gProbeCalls, 2 * 56);
    EXPECT_DOUBLE_EQ(nextDriftCheckTime(), 220.0);
}

TEST_F(ProbeDrift, PendingCountIgnoresTheNetworkList) {
    for (int i = 0; i < tweakCount(networkCategory); ++i) tweak(networkCategory, i).on = true;
    EXPECT_EQ(pendingCount(), 0);
    tweak(0, 0).on = true;
    tweak(6, 7).on = true;
    EXPECT_EQ(pendingCount(), 2);
    probeBaseline()[6][7] = true;
    EXPECT_EQ(pendingCount(), 1);
    EXPECT_FALSE(lastProbed(7, 0));
    EXPECT_FALSE(lastProbed(-1, 0));
    EXPECT_FALSE(lastProbed(0, 8));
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
