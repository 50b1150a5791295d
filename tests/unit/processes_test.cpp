#include "fake_processes_system.h"
#include "support/jobs.h"
#include "tools/processes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using testfake::processRow;
using testfake::settle;
using tools::EndOutcome;
using tools::ProcessEvent;
using tools::ProcessRow;

// ---------------------------------------------------------------------------------------------
// Priority levels

TEST(ProcessPriority, ClassesReadAsTheFiveLevelsAndRealtimeShowsHigh) {
    const struct {
        std::uint32_t priorityClass;
        int level;
    } cases[] = {{0x40, 0}, {0x4000, 1},  {0x20, 2},       {0x8000, 3}, {0x80, 4}, {0x100, 4} /* realtime */,
                 {0, 2},    {0x12345, 2}, {0xFFFFFFFFu, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(tools::priorityLevelOfClass(c.priorityClass), c.level) << c.priorityClass;
}

TEST(ProcessPriority, LevelsSetTheirClassAndNeverRealtime) {
    const struct {
        int level;
        std::uint32_t priorityClass;
    } cases[] = {{0, 0x40}, {1, 0x4000}, {2, 0x20}, {3, 0x8000}, {4, 0x80}, {-1, 0x20}, {5, 0x20}};
    for (const auto& c : cases) EXPECT_EQ(tools::priorityClassOfLevel(c.level), c.priorityClass) << c.level;
    // Every level set reads back as itself.
    for (int level = 0; level <= 4; ++level)
        EXPECT_EQ(tools::priorityLevelOfClass(tools::priorityClassOfLevel(level)), level);
}

TEST(ProcessPriority, TheCycleGoesNormalHighLowAndRealtimeCyclesToLow) {
    const struct {
        int level;
        int next;
    } cases[] = {{0, 2}, {1, 2}, {2, 4}, {3, 1}, {4, 1}};
    for (const auto& c : cases) EXPECT_EQ(tools::nextPriorityLevel(c.level), c.next) << c.level;
    // Three clicks from Normal come back to Normal.
    int level = tools::priorityNormal;
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) seen.push_back(level = tools::nextPriorityLevel(level));
    EXPECT_EQ(seen, (std::vector<int>{4, 1, 2}));
    EXPECT_EQ(tools::nextPriorityLevel(tools::priorityLevelOfClass(tools::realtimePriorityClass)),
              tools::priorityLow);
}

// ---------------------------------------------------------------------------------------------
// Protected names and image names

TEST(ProcessEnding, TheThirteenProtectedNamesAreComparedExactly) {
    const char* names[] = {"system",       "registry",     "smss.exe",        "csrss.exe",
                           "wininit.exe",  "winlogon.exe", "services.exe",    "lsass.exe",
                           "svchost.exe",  "dwm.exe",      "fontdrvhost.exe", "memory compression",
                           "secure system"};
    EXPECT_EQ(std::size(tools::protectedProcessNames), 13u);
    for (const char* name : names) EXPECT_TRUE(tools::isProtectedProcessName(name)) << name;
    for (const char* name : {"SVCHOST.EXE", "svchost", "svchost.exe ", "explorer.exe", "lsass.exe.bak", "",
                             "system32", "memory"})
        EXPECT_FALSE(tools::isProtectedProcessName(name)) << name;
}

TEST(ProcessEnding, TheImageNameIsTheLowerCasedPartAfterTheLastBackslash) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"C:\\Windows\\System32\\SvcHost.EXE", "svchost.exe"},
        {"\\Device\\HarddiskVolume2\\Windows\\System32\\LSASS.exe", "lsass.exe"},
        {"C:\\Games\\Caf\xC3\x89\\Game.exe", "game.exe"},
        {"C:\\Caf\xC3\x89.EXE", "caf\xC3\x89.exe"}, // only ASCII letters change
        {"plain.exe", "plain.exe"},
        {"C:\\folder\\", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(tools::imageFileName(c.path), c.name) << c.path;
}

TEST(ProcessEnding, AnUnreadableOrProtectedImageRefuses) {
    const struct {
        const char* path;
        std::optional<EndOutcome> refusal;
    } cases[] = {
        {"", EndOutcome::NameUnknown},
        {"C:\\Windows\\System32\\svchost.exe", EndOutcome::Protected},
        {"C:\\Windows\\System32\\LSASS.EXE", EndOutcome::Protected},
        {"C:\\Windows\\System32\\dwm.exe", EndOutcome::Protected},
        {"C:\\Games\\game.exe", std::nullopt},
        {"C:\\Program Files\\Varnhold\\Varnhold.exe", std::nullopt}, // only the own process id refuses
        {"C:\\Tools\\svchost.exe.old", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tools::endRefusalForImage(tools::imageFileName(c.path)), c.refusal) << c.path;
}

TEST(ProcessEnding, ALiveProcessIsTheListedOneOnlyWithTheSameIdStartAndName) {
    const tools::ProcessIdentity listed{300, "Game.exe", 133000000000000000ull};
    const struct {
        const char* what;
        tools::ProcessIdentity live;
        bool same;
    } cases[] = {
        {"the same process", {300, "Game.exe", 133000000000000000ull}, true},
        {"the name read in another case", {300, "game.exe", 133000000000000000ull}, true},
        {"a later process with the id", {300, "Game.exe", 133000000000000001ull}, false},
        {"an earlier start", {300, "Game.exe", 132999999999999999ull}, false},
        {"another program with the id", {300, "other.exe", 133000000000000000ull}, false},
        {"a name that only starts the same", {300, "Game.exe.old", 133000000000000000ull}, false},
        {"no name read", {300, "", 133000000000000000ull}, false},
        {"another id", {301, "Game.exe", 133000000000000000ull}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(tools::isSameProcess(listed, c.live), c.same) << c.what;
    // A row whose start could not be read matches nothing, not even a live process read as 0.
    EXPECT_FALSE(tools::isSameProcess({300, "Game.exe", 0}, {300, "Game.exe", 0}));
    EXPECT_EQ(tools::identityOf(processRow(300, "Game.exe", 12, tools::priorityHigh, 77)),
              (tools::ProcessIdentity{300, "Game.exe", 77}));
}

// ---------------------------------------------------------------------------------------------
// The heaviest processes

TEST(ProcessList, SkipsIdleAndSystemSortsByMemoryAndKeepsTheCount) {
    const std::vector<ProcessRow> all = {processRow(0, "[System Process]", 9000),
                                         processRow(4, "System", 8000),
                                         processRow(100, "a.exe", 10),
                                         processRow(101, "b.exe", 300),
                                         processRow(102, "c.exe", 10),
                                         processRow(103, "d.exe", 2048.5),
                                         processRow(104, "e.exe", 0.25)};
    const auto pids = [](const std::vector<ProcessRow>& rows) {
        std::vector<std::uint32_t> out;
        for (const ProcessRow& r : rows) out.push_back(r.pid);
        return out;
    };
    // Equal sizes keep the snapshot's order.
    EXPECT_EQ(pids(tools::heaviestProcesses(all, 18)), (std::vector<std::uint32_t>{103, 101, 100, 102, 104}));
    EXPECT_EQ(pids(tools::heaviestProcesses(all, 2)), (std::vector<std::uint32_t>{103, 101}));
    EXPECT_TRUE(tools::heaviestProcesses(all, 0).empty());
    EXPECT_TRUE(tools::heaviestProcesses({}, 18).empty());
    std::vector<ProcessRow> many;
    for (std::uint32_t i = 0; i < 30; ++i) many.push_back(processRow(1000 + i, "p.exe", i));
    const std::vector<ProcessRow> top = tools::heaviestProcesses(many, tools::topProcessCount);
    ASSERT_EQ(top.size(), 18u);
    EXPECT_EQ(top.front().pid, 1029u);
    EXPECT_EQ(top.back().pid, 1012u);
}

// ---------------------------------------------------------------------------------------------
// The model with a recording system

class ProcessesModelTest : public ::testing::Test {
protected:
    ~ProcessesModelTest() override {
        system.release();
        service.shutdown(std::chrono::milliseconds(10000));
    }
    static std::vector<ProcessRow> machine() {
        return {processRow(200, "game.exe", 3000, tools::priorityNormal),
                processRow(201, "svchost.exe", 90),
                processRow(202, "LSASS.EXE", 40),
                processRow(203, "rt.exe", 30, tools::priorityHigh), // realtime reads as High
                processRow(777, "Varnhold.exe", 60, tools::priorityLow),
                processRow(204, "idle.exe", 5, tools::priorityIdle)};
    }
    // The first listing, folded in.
    void load() {
        system.with([](testfake::ProcessesSystem& s) { s.rows = machine(); });
        ASSERT_TRUE(model.refreshIfDue(now));
        settle(model);
        ASSERT_TRUE(model.listKnown());
    }
    int listings() { return system.read(&testfake::ProcessesSystem::listings); }
    std::vector<std::uint32_t> endCalls() { return system.read(&testfake::ProcessesSystem::endCalls); }

    testfake::ProcessesSystem system;
    jobs::JobService service;
    tools::ProcessesModel model{system, service};
    double now = 10;
};

TEST_F(ProcessesModelTest, TheListRefreshesAsAJobAtMostEveryTwoSeconds) {
    system.with([](testfake::ProcessesSystem& s) { s.rows = machine(); });
    EXPECT_FALSE(model.listKnown());
    system.hold();
    EXPECT_TRUE(model.refreshIfDue(now));
    EXPECT_TRUE(model.listing());
    // While it runs nothing else starts, and the rows are not there yet.
    EXPECT_FALSE(model.refreshIfDue(now + 5));
    EXPECT_TRUE(model.tick().empty());
    EXPECT_TRUE(model.rows().empty());
    system.release();
    settle(model);
    EXPECT_EQ(listings(), 1);
    EXPECT_EQ(model.rows(), tools::heaviestProcesses(machine(), 18));

    // Two seconds after the last start: not yet; just after: again.
    EXPECT_FALSE(model.refreshIfDue(now + 1));
    EXPECT_FALSE(model.refreshIfDue(now + 2));
    system.with([](testfake::ProcessesSystem& s) { s.rows = {processRow(300, "new.exe", 1)}; });
    EXPECT_TRUE(model.refreshIfDue(now + 2.01));
    settle(model);
    EXPECT_EQ(listings(), 2);
    ASSERT_EQ(model.rows().size(), 1u);
    EXPECT_EQ(model.rows()[0].name, "new.exe");
}

TEST_F(ProcessesModelTest, APriorityClickSetsTheNextLevelAndTheListRefreshesAfterIt) {
    load();
    const struct {
        std::uint32_t pid;
        int level;
    } cases[] = {{200, 4} /* Normal -> High */,
                 {203, 1} /* High (realtime) -> Low */,
                 {777, 2} /* Low -> Normal */,
                 {204, 2} /* Idle -> Normal */};
    for (const auto& c : cases) {
        system.hold();
        ASSERT_TRUE(model.cyclePriority(c.pid));
        EXPECT_TRUE(model.actionRunning(c.pid));
        // One action per row at a time.
        EXPECT_FALSE(model.cyclePriority(c.pid));
        EXPECT_FALSE(model.requestEnd(c.pid));
        system.release();
        EXPECT_TRUE(settle(model).empty());
        const ProcessRow* row = nullptr;
        for (const ProcessRow& r : model.rows())
            if (r.pid == c.pid) row = &r;
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->priority, c.level);
        // The action forces a listing at once, without waiting two seconds.
        const int before = listings();
        EXPECT_TRUE(model.refreshIfDue(now));
        settle(model);
        EXPECT_EQ(listings(), before + 1);
    }
    const std::vector<testfake::ProcessesSystem::PriorityCall> expected = {
        {200, 4}, {203, 1}, {777, 2}, {204, 2}};
    EXPECT_EQ(system.read(&testfake::ProcessesSystem::priorities), expected);
    EXPECT_FALSE(model.cyclePriority(999)); // not listed
}

TEST_F(ProcessesModelTest, APriorityThatCannotBeSetIsReportedAndTheRowKeepsItsLevel) {
    load();
    system.with([](testfake::ProcessesSystem& s) { s.priorityFails.insert(200); });
    ASSERT_TRUE(model.cyclePriority(200));
    const std::vector<ProcessEvent> events = settle(model);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, ProcessEvent::Kind::PriorityFailed);
    EXPECT_EQ(events[0].pid, 200u);
    EXPECT_EQ(events[0].name, "game.exe");
    EXPECT_EQ(model.rows()[0].priority, tools::priorityNormal);
}

TEST_F(ProcessesModelTest, ProtectedNamesAndTheOwnProcessAreRefusedWithoutAnything) {
    load();
    const struct {
        std::uint32_t pid;
        const char* name;
        EndOutcome outcome;
    } cases[] = {{201, "svchost.exe", EndOutcome::Protected},
                 {202, "LSASS.EXE", EndOutcome::Protected},
                 {777, "Varnhold.exe", EndOutcome::OwnProcess}};
    for (const auto& c : cases) {
        ASSERT_TRUE(model.requestEnd(c.pid));
        EXPECT_FALSE(model.actionRunning(c.pid));
        const std::vector<ProcessEvent> events = model.tick();
        ASSERT_EQ(events.size(), 1u) << c.name;
        EXPECT_EQ(events[0], (ProcessEvent{ProcessEvent::Kind::EndRefused, c.pid, c.name, c.outcome}));
    }
    EXPECT_TRUE(endCalls().empty());
    EXPECT_TRUE(model.tick().empty());
    EXPECT_EQ(model.rows().size(), machine().size());
}

TEST_F(ProcessesModelTest, EndsComeBackAsEndedOrRefused) {
    system.with([](testfake::ProcessesSystem& s) {
        s.rows = machine();
        s.rows.push_back(processRow(205, "renamed.exe", 3)); // the image is a protected program
        s.rows.push_back(processRow(206, "ghost.exe", 2));   // its image name cannot be read
        s.rows.push_back(processRow(207, "admin.exe", 1));   // cannot be opened without rights
        s.ends[205] = EndOutcome::Protected;
        s.ends[206] = EndOutcome::NameUnknown;
        s.ends[207] = EndOutcome::Failed;
    });
    ASSERT_TRUE(model.refreshIfDue(now));
    settle(model);
    const struct {
        std::uint32_t pid;
        const char* name;
        ProcessEvent::Kind kind;
        EndOutcome outcome;
    } cases[] = {{200, "game.exe", ProcessEvent::Kind::Ended, EndOutcome::Ended},
                 {205, "renamed.exe", ProcessEvent::Kind::EndRefused, EndOutcome::Protected},
                 {206, "ghost.exe", ProcessEvent::Kind::EndRefused, EndOutcome::NameUnknown},
                 {207, "admin.exe", ProcessEvent::Kind::EndRefused, EndOutcome::Failed}};
    for (const auto& c : cases) {
        ASSERT_TRUE(model.requestEnd(c.pid));
        const std::vector<ProcessEvent> events = settle(model);
        ASSERT_EQ(events.size(), 1u) << c.name;
        EXPECT_EQ(events[0], (ProcessEvent{c.kind, c.pid, c.name, c.outcome}));
    }
    EXPECT_EQ(endCalls(), (std::vector<std::uint32_t>{200, 205, 206, 207}));
    // The next listing no longer has the ended process.
    model.refreshIfDue(now);
    settle(model);
    for (const ProcessRow& r : model.rows()) EXPECT_NE(r.pid, 200u);
}

// The listed process ended and another took its id before the click: the action goes to the
// listed process only, so it is refused and the new process keeps its priority and runs on.
TEST_F(ProcessesModelTest, AnActionOnARowWhoseProcessWasReplacedIsRefusedAndTouchesNothing) {
    const struct {
        const char* what;
        ProcessRow replacement;
    } cases[] = {
        {"the same program started again", processRow(200, "game.exe", 2500, tools::priorityNormal, 2)},
        {"another program", processRow(200, "other.exe", 2500)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        load();
        const ProcessRow listed = model.rows()[0];
        ASSERT_EQ(listed.pid, 200u);
        system.with([&](testfake::ProcessesSystem& s) {
            s.actedOn.clear();
            s.rows[0] = c.replacement;
        });

        ASSERT_TRUE(model.cyclePriority(200));
        std::vector<ProcessEvent> events = settle(model);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0],
                  (ProcessEvent{ProcessEvent::Kind::PriorityFailed, 200, "game.exe", EndOutcome::Failed}));
        ASSERT_TRUE(model.requestEnd(200));
        events = settle(model);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0],
                  (ProcessEvent{ProcessEvent::Kind::EndRefused, 200, "game.exe", EndOutcome::NotListed}));

        // Both actions named the listed process, and the one now behind the id is as it was.
        const std::vector<tools::ProcessIdentity> expected(2, tools::identityOf(listed));
        EXPECT_EQ(system.read(&testfake::ProcessesSystem::actedOn), expected);
        const std::vector<ProcessRow> machineNow = system.read(&testfake::ProcessesSystem::rows);
        ASSERT_FALSE(machineNow.empty());
        EXPECT_EQ(machineNow[0], c.replacement);
    }
}

TEST_F(ProcessesModelTest, AListingTakenBeforeAnActionCameBackIsDroppedForAFreshOne) {
    load();
    system.holdListings();
    ASSERT_TRUE(model.refreshIfDue(now + 3));
    // The listing has taken the rows (game.exe at Normal) before the change is made.
    for (int i = 0; i < 10000 && listings() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(listings(), 2);
    ASSERT_TRUE(model.cyclePriority(200));
    for (int i = 0; i < 10000 && model.actionsRunning() > 0; ++i) {
        EXPECT_TRUE(model.tick().empty());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(model.actionsRunning(), 0);
    EXPECT_EQ(model.rows()[0].priority, tools::priorityHigh);
    // The stale listing (Normal) comes back after the change: it is dropped and a new one is due.
    system.release();
    settle(model);
    EXPECT_EQ(model.rows()[0].priority, tools::priorityHigh);
    EXPECT_TRUE(model.refreshIfDue(now + 3));
    settle(model);
    EXPECT_EQ(model.rows()[0].priority, tools::priorityHigh);
    EXPECT_EQ(listings(), 3);
}

} // namespace
