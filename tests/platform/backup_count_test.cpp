// The saved-values count on the real store: the store's generation moves with every change it
// makes or reads from the file, its count and lists take in what another store on the same file
// (another process) changed, and the tweaks model over the real system follows both: a network
// switch written through the registry layer at the next tick, another process's record at the
// next periodic read.
#include "network/network_tweaks.h"
#include "support/data_folder.h"
#include "registry/backup_store.h"
#include "tweaks/tweaks_model.h"
#include "tweaks/tweaks_system.h"

#include "backup_test_support.h"
#include "platform_test_support.h"
#include "scratch_places.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

namespace {

using testsupport::fileExists;
using namespace backuptest;

TEST_F(BackupTest, GenerationMovesWithEveryChangeAStoreMakesOrReadsAndOnlyThen) {
    const std::wstring path = temp.file(L"backup.dat");
    const std::wstring key = kBase + L"\\Generation";
    rawSet(RegRoot::CurrentUser, key, L"a", REG_DWORD, dwordBytes(1));
    rawSet(RegRoot::CurrentUser, key, L"b", REG_DWORD, dwordBytes(2));
    BackupStore window(path, &scratchplaces::isScratchOrWritten);
    BackupStore commandLine(path, &scratchplaces::isScratchOrWritten);

    std::uint64_t seen = window.generation();
    // Each step, and whether the window's generation moves with it.
    const auto step = [&](const char* what, bool moves) {
        SCOPED_TRACE(what);
        const std::uint64_t now = window.generation();
        if (moves)
            EXPECT_GT(now, seen);
        else
            EXPECT_EQ(now, seen);
        seen = now;
    };
    EXPECT_EQ(window.entryCount(), 0);
    step("loading a missing file", false);
    ASSERT_TRUE(window.recordOriginal(RegRoot::CurrentUser, key, L"a"));
    step("a record made", true);
    ASSERT_TRUE(window.recordOriginal(RegRoot::CurrentUser, key, L"A"));
    step("the same value again", false);

    ASSERT_TRUE(commandLine.recordOriginal(RegRoot::CurrentUser, key, L"b"));
    step("another store's record, not read yet", false);
    EXPECT_EQ(window.entryCount(), 2) << "the count reads what the other store appended";
    step("another store's record read", true);
    EXPECT_EQ(window.entryCount(), 2);
    EXPECT_EQ(window.records().size(), 2u);
    step("nothing new in the file", false);

    rawSet(RegRoot::CurrentUser, key, L"a", REG_DWORD, dwordBytes(9));
    ASSERT_TRUE(window.restoreOne({RegRoot::CurrentUser, key, L"a", -1, {}}));
    step("one record put back", true);
    EXPECT_EQ(window.entryCount(), 1);

    // The other store reads the replaced file: a is gone there too.
    const std::uint64_t before = commandLine.generation();
    EXPECT_EQ(commandLine.records(),
              (std::vector<BackupRecord>{{RegRoot::CurrentUser, key, L"b", REG_DWORD, dwordBytes(2)}}));
    EXPECT_GT(commandLine.generation(), before);
    EXPECT_EQ(commandLine.restoreAllOriginals(), 1);
    EXPECT_FALSE(fileExists(path));
    EXPECT_EQ(window.entryCount(), 0) << "the deleted file's records are gone";
    step("another store's restore read", true);
    EXPECT_EQ(window.restoreAllOriginals(), 0);
    step("a restore with nothing to put back", false);
}

// The process-wide store on a data folder of this process's own, under the model over the real
// system.
testsupport::TempFolder& appDataFolder() {
    static testsupport::TempFolder folder(L"varnhold_count_");
    return folder;
}

class BackupCountModelTest : public BackupTest {
protected:
    void SetUp() override {
        BackupTest::SetUp();
        ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", appDataFolder().path.c_str()));
        ASSERT_EQ(dataFolder(), appDataFolder().path + L"\\Varnhold")
            << "the data folder was fixed before this test: run it in its own process";
        restoreAllOriginals(); // what an earlier, interrupted test may have left
        model.startUp();
    }
    void TearDown() override {
        jobs.shutdown(std::chrono::milliseconds(10000));
        restoreAllOriginals(); // the prefix's values as they were
        BackupTest::TearDown();
    }
    // Ticks at GUI time `now` until no count read is in flight (a wall-clock guard only).
    void settleAt(double now) {
        for (int i = 0; i < 500; ++i) {
            model.tick(now);
            if (!model.backupCountReading()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "the count read never came back";
    }

    tweaks::WindowsSystem system;
    jobs::JobService jobs;
    tweaks::Model model{system, system, jobs};
};

TEST_F(BackupCountModelTest, ANetworkSwitchWrittenThroughTheRegistryLayerReachesTheCountAtTheNextTick) {
    ASSERT_EQ(model.backupEntryCount(), 0);
    settleAt(5.0);
    // Network throttling index: one machine value, no command. The switch writes as the network
    // page's job would, outside the tweaks model.
    ASSERT_TRUE(applyNetworkTweak(2, true));
    ASSERT_EQ(backupEntryCount(), 1);
    // The same GUI time: no periodic read is due, the store's generation alone asks for it.
    settleAt(5.0);
    EXPECT_EQ(model.backupEntryCount(), 1);
}

TEST_F(BackupCountModelTest, AnotherProcessesRecordAndRestoreReachTheCountAtTheNextRefresh) {
    const std::wstring key = kBase + L"\\Other";
    rawSet(RegRoot::CurrentUser, key, L"v", REG_DWORD, dwordBytes(1));
    settleAt(0.0);
    // A command-line run's store on the same file.
    BackupStore other(dataFolder() + L"\\backup.dat", &scratchplaces::isScratchOrWritten);
    ASSERT_TRUE(other.recordOriginal(RegRoot::CurrentUser, key, L"v"));
    rawSet(RegRoot::CurrentUser, key, L"v", REG_DWORD, dwordBytes(2));

    settleAt(tweaks::backupCountRefreshSeconds / 2);
    EXPECT_EQ(model.backupEntryCount(), 0) << "read again before the refresh was due";
    settleAt(tweaks::backupCountRefreshSeconds);
    EXPECT_EQ(model.backupEntryCount(), 1);

    EXPECT_EQ(other.restoreAllOriginals(), 1);
    settleAt(2 * tweaks::backupCountRefreshSeconds);
    EXPECT_EQ(model.backupEntryCount(), 0);
    EXPECT_EQ(rawGet(RegRoot::CurrentUser, key, L"v"), (RawValue{REG_DWORD, dwordBytes(1)}));
}

} // namespace
