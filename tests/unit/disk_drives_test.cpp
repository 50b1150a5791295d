/*
 * Checks how drives are ordered and how the disk model reads, picks and scans them. One test feeds
 * letters straight to the ordering function; the others run a model over a fake disk system, with
 * drive reads and scans going on in jobs. Such a test starts the work, ticks the model until the
 * result shows, and only then checks it. The fake can also hold its work, which keeps a scan
 * running as long as a test needs.
 */
#include "fake_disk_system.h"
#include "tools/disk_analyzer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using tools::DriveInfo;

std::wstring letters(const std::vector<DriveInfo>& drives) {
    std::wstring out;
    for (const DriveInfo& d : drives) out += d.letter;
    return out;
}

TEST(DiskDrives, CFirstThenByLetterOncePerLetter) {
    const struct {
        // L"dCc" gives L"CD": case is folded, the second C is dropped, and C goes ahead of D.
        std::wstring in, want;
    } cases[] = {
        {L"EDC", L"CDE"}, {L"ABC", L"CAB"}, {L"Z", L"Z"}, {L"", L""}, {L"dCc", L"CD"}, {L"FEDE", L"DEF"},
    };
    for (const auto& c : cases) {
        std::vector<DriveInfo> in;
        for (wchar_t l : c.in) in.push_back({l, "x", 10, 5, false});
        EXPECT_EQ(letters(tools::orderDrives(in)), c.want) << std::string(c.in.begin(), c.in.end());
    }
    EXPECT_EQ(tools::driveRoot({L'D', "", 0, 0, false}), L"D:\\");
}

class DiskDrivesModel : public ::testing::Test {
public:
    void SetUp() override {
        disk.addFolder(L"C:\\");
        disk.addFile(L"C:\\c.bin", 100);
        disk.addFolder(L"D:\\");
        disk.addFolder(L"D:\\data");
        disk.addFile(L"D:\\data\\d.bin", 700);
        // Listed as E, D, C, so finding D: at index 1 later proves the model sorted them.
        disk.setDrives({{L'E', "USB", 8000, 6000, true},
                        {L'D', "Data", 5000, 1000, false},
                        {L'C', "", 9000, 3000, false}});
    }
    void TearDown() override {
        // Release comes before shutdown, since a test that ends early may leave a scan held.
        disk.release();
        service.shutdown(std::chrono::milliseconds(10000));
    }
    // Gives up after 10000 rounds of at least 1 ms without failing by itself, so callers assert on
    // the outcome.
    template <class Done> void until(Done done) {
        for (int i = 0; i < 10000 && !done(); ++i) {
            model.tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        model.tick();
    }
    testfake::DiskSystem disk;
    jobs::JobService service;
    tools::DiskModel model{disk, service};
};

TEST_F(DiskDrivesModel, TheDrivesAreReadOnAJobAndAPickShowsTheRootReadyToScan) {
    EXPECT_FALSE(model.drivesRead());
    model.refreshDrives();
    until([&] { return model.drivesRead(); });
    ASSERT_EQ(letters(model.drives()), L"CDE");
    EXPECT_EQ(model.drives()[1], (DriveInfo{L'D', "Data", 5000, 1000, false}));

    model.scan();
    until([&] { return !model.diskScanRunning(); });
    ASSERT_FALSE(model.entries().empty());

    ASSERT_TRUE(model.pickDrive(1));
    EXPECT_EQ(model.currentPath(), L"D:\\");
    EXPECT_TRUE(model.entries().empty()); // C:'s rows are gone, nothing scanned yet
    EXPECT_TRUE(model.types().empty());
    EXPECT_FALSE(model.diskScanRunning());
    // Three drives give indexes 0 to 2, so 3 is refused.
    EXPECT_FALSE(model.pickDrive(3));
    model.scan();
    until([&] { return !model.diskScanRunning(); });
    ASSERT_EQ(model.entries().size(), 1u);
    EXPECT_EQ(model.entries()[0].fullPath, L"D:\\data");
    EXPECT_EQ(model.entries()[0].bytes, 700u);
}

TEST_F(DiskDrivesModel, NoPickWhileAScanRunsAndARefreshReadsTheDrivesAgain) {
    model.refreshDrives();
    until([&] { return model.drivesRead(); });
    disk.holdAll();
    model.scan();
    ASSERT_TRUE(model.diskScanRunning());
    EXPECT_FALSE(model.pickDrive(1));
    EXPECT_EQ(model.currentPath(), L"C:\\");
    disk.release();
    until([&] { return !model.diskScanRunning(); });
    // drivesRead() is already true from the first read, so the wait below needs a higher count as
    // well as the new letters.
    const int reads = disk.driveReads();
    disk.setDrives({{L'F', "New", 10, 1, true}, {L'C', "", 9000, 3000, false}});
    model.refreshDrives();
    until([&] { return disk.driveReads() > reads && letters(model.drives()) == L"CF"; });
    EXPECT_EQ(letters(model.drives()), L"CF");
}

} // namespace
