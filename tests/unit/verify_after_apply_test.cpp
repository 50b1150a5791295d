// Verify after apply: the probe after a real run compared with the writes the system accepted.
// The tweaks that do not read back as written come with the run's event and get one history line
// each, after the run's own lines, appended on a job. The fake's probe can be pinned, as a policy
// or another program would hold a value against every write.
#include "tweaks/catalogue.h"
#include "tweaks/probe_table.h"
#include "tweaks/tweaks_model.h"

#include "fake_tweaks_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using tweaks::TweakId;

// The fake with tweaks whose probe reads a fixed state whatever was written, and the threads the
// history log was written from.
class PinnedSystem : public testfake::TweaksSystem {
public:
    std::map<std::pair<int, int>, bool> pinned; // set before any job runs
    std::vector<std::thread::id> logThreads;

    ProbedStates probeAll() noexcept override {
        ProbedStates states = TweaksSystem::probeAll();
        for (const auto& [tweak, on] : pinned)
            states.tweaks[static_cast<std::size_t>(tweak.first)][static_cast<std::size_t>(tweak.second)] = on;
        return states;
    }
    bool appendLog(const std::wstring& path, const std::string& text) noexcept override {
        {
            std::lock_guard<std::mutex> lock(threadsMutex_);
            logThreads.push_back(std::this_thread::get_id());
        }
        return TweaksSystem::appendLog(path, text);
    }

private:
    std::mutex threadsMutex_;
};

std::string line(const std::string& name) {
    return "[2026-03-01 14:05:09] " + name + ": did not take effect\n";
}

TEST(IneffectiveWrites, ListsAcceptedWritesTheProbeDoesNotReadBackInRunOrder) {
    TweakStateGrid probed{};
    probed[1][0] = true;
    probed[4][7] = true;
    const struct {
        const char* what;
        std::vector<tweaks::AcceptedWrite> written;
        std::vector<TweakId> expected;
    } cases[] = {
        {"nothing written", {}, {}},
        {"every write read back", {{{1, 0}, true}, {{1, 1}, false}, {{4, 7}, true}}, {}},
        {"on written, off found", {{{2, 3}, true}}, {{2, 3}}},
        {"off written, on found", {{{1, 0}, false}}, {{1, 0}}},
        {"run order kept across categories",
         {{{4, 7}, false}, {{0, 0}, false}, {{2, 5}, true}, {{1, 0}, false}},
         {{4, 7}, {2, 5}, {1, 0}}},
        {"a tweak written twice is named once", {{{2, 3}, true}, {{2, 3}, true}}, {{2, 3}}},
        {"unknown tweaks are skipped",
         {{{-1, 0}, true}, {{7, 0}, true}, {{0, maxTweaksPerCategory}, true}, {{0, -1}, true}},
         {}},
    };
    for (const auto& c : cases) EXPECT_EQ(tweaks::ineffectiveWrites(c.written, probed), c.expected) << c.what;
}

TEST(IneffectiveWrites, HistoryLine) {
    EXPECT_EQ(tweaks::ineffectiveLine("2026-03-01 14:05:09", "Disable animations"),
              "[2026-03-01 14:05:09] Disable animations: did not take effect\n");
}

class VerifyAfterApply : public ::testing::Test {
protected:
    void SetUp() override { model.startUp(); }

    // Starts a run at GUI time 0 and collects it; the events of the ticks.
    std::vector<tweaks::Event> run(const std::vector<int>& categories) {
        EXPECT_TRUE(model.startApply(categories, 0.0));
        return testfake::settle(model, 1.0);
    }
    static const tweaks::Event* applyEvent(const std::vector<tweaks::Event>& events) {
        const tweaks::Event* found = nullptr;
        for (const tweaks::Event& e : events)
            if (e.kind == tweaks::EventKind::ApplyFinished) {
                EXPECT_EQ(found, nullptr) << "one ApplyFinished per run";
                found = &e;
            }
        return found;
    }

    PinnedSystem system;
    jobs::JobService jobs;
    tweaks::Model model{system, system, jobs};
};

TEST_F(VerifyAfterApply, PinnedTweaksAreNamedInTheEventAndLoggedAfterTheRunsLines) {
    // A per-tweak category and a registry-file category, each with a tweak held off, and a
    // tweak held on in a category that is not part of the run.
    system.pinned = {{{3, 2}, false}, {{5, 6}, false}, {{1, 4}, true}};
    model.startUp();
    for (int i = 0; i < 8; ++i) {
        model.setOn(3, i, true);
        model.setOn(5, i, i % 2 == 0);
    }
    model.setOn(1, 4, false); // pending, but category 1 does not run
    const std::vector<tweaks::Event> events = run({3, 5});

    const tweaks::Event* event = applyEvent(events);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->ineffective, (std::vector<TweakId>{{3, 2}, {5, 6}}));
    EXPECT_EQ(event->apply.failed, 0);
    EXPECT_EQ(event->apply.applied, 16);

    // The run's lines in one write, then the two lines in a second one.
    ASSERT_EQ(system.logWrites.size(), 2u);
    EXPECT_EQ(system.logWrites[0].second.find("did not take effect"), std::string::npos);
    EXPECT_EQ(system.logWrites[1].first, L"C:\\data\\history.log");
    EXPECT_EQ(system.logWrites[1].second, line(tweak(3, 2).name) + line(tweak(5, 6).name));
    // Written by the probe's job, after the probe after the run, never on this thread.
    const std::vector<std::string> calls = system.calls();
    const auto lastProbe = std::find(calls.rbegin(), calls.rend(), "probeAll");
    const auto lastLog = std::find(calls.rbegin(), calls.rend(), "appendLog");
    EXPECT_LT(lastLog - calls.rbegin(), lastProbe - calls.rbegin());
    ASSERT_EQ(system.logThreads.size(), 2u);
    EXPECT_NE(system.logThreads[1], std::this_thread::get_id());

    // The toggles show what the system holds.
    EXPECT_FALSE(model.isOn(3, 2));
    EXPECT_TRUE(model.isOn(1, 4));
    EXPECT_EQ(model.pendingCount(), 0);
}

TEST_F(VerifyAfterApply, RefusedWritesCountAsFailedAndAreNotListedAgain) {
    // Both refused writes leave the probe disagreeing: they are failures, not "no effect".
    system.failingTweaks = {{2, 1}};
    system.failingBatches = {6};
    system.pinned = {{{2, 5}, false}};
    model.startUp();
    for (int i = 0; i < 8; ++i) {
        model.setOn(2, i, true);
        model.setOn(6, i, true);
    }
    const std::vector<tweaks::Event> events = run({2, 6});

    const tweaks::Event* event = applyEvent(events);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->apply.failed, 9);
    EXPECT_EQ(event->ineffective, (std::vector<TweakId>{{2, 5}}));
    ASSERT_EQ(system.logWrites.size(), 2u);
    EXPECT_EQ(system.logWrites[1].second, line(tweak(2, 5).name));
}

TEST_F(VerifyAfterApply, RunThatTookEffectOrPreviewAddsNothing) {
    for (int i = 0; i < 8; ++i) model.setOn(0, i, i < 4);
    const tweaks::Event* event = nullptr;
    std::vector<tweaks::Event> events = run({0});
    event = applyEvent(events);
    ASSERT_NE(event, nullptr);
    EXPECT_TRUE(event->ineffective.empty());
    EXPECT_EQ(system.logWrites.size(), 1u); // the run's lines only

    // A preview writes nothing, so nothing is compared even where the probe is pinned against the
    // toggles.
    system.preview = true;
    system.pinned = {{{0, 0}, false}};
    model.setOn(0, 0, true);
    model.setOn(0, 1, false);
    const int probes = system.count("probeAll");
    events = run({0});
    event = applyEvent(events);
    ASSERT_NE(event, nullptr);
    EXPECT_TRUE(event->apply.dryRun);
    EXPECT_TRUE(event->ineffective.empty());
    EXPECT_EQ(system.count("probeAll"), probes + 1); // the undo snapshot only
    ASSERT_EQ(system.logWrites.size(), 2u);
    EXPECT_EQ(system.logWrites[1].second.find("did not take effect"), std::string::npos);
}

} // namespace
