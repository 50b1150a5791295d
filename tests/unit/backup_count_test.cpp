// The tweaks model's count of saved originals follows the backup store whoever changes it: a writer
// of this process (a network switch, launch at startup, a single record's restore) moves the
// store's generation and the count is read again on a job at the next tick; another process's
// change shows only in the file, and the count is read again every backupCountRefreshSeconds for
// it. The UI thread never reads the count itself, so a store lock held elsewhere never stalls a
// frame.
#include "tweaks/tweaks_model.h"

#include "fake_tweaks_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Ticks at GUI time `now` until no count read is in flight (a wall-clock guard of about 10 s).
void settleCount(tweaks::Model& model, double now) {
    for (int i = 0; i < 10000; ++i) {
        model.tick(now);
        if (!model.backupCountReading()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the count read never came back";
}

struct Rig {
    testfake::TweaksSystem system;
    jobs::JobService jobs;
    tweaks::Model model{system, system, jobs};
    ~Rig() { jobs.shutdown(std::chrono::milliseconds(10000)); }
};

TEST(BackupCountTest, TheCountFollowsTheStoreWhenItsGenerationMovesOrAtTheNextRefresh) {
    // `quietly`: another process changed the file (only a look at it shows the change); otherwise a
    // writer of this process did (the generation moves). `first` is how long after the change the
    // first tick that shows it comes at the earliest; ticks before it keep the old count.
    const struct {
        const char* what;
        bool quietly;
        double first;
    } cases[] = {
        {"a network switch recorded two originals", false, 0.0},
        {"another process recorded two originals", true, tweaks::backupCountRefreshSeconds},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.system.backupCount = 0;
        rig.model.startUp();
        ASSERT_EQ(rig.model.backupEntryCount(), 0);
        settleCount(rig.model, 10.0); // the first tick: nothing is due yet
        EXPECT_EQ(rig.system.count("backupEntryCount"), 1) << "only start-up's read";

        rig.system.setBackupCount(2, c.quietly);
        if (c.first > 0) {
            settleCount(rig.model, 10.0 + c.first / 2);
            EXPECT_EQ(rig.model.backupEntryCount(), 0) << "read again before the refresh was due";
        }
        settleCount(rig.model, 10.0 + c.first);
        EXPECT_EQ(rig.model.backupEntryCount(), 2);
        const std::vector<std::thread::id> threads = rig.system.countCallThreads();
        ASSERT_GE(threads.size(), 2u);
        for (std::size_t i = 1; i < threads.size(); ++i)
            EXPECT_NE(threads[i], std::this_thread::get_id()) << "read on the UI thread";
    }
}

TEST(BackupCountTest, AChangeThatKeepsTheNumberStillMovesTheGenerationTheCountReflects) {
    // One record restored and another one made: the same count, but a list of records shown beside
    // it is out of date.
    Rig rig;
    rig.system.backupCount = 3;
    rig.model.startUp();
    settleCount(rig.model, 1.0);
    const std::uint64_t before = rig.model.backupCountGeneration();
    rig.system.setBackupCount(3);
    settleCount(rig.model, 1.1);
    EXPECT_EQ(rig.model.backupEntryCount(), 3);
    EXPECT_NE(rig.model.backupCountGeneration(), before);
    EXPECT_EQ(rig.system.count("backupEntryCount"), 2);
    // Nothing moved since: no further read until the refresh is due.
    settleCount(rig.model, 1.5);
    EXPECT_EQ(rig.system.count("backupEntryCount"), 2);
}

TEST(BackupCountTest, AReadThatWaitsForTheStoreNeverHoldsUpATickAndIsNotRepeatedMeanwhile) {
    Rig rig;
    rig.system.backupCount = 1;
    rig.model.startUp();
    rig.model.tick(0.0);
    rig.system.holdCounts(); // another process holds the store's lock
    rig.system.setBackupCount(4);
    // Ticks go on returning while the read waits; the one read in flight is all there is.
    for (double now = 0.1; now < 30.0; now += 0.5) rig.model.tick(now);
    EXPECT_TRUE(rig.model.backupCountReading());
    EXPECT_EQ(rig.model.backupEntryCount(), 1);
    rig.system.releaseCounts();
    settleCount(rig.model, 30.0);
    EXPECT_EQ(rig.model.backupEntryCount(), 4);
    const std::vector<std::thread::id> threads = rig.system.countCallThreads();
    ASSERT_GE(threads.size(), 2u);
    // Start-up's read, the one that waited and, the refresh being due by then, at most one more.
    EXPECT_LE(threads.size(), 3u);
}

TEST(BackupCountTest, NoReadWhileARestoreRunsAndTheCountItBringsIsNotReadAgain) {
    // A restore holds the store's lock and moves its generation; its job reads the count when it
    // is done. No tick reads it meanwhile, however long the restore takes, and the count it
    // brings counts as just read.
    Rig rig;
    rig.system.backupCount = 5;
    rig.system.restoreMovesGeneration = true;
    rig.model.startUp();
    rig.model.tick(0.0);
    rig.system.holdCounts(); // the restore's job waits at its count read
    ASSERT_TRUE(rig.model.startRestoreAll());
    for (double now = 0.5; now < 5.0; now += 0.5) {
        rig.model.tick(now);
        EXPECT_FALSE(rig.model.backupCountReading()) << now;
    }
    EXPECT_TRUE(rig.model.restoreRunning());
    rig.system.releaseCounts();
    testfake::settle(rig.model, 5.0);
    EXPECT_EQ(rig.model.backupEntryCount(), 0);
    EXPECT_FALSE(rig.model.backupCountReading());
    settleCount(rig.model, 5.0 + tweaks::backupCountRefreshSeconds / 2);
    EXPECT_EQ(rig.system.count("backupEntryCount"), 2) << "start-up's read and the restore's";
}

} // namespace
