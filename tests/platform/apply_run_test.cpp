// Apply runs of the tweaks model against the real (Wine) registry, commands, backup store and
// history log, with the real system side (counting its calls) and the job service. The data folder
// lives under a temporary APPDATA set before anything asks for it, so each test must run in its
// own process (as ctest runs them); the restore-point rule is checked in apply_child.exe.
#include "support/data_folder.h"
#include "storage/settings.h"
#include "support/text.h"
#include "tweaks/apply_plan.h"
#include "tweaks/apply_run.h"
#include "registry/backup_store.h"
#include "tweaks/catalogue.h"
#include "tweaks/probes.h"
#include "registry/reg_text.h"
#include "tweaks/tweak_actions.h"
#include "tweaks/tweak_table.h"
#include "tweaks/tweaks_model.h"
#include "tweaks/tweaks_system.h"
#include "ui/toasts.h"
#include "ui/tweak_texts.h"

#include "platform_test_support.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using testsupport::environmentWith;
using testsupport::exeFolder;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::runChild;

// ---- a temporary data folder for the whole process ----

testsupport::TempFolder& appDataFolder() {
    // The folder is a function-local static, so the path SetUp puts into APPDATA and the path it
    // then expects history.log under are the same one for the whole process.
    static testsupport::TempFolder folder(L"varnhold_apply_");
    return folder;
}

// ---- the real system with counters (and a switch to fail every import) ----

class CountingSystem : public tweaks::WindowsSystem {
public:
    bool createRestorePoint(const std::wstring& description) noexcept override {
        // The count goes up before the call is forwarded, so it holds attempts, whether or not the
        // real call succeeds.
        ++restoreCalls;
        return WindowsSystem::createRestorePoint(description);
    }
    bool applyTweak(int category, int index, bool on) noexcept override {
        ++tweakCalls;
        return WindowsSystem::applyTweak(category, index, on);
    }
    bool applyRegBatch(int category, const bool* states, int count) noexcept override {
        ++batchCalls;
        // With failImports set the call is still counted but never reaches the registry, so a test
        // sees a failed import that changed nothing.
        return failImports ? false : WindowsSystem::applyRegBatch(category, states, count);
    }

    // Atomics, because a run's task works off the test's thread while the test sets the switch and
    // reads the counts.
    std::atomic<int> restoreCalls{0}, tweakCalls{0}, batchCalls{0};
    std::atomic<bool> failImports{false};
};

// ---- registry snapshots of the keys a category touches ----

using KeyId = std::pair<HKEY, std::wstring>;

// Collects the keys from both sources a tweak can have, the value table and the registry payload
// texts. The set folds together keys that several tweaks share. An index without an action or a
// payload adds nothing.
std::set<KeyId> keysOf(int category) {
    std::set<KeyId> keys;
    for (int i = 0; i < 8; ++i) {
        if (const tweaktable::TweakAction* action = tweaktable::tweakAction(category, i)) {
            for (int v = 0; v < action->valueCount; ++v) {
                const tweaktable::ValueWrite& w = action->values[v];
                const std::u16string subKey = w.subKey;
                // Copying char16_t to wchar_t unit by unit loses nothing here, as both are 16 bits
                // wide on Windows.
                keys.insert({w.root == RegRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                             std::wstring(subKey.begin(), subKey.end())});
            }
        }
        // The on and the off payload are both read, since one may name a key the other does not.
        for (bool on : {false, true}) {
            const char* payload = regPayload(category, i, on);
            if (!payload) continue;
            for (const regtext::NamedValue& named : regtext::namedValues(payload))
                keys.insert(
                    {named.localMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, toUtf16(named.subKey)});
        }
    }
    return keys;
}

// Every value of every key: name -> type and bytes; a missing key is one "<missing>" entry.
using Snapshot = std::map<std::wstring, std::pair<DWORD, std::vector<BYTE>>>;

// Two snapshots are equal only if names, types and bytes all match. An existing key without values
// adds no entry while an absent key adds "<missing>", so even the creation of an empty key shows
// up as a difference.
Snapshot snapshot(const std::set<KeyId>& keys) {
    Snapshot out;
    for (const KeyId& id : keys) {
        const std::wstring prefix =
            (id.first == HKEY_LOCAL_MACHINE ? L"HKLM\\" : L"HKCU\\") + id.second + L"|";
        HKEY key = nullptr;
        if (RegOpenKeyExW(id.first, id.second.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
            out[prefix + L"<missing>"] = {};
            continue;
        }
        for (DWORD index = 0;; ++index) {
            // A registry value name has at most 16383 characters, so this buffer also has room for
            // the terminator.
            wchar_t name[16384];
            DWORD nameLength = 16384, type = 0, size = 0;
            // The first call passes no data buffer and only learns the name, type and size. Any
            // result but success, normally the end of the values, leaves the loop.
            if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
                break;
            std::vector<BYTE> data(size);
            // The length is both input and output: the first call replaced the capacity with the
            // name's length without its terminator. Left that way, the second call would find the
            // buffer too short.
            nameLength = 16384;
            RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data.data(), &size);
            out[prefix + std::wstring(name, nameLength)] = {type, data};
        }
        RegCloseKey(key);
    }
    return out;
}

// ---- helpers ----

std::vector<std::string> logLines() {
    std::vector<std::string> lines;
    std::istringstream in(readFile(historyLogPath()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Waits (wall clock) until history.log holds `count` lines: the task writes them just before it
// returns. The GUI clock the run is measured by is the test's own.
void waitForLog(std::size_t count) {
    // At most 600 waits of 50 ms, about 30 seconds, before the count is checked.
    for (int i = 0; i < 600 && logLines().size() < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(logLines().size(), count);
    // The last line is written shortly before the task returns. The pause lets it finish, so that
    // a following poll which still finds the run in progress does so because of the GUI time and
    // not because of unfinished work.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// "[YYYY-MM-DD hh:mm:ss] " of a line.
std::string stampOf(const std::string& line) {
    // 22 characters are the opening bracket, 19 for date and time, the closing bracket and a
    // blank. A shorter line gives an empty stamp.
    return line.size() >= 22 ? line.substr(0, 22) : std::string();
}

// Two clocks are at work in these tests. The GUI time is a plain number each test hands to
// startApply and tick, and it decides when a finished run may be collected. The wall clock only
// serves to wait for the task. A test can therefore check the busy time exactly, however fast the
// machine is.
class ApplyRunTest : public ::testing::Test {
protected:
    // The frame driver's step at GUI time `now`: the model's tick and its toasts.
    void pollApplyJob(double now) { tweakui::tick(model, now); }
    // Polls at the given GUI time until the run has been collected (wall-clock guard only).
    void collectAt(double now) {
        // The GUI time stays fixed while the loop waits for the task, so `now` must already lie
        // past the busy time of the run, or the loop runs out after about 30 seconds and the
        // assertion fails.
        for (int i = 0; i < 600 && model.applyRunning(); ++i) {
            pollApplyJob(now);
            if (model.applyRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_FALSE(model.applyRunning());
    }
    std::vector<bool> toggles(int category) {
        std::vector<bool> out;
        for (int i = 0; i < tweakCount(category); ++i) out.push_back(model.isOn(category, i));
        return out;
    }

    void SetUp() override {
        // This has to come before the first call that asks for the data folder, because the folder
        // is fixed from then on. The next check stops the test if something asked earlier.
        ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", appDataFolder().path.c_str()));
        ASSERT_EQ(historyLogPath(), appDataFolder().path + L"\\Varnhold\\history.log")
            << "the data folder was fixed before this test: run it in its own process";
        settings().notifications = true;
        settings().dryRun = false;
        clearToasts();
        model.startUp();
    }
    void TearDown() override {
        // A GUI time far beyond any busy time collects a run that a test left behind, for instance
        // after a failed assertion. The remaining jobs are then drained before the originals go
        // back, so no task is still writing during the restore.
        collectAt(1e9);
        while (model.jobsInFlight()) {
            pollApplyJob(1e9);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        restoreAllOriginals(); // leave the prefix as it was
        settings().dryRun = false;
        clearToasts();
    }

    // The order of these members matters: the model is built from the system and the job service,
    // so it is declared after them and destroyed before them.
    CountingSystem system;
    jobs::JobService jobs;
    tweaks::Model model{system, system, jobs};
    std::atomic<int>& restoreCalls = system.restoreCalls;
    std::atomic<int>& tweakCalls = system.tweakCalls;
    std::atomic<int>& batchCalls = system.batchCalls;
    std::atomic<bool>& failImports = system.failImports;
};

TEST_F(ApplyRunTest, PreviewWritesNothingLogsEverythingAndKeepsTheChoices) {
    settings().dryRun = true;
    std::vector<std::vector<unsigned char>> probed(2);
    const int categories[] = {3, 4};
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 8; ++i) {
            const bool state = probeTweak(categories[k], i);
            probed[static_cast<std::size_t>(k)].push_back(state ? 1 : 0);
            // All 16 toggles now differ from the probed state, which is where the 16 pending
            // changes below come from.
            model.setOn(categories[k], i, !state); // a real run would change every tweak
        }
    std::set<KeyId> keys = keysOf(3);
    keys.merge(keysOf(4));
    ASSERT_FALSE(keys.empty());
    const Snapshot before = snapshot(keys);
    const int pendingBefore = model.pendingCount();
    ASSERT_EQ(pendingBefore, 16);
    const std::vector<bool> visualBefore = toggles(3), gamesBefore = toggles(4);

    model.startApply({3, 4}, 10.0);
    EXPECT_TRUE(model.applyRunning());
    waitForLog(16);
    // Only 0.3 s of GUI time have passed since the start at 10.0. All 16 lines are in the log, yet
    // the run still counts as running and shows no toast; at 11.0 it is collected.
    pollApplyJob(10.3);
    EXPECT_TRUE(model.applyRunning());
    EXPECT_EQ(toastCount(), 0);
    collectAt(11.0);

    EXPECT_EQ(snapshot(keys), before);
    EXPECT_EQ(tweakCalls.load(), 0);
    EXPECT_EQ(batchCalls.load(), 0);
    EXPECT_EQ(restoreCalls.load(), 0);
    EXPECT_FALSE(fileExists(dataFolder() + L"\\backup.dat"));
    EXPECT_EQ(backupEntryCount(), 0);
    EXPECT_EQ(toggles(3), visualBefore);
    EXPECT_EQ(toggles(4), gamesBefore);
    EXPECT_EQ(model.pendingCount(), pendingBefore);
    EXPECT_TRUE(model.undoAvailable(3));
    EXPECT_TRUE(model.undoAvailable(4));
    EXPECT_FALSE(model.undoAvailable(5));
    // Undo holds the states probed before the toggles were flipped, not the choices the run was
    // started with.
    EXPECT_EQ(model.undoSnapshot(3), probed[0]);
    EXPECT_EQ(model.undoSnapshot(4), probed[1]);

    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue()[0].kind, toastInformation);
    EXPECT_EQ(toastQueue()[0].title, "Preview mode");
    EXPECT_EQ(toastQueue()[0].body, "Nothing was written. See the history log.");

    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 16u);
    // Lines come in the order of the categories given, eight each: n = 11 is category 4, tweak 3.
    // All share the first line's stamp. As a preview keeps the choices, isOn still tells what each
    // line must say.
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const int category = n < 8 ? 3 : 4;
        const int i = static_cast<int>(n % 8);
        EXPECT_EQ(stampOf(lines[n]), stampOf(lines[0]));
        EXPECT_EQ(lines[n].substr(22), std::string("[DRY-RUN] ") + categoryLogName(category) + " / " +
                                           tweak(category, i).name +
                                           (model.isOn(category, i) ? " -> ON" : " -> OFF"));
    }
}

TEST_F(ApplyRunTest, RealRunWritesProbesAgainAndToastsAfterTheBusyTime) {
    // Five of the eight are on, which is the number the toast text must give.
    const std::vector<bool> wanted = {true, false, true, true, false, true, false, true};
    for (int i = 0; i < 8; ++i) model.setOn(3, i, wanted[static_cast<std::size_t>(i)]);
    model.setOn(2, 2, !model.lastProbed(2, 2)); // a pending change outside the run is discarded
    // No real count is negative, so -1 still being there before collection proves that the count
    // is only updated when the run is collected.
    setActiveTweakCount(-1);

    model.startApply({3}, 100.0);
    waitForLog(8);
    // In doubles 100.6 - 100.0 comes out just under 0.6, so this poll is on the near side of the
    // limit and the one at 100.61 is past it.
    pollApplyJob(100.6); // the run is done, but not more than 0.6 s have passed
    EXPECT_TRUE(model.applyRunning());
    EXPECT_EQ(toastCount(), 0);
    EXPECT_EQ(activeTweakCount(), -1);
    collectAt(100.61);

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(probeTweak(3, i), wanted[static_cast<std::size_t>(i)]) << "Visual " << i;
    for (int c = 0; c < tweakCategoryCount; ++c)
        for (int i = 0; i < tweakCount(c); ++i)
            EXPECT_EQ(model.isOn(c, i), model.lastProbed(c, i)) << c << "/" << i;
    EXPECT_EQ(model.pendingCount(), 0);
    EXPECT_EQ(activeTweakCount(), model.countOn());
    // This category goes through applyTweak once for each tweak, those switched off included.
    EXPECT_EQ(tweakCalls.load(), 8);
    EXPECT_GT(backupEntryCount(), 0);
    EXPECT_TRUE(fileExists(dataFolder() + L"\\backup.dat"));

    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue()[0].kind, toastSuccess);
    EXPECT_EQ(toastQueue()[0].title, "Tweaks applied");
    EXPECT_EQ(toastQueue()[0].body, std::to_string(5) + " tweaks active - restart recommended");

    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        const std::string& line = lines[static_cast<std::size_t>(i)];
        EXPECT_EQ(stampOf(line), stampOf(lines[0]));
        EXPECT_EQ(line.substr(22), std::string("Visual / ") + tweak(3, i).name +
                                       (wanted[static_cast<std::size_t>(i)] ? " -> ON" : " -> OFF"));
    }
    EXPECT_EQ(lines[0][0], '[');
    EXPECT_EQ(lines[0][20], ']');
}

TEST_F(ApplyRunTest, FailedImportMarksTheWholeCategory) {
    failImports = true;
    // Tweaks 0 to 2 are wanted on and 3 to 7 off.
    for (int i = 0; i < 8; ++i) model.setOn(4, i, i < 3);
    model.startApply({4}, 0.0);
    collectAt(1.0);

    // One batch call carries all eight tweaks, so its single result marks all eight lines as
    // failed, also those switched off. The toast's 3 counts the tweaks chosen as on, although none
    // was written.
    EXPECT_EQ(batchCalls.load(), 1);
    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        const std::string& line = lines[static_cast<std::size_t>(i)];
        EXPECT_EQ(line.substr(22),
                  std::string("Games / ") + tweak(4, i).name + (i < 3 ? " -> ON" : " -> OFF") + "  FAILED");
    }
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue()[0].kind, toastWarning);
    EXPECT_EQ(toastQueue()[0].body, "3 tweaks active (8 need admin) - restart recommended");
    // Nothing was imported, so the toggles fall back to what the system holds.
    EXPECT_EQ(model.pendingCount(), 0);
}

TEST_F(ApplyRunTest, MissingPowercfgFailsTheUltimatePowerPlan) {
    // Every toggle is set to its probed state first, so that the power plan is the only change
    // asked for. The run still logs all eight tweaks.
    for (int i = 0; i < 8; ++i) model.setOn(0, i, model.lastProbed(0, i));
    model.setOn(0, 0, true); // powercfg does not exist here
    model.startApply({0}, 0.0);
    collectAt(1.0);

    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0].substr(22), "Performance / Ultimate power plan -> ON  FAILED");
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue()[0].kind, toastWarning);
    // Only the end of the text is compared, because the test does not fix how many of the other
    // tweaks fail in this prefix.
    EXPECT_NE(toastQueue()[0].body.find(" need admin) - restart recommended"), std::string::npos);
    EXPECT_FALSE(model.isOn(0, 0)); // shows the old state again
}

TEST_F(ApplyRunTest, StartingWhileARunIsInProgressDoesNothing) {
    model.startApply({3}, 0.0);
    // The first run has not been collected yet, so this call is dropped whole: no second set of
    // log lines, no second toast and no undo for category 2.
    model.startApply({3, 2}, 0.1);
    collectAt(1.0);
    EXPECT_EQ(logLines().size(), 8u);
    EXPECT_EQ(toastCount(), 1);
    EXPECT_FALSE(model.undoAvailable(2));
}

TEST_F(ApplyRunTest, HistoryLogAppendsAndStartingClearsApplyAllPending) {
    model.loadPreset(TweakPreset::Safe);
    EXPECT_TRUE(model.applyAllPending());
    settings().dryRun = true;
    model.startApply({1}, 0.0);
    // The flag is cleared by the start itself, before the run is collected, and a preview of a
    // single category is enough.
    EXPECT_FALSE(model.applyAllPending());
    collectAt(1.0);
    // The first run must be collected before this start, or it would be ignored. Two runs of eight
    // lines then give 16 only if the second appends to the log.
    model.startApply({1}, 2.0);
    collectAt(3.0);
    const std::string text = readFile(historyLogPath());
    EXPECT_EQ(logLines().size(), 16u);
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

// The attempt is counted per process, so the sequence runs in a child with its own environment and
// folder and cannot be disturbed by runs in this process.
TEST(ApplyRestorePoint, OneAttemptPerProcessByTheFirstRealElevatedRun) {
    testsupport::TempFolder temp(L"varnhold_apply_rp_");
    const std::wstring output = temp.file(L"out.txt");
    const std::wstring command = L"\"" + exeFolder() + L"\\apply_child.exe\" \"" + output + L"\"";
    const testsupport::ChildRun run = runChild(command, environmentWith(temp.path), temp.path, 120000);
    ASSERT_TRUE(run.ended);
    ASSERT_EQ(run.exitCode, 0u);
    std::istringstream in(readFile(output));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // preview, real without rights, real with rights, real with rights again
    ASSERT_GE(lines.size(), 6u);
    // The first four lines are running totals: the third run makes the one attempt, and the fourth
    // leaves the total at 1.
    EXPECT_EQ(lines[0], "0");
    EXPECT_EQ(lines[1], "0");
    EXPECT_EQ(lines[2], "1");
    EXPECT_EQ(lines[3], "1");
    EXPECT_EQ(lines[4], "named");
    EXPECT_EQ(lines[5].rfind("restored ", 0), 0u);
    // The child's runs logged into its own data folder: 4 runs of 8 lines, the first a preview.
    std::istringstream log(readFile(temp.path + L"\\Varnhold\\history.log"));
    std::vector<std::string> logged;
    for (std::string line; std::getline(log, line);) logged.push_back(line);
    ASSERT_EQ(logged.size(), 32u);
    // The searched text begins with the stamp's closing bracket, which sits at position 20. The
    // first eight lines must match there and the other 24 must not.
    for (std::size_t n = 0; n < logged.size(); ++n)
        EXPECT_EQ(logged[n].find("] [DRY-RUN] Visual / t") == 20, n < 8) << logged[n];
}

TEST(ApplyHistoryLog, PathIsInTheDataFolder) {
    // Only the two paths are compared, so the test needs no APPDATA of its own.
    EXPECT_EQ(historyLogPath(), dataFolder() + L"\\history.log");
}

} // namespace
