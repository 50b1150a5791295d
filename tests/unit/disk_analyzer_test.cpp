/*
 * Checks the disk analyzer from the path rules, through scans of a fake folder tree, up to the
 * model that steps from folder to folder. The fake records each folder that is enumerated, so the
 * tests check which folders were read as well as the sizes that came out. A scan leaves folder
 * sizes in a FolderSizeCache; later scans with reuse, keptEntries and the model's steps draw on
 * them. The walkers run on several threads, so a test that looks at a scan halfway first holds one
 * folder and releases it afterwards. In the model tests a result counts as arrived once settle has
 * returned.
 */
#include "fake_disk_system.h"
#include "support/jobs.h"
#include "tools/disk_analyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using tools::diskscan::Entry;
using tools::diskscan::Result;

// A 64-bit type, so that products such as 900 * MiB have the same type as the byte counts they are
// compared with.
constexpr std::uint64_t MiB = 1048576;

// Keeps the order of the entries, so comparing the names also checks the sorting.
std::vector<std::string> names(const std::vector<Entry>& entries) {
    std::vector<std::string> out;
    for (const Entry& e : entries) out.push_back(e.name);
    return out;
}

// The pointer leads into the vector passed in and is valid as long as that vector is unchanged.
// Null means that no entry has the name.
const Entry* entryNamed(const std::vector<Entry>& entries, const std::string& name) {
    for (const Entry& e : entries)
        if (e.name == name) return &e;
    return nullptr;
}

// Compares paths exactly, including case. A result of 0 proves that a folder was not read, and 1
// that it was read a single time.
std::size_t countOf(const std::vector<std::wstring>& log, const std::wstring& path) {
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), path));
}

// ---------------------------------------------------------------------------------------------
// Path rules

TEST(DiskPaths, UpRules) {
    // The parent is found by trimming trailing backslashes and cutting at the last one left. For
    // "C:\Users" that cut would leave "C:", which Windows reads as the current folder of the
    // drive, so the result is "C:\" instead. The root is its own parent, and there canGoUp is
    // false.
    const struct {
        const wchar_t* path;
        const wchar_t* parent;
        bool canGoUp;
    } cases[] = {
        {L"C:\\Users", L"C:\\", true},
        {L"C:\\Users\\Public", L"C:\\Users", true},
        {L"C:\\Users\\Public\\\\", L"C:\\Users", true}, // trailing backslashes first
        {L"C:\\", L"C:\\", false},                      // a root keeps its backslash
        {L"D:\\a\\b\\c", L"D:\\a\\b", true},
        {L"C:\\x", L"C:\\", true},
        {L"abcdef", L"abc", true}, // no backslash: the first three characters
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tools::parentFolder(c.path), c.parent) << std::string(c.path, c.path + wcslen(c.path));
        EXPECT_EQ(tools::canGoUp(c.path), c.canGoUp);
    }
    // Trimming stops at three characters, which leaves a root its one backslash.
    EXPECT_EQ(tools::trimTrailingBackslashes(L"C:\\\\\\"), L"C:\\");
    EXPECT_EQ(tools::trimTrailingBackslashes(L"C:\\Users\\\\"), L"C:\\Users");
}

TEST(DiskPaths, JoinAndWhatTheOpenButtonShows) {
    // A root already ends in a backslash and gets no second one; another folder gets one added.
    EXPECT_EQ(tools::joinPath(L"C:\\", L"Users"), L"C:\\Users");
    EXPECT_EQ(tools::joinPath(L"C:\\Users", L"Public"), L"C:\\Users\\Public");
    Entry folder{L"C:\\Users\\Public", "Public", 1, true, MiB};
    Entry file{L"C:\\Users\\big.iso", "big.iso", 1, false, MiB};
    Entry rootFile{L"C:\\pagefile.sys", "pagefile.sys", 1, false, MiB};
    // A folder opens itself and a file opens the folder it lies in. For a file in the root that is
    // "C:\", by the same rule as going up.
    EXPECT_EQ(tools::folderToOpen(folder), L"C:\\Users\\Public");
    EXPECT_EQ(tools::folderToOpen(file), L"C:\\Users");
    EXPECT_EQ(tools::folderToOpen(rootFile), L"C:\\");
}

TEST(DiskItems, DotsAndEveryReparsePointAreSkippedHiddenAndSystemItemsCount) {
    using K = tools::DiskItemKind;
    // The bit 0x400 marks a reparse point and is decided before the folder bit 0x10: the junction
    // with 0x410 is skipped although it is a folder too. Hidden (0x2) and system (0x4) change
    // nothing, so 0x16 is still a folder. Of the names, "." and ".." are skipped but "..." is an
    // ordinary file.
    const struct {
        const wchar_t* name;
        std::uint32_t attributes;
        K kind;
    } cases[] = {
        {L".", 0x10, K::Skipped},         {L"..", 0x10, K::Skipped},     {L"junction", 0x410, K::Skipped},
        {L"filelink", 0x420, K::Skipped}, {L"cloud", 0x400, K::Skipped}, {L"dir", 0x10, K::Folder},
        {L"hiddensys", 0x16, K::Folder},  {L"file", 0x20, K::File},      {L"hidden", 0x2, K::File},
        {L"system", 0x6, K::File},        {L"...", 0x20, K::File},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tools::classifyDiskItem({c.name, c.attributes, 5}), c.kind) << c.attributes;
}

// ---------------------------------------------------------------------------------------------
// Scans over a fake tree

class DiskScanTest : public ::testing::Test {
public:
    // Cache, progress and the stop flag live as long as the test, so a second call sees what the
    // first one left. Several tests depend on that; one that needs an empty cache assigns a new
    // one. Without reuse the tree is read again even when sizes are kept.
    Result scan(const std::wstring& path, bool reuse = false, int threads = 4) {
        return tools::runDiskScan(disk, path, cache, reuse, progress, stop, threads);
    }
    testfake::DiskSystem disk;
    tools::FolderSizeCache cache;
    tools::DiskScanProgress progress;
    std::atomic<bool> stop{false};
};

TEST_F(DiskScanTest, FoldersAndFilesLargestFirstWithSizesOfTheWholeTree) {
    disk.addFolder(L"C:\\");
    disk.addFolder(L"C:\\Users");
    disk.addFolder(L"C:\\Users\\Public");
    disk.addFile(L"C:\\Users\\Public\\a.bin", 3 * MiB);
    disk.addFile(L"C:\\Users\\b.bin", 2 * MiB, 0x22); // hidden
    disk.addFolder(L"C:\\Windows", 0x16);             // hidden, system
    disk.addFile(L"C:\\Windows\\sys.dll", 7 * MiB, 0x26);
    disk.addFolder(L"C:\\Empty");
    disk.addFile(L"C:\\pagefile.sys", 6 * MiB);
    disk.addFile(L"C:\\tiny.txt", 10);

    const Result r = scan(L"C:\\");
    EXPECT_EQ(r.path, L"C:\\");
    // Files and folders are sorted together by size. Users comes to 3 + 2 = 5 MiB, its hidden file
    // included, and so falls behind the 6 MiB pagefile.sys; the empty folder is listed last with
    // 0.
    EXPECT_EQ(names(r.entries),
              (std::vector<std::string>{"Windows", "pagefile.sys", "Users", "tiny.txt", "Empty"}));
    const Entry* users = entryNamed(r.entries, "Users");
    ASSERT_TRUE(users);
    EXPECT_EQ(users->fullPath, L"C:\\Users");
    EXPECT_TRUE(users->isFolder);
    EXPECT_EQ(users->bytes, 5 * MiB);
    EXPECT_DOUBLE_EQ(users->sizeMb, 5.0);
    EXPECT_FALSE(entryNamed(r.entries, "pagefile.sys")->isFolder);
    EXPECT_DOUBLE_EQ(entryNamed(r.entries, "tiny.txt")->sizeMb, 10.0 / MiB);
    // Progress counts the subfolders directly below the scanned one: Users, Windows and Empty.
    // Public lies deeper and does not add to the total.
    EXPECT_EQ(progress.total.load(), 3);
    EXPECT_EQ(progress.done.load(), 3);
}

TEST_F(DiskScanTest, ADirectoryLinkContributesNothingAndIsNotListed) {
    disk.addFolder(L"C:\\t");
    disk.addFolder(L"C:\\t\\real");
    disk.addFile(L"C:\\t\\real\\data.bin", 4 * MiB);
    disk.addFolder(L"C:\\elsewhere");
    disk.addFile(L"C:\\elsewhere\\huge.bin", 900 * MiB);
    disk.addFolderLink(L"C:\\t\\link", L"C:\\elsewhere");       // at the scanned level
    disk.addFolderLink(L"C:\\t\\real\\deep", L"C:\\elsewhere"); // further down
    const Result r = scan(L"C:\\t");
    EXPECT_EQ(names(r.entries), std::vector<std::string>{"real"});
    // Following the deeper link would have made this 904 MiB. Links also have to be left alone
    // because one can lead back to a folder above it, and a walk through it would not end.
    EXPECT_EQ(r.entries[0].bytes, 4 * MiB);
    const std::vector<std::wstring> log = disk.enumerated();
    EXPECT_EQ(countOf(log, L"C:\\t\\link"), 0u);
    EXPECT_EQ(countOf(log, L"C:\\t\\real\\deep"), 0u);
    EXPECT_EQ(progress.total.load(), 1);
}

TEST_F(DiskScanTest, AHundredFilesAndNoSubfoldersKeepTheEightyLargestWithProgressTotalOne) {
    disk.addFolder(L"C:\\f");
    // 37 and 100 have no common factor, so i * 37 modulo 100 takes each value from 0 to 99 once,
    // but out of order: the first files get 1000, 38000, 75000 and 12000 bytes. The scan therefore
    // has to sort them itself.
    for (int i = 0; i < 100; ++i)
        disk.addFile(L"C:\\f\\file" + std::to_wstring(i),
                     static_cast<std::uint64_t>((i * 37) % 100 + 1) * 1000);
    const Result r = scan(L"C:\\f\\");
    EXPECT_EQ(r.path, L"C:\\f");
    ASSERT_EQ(r.entries.size(), 80u);
    EXPECT_TRUE(std::is_sorted(r.entries.begin(), r.entries.end(),
                               [](const Entry& a, const Entry& b) { return a.bytes > b.bytes; }));
    // Sizes 1..100 (x 1000) once each: the smallest kept is 21.
    EXPECT_EQ(r.entries.front().bytes, 100000u);
    EXPECT_EQ(r.entries.back().bytes, 21000u);
    // The total is 1 even without subfolders, so dividing done by total is defined. Nothing gets
    // finished in that case, and done stays at 0.
    EXPECT_EQ(progress.total.load(), 1);
    EXPECT_EQ(progress.done.load(), 0);
}

TEST_F(DiskScanTest, AnEmptyOrUnreadableFolderGivesNoEntries) {
    disk.addFolder(L"C:\\empty");
    EXPECT_TRUE(scan(L"C:\\empty").entries.empty());
    EXPECT_EQ(progress.total.load(), 1);
    // A folder that does not exist looks the same as an empty one, and its path is still returned
    // trimmed.
    const Result missing = scan(L"C:\\missing\\\\");
    EXPECT_EQ(missing.path, L"C:\\missing");
    EXPECT_TRUE(missing.entries.empty());
}

TEST_F(DiskScanTest, ASubfolderThatCannotBeOpenedCountsZero) {
    disk.addFolder(L"C:\\p");
    disk.addFolder(L"C:\\p\\locked");
    disk.addFile(L"C:\\p\\locked\\x", 5 * MiB);
    disk.addFolder(L"C:\\p\\open");
    disk.addFolder(L"C:\\p\\open\\deny");
    disk.addFile(L"C:\\p\\open\\deny\\y", 5 * MiB);
    disk.addFile(L"C:\\p\\open\\z", MiB);
    // The refused folders do hold 5 MiB each, so a walk that got into them would show in the sums.
    disk.refuse(L"C:\\p\\locked");
    disk.refuse(L"C:\\p\\open\\deny");
    const Result r = scan(L"C:\\p");
    ASSERT_EQ(r.entries.size(), 2u);
    // The locked folder keeps its row with size 0. A refusal further down costs just that branch:
    // "open" still counts the 1 MiB of z.
    EXPECT_EQ(entryNamed(r.entries, "locked")->bytes, 0u);
    EXPECT_EQ(entryNamed(r.entries, "open")->bytes, MiB);
    EXPECT_DOUBLE_EQ(tools::folderSizeMb(disk, L"C:\\p"), 1.0);
    EXPECT_DOUBLE_EQ(tools::folderSizeMb(disk, L"C:\\nowhere"), 0.0);
}

// A tree of 1 + 6 + 36 + 216 folders, each with files of different sizes.
void buildTree(testfake::DiskSystem& disk, const std::wstring& path, int depth, int& seed) {
    disk.addFolder(path);
    for (int f = 0; f < 3; ++f)
        disk.addFile(path + L"\\f" + std::to_wstring(f), static_cast<std::uint64_t>(++seed) * 977);
    // The deepest folders get files but no subfolders. A depth of 3 gives 259 folders and a depth
    // of 2 gives 1 + 6 + 36 = 43, the numbers the tests below expect. The seed is passed by
    // reference and runs on through the recursion, so file sizes keep growing: 977, 1954 and so
    // on, and later branches are the larger ones.
    if (depth == 0) return;
    for (int d = 0; d < 6; ++d) buildTree(disk, path + L"\\d" + std::to_wstring(d), depth - 1, seed);
}

TEST_F(DiskScanTest, SizesEqualAnIndependentWalkOnAnyThreadCountAndEachFolderIsReadOnce) {
    int seed = 0;
    buildTree(disk, L"C:\\big", 3, seed);
    for (const int threads : {1, 2, 8}) {
        disk.clearLog();
        // Starts each round with nothing kept, so the folder count at the end of the round comes
        // from that round's scan.
        cache = {};
        const Result r = scan(L"C:\\big", false, threads);
        // Six subfolders and three files at the top level.
        ASSERT_EQ(r.entries.size(), 9u) << threads;
        for (const Entry& e : r.entries) EXPECT_EQ(e.bytes, disk.treeBytes(e.fullPath)) << threads;
        const std::vector<std::wstring> log = disk.enumerated();
        EXPECT_EQ(log.size(), 259u) << threads;
        // The two checks belong together: 259 reads of 259 different paths mean that no folder was
        // missed and none was read twice, however the walkers shared out the work.
        EXPECT_EQ(std::set<std::wstring>(log.begin(), log.end()).size(), 259u) << threads;
        EXPECT_EQ(cache.folderCount(), 259u);
    }
    EXPECT_DOUBLE_EQ(tools::folderSizeMb(disk, L"C:\\big\\d2"),
                     static_cast<double>(disk.treeBytes(L"C:\\big\\d2")) / MiB);
}

// One scan after another: each hands its pieces to the helpers the earlier ones left, so however
// many scans run, the helpers started stay within what one scan asks for at once.
TEST_F(DiskScanTest, ScansOneAfterAnotherReuseTheHelperThreads) {
    int seed = 0;
    buildTree(disk, L"C:\\big", 3, seed);
    for (const int threads : {2, 4, 8}) {
        // The counter runs on across scans and tests, so just the difference says something about
        // the rounds below.
        const int before = tools::diskWalkerThreadsStarted();
        for (int n = 0; n < 12; ++n) {
            cache = {};
            const Result r = scan(L"C:\\big", false, threads);
            ASSERT_EQ(r.entries.size(), 9u) << threads;
            for (const Entry& e : r.entries) EXPECT_EQ(e.bytes, disk.treeBytes(e.fullPath)) << threads;
        }
        // A scan on 4 threads may start 3 helpers at most, and twelve scans in a row still have to
        // stay within those 3. If each scan started its own, there could be 36.
        EXPECT_LE(tools::diskWalkerThreadsStarted() - before, threads - 1) << threads;
    }
    // Without this the limit above could be met by starting no helper at all.
    EXPECT_GE(tools::diskWalkerThreadsStarted(), 1);
}

TEST_F(DiskScanTest, AFolderThatTakesLongDoesNotHoldUpTheOtherWalkers) {
    int seed = 0;
    buildTree(disk, L"C:\\big", 3, seed);
    disk.hold(L"C:\\big\\d0\\d1");
    Result r;
    // The scan does not return while the folder is held, so it needs a thread of its own. Its
    // result may be read once that thread has been joined.
    std::thread scanner([&] { r = scan(L"C:\\big", false, 2); });
    ASSERT_TRUE(disk.waitUntilHeld(L"C:\\big\\d0\\d1"));
    // The other walker goes on through the rest of the tree meanwhile.
    bool reached = false;
    // The other walker needs some time, so the state is polled, for at most 10000 rounds of about
    // a millisecond. If it is not reached, the test goes on to release the folder and report the
    // failure.
    for (int i = 0; i < 10000 && !reached; ++i) {
        const std::vector<std::wstring> log = disk.enumerated();
        reached = progress.done.load() == 5 && countOf(log, L"C:\\big\\d0\\d5\\d5") == 1;
        if (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(reached); // d1..d5 are finished and the rest of d0 is read; d0\d1 waits
    EXPECT_EQ(progress.total.load(), 6);
    disk.release();
    scanner.join();
    EXPECT_EQ(progress.done.load(), 6);
    // Includes d0, so the bytes of the folder that came late have been added to its sum.
    for (const Entry& e : r.entries) EXPECT_EQ(e.bytes, disk.treeBytes(e.fullPath));
}

TEST_F(DiskScanTest, KeptSizesServeSubfoldersAndTheFolderAboveWithoutWalkingThemAgain) {
    int seed = 0;
    buildTree(disk, L"C:\\big", 3, seed);
    const Result top = scan(L"C:\\big");

    // Into a subfolder: only its own level is read; its list is that of a fresh scan.
    disk.clearLog();
    const Result inside = scan(L"C:\\big\\d3", true);
    // The folder's own level has to be read because the cache holds no files. The sizes of its six
    // subfolders come from the scan above.
    EXPECT_EQ(disk.enumerated(), std::vector<std::wstring>{L"C:\\big\\d3"});
    // The scan for comparison gets its own cache and progress, so it cannot take over kept sizes
    // or disturb those of the fixture.
    tools::FolderSizeCache other;
    tools::DiskScanProgress p;
    EXPECT_EQ(inside, tools::runDiskScan(disk, L"C:\\big\\d3", other, false, p, stop));
    // Subfolders served from the cache count as finished too, so progress still ends complete.
    EXPECT_EQ(progress.done.load(), progress.total.load());

    // Back up: again one level.
    disk.clearLog();
    EXPECT_EQ(scan(L"C:\\big", true), top);
    EXPECT_EQ(disk.enumerated(), std::vector<std::wstring>{L"C:\\big"});

    // Without reuse everything is read again.
    disk.clearLog();
    EXPECT_EQ(scan(L"C:\\big", false), top);
    EXPECT_EQ(disk.enumerated().size(), 259u);
}

TEST_F(DiskScanTest, AFreshScanBelowTheKeptFolderCorrectsTheSizesAboveIt) {
    int seed = 0;
    buildTree(disk, L"C:\\big", 2, seed);
    scan(L"C:\\big");
    disk.addFile(L"C:\\big\\d1\\d4\\new.bin", 50 * MiB);
    // Measures just the changed folder. The cache has to pass the new size on to d1 and to the top
    // folder, or their sums would no longer match what lies below them.
    scan(L"C:\\big\\d1\\d4", false);
    disk.clearLog();
    const Result top = scan(L"C:\\big", true);
    EXPECT_EQ(disk.enumerated(), std::vector<std::wstring>{L"C:\\big"});
    // This scan read a single level, so the 50 MiB can have come from the cache alone. The rest of
    // the tree is far smaller, with d5 the largest branch, so d1 moves to the front because of the
    // correction.
    EXPECT_EQ(top.entries.front().name, "d1");
    EXPECT_EQ(top.entries.front().bytes, disk.treeBytes(L"C:\\big\\d1"));
}

TEST_F(DiskScanTest, UpAboveTheKeptFolderReadsOnlyItsOtherSubfolders) {
    int seed = 0;
    buildTree(disk, L"C:\\big", 2, seed);
    // Leaves a cache that starts at d0 and knows nothing about the folders beside it.
    scan(L"C:\\big\\d0");
    disk.clearLog();
    const Result up = scan(L"C:\\big", true);
    const std::vector<std::wstring> log = disk.enumerated();
    EXPECT_EQ(countOf(log, L"C:\\big\\d0"), 0u);
    EXPECT_EQ(countOf(log, L"C:\\big\\d0\\d5"), 0u);
    EXPECT_EQ(countOf(log, L"C:\\big\\d1"), 1u);
    for (const Entry& e : up.entries) EXPECT_EQ(e.bytes, disk.treeBytes(e.fullPath));
    // The kept tree now starts at the upper folder and has d0 built into it: 1 + 6 + 36 = 43
    // folders, including those that were not read again.
    EXPECT_EQ(cache.rootPath(), L"C:\\big");
    EXPECT_EQ(cache.folderCount(), 43u);
}

TEST_F(DiskScanTest, ARaisedStopEndsTheWalkAndKeepsNothing) {
    int seed = 0;
    buildTree(disk, L"C:\\big", 3, seed);
    // Raised before the scan starts. How many folders the walkers still read is left open, so the
    // check below asks for fewer than all. Nothing may be kept, because the sizes of a broken-off
    // walk are too small and a later scan with reuse would take them for complete.
    stop = true;
    scan(L"C:\\big");
    EXPECT_LT(disk.enumerated().size(), 259u);
    EXPECT_TRUE(cache.empty());
}

// ---------------------------------------------------------------------------------------------
// The model

class DiskModelTest : public ::testing::Test {
public:
    // Gives Windows 8 MiB, root.bin 5, Temp 4 and Users 3. Sorted by size these become rows 0 to
    // 3, and the tests below use those row numbers. There are five folders in all, Public among
    // them.
    void SetUp() override {
        disk.addFolder(L"C:\\");
        disk.addFolder(L"C:\\Users");
        disk.addFolder(L"C:\\Users\\Public");
        disk.addFile(L"C:\\Users\\Public\\p.bin", 2 * MiB);
        disk.addFile(L"C:\\Users\\u.bin", MiB);
        disk.addFolder(L"C:\\Windows");
        disk.addFile(L"C:\\Windows\\w.bin", 8 * MiB);
        disk.addFolder(L"C:\\Temp");
        disk.addFile(L"C:\\Temp\\t.bin", 4 * MiB);
        disk.addFile(L"C:\\root.bin", 5 * MiB);
    }
    // The release comes first so that a scan still held can end; shutdown then waits for it while
    // the disk and the model still exist.
    void TearDown() override {
        disk.release();
        service.shutdown(std::chrono::milliseconds(10000));
    }
    testfake::DiskSystem disk;
    jobs::JobService service;
    tools::DiskModel model{disk, service};
};

TEST_F(DiskModelTest, StartsAtTheRootOfCAndScanFillsTheList) {
    EXPECT_EQ(model.currentPath(), L"C:\\");
    EXPECT_FALSE(model.scannedOnce());
    EXPECT_FALSE(model.upEnabled());
    // At the root there is nowhere to go: up returns false and starts no scan.
    EXPECT_FALSE(model.up());
    model.scan();
    EXPECT_TRUE(model.scannedOnce());
    EXPECT_TRUE(model.diskScanRunning());
    ASSERT_TRUE(testfake::settle(model));
    EXPECT_FALSE(model.diskScanRunning());
    EXPECT_EQ(names(model.entries()), (std::vector<std::string>{"Windows", "root.bin", "Temp", "Users"}));
    EXPECT_EQ(model.currentPath(), L"C:\\");
    EXPECT_FALSE(model.upEnabled());
    EXPECT_FLOAT_EQ(model.diskScanProgress(), 1.0f);
}

TEST_F(DiskModelTest, ScanDuringAScanDoesNothingAndProgressCountsFinishedSubfolders) {
    disk.hold(L"C:\\Users");
    model.scan();
    ASSERT_TRUE(disk.waitUntilHeld(L"C:\\Users"));
    // Windows and Temp are measured; Users waits.
    for (int i = 0; i < 10000 && model.diskScanProgress() < 0.6f; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Two of the three subfolders are done. The wait above stops at 0.6, which lies between 1/3
    // and 2/3, so it cannot end after the first of them.
    EXPECT_NEAR(model.diskScanProgress(), 2.0f / 3.0f, 1e-6);
    EXPECT_FALSE(model.startDiskScan(L"C:\\Windows"));
    model.scan();
    EXPECT_FALSE(model.upEnabled());
    EXPECT_FALSE(model.tick());
    disk.release();
    ASSERT_TRUE(testfake::settle(model));
    EXPECT_EQ(countOf(disk.enumerated(), L"C:\\"), 1u);
    EXPECT_EQ(countOf(disk.enumerated(), L"C:\\Windows"), 1u);
    EXPECT_EQ(model.currentPath(), L"C:\\");
}

TEST_F(DiskModelTest, AFolderRowStepsIntoItAndUpGoesBackMeasuringEachAgain) {
    model.scan();
    ASSERT_TRUE(testfake::settle(model));
    const std::size_t users = 3;
    ASSERT_EQ(model.entries()[users].name, "Users");
    EXPECT_FALSE(model.enter(1)); // a file row does nothing
    EXPECT_FALSE(model.diskScanRunning());
    disk.clearLog();
    ASSERT_TRUE(model.enter(users));
    EXPECT_EQ(model.currentPath(), L"C:\\Users"); // at once, before the result
    ASSERT_TRUE(testfake::settle(model));
    EXPECT_EQ(names(model.entries()), (std::vector<std::string>{"Public", "u.bin"}));
    EXPECT_EQ(model.entries()[0].bytes, 2 * MiB);
    // Stepping in reads Public again as well, although the first scan has kept its size. The kept
    // sizes fill the list in the meantime and do not stand in for a new measurement.
    EXPECT_EQ(disk.enumerated(), (std::vector<std::wstring>{L"C:\\Users", L"C:\\Users\\Public"}));
    EXPECT_TRUE(model.upEnabled());

    disk.clearLog();
    ASSERT_TRUE(model.up());
    EXPECT_EQ(model.currentPath(), L"C:\\"); // at once as well
    ASSERT_TRUE(testfake::settle(model));
    EXPECT_EQ(model.currentPath(), L"C:\\");
    EXPECT_EQ(model.entries().size(), 4u);
    EXPECT_EQ(disk.enumerated().size(), 5u); // the whole tree again
}

TEST_F(DiskModelTest, StepInAndUpShowTheKeptSizesAtOnceThenWhatIsOnTheDiskNow) {
    model.scan();
    ASSERT_TRUE(testfake::settle(model));
    // After the scan: 300 MiB below Users, 100 MiB more in Windows.
    disk.addFile(L"C:\\Users\\Public\\big.bin", 300 * MiB);
    disk.addFile(L"C:\\Windows\\more.bin", 100 * MiB);

    // Stops the new measurement at its first folder, so the rows checked next can come from the
    // kept sizes alone.
    disk.hold(L"C:\\Users");
    ASSERT_TRUE(model.enter(3));
    // The kept rows at once (the cache holds no files), while the folder is measured again.
    EXPECT_EQ(model.currentPath(), L"C:\\Users");
    // Means that the rows shown are kept ones and a new measurement is under way. A plain scan
    // with nothing kept is running without being in this state.
    EXPECT_TRUE(model.updating());
    ASSERT_EQ(names(model.entries()), std::vector<std::string>{"Public"});
    EXPECT_EQ(model.entries()[0].bytes, 2 * MiB);
    EXPECT_EQ(model.entries()[0].fullPath, L"C:\\Users\\Public");
    EXPECT_TRUE(model.entries()[0].isFolder);
    // C:\Users has a parent, but going up is off as long as the scan runs.
    EXPECT_FALSE(model.upEnabled());
    disk.release();
    ASSERT_TRUE(testfake::settle(model));
    EXPECT_FALSE(model.updating());
    EXPECT_EQ(names(model.entries()), (std::vector<std::string>{"Public", "u.bin"}));
    // The 2 MiB from before and the 300 MiB added since.
    EXPECT_EQ(model.entries()[0].bytes, 302 * MiB);

    // Up: the measure below has corrected Users among the kept sizes; Windows is found grown.
    disk.hold(L"C:\\");
    ASSERT_TRUE(model.up());
    EXPECT_EQ(model.currentPath(), L"C:\\");
    EXPECT_TRUE(model.updating());
    // The files are missing here, so root.bin is not among the rows until the scan is finished.
    EXPECT_EQ(names(model.entries()), (std::vector<std::string>{"Users", "Windows", "Temp"}));
    // 302 MiB in Public and 1 MiB in u.bin, as measured one step below. Windows still shows its
    // old 8 MiB, because nothing has read it since the first scan.
    EXPECT_EQ(model.entries()[0].bytes, 303 * MiB);
    EXPECT_EQ(model.entries()[1].bytes, 8 * MiB);
    disk.release();
    ASSERT_TRUE(testfake::settle(model));
    EXPECT_FALSE(model.updating());
    EXPECT_EQ(names(model.entries()), (std::vector<std::string>{"Users", "Windows", "root.bin", "Temp"}));
    EXPECT_EQ(model.entries()[1].bytes, 108 * MiB);
}

TEST_F(DiskModelTest, AStepWhereNothingIsKeptIsAPlainScan) {
    // The first scan was of C:\Users: nothing is kept for C:\ itself.
    ASSERT_TRUE(model.startDiskScan(L"C:\\Users"));
    ASSERT_TRUE(testfake::settle(model));
    disk.hold(L"C:\\");
    ASSERT_TRUE(model.up());
    EXPECT_EQ(model.currentPath(), L"C:\\");
    EXPECT_TRUE(model.diskScanRunning());
    EXPECT_FALSE(model.updating());
    EXPECT_TRUE(model.entries().empty()) << "no rows of another folder under this path";
    disk.release();
    ASSERT_TRUE(testfake::settle(model));
    EXPECT_EQ(model.entries().size(), 4u);
}

TEST(DiskKeptEntries, TheKeptSubfoldersLargestFirstOnlyForCoveredFolders) {
    tools::FolderSizeCache cache;
    // The root has no name of its own, since store is given its path. Sizes cover the whole
    // branch: 60 is 10 for a plus 50 for B, and the 4 of deep are part of the 10.
    tools::FolderNode root{L"", 60, {{L"a", 10, {{L"deep", 4, {}}}}, {L"B", 50, {}}}};
    cache.store(L"D:\\data", root);
    // The folder is found in spite of other capitals and a trailing backslash. The paths of the
    // rows are built on the spelling asked for, hence "d:\DATA\B" below.
    const std::vector<Entry> top = tools::keptEntries(cache, L"d:\\DATA\\");
    ASSERT_EQ(names(top), (std::vector<std::string>{"B", "a"}));
    EXPECT_EQ(top[0].fullPath, L"d:\\DATA\\B");
    EXPECT_EQ(top[0].bytes, 50u);
    EXPECT_DOUBLE_EQ(top[1].sizeMb, 10.0 / 1048576.0);
    EXPECT_EQ(names(tools::keptEntries(cache, L"D:\\data\\a")), std::vector<std::string>{"deep"});
    // A kept folder without subfolders and a folder that is not kept both give an empty list, so
    // the result does not tell the two apart.
    EXPECT_TRUE(tools::keptEntries(cache, L"D:\\data\\a\\deep").empty());
    EXPECT_TRUE(tools::keptEntries(cache, L"D:\\").empty());
    EXPECT_TRUE(tools::keptEntries(cache, L"D:\\other").empty());
}

TEST_F(DiskModelTest, OpenButtonsShowTheFolderOrTheFilesFolder) {
    model.scan();
    ASSERT_TRUE(testfake::settle(model));
    EXPECT_TRUE(model.open(0)); // Windows
    EXPECT_TRUE(model.open(1)); // root.bin
    // The list has rows 0 to 3, so 4 is the first row that does not exist.
    EXPECT_FALSE(model.open(4));
    for (int i = 0; i < 10000 && disk.opened().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<std::wstring> opened = disk.opened();
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"C:\\", L"C:\\Windows"}));
}

} // namespace
