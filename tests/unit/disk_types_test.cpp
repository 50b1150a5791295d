#include "fake_disk_system.h"
#include "tools/disk_analyzer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using tools::diskscan::TypeTotal;

std::vector<TypeTotal> typesOf(testfake::DiskSystem& disk, const std::wstring& path, int threads) {
    tools::FolderSizeCache cache;
    tools::DiskScanProgress progress;
    const std::atomic<bool> stop{false};
    return tools::runDiskScan(disk, path, cache, false, progress, stop, threads, true).types;
}

TEST(DiskTypes, ExtensionsOfEveryDepthSummedLargestFirstOverAnyNumberOfWalkerThreads) {
    testfake::DiskSystem disk;
    disk.addFolder(L"C:\\");
    disk.addFolder(L"C:\\a");
    disk.addFolder(L"C:\\a\\b");
    disk.addFolder(L"C:\\a\\b\\c");
    disk.addFolder(L"C:\\z");
    disk.addFile(L"C:\\top.MKV", 700);         // the folder's own file counts
    disk.addFile(L"C:\\a\\one.mkv", 300);      // case does not matter
    disk.addFile(L"C:\\a\\b\\c\\deep.Mkv", 9); // nor depth
    disk.addFile(L"C:\\a\\b\\x.tar.gz", 400);  // the part after the last dot
    disk.addFile(L"C:\\z\\README", 50);        // no extension
    disk.addFile(L"C:\\z\\trailing.", 25);
    disk.addFile(L"C:\\z\\n.txt", 50);
    disk.addFile(L"C:\\z\\m.txt", 0);
    disk.addFolderLink(L"C:\\z\\link", L"C:\\a"); // not followed: nothing counted twice
    const std::vector<TypeTotal> want = {
        {"mkv", 1009, 3},
        {"gz", 400, 1},
        {"", 75, 2},
        {"txt", 50, 2}, // as large as "" without the dot, fewer files
    };
    for (int threads : {1, 2, 8}) EXPECT_EQ(typesOf(disk, L"C:\\", threads), want) << threads << " threads";
    // Only what lies below the folder scanned.
    EXPECT_EQ(typesOf(disk, L"C:\\z", 2), (std::vector<TypeTotal>{{"", 75, 2}, {"txt", 50, 2}}));
}

TEST(DiskTypes, TheTenLargestAreKept) {
    testfake::DiskSystem disk;
    disk.addFolder(L"C:\\");
    disk.addFolder(L"C:\\s");
    // Twelve extensions e0..e11 of 100 .. 1200 bytes; a tie at 100 bytes with more files wins.
    for (int i = 0; i < 12; ++i)
        disk.addFile(L"C:\\s\\f." + std::wstring(1, L'e') + std::to_wstring(i), 100u * (i + 1));
    disk.addFile(L"C:\\s\\g1.tie", 50);
    disk.addFile(L"C:\\s\\g2.tie", 250);
    const std::vector<TypeTotal> types = typesOf(disk, L"C:\\", 4);
    ASSERT_EQ(types.size(), tools::diskTypeCount);
    EXPECT_EQ(types.front(), (TypeTotal{"e11", 1200, 1}));
    EXPECT_EQ(types[1], (TypeTotal{"e10", 1100, 1}));
    EXPECT_EQ(types[8], (TypeTotal{"e3", 400, 1}));
    EXPECT_EQ(types[9], (TypeTotal{"tie", 300, 2})); // e2 has as many bytes in one file: left out
}

TEST(DiskTypes, TheModelShowsTheTypesOfTheLastScanAndNoneForKeptRows) {
    testfake::DiskSystem disk;
    disk.addFolder(L"C:\\");
    disk.addFolder(L"C:\\d");
    disk.addFile(L"C:\\d\\a.pdf", 10);
    disk.addFile(L"C:\\b.zip", 5);
    jobs::JobService service;
    tools::DiskModel model(disk, service);
    const auto settle = [&] {
        for (int i = 0; i < 10000 && model.diskScanRunning(); ++i) {
            model.tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        model.tick();
    };
    model.scan();
    settle();
    EXPECT_EQ(model.types(), (std::vector<TypeTotal>{{"pdf", 10, 1}, {"zip", 5, 1}}));
    EXPECT_EQ(model.typedBytes(), 15u);
    disk.hold(L"C:\\d");
    ASSERT_TRUE(model.enter(0));
    EXPECT_TRUE(model.types().empty()); // the kept rows carry no types
    EXPECT_EQ(model.typedBytes(), 0u);
    disk.release();
    settle();
    EXPECT_EQ(model.types(), (std::vector<TypeTotal>{{"pdf", 10, 1}}));
    service.shutdown(std::chrono::milliseconds(10000));
}

} // namespace
