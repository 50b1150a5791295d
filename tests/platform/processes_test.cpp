// Processes and game mode against the prefix's real processes: children started by the test from
// copies of runner_child.exe (built next to this test) under names of the test's choosing, so one
// can pass for svchost.exe or a game. Every child is ended at the end of its test. tools.ini is a
// file of a temporary folder.
#include "tools/game_mode.h"
#include "tools/processes.h"

#include "platform_test_support.h"
#include "support/ascii.h"
#include "support/jobs.h"

#include <windows.h>

#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::TempFolder;
using tools::EndOutcome;
using tools::ProcessRow;

// A copy of runner_child.exe named `name` in its own folder, started sleeping for a minute; ended
// (if still running) at the end of its scope.
class Child {
public:
    Child(const TempFolder& folder, const std::wstring& name) {
        path = folder.file(name);
        if (!CopyFileW((testsupport::exeFolder() + L"\\runner_child.exe").c_str(), path.c_str(), FALSE)) {
            ADD_FAILURE() << "cannot copy runner_child.exe: " << GetLastError();
            return;
        }
        std::wstring line = L"\"" + path + L"\" sleep 60000";
        // No handles inherited and no console: under Wine the console host started for a hidden
        // console child outlives it and keeps the test's output pipes open, and the test runner
        // then waits for it.
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi = {};
        const BOOL started = CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE,
                                            DETACHED_PROCESS, nullptr, folder.path.c_str(), &si, &pi);
        if (!started) {
            ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
            return;
        }
        CloseHandle(pi.hThread);
        process = pi.hProcess;
        pid = pi.dwProcessId;
    }
    ~Child() {
        if (!process) return;
        if (running()) {
            TerminateProcess(process, 99);
            WaitForSingleObject(process, 5000);
        }
        CloseHandle(process);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool running() const { return process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }
    DWORD exitCode() const {
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        return code;
    }

    std::wstring path;
    HANDLE process = nullptr;
    DWORD pid = 0;
};

std::wstring uniqueName(const std::wstring& stem) {
    return stem + std::to_wstring(GetCurrentProcessId()) + L".exe";
}
std::string narrow(const std::wstring& ascii) {
    return std::string(ascii.begin(), ascii.end());
}

// Every listed process (not only the heaviest eighteen: the prefix may run more).
std::optional<ProcessRow> listed(DWORD pid) {
    for (const ProcessRow& r : tools::listTopProcesses(100000))
        if (r.pid == pid) return r;
    return std::nullopt;
}

// Polls (about 10 s at most) until `done` holds.
template <class Done> bool eventually(Done&& done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// The identity of the child's row as the listing gives it (empty when it is not listed).
tools::ProcessIdentity listedIdentity(DWORD pid) {
    std::optional<ProcessRow> row;
    eventually([&] { return (row = listed(pid)).has_value(); });
    return row ? tools::identityOf(*row) : tools::ProcessIdentity{};
}

DWORD priorityClassOf(const Child& child) {
    return GetPriorityClass(child.process);
}

bool inSnapshot(DWORD pid) {
    const std::unique_ptr<tools::ProcessesSystem> system = tools::makeProcessesSystem(L"C:\\unused.ini");
    for (const tools::SnapshotEntry& e : system->processSnapshot())
        if (e.pid == pid) return true;
    return false;
}

TEST(Processes, AChildAppearsInTheListWithItsNameAndTheListIsTheHeaviestEighteen) {
    TempFolder folder(L"VarnholdProcesses");
    const std::wstring name = uniqueName(L"VhChild_");
    Child child(folder, name);
    ASSERT_NE(child.pid, 0u);
    std::optional<ProcessRow> row;
    ASSERT_TRUE(eventually([&] { return (row = listed(child.pid)).has_value(); }));
    EXPECT_EQ(row->name, narrow(name));
    EXPECT_GT(row->memoryMb, 0.1);
    EXPECT_LT(row->memoryMb, 1024);
    EXPECT_EQ(row->priority, tools::priorityNormal);
    // Its start, read on the creator's handle, tells it from a later process with its id.
    FILETIME created = {}, exited = {}, kernel = {}, user = {};
    ASSERT_TRUE(GetProcessTimes(child.process, &created, &exited, &kernel, &user));
    EXPECT_EQ(row->creationTime,
              (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime);
    EXPECT_NE(row->creationTime, 0u);

    const std::vector<ProcessRow> top = tools::listTopProcesses(tools::topProcessCount);
    EXPECT_FALSE(top.empty());
    EXPECT_LE(top.size(), 18u);
    for (std::size_t i = 0; i < top.size(); ++i) {
        EXPECT_FALSE(tools::isSkippedProcessId(top[i].pid));
        if (i > 0) {
            EXPECT_GE(top[i - 1].memoryMb, top[i].memoryMb);
        }
    }
    // The snapshot of game mode holds it too, under the same name.
    const std::unique_ptr<tools::ProcessesSystem> system =
        tools::makeProcessesSystem(folder.file(L"tools.ini"));
    bool found = false;
    for (const tools::SnapshotEntry& e : system->processSnapshot())
        if (e.pid == child.pid) found = e.name == narrow(name);
    EXPECT_TRUE(found);
    EXPECT_EQ(system->currentProcessId(), GetCurrentProcessId());
}

// The row's memory is the working set the system reports for the process, in MiB: read on the
// test's own handle just before and just after the listing (the sleeping child hardly moves).
TEST(Processes, TheMemoryShownIsTheWorkingSetInMebibytes) {
    TempFolder folder(L"VarnholdProcesses");
    Child child(folder, uniqueName(L"VhMemory_"));
    ASSERT_NE(child.pid, 0u);
    ASSERT_TRUE(eventually([&] { return listed(child.pid).has_value(); }));
    const auto workingSet = [&] {
        PROCESS_MEMORY_COUNTERS counters = {};
        counters.cb = sizeof(counters);
        EXPECT_TRUE(K32GetProcessMemoryInfo(child.process, &counters, sizeof(counters)));
        return static_cast<double>(counters.WorkingSetSize);
    };
    const double before = workingSet();
    const std::optional<ProcessRow> row = listed(child.pid);
    const double after = workingSet();
    ASSERT_TRUE(row.has_value());
    ASSERT_GT(before, 1048576.0); // a process holds more than 1 MiB, so the unit shows
    const double low = std::min(before, after) / 1048576.0, high = std::max(before, after) / 1048576.0;
    EXPECT_GE(row->memoryMb, low * 0.995) << before << " " << after;
    EXPECT_LE(row->memoryMb, high * 1.005) << before << " " << after;
}

TEST(Processes, ASetPriorityReadsBack) {
    TempFolder folder(L"VarnholdProcesses");
    Child child(folder, uniqueName(L"VhPriority_"));
    const tools::ProcessIdentity identity = listedIdentity(child.pid);
    ASSERT_EQ(identity.pid, child.pid);
    for (const int level : {tools::priorityHigh, tools::priorityLow, tools::priorityAbove,
                            tools::priorityIdle, tools::priorityNormal}) {
        ASSERT_TRUE(tools::setProcessPriority(identity, level)) << level;
        EXPECT_TRUE(eventually([&] {
            const std::optional<ProcessRow> row = listed(child.pid);
            return row && row->priority == level;
        })) << level;
    }
    // Game mode's boost goes by the id.
    ASSERT_TRUE(tools::setProcessPriority(child.pid, tools::priorityHigh));
    EXPECT_TRUE(eventually([&] { return priorityClassOf(child) == HIGH_PRIORITY_CLASS; }));
    // A process that does not exist cannot be set.
    EXPECT_FALSE(tools::setProcessPriority(0xFFFFFFF0u, tools::priorityHigh));
    EXPECT_FALSE(
        tools::setProcessPriority(tools::ProcessIdentity{0xFFFFFFF0u, "x.exe", 1}, tools::priorityHigh));
}

// Windows reuses the id of an ended process; the listing's row then names a process that is no
// longer there. A row whose start or name differs from the live process with its id stands for
// that case: nothing is done to the live process.
TEST(Processes, ARowThatIsNotTheLiveProcessWithItsIdIsRefusedAndTheProcessLeftAlone) {
    TempFolder folder(L"VarnholdProcesses");
    const std::wstring name = uniqueName(L"VhListed_");
    Child child(folder, name);
    const tools::ProcessIdentity identity = listedIdentity(child.pid);
    ASSERT_EQ(identity.pid, child.pid);
    ASSERT_NE(identity.creationTime, 0u);
    // Give the new child a moment before its priority is read (right after the start it may read
    // Normal once whatever was set).
    ASSERT_TRUE(eventually([&] { return priorityClassOf(child) == NORMAL_PRIORITY_CLASS; }));

    const struct {
        const char* what;
        tools::ProcessIdentity row;
    } cases[] = {
        {"started later", {child.pid, identity.name, identity.creationTime + 1}},
        {"started earlier", {child.pid, identity.name, identity.creationTime - 10000000}},
        {"another program", {child.pid, "other.exe", identity.creationTime}},
        {"start unread", {child.pid, identity.name, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(tools::setProcessPriority(c.row, tools::priorityHigh));
        EXPECT_EQ(priorityClassOf(child), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
        EXPECT_EQ(tools::endProcess(c.row), EndOutcome::NotListed);
        EXPECT_TRUE(child.running());
    }
    // The row's own identity (the name in any case) acts.
    tools::ProcessIdentity sameInOtherCase = identity;
    sameInOtherCase.name = ascii::lowered(identity.name);
    ASSERT_TRUE(tools::setProcessPriority(sameInOtherCase, tools::priorityLow));
    EXPECT_TRUE(eventually([&] { return priorityClassOf(child) == BELOW_NORMAL_PRIORITY_CLASS; }));
    EXPECT_EQ(tools::endProcess(identity), EndOutcome::Ended);
    EXPECT_EQ(WaitForSingleObject(child.process, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(child.exitCode(), 1u);
}

// A listed child that has ended: while its creator still holds a handle the id still opens (an
// ended process object), and once that handle is closed it opens no more. Neither is reported as
// a priority set or a process ended.
TEST(Processes, AListedChildThatEndedIsNotActedOn) {
    TempFolder folder(L"VarnholdProcesses");
    Child child(folder, uniqueName(L"VhEnded_"));
    const tools::ProcessIdentity identity = listedIdentity(child.pid);
    ASSERT_EQ(identity.pid, child.pid);
    ASSERT_TRUE(TerminateProcess(child.process, 7));
    ASSERT_EQ(WaitForSingleObject(child.process, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    ASSERT_TRUE(eventually([&] { return !inSnapshot(child.pid); }));

    EXPECT_FALSE(tools::setProcessPriority(identity, tools::priorityHigh));
    EXPECT_EQ(tools::endProcess(identity), EndOutcome::NotListed);
    EXPECT_EQ(child.exitCode(), 7u);

    CloseHandle(child.process);
    child.process = nullptr;
    ASSERT_TRUE(eventually([&] {
        HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, identity.pid);
        if (h) CloseHandle(h);
        return h == nullptr;
    }));
    EXPECT_FALSE(tools::setProcessPriority(identity, tools::priorityHigh));
    EXPECT_EQ(tools::endProcess(identity), EndOutcome::Failed);
}

TEST(Processes, EndingAChildEndsIt) {
    TempFolder folder(L"VarnholdProcesses");
    Child child(folder, uniqueName(L"VhEnd_"));
    const tools::ProcessIdentity identity = listedIdentity(child.pid);
    ASSERT_EQ(identity.pid, child.pid);
    EXPECT_EQ(tools::endProcess(identity), EndOutcome::Ended);
    // Confirmed through the creator's handle and a new snapshot (not the handle that ended it).
    EXPECT_EQ(WaitForSingleObject(child.process, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(child.exitCode(), 1u);
    EXPECT_TRUE(eventually([&] { return !inSnapshot(child.pid); }));
    EXPECT_FALSE(listed(child.pid).has_value());
}

TEST(Processes, ProtectedImagesAndTheOwnProcessAreRefused) {
    TempFolder folder(L"VarnholdProcesses");
    Child svchost(folder, L"svchost.exe");
    TempFolder other(L"VarnholdProcesses");
    Child lsass(other, L"LSASS.EXE");
    ASSERT_TRUE(eventually([&] { return listed(svchost.pid) && listed(lsass.pid); }));
    EXPECT_EQ(tools::endProcess(listedIdentity(svchost.pid)), EndOutcome::Protected);
    EXPECT_EQ(tools::endProcess(listedIdentity(lsass.pid)), EndOutcome::Protected);
    EXPECT_EQ(tools::endProcess({GetCurrentProcessId(), "platform_tests.exe", 1}), EndOutcome::OwnProcess);
    EXPECT_TRUE(svchost.running());
    EXPECT_TRUE(lsass.running());
}

TEST(GameModePlatform, ToolsIniIsAbsentThenWrittenAndReadBack) {
    TempFolder folder(L"VarnholdGameMode");
    const std::wstring ini = folder.file(L"tools.ini");
    const std::unique_ptr<tools::ProcessesSystem> system = tools::makeProcessesSystem(ini);
    EXPECT_EQ(system->loadGameModeSettings(), (tools::GameModeSettings{false, ""}));
    {
        jobs::JobService service;
        tools::GameMode game(*system, service);
        game.loadSettingsOnce();
        EXPECT_FALSE(game.enabled());
        EXPECT_EQ(game.listText(), tools::defaultGameList);
    }

    const tools::GameModeSettings written{true, "Caf\xC3\xA9.exe, game.exe"};
    ASSERT_TRUE(system->saveGameModeSettings(written));
    EXPECT_EQ(system->loadGameModeSettings(), written);
    const std::string text = testsupport::readFile(ini);
    EXPECT_NE(text.find("[tools]"), std::string::npos) << text;
    EXPECT_NE(text.find("gameMode=1"), std::string::npos) << text;
    ASSERT_TRUE(system->saveGameModeSettings({false, "x.exe"}));
    EXPECT_EQ(system->loadGameModeSettings(), (tools::GameModeSettings{false, "x.exe"}));

    // The model's delayed save reaches the file.
    jobs::JobService service;
    tools::GameMode game(*system, service);
    game.loadSettingsOnce();
    game.setEnabled(true, 5.0);
    for (int i = 0; i < 10000 && (game.pendingSaveAt() >= 0 || game.saving()); ++i) {
        game.tick(5.5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    service.shutdown(std::chrono::milliseconds(10000));
    EXPECT_EQ(system->loadGameModeSettings(), (tools::GameModeSettings{true, "x.exe"}));
}

TEST(GameModePlatform, AWatchedChildIsBoostedToHighAndTheOthersTrimmed) {
    TempFolder folder(L"VarnholdGameMode");
    const std::wstring name = uniqueName(L"VhGame_");
    Child child(folder, name);
    ASSERT_TRUE(eventually([&] { return listed(child.pid).has_value(); }));
    const std::unique_ptr<tools::ProcessesSystem> system =
        tools::makeProcessesSystem(folder.file(L"tools.ini"));
    jobs::JobService service;
    tools::GameMode game(*system, service);
    game.loadSettingsOnce();
    std::string list = "other.exe, " + narrow(name);
    std::snprintf(game.listBuffer(), game.listCapacity(), "%s", list.c_str());
    game.checkListBuffer(1.0);
    game.setEnabled(true, 1.0);

    std::vector<tools::GameModeEvent> events;
    for (int i = 0; i < 10000 && (events.empty() || game.boostsRunning() > 0 || game.searching()); ++i) {
        for (tools::GameModeEvent& e : game.tick(4.5)) events.push_back(e);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0],
              (tools::GameModeEvent{tools::GameModeEvent::Kind::Boosted, ascii::lowered(narrow(name))}));
    EXPECT_EQ(game.boostedPid(), child.pid);
    EXPECT_TRUE(eventually([&] {
        const std::optional<ProcessRow> row = listed(child.pid);
        return row && row->priority == tools::priorityHigh;
    }));
    EXPECT_GT(system->trimOtherWorkingSets(child.pid), 0);

    // The game ends: the next run says so.
    ASSERT_EQ(tools::endProcess(listedIdentity(child.pid)), EndOutcome::Ended);
    ASSERT_EQ(WaitForSingleObject(child.process, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    ASSERT_TRUE(eventually([&] { return !inSnapshot(child.pid); }));
    events.clear();
    for (int i = 0; i < 10000 && (events.empty() || game.searching()); ++i) {
        for (tools::GameModeEvent& e : game.tick(8.0)) events.push_back(e);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, tools::GameModeEvent::Kind::GameClosed);
    EXPECT_FALSE(game.boosting());
    service.shutdown(std::chrono::milliseconds(10000));
}

} // namespace
