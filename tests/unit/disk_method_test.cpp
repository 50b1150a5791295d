// Which method measures a scan: the file table of a drive root when the system hands over its
// volume, the walker otherwise, and the reason either way.
#include "fake_disk_system.h"
#include "ntfs_image.h"
#include "support/jobs.h"
#include "tools/disk_analyzer.h"
#include "tools/ntfs_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using ntfsimage::Record;
using ntfsimage::ref;
using tools::DiskMethod;
using tools::DiskMethodReason;
using tools::diskscan::Entry;
using tools::diskscan::Result;

// The walker's fake, which can also hand over a volume image for drive roots.
class VolumeDiskSystem : public testfake::DiskSystem {
public:
    // While this is empty, openVolume refuses with the reason in refusal; once it is set, every
    // root asked for gets this same image, whatever its letter.
    std::optional<std::vector<std::uint8_t>> image;
    DiskMethodReason refusal = DiskMethodReason::NotNtfs;
    // Gains an entry on each call, refused or not, so a test can tell "asked and refused" from
    // "never asked".
    std::vector<std::wstring> volumesOpened;

    // The reason is written only on refusal. With an image set, why stays as the caller passed it,
    // so a reason such as TableError has to come from the scan itself.
    std::unique_ptr<tools::ntfs::VolumeSource> openVolume(const std::wstring& root,
                                                          DiskMethodReason& why) noexcept override {
        volumesOpened.push_back(root);
        if (!image) {
            why = refusal;
            return nullptr;
        }
        return std::make_unique<ntfsimage::MemorySource>(*image);
    }
};

// D:\ as a table: Users(16) { Public(17) }, Games(18); files in each and in the root.
std::vector<std::uint8_t> tableImage() {
    // The index in this vector is the record number that ref() names. Slots 0 to 15 and 23 stay
    // empty here. The tree exists only through parent references: a.bin names 17, Public names 16,
    // and Users names 5, the root directory's record in NTFS. Moving a record means changing each
    // reference to it.
    std::vector<std::vector<std::uint8_t>> r(24);
    r[16] = Record(true, true).fileName(ref(5, 5), u"Users").bytes();
    r[17] = Record(true, true).fileName(ref(16, 1), u"Public").bytes();
    r[18] = Record(true, true).fileName(ref(5, 5), u"Games").bytes();
    r[19] = Record().fileName(ref(17, 1), u"a.bin").nonResidentData(300000, 81920, {{20, 20}}).bytes();
    r[20] = Record().fileName(ref(16, 1), u"b.txt").residentData(500).bytes();
    r[21] = Record()
                .fileName(ref(18, 1), u"game.pak")
                .nonResidentData(900000, 901120, {{10, 40}}, 0x8000, 40960)
                .bytes();
    r[22] = Record()
                .fileName(ref(5, 5), u"pagefile.sys")
                .nonResidentData(100000, 102400, {{25, 2}}, 0x8000, 4096)
                .bytes();
    return ntfsimage::volume(r);
}

std::vector<std::string> names(const std::vector<Entry>& entries) {
    std::vector<std::string> out;
    for (const Entry& e : entries) out.push_back(e.name);
    return out;
}

class DiskMethodTest : public ::testing::Test {
protected:
    // Runs on the fixture's own disk and cache, so a test can look into both afterwards. The 2 is
    // the number of walker threads.
    Result scan(const std::wstring& path, bool walkOnly = false) {
        return tools::runDiskScan(disk, path, cache, false, progress, stop, 2, walkOnly);
    }
    // The same drive as folders, sizes differing from the table so the source of a figure shows.
    static void addWalkTree(VolumeDiskSystem& disk) {
        // Both sources sort the root's rows as Games, Users, pagefile.sys, so names alone can't
        // show which was used. The bytes do: Games is 222 here and 900000 in the table. There is
        // also no b.txt here, which makes 3 files against the table's 4.
        disk.addFolder(L"D:\\");
        disk.addFolder(L"D:\\Users");
        disk.addFolder(L"D:\\Users\\Public");
        disk.addFile(L"D:\\Users\\Public\\a.bin", 111);
        disk.addFolder(L"D:\\Games");
        disk.addFile(L"D:\\Games\\game.pak", 222);
        disk.addFile(L"D:\\pagefile.sys", 5);
    }
    VolumeDiskSystem disk;
    tools::FolderSizeCache cache;
    tools::DiskScanProgress progress;
    std::atomic<bool> stop{false};
};

TEST_F(DiskMethodTest, ADriveRootIsReadFromItsFileTableWithoutWalking) {
    addWalkTree(disk);
    disk.image = tableImage();
    // The folders are present as well, so a scan that walked by mistake would still return rows,
    // but with the wrong figures and a filled list of enumerated folders.
    const Result r = scan(L"D:\\");
    EXPECT_EQ(r.method, DiskMethod::FileTable);
    EXPECT_EQ(r.why, DiskMethodReason::TableRead);
    EXPECT_EQ(names(r.entries), (std::vector<std::string>{"Games", "Users", "pagefile.sys"}));
    EXPECT_EQ(r.entries[0].bytes, 900000u);
    EXPECT_EQ(r.entries[0].fullPath, L"D:\\Games");
    EXPECT_TRUE(r.entries[0].isFolder);
    // 300000 for a.bin, two levels down in Public, plus 500 for b.txt directly in Users.
    EXPECT_EQ(r.entries[1].bytes, 300500u);
    EXPECT_FALSE(r.entries[2].isFolder);
    EXPECT_EQ(r.entries[2].fullPath, L"D:\\pagefile.sys");
    EXPECT_TRUE(disk.enumerated().empty()); // not a single folder listed
    EXPECT_EQ(disk.volumesOpened, std::vector<std::wstring>{L"D:\\"});
    EXPECT_EQ(progress.done.load(), progress.total.load());
    // The whole tree is kept, with files and allocated sizes, for stepping into a folder.
    const tools::FolderNode* users = cache.find(L"D:\\Users");
    ASSERT_TRUE(users);
    EXPECT_EQ(users->files, 2u);
    // All of it belongs to a.bin. The resident b.txt adds to the byte total but nothing to the
    // allocated size.
    EXPECT_EQ(users->allocated, 81920u);
    // Only the subfolder comes back as a row. b.txt lies directly in Users and counts in its
    // totals, yet gets no row of its own here.
    const std::vector<Entry> kept = tools::keptEntries(cache, L"D:\\Users");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].name, "Public");
    EXPECT_EQ(kept[0].bytes, 300000u);
    // a.bin, b.txt, game.pak and pagefile.sys, counted through all levels.
    EXPECT_EQ(cache.find(L"D:\\")->files, 4u);
}

TEST_F(DiskMethodTest, EveryOtherCaseIsWalkedAndSaysWhy) {
    struct Case {
        const char* what;
        std::wstring path;
        bool image;
        int broken; // the image: 1 a record torn, 2 a boot sector that is not NTFS
        // What openVolume answers when there is no image; in the cases with an image it is never
        // read.
        DiskMethodReason refusal;
        bool walkOnly;
        DiskMethodReason why;
        // False where the path or the caller's wish already settles the method, so the volume must
        // not even be opened.
        bool volumeAsked;
    };
    const Case cases[] = {
        {"a folder below the root", L"D:\\Users", true, 0, DiskMethodReason::NotNtfs, false,
         DiskMethodReason::NotARoot, false},
        {"no administrator rights", L"D:\\", false, 0, DiskMethodReason::NoRights, false,
         DiskMethodReason::NoRights, true},
        {"another file system", L"D:\\", false, 0, DiskMethodReason::NotNtfs, false,
         DiskMethodReason::NotNtfs, true},
        {"a table that does not hold together", L"D:\\", true, 1, DiskMethodReason::NotNtfs, false,
         DiskMethodReason::TableError, true},
        {"a volume that calls itself NTFS but is not", L"D:\\", true, 2, DiskMethodReason::NotNtfs, false,
         DiskMethodReason::NotNtfs, true},
        {"a walk asked for", L"D:\\", true, 0, DiskMethodReason::NotNtfs, true, DiskMethodReason::WalkAsked,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh disk and cache for each case hide the fixture's members, so the count of opened
        // volumes and the kept folder sizes start from nothing. Only progress and stop are shared
        // between cases.
        VolumeDiskSystem disk;
        tools::FolderSizeCache cache;
        addWalkTree(disk);
        disk.refusal = c.refusal;
        if (c.image) {
            disk.image = tableImage();
            // Clears one byte inside record 16, the Users folder: records are 1024 bytes, so it
            // starts 16384 bytes into the table. The volume still opens, and the fault comes out
            // only while the table is read.
            if (c.broken == 1)
                (*disk.image)[ntfsimage::tableCluster * ntfsimage::clusterSize + 16 * 1024 + 0x3C] = 0;
            // Byte 3 is where the boot sector's "NTFS" name starts, so it now reads "FTFS".
            if (c.broken == 2) (*disk.image)[3] = 'F';
        }
        const Result r = tools::runDiskScan(disk, c.path, cache, false, progress, stop, 2, c.walkOnly);
        EXPECT_EQ(r.method, DiskMethod::FolderWalk);
        EXPECT_EQ(r.why, c.why);
        // Exactly one attempt where the volume is asked for: a failed table read goes over to the
        // walker without opening the volume again.
        EXPECT_EQ(disk.volumesOpened.size(), c.volumeAsked ? 1u : 0u);
        EXPECT_FALSE(disk.enumerated().empty());
        // The case below the root has other rows, so these figures don't apply to it.
        if (c.path == L"D:\\") {
            // The walker's figures, not the table's.
            EXPECT_EQ(names(r.entries), (std::vector<std::string>{"Games", "Users", "pagefile.sys"}));
            EXPECT_EQ(r.entries[0].bytes, 222u);
            EXPECT_EQ(cache.find(L"D:\\")->files, 3u);
        }
    }
}

TEST_F(DiskMethodTest, DriveRoots) {
    // A root is one letter, a colon and a backslash, in either case. L"D:" lacks the backslash,
    // L"1:\\" has a digit, and L"DD\\" has the right length but no colon.
    const struct {
        const wchar_t* path;
        bool root;
    } cases[] = {{L"D:\\", true},     {L"c:\\", true},  {L"D:", false},  {L"D:\\x", false},
                 {L"\\\\?\\", false}, {L"1:\\", false}, {L"DD\\", false}};
    // The cast prints the first character as a number, 68 for D, as a narrow stream has no text
    // form for a wchar_t.
    for (const auto& c : cases) EXPECT_EQ(tools::isDriveRoot(c.path), c.root) << static_cast<int>(c.path[0]);
}

TEST(DiskModelMethod, TheModelShowsHowItsRowsWereMeasured) {
    VolumeDiskSystem disk;
    disk.addFolder(L"C:\\");
    disk.addFolder(L"C:\\Users");
    disk.addFile(L"C:\\Users\\x", 10);
    disk.image = tableImage();
    jobs::JobService service;
    tools::DiskModel model(disk, service);
    // The value before any scan, so the FileTable seen later must come from the scan.
    EXPECT_EQ(model.method(), DiskMethod::FolderWalk);
    model.scan();
    ASSERT_TRUE(testfake::settle(model));
    EXPECT_EQ(model.method(), DiskMethod::FileTable);
    EXPECT_EQ(model.methodReason(), DiskMethodReason::TableRead);
    ASSERT_FALSE(model.entries().empty());
    // Into a folder: walked, since it is not a root.
    std::size_t users = 0;
    while (users < model.entries().size() && model.entries()[users].name != "Users") ++users;
    // The search stops at size() when no row is called Users; this check keeps enter() from
    // getting an index past the end.
    ASSERT_LT(users, model.entries().size());
    ASSERT_TRUE(model.enter(users));
    ASSERT_TRUE(testfake::settle(model));
    EXPECT_EQ(model.method(), DiskMethod::FolderWalk);
    EXPECT_EQ(model.methodReason(), DiskMethodReason::NotARoot);
    service.shutdown(std::chrono::milliseconds(10000));
}

} // namespace
