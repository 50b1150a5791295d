// Crashes in the middle of an apply and of a restore: the command line's engine runs in
// tests/programs/apply_worker.exe, which ends itself with TerminateProcess right after its k-th
// change (registry value or key, backup.dat line or rewrite, history.log append, command). After each kill
// backup.dat must load (complete lines, every one a record) and hold the true original of every value the
// killed run changed and every key it created (a change without one is a lost record), and one "--restore"
// must bring every key and value any tweak can touch (tests/platform/tweak_snapshot.h) back exactly as it
// was, leaving no backup.dat.
//
// The run is a full profile: all seven categories, every tweak on. After every other kill the
// profile is applied again in full before the restore, as a user would retry after a crash: the
// retry must not take the half-applied (or half-restored) values for originals.
//   VARNHOLD_KILL_EVERY=S       kill after every S-th write of the run (1: every k). Unset or 0: a
//                               sample (after the first write of each kind, the one after it, a
//                               third, two thirds and the last write).
//   VARNHOLD_RESTORE_KILLS=N    restores killed after a write drawn from a fixed seed (default 2)
//   VARNHOLD_KILL_SEED=S        another seed for those (default 1231)
// Writes of categories whose system programs Wine lacks fail; the picture must still be equal.
// The prefix's values are put back with raw writes at the end, also when a case fails.
#include "tweak_snapshot.h"

#include "support/text.h"
#include "registry/backup_format.h"
#include "registry/backup_store.h"

#include "platform_test_support.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>

namespace {

using tweaksnapshot::difference;
using tweaksnapshot::differenceCount;
using tweaksnapshot::Snapshot;
using tweaksnapshot::WorkerHome;
using tweaksnapshot::WorkerRun;

unsigned long environmentNumber(const char* name, unsigned long fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    return std::strtoul(text, nullptr, 10);
}

std::string fullProfile() {
    std::array<std::array<bool, maxTweaksPerCategory>, tweakCategoryCount> on{};
    for (auto& category : on) category.fill(true);
    std::array<bool, tweakCategoryCount> listed{};
    listed.fill(true);
    return tweaksnapshot::profileText(on, listed);
}

// What backup.dat says after a kill, against what the registry shows.
struct BackupCheck {
    std::string unreadable; // why the file does not load; empty when it loads
    int lost = 0;           // changes without their true original in the file
    std::string lostText;
};

BackupCheck checkBackup(const std::wstring& path, const Snapshot& before, const Snapshot& now) {
    BackupCheck check;
    const std::string content = testsupport::readFile(path);
    if (backup::completeLength(content) != content.size()) check.unreadable += "a torn last line\n";
    // The first line of each value and each created key: the original the store keeps.
    std::map<std::wstring, backup::LineRecord> values;
    std::set<std::wstring> createdKeys;
    for (std::string_view line : backup::completeLines(content)) {
        const auto record = backup::parseLine(line);
        if (!record) {
            check.unreadable += "not a record: " + std::string(line) + "\n";
            continue;
        }
        const RegRoot root = record->localMachine ? RegRoot::LocalMachine : RegRoot::CurrentUser;
        if (record->createdKey)
            createdKeys.insert(tweaksnapshot::idOf(root, toUtf16(record->subKey), L""));
        else
            values.try_emplace(tweaksnapshot::idOf(root, toUtf16(record->subKey), toUtf16(record->valueName)),
                               *record);
    }
    if (!content.empty() && BackupStore(path).entryCount() != static_cast<int>(values.size()))
        check.unreadable += "the store loads another number of records than the file holds\n";

    for (const auto& [id, was] : before.values) {
        const tweaksnapshot::ValueEntry& is = now.values.at(id);
        if (is.state == was.state) continue;
        const auto found = values.find(id);
        const bool kept =
            found != values.end() &&
            (was.state.present ? found->second.type == static_cast<std::int32_t>(was.state.type) &&
                                     found->second.data == was.state.data
                               : found->second.type == backup::kAbsentType);
        if (kept) continue;
        ++check.lost;
        check.lostText += tweaksnapshot::valueText(was) + ": was " + tweaksnapshot::describe(was.state) +
                          ", is " + tweaksnapshot::describe(is.state) + ", file: " +
                          (found == values.end() ? std::string("no record")
                                                 : "type " + std::to_string(found->second.type) + " " +
                                                       backup::hexEncode(found->second.data)) +
                          "\n";
    }
    for (const auto& [id, was] : before.keys) {
        if (was.exists || !now.keys.at(id).exists || createdKeys.count(id)) continue;
        ++check.lost;
        check.lostText +=
            "key " + tweaksnapshot::pathText(was.root, was.subKey) + " created without a record\n";
    }
    return check;
}

class KillAtWrite : public ::testing::Test {
protected:
    void SetUp() override {
        places = tweaksnapshot::touchedPlaces();
        before = tweaksnapshot::take(places);
    }

    void TearDown() override {
        if (differenceCount(before, tweaksnapshot::take(places)) != 0) tweaksnapshot::forceBack(before);
        EXPECT_EQ(difference(before, tweaksnapshot::take(places)), "") << "the prefix is not as it was";
    }

    // A complete apply of the full profile and a complete restore; the changes each made.
    std::pair<std::vector<std::string>, std::vector<std::string>> countWrites() {
        const WorkerRun applied = home.apply(fullProfile());
        EXPECT_TRUE(applied.ended);
        EXPECT_TRUE(applied.exitCode == 0 || applied.exitCode == 2) << applied.exitCode;
        EXPECT_GT(differenceCount(before, tweaksnapshot::take(places)), 50);
        const WorkerRun restored = home.restore();
        EXPECT_TRUE(restored.ended);
        EXPECT_EQ(restored.exitCode, 0u);
        EXPECT_EQ(difference(before, tweaksnapshot::take(places)), "");
        return {applied.writes, restored.writes};
    }

    // After a kill: backup.dat loads and keeps every original; then (after a full apply again
    // when `retry`) one restore puts everything back. False when anything was off; the registry
    // and the data folder are then forced back for the next case.
    bool recover(const std::string& what, bool retry) {
        SCOPED_TRACE(what);
        leftoverTempFiles += static_cast<int>(home.leftoverTempFiles().size());
        const BackupCheck check = checkBackup(home.backupPath(), before, tweaksnapshot::take(places));
        EXPECT_EQ(check.unreadable, "") << "backup.dat does not load";
        EXPECT_EQ(check.lost, 0) << check.lostText;
        lost += check.lost;
        bool good = check.unreadable.empty() && check.lost == 0;

        if (retry) {
            const WorkerRun again = home.apply(fullProfile());
            EXPECT_TRUE(again.ended && (again.exitCode == 0 || again.exitCode == 2)) << again.exitCode;
        }
        const WorkerRun restored = home.restore();
        EXPECT_TRUE(restored.ended);
        EXPECT_EQ(restored.exitCode, 0u);
        const std::string left = difference(before, tweaksnapshot::take(places));
        EXPECT_EQ(left, "") << "not restored";
        EXPECT_FALSE(testsupport::fileExists(home.backupPath())) << "backup.dat after the restore:\n"
                                                                 << testsupport::readFile(home.backupPath());
        for (const std::wstring& name : home.leftoverTempFiles())
            DeleteFileW((home.temp() + L"\\" + name).c_str());
        if (!left.empty() || testsupport::fileExists(home.backupPath())) {
            ++notRestored;
            good = false;
            tweaksnapshot::forceBack(before);
            DeleteFileW(home.backupPath().c_str());
        }
        return good;
    }

    tweaksnapshot::Places places;
    Snapshot before;
    WorkerHome home;
    int lost = 0;
    int notRestored = 0;
    int leftoverTempFiles = 0; // registry files the killed runs left in their temporary folder
};

// The kills of the default run: after the first write of each kind and the one after it, after a
// third and two thirds of the run, and after its last write.
std::set<long> sampleKills(const std::vector<std::string>& writes) {
    std::set<long> kills;
    std::set<std::string> seen;
    const long count = static_cast<long>(writes.size());
    for (long k = 1; k <= count; ++k) {
        if (!seen.insert(writes[static_cast<std::size_t>(k - 1)]).second) continue;
        kills.insert(k);
        if (k < count) kills.insert(k + 1);
    }
    kills.insert(count / 3);
    kills.insert(2 * count / 3);
    kills.insert(count);
    kills.erase(0);
    return kills;
}

TEST_F(KillAtWrite, ApplyKilledAfterAnyWriteLosesNoOriginal) {
    const auto [writes, restoreWrites] = countWrites();
    // Every kind of change takes part in the run.
    for (const char* kind : {"registry", "backup", "history", "command"})
        EXPECT_NE(std::find(writes.begin(), writes.end(), kind), writes.end()) << kind;
    ASSERT_GT(writes.size(), 50u);

    const unsigned long step = environmentNumber("VARNHOLD_KILL_EVERY", 0);
    std::set<long> kills;
    if (step == 0) {
        kills = sampleKills(writes);
    } else {
        for (long k = 1; k <= static_cast<long>(writes.size()); k += static_cast<long>(step)) kills.insert(k);
    }

    int done = 0;
    int failedCases = 0;
    for (const long k : kills) {
        const std::string what = "killed after write " + std::to_string(k) + " of " +
                                 std::to_string(writes.size()) + " (" +
                                 writes[static_cast<std::size_t>(k - 1)] + ")";
        const WorkerRun killed = home.apply(fullProfile(), k);
        EXPECT_TRUE(killed.ended) << what;
        EXPECT_EQ(killed.exitCode, tweaksnapshot::kKilledExitCode) << what;
        // The same start gives the same run: the k-th write is the one counted before.
        EXPECT_EQ(killed.writes.size(), static_cast<std::size_t>(k)) << what;
        if (killed.exitCode == tweaksnapshot::kKilledExitCode) ++done;
        if (!recover(what, done % 2 == 0)) ++failedCases;
    }
    std::printf("apply of %zu writes (restore %zu): %d kills, %d lost records, %d not restored, %d registry "
                "files left by the kills\n",
                writes.size(), restoreWrites.size(), done, lost, notRestored, leftoverTempFiles);
    EXPECT_EQ(done, static_cast<int>(kills.size()));
    EXPECT_EQ(failedCases, 0);
}

TEST_F(KillAtWrite, RestoreKilledAtAnyMomentIsFinishedByTheNextRestore) {
    const auto [writes, restoreWrites] = countWrites();
    ASSERT_GT(restoreWrites.size(), 20u);
    const unsigned long count = environmentNumber("VARNHOLD_RESTORE_KILLS", 2);
    std::mt19937 rng(static_cast<std::mt19937::result_type>(environmentNumber("VARNHOLD_KILL_SEED", 1231)));

    int done = 0;
    int failedCases = 0;
    for (unsigned long n = 0; n < count; ++n) {
        const WorkerRun applied = home.apply(fullProfile());
        ASSERT_TRUE(applied.ended);
        const long k = 1 + static_cast<long>(rng() % restoreWrites.size());
        const std::string what = "restore killed after write " + std::to_string(k) + " of " +
                                 std::to_string(restoreWrites.size()) + " (" +
                                 restoreWrites[static_cast<std::size_t>(k - 1)] + ")";
        const WorkerRun killed = home.restore(k);
        EXPECT_EQ(killed.exitCode, tweaksnapshot::kKilledExitCode) << what;
        if (killed.exitCode == tweaksnapshot::kKilledExitCode) ++done;
        // What the killed restore had not yet put back must still be in the file; every other
        // time the profile is applied again first, over the half-restored values.
        if (!recover(what, n % 2 == 1)) ++failedCases;
    }
    std::printf("restore of %zu writes: %d kills, %d lost records, %d not restored\n", restoreWrites.size(),
                done, lost, notRestored);
    EXPECT_EQ(done, static_cast<int>(count));
    EXPECT_EQ(failedCases, 0);
}

// The registry-file categories come last and are made by the registry layer itself: a run killed
// after any of the changes that come before its history line leaves nothing in its temporary
// folder, and a restore puts back what it wrote.
TEST_F(KillAtWrite, RunKilledInsideTheLastRegistryFileBatchLeavesNoFile) {
    const auto [writes, restoreWrites] = countWrites();
    const auto history = std::find(writes.rbegin(), writes.rend(), "history");
    ASSERT_NE(history, writes.rend());
    const long last = static_cast<long>(writes.rend() - history) - 1; // the change before it
    ASSERT_GT(last, 8);
    int failedCases = 0;
    for (long k = last - 7; k <= last; ++k) {
        const std::string what =
            "killed after write " + std::to_string(k) + " (" + writes[static_cast<std::size_t>(k - 1)] + ")";
        const WorkerRun killed = home.apply(fullProfile(), k);
        EXPECT_EQ(killed.exitCode, tweaksnapshot::kKilledExitCode) << what;
        std::string left;
        for (const std::wstring& name : home.leftoverTempFiles()) left += testsupport::narrow(name) + "\n";
        EXPECT_EQ(left, "") << what;
        if (!recover(what, false)) ++failedCases;
    }
    EXPECT_EQ(failedCases, 0);
}

} // namespace
