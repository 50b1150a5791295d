/*
 * Drives the disk tab headlessly over a fake disk whose folders and file sizes are set up before
 * each test. Clicks on the drawn tab or direct calls to the model start scans on a job service,
 * settle() draws frames until the scan is over, and the checks compare the captured path, names,
 * sizes and notes. Holding the whole disk or one path freezes a scan, so that the progress text or
 * the kept sizes can be seen before the new figures arrive. The fake also records which folders
 * were enumerated or opened, which shows whether sizes were measured again. A volume callback can
 * offer an in-memory file table in place of the folder walk.
 */
#define IMGUI_DEFINE_MATH_OPERATORS
#include "../unit/fake_disk_system.h"
#include "../unit/ntfs_image.h"
#include "headless.h"
#include "support/jobs.h"
#include "tab_fixture.h"
#include "tools/disk_analyzer.h"
#include "ui/animation.h"
#include "ui/language.h"
#include "ui/pages/disk_tab.h"
#include "ui/shell_state.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr ImVec2 kOrigin(20, 20);
constexpr float kWidth = 900;
constexpr std::uint64_t MiB = 1048576;

const std::string kHint = "Press Scan to see what takes the most space. Click a folder to look inside it.";
const std::string kScanning = "Scanning... large folders can take a while.";

// Faces: 0 regular 13.5 (path), 1 semibold 14 (names), 2 regular 13 (sizes, notes), 3 regular 12
// (the updating note), 4 regular 12.5 (how the figures were measured).
using TextRun = uitest::TabText;

struct Capture : uitest::TabFrame {
    // The rows' names (below the top row, whose button labels share the face) without their
    // folder or file mark.
    std::vector<std::string> names() const {
        // Texts that start above y = 20 + 38 = 58 belong to the top row and are skipped. The
        // search works on single bytes, so it strips leading spaces, question marks and the bytes
        // of the UTF-8 mark in any order. A text made of nothing else still adds an empty string,
        // which keeps the count equal to the number of rows.
        std::vector<std::string> out;
        for (const TextRun& r : runs) {
            if (r.face != 1 || r.pen.y < kOrigin.y + 38) continue;
            const std::size_t start = r.text.find_first_not_of(" ?\xE2\x96\xB8");
            out.push_back(start == std::string::npos ? "" : r.text.substr(start));
        }
        return out;
    }
    // Compares only the end of the text, because a mark can stand before the name. The first match
    // wins, so "u.bin" would also find a row called "menu.bin". The pointer refers into this
    // capture's runs and must not be used once the capture is overwritten or gone.
    const TextRun* named(const std::string& name) const {
        for (const TextRun& r : runs)
            if (r.face == 1 && r.text.size() >= name.size() &&
                r.text.compare(r.text.size() - name.size(), name.size(), name) == 0)
                return &r;
        return nullptr;
    }
};

class DiskTabTest : public uitest::TabTest {
public:
    void SetUp() override {
        TabTest::SetUp();
        // Users adds up to 300 + 100 = 400 MiB and Windows holds 3000 MiB, so with the 512 MiB
        // file the root sorts as Windows, root.bin, Users.
        disk.addFolder(L"C:\\");
        disk.addFolder(L"C:\\Users");
        disk.addFolder(L"C:\\Users\\Public");
        disk.addFile(L"C:\\Users\\Public\\p.bin", 300 * MiB);
        disk.addFile(L"C:\\Users\\u.bin", 100 * MiB);
        disk.addFolder(L"C:\\Windows");
        disk.addFile(L"C:\\Windows\\w.bin", 3000 * MiB);
        disk.addFile(L"C:\\root.bin", 512 * MiB);
    }
    void TearDown() override {
        // Lets a scan that a test left held run on, so that the shutdown below can finish its job.
        disk.release();
        service.shutdown(std::chrono::milliseconds(10000));
        TabTest::TearDown();
    }

    // One frame: the poller's disk step, then the tab in a child window at kOrigin.
    Capture frame() {
        now += 1.0 / 60;
        tickDiskTab(model, now);
        // The page is 2600 high to leave room for forty rows, which take 40 * 50 = 2000 below the
        // top row.
        ImDrawList* list = pageFrame(ui, kOrigin, kWidth, 2600, [&] {
            drawDiskTab(model, kWidth);
            ImGuiWindow* window = ImGui::GetCurrentWindow();
            // IDs are hashed with the current window's seed, so they must be read inside the tab's
            // own window. ImGui hashes a label only from its "###" on, so these stay the same when
            // the language changes the visible text.
            upId = window->GetID("###dskup");
            scanId = window->GetID("###dsk");
        });
        // The order gives the face numbers used with texts(): 0 is the path, 2 the sizes and
        // notes, 3 the updating note and 4 the method line.
        const uitest::Face faces[] = {{fontRegular, 13.5f},
                                      {fontSemibold, 14},
                                      {fontRegular, 13},
                                      {fontRegular, 12},
                                      {fontRegular, 12.5f}};
        Capture c;
        c.read(list, faces);
        return c;
    }
    Capture frames(int n) {
        return uitest::runFrames(n, [&] { return frame(); });
    }
    // Needs a scan that is already running, which click() ensures by drawing frames. The number of
    // rounds is limited, so a scan that never ends leads to failed checks and not to an endless
    // loop.
    Capture settle() {
        for (int i = 0; i < 10000 && model.diskScanRunning(); ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return frames(2);
    }
    Capture click(ImVec2 p) {
        uitest::click(p, [&] { frame(); });
        uitest::mouseAway();
        return frames(1);
    }
    // The top row's buttons: Scan ends at the right edge, Up 10 before it.
    static ImVec2 scanButton() { return kOrigin + ImVec2(kWidth - 60, 19); }
    static ImVec2 upButton() { return kOrigin + ImVec2(kWidth - 130 - 45, 19); }
    // The x is 20 + 900 - 36 = 884, near the row's right end, and the y follows the row's name.
    static ImVec2 openButton(const TextRun& name) { return ImVec2(kOrigin.x + kWidth - 36, name.pen.y + 8); }

    HeadlessUi ui{ImVec2(1300, 2700)};
    double now = 0;
    ImGuiID upId = 0, scanId = 0;
    testfake::DiskSystem disk;
    jobs::JobService service;
    tools::DiskModel model{disk, service};
};

TEST_F(DiskTabTest, BeforeTheFirstScanAHintAndUpIsDisabledAtTheRoot) {
    Capture shot = frames(2);
    EXPECT_EQ(shot.texts(0), std::vector<std::string>{"C:\\"});
    EXPECT_EQ(shot.texts(2), std::vector<std::string>{kHint});
    // The path is already the drive root, so the click must leave the disk untouched.
    click(upButton());
    EXPECT_FALSE(model.diskScanRunning());
    EXPECT_TRUE(disk.enumerated().empty());
}

TEST_F(DiskTabTest, ScanShowsProgressThenTheRowsLargestFirstWithTheirSizes) {
    // Held before the click, otherwise the small fake disk could be scanned before the progress
    // text is captured.
    disk.holdAll();
    Capture shot = click(scanButton());
    EXPECT_EQ(ImGui::GetCurrentContext()->LastActiveId, scanId);
    ASSERT_TRUE(model.diskScanRunning());
    EXPECT_EQ(shot.texts(2), std::vector<std::string>{kScanning});
    EXPECT_TRUE(shot.names().empty());
    // A second press while it runs starts nothing.
    click(scanButton());
    disk.release();
    shot = settle();
    EXPECT_EQ(shot.names(), (std::vector<std::string>{"Windows", "root.bin", "Users"}));
    // Sizes step by 1024: 3000 MiB / 1024 is 2.93 GB, while 512 and 400 stay in MB.
    EXPECT_EQ(shot.texts(2), (std::vector<std::string>{"2.93 GB", "512 MB", "400 MB"}));
    int rootScans = 0;
    // The comparison adds 1 for each visit to the root. A second scan from the other press would
    // have made it 2.
    for (const std::wstring& p : disk.enumerated()) rootScans += p == L"C:\\";
    EXPECT_EQ(rootScans, 1);
    // Rows 44 high, 6 apart; the sizes end 70 before the right edge.
    const TextRun* windows = shot.named("Windows");
    const TextRun* root = shot.named("root.bin");
    ASSERT_TRUE(windows && root);
    EXPECT_NEAR(root->pen.y - windows->pen.y, 50, 0.5f);
}

TEST_F(DiskTabTest, AFolderRowScansIntoItAndUpGoesBackAFileRowDoesNothing) {
    click(scanButton());
    Capture shot = settle();
    ASSERT_TRUE(shot.named("root.bin"));
    click(shot.named("root.bin")->pen + ImVec2(40, 8));
    EXPECT_FALSE(model.diskScanRunning());

    // Forgets the root scan, so the log compared below holds only what stepping into Users
    // enumerates.
    disk.clearLog();
    click(shot.named("Users")->pen + ImVec2(40, 8));
    shot = settle();
    EXPECT_EQ(shot.texts(0), std::vector<std::string>{"C:\\Users"});
    EXPECT_EQ(shot.names(), (std::vector<std::string>{"Public", "u.bin"}));
    // Measured again, not taken from the kept sizes.
    EXPECT_EQ(disk.enumerated(), (std::vector<std::wstring>{L"C:\\Users", L"C:\\Users\\Public"}));

    click(upButton());
    EXPECT_EQ(ImGui::GetCurrentContext()->LastActiveId, upId);
    shot = settle();
    EXPECT_EQ(shot.texts(0), std::vector<std::string>{"C:\\"});
    EXPECT_EQ(shot.names().size(), 3u);
}

TEST_F(DiskTabTest, StepInAndUpShowTheKeptSizesUpdatingThenTheSizesOnTheDiskNow) {
    click(scanButton());
    Capture shot = settle();
    ASSERT_TRUE(shot.named("Users"));
    EXPECT_EQ(shot.texts(3), std::vector<std::string>{});
    // 300 MiB more below Users since the scan.
    disk.addFile(L"C:\\Users\\Public\\new.bin", 300 * MiB);

    // Only this folder is held: the new scan stops there, and what is drawn meanwhile comes from
    // the sizes kept by the root scan.
    disk.hold(L"C:\\Users");
    click(shot.named("Users")->pen + ImVec2(40, 8));
    shot = frames(2);
    EXPECT_EQ(shot.texts(0), std::vector<std::string>{"C:\\Users"});
    EXPECT_EQ(shot.texts(3), std::vector<std::string>{"Updating..."});
    EXPECT_EQ(shot.names(), std::vector<std::string>{"Public"}) << "the kept sizes, at once";
    EXPECT_EQ(shot.texts(2), std::vector<std::string>{"300 MB"});
    // The kept sizes cover folders only, so a file directly in Users is missing until the new scan
    // is done.
    EXPECT_FALSE(shot.named("u.bin"));
    disk.release();
    shot = settle();
    EXPECT_EQ(shot.texts(3), std::vector<std::string>{});
    EXPECT_EQ(shot.names(), (std::vector<std::string>{"Public", "u.bin"}));
    // Public now holds 300 + 300 = 600 MB, which also raises Users to 700 MB for the step up.
    EXPECT_EQ(shot.texts(2), (std::vector<std::string>{"600 MB", "100 MB"}));

    // Up: the parent's kept sizes already carry what the step in measured, then the parent's own
    // measure.
    disk.addFile(L"C:\\Windows\\more.bin", 1096 * MiB);
    disk.hold(L"C:\\");
    click(upButton());
    shot = frames(2);
    EXPECT_EQ(shot.texts(0), std::vector<std::string>{"C:\\"});
    EXPECT_EQ(shot.texts(3), std::vector<std::string>{"Updating..."});
    EXPECT_EQ(shot.names(), (std::vector<std::string>{"Windows", "Users"}));
    EXPECT_EQ(shot.texts(2), (std::vector<std::string>{"2.93 GB", "700 MB"}));
    disk.release();
    shot = settle();
    // Users with 700 MB now sorts above root.bin with 512 MB, which is back because the scan has
    // finished.
    EXPECT_EQ(shot.names(), (std::vector<std::string>{"Windows", "Users", "root.bin"}));
    EXPECT_EQ(shot.texts(2), (std::vector<std::string>{"4.00 GB", "700 MB", "512 MB"}));

    // The note in French.
    setLanguage(2);
    disk.hold(L"C:\\Users");
    click(shot.named("Users")->pen + ImVec2(40, 8));
    EXPECT_EQ(frames(2).texts(3), std::vector<std::string>{"Mise à jour..."});
    disk.release();
    settle();
}

TEST_F(DiskTabTest, OpenButtonsShowTheFolderOrTheFilesFolder) {
    click(scanButton());
    Capture shot = settle();
    ASSERT_TRUE(shot.named("Windows") && shot.named("root.bin"));
    // Each open runs on a job of its own: the second click waits for the first to reach the
    // machine, so the two arrive in click order.
    click(openButton(*shot.named("Windows")));
    for (int i = 0; i < 10000 && disk.opened().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    click(openButton(*shot.named("root.bin")));
    EXPECT_FALSE(model.diskScanRunning()); // the open area is not part of the row's button
    for (int i = 0; i < 10000 && disk.opened().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A folder row opens the folder itself. A file row opens the folder that holds the file, here
    // the drive root.
    EXPECT_EQ(disk.opened(), (std::vector<std::wstring>{L"C:\\Windows", L"C:\\"}));
}

TEST_F(DiskTabTest, AHundredFilesDrawFortyRowsAndAnEmptyFolderNone) {
    disk.addFolder(L"C:\\many");
    // File f0 gets 1 MiB and f99 gets 100 MiB, so no two sizes are equal and the order is fixed.
    for (int i = 0; i < 100; ++i)
        disk.addFile(L"C:\\many\\f" + std::to_wstring(i), (static_cast<std::uint64_t>(i) + 1) * MiB);
    disk.addFolder(L"C:\\void");
    click(scanButton());
    settle();
    ASSERT_TRUE(model.startDiskScan(L"C:\\many"));
    Capture shot = settle();
    // There are two limits: the model keeps 80 of the 100 entries and the tab draws the first 40,
    // from f99 with 100 MB down to f60 with 61 MB.
    EXPECT_EQ(model.entries().size(), 80u);
    ASSERT_EQ(shot.names().size(), 40u);
    EXPECT_EQ(shot.names().front(), "f99");
    EXPECT_EQ(shot.names().back(), "f60");
    EXPECT_EQ(shot.texts(2).front(), "100 MB");

    ASSERT_TRUE(model.startDiskScan(L"C:\\void"));
    shot = settle();
    EXPECT_TRUE(shot.names().empty());
    // A finished scan without entries brings back neither the first hint nor the scanning note.
    EXPECT_TRUE(shot.texts(2).empty());
    EXPECT_EQ(shot.texts(0), std::vector<std::string>{"C:\\void"});
}

TEST_F(DiskTabTest, TextsFollowTheLanguage) {
    setLanguage(2);
    Capture shot = frames(2);
    EXPECT_EQ(shot.texts(2),
              std::vector<std::string>{"Cliquez sur Analyser pour voir ce qui prend le plus de place. "
                                       "Cliquez sur un dossier pour y entrer."});
    disk.holdAll();
    click(scanButton());
    shot = frames(1);
    EXPECT_EQ(shot.texts(2),
              std::vector<std::string>{"Analyse en cours... les gros dossiers peuvent prendre du temps."});
    EXPECT_EQ(toastCount(), 0);
}

TEST_F(DiskTabTest, TheMethodLineSaysHowTheFiguresWereMeasuredAndWhyInEachLanguage) {
    using ntfsimage::Record;
    std::vector<std::vector<std::uint8_t>> records(20);
    // Record 5 is the root directory in NTFS, so Users sits directly in the root, and record 17
    // names record 16 as its parent. The image thus holds one folder with one 7 MiB file, unlike
    // the fake disk's tree.
    records[16] = Record(true, true).fileName(ntfsimage::ref(5, 5), u"Users").bytes();
    records[17] =
        Record().fileName(ntfsimage::ref(16, 1), u"big").nonResidentData(7 * MiB, 7 * MiB, {{2, 30}}).bytes();
    const std::vector<std::uint8_t> image = ntfsimage::volume(records);
    tools::DiskMethodReason refusal = tools::DiskMethodReason::NoRights;
    bool handOver = false;
    // The locals are captured by reference, so changing `handOver` or `refusal` affects the next
    // scan without setting the callback again. Every scan has to be over before the test returns,
    // which settle() waits for. A null source makes the scan walk the folders, and `why` supplies
    // the reason shown in the method line.
    disk.volume = [&](const std::wstring&,
                      tools::DiskMethodReason& why) -> std::unique_ptr<tools::ntfs::VolumeSource> {
        if (handOver) return std::make_unique<ntfsimage::MemorySource>(image);
        why = refusal;
        return nullptr;
    };
    EXPECT_TRUE(frames(2).texts(4).empty()); // nothing measured yet
    // (The test font has no dotless i, so the Turkish walk lines are left to the screenshots.)
    struct Case {
        int language;
        bool handOver;
        tools::DiskMethodReason refusal;
        const char* line;
    };
    // An empty reason stands where the table is handed over, because the callback then returns
    // before it sets `why`.
    const Case cases[] = {
        {0, true, {}, "Read from the file table"},
        {2, true, {}, "Lu depuis la table des fichiers"},
        {1, true, {}, "Dosya tablosundan okundu"},
        {0, false, tools::DiskMethodReason::NoRights,
         "Folder walk \xC2\xB7 Run as administrator for a faster scan"},
        {2, false, tools::DiskMethodReason::NoRights,
         "Parcours des dossiers \xC2\xB7 Ex\xC3\xA9"
         "cutez en tant qu'administrateur pour une analyse plus rapide"},
        {0, false, tools::DiskMethodReason::NotNtfs, "Folder walk \xC2\xB7 The drive does not use NTFS"},
        {2, false, tools::DiskMethodReason::TableError,
         "Parcours des dossiers \xC2\xB7 La table des fichiers n'a pas pu \xC3\xAAtre lue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        setLanguage(c.language);
        handOver = c.handOver;
        refusal = c.refusal;
        click(scanButton());
        const Capture shot = settle();
        EXPECT_EQ(shot.texts(4), std::vector<std::string>{c.line});
        // The first row shows which source was really used: the image has only Users at its root,
        // while a walk of the fake disk puts Windows first.
        EXPECT_EQ(shot.names().front(), c.handOver ? "Users" : "Windows");
    }
    // A folder below the root is always walked.
    setLanguage(0);
    // The table is on offer again, so the walk reported for Users comes from the folder's place
    // below the root and not from a refusal.
    handOver = true;
    click(scanButton());
    Capture shot = settle();
    click(shot.named("Users")->pen + ImVec2(40, 8));
    shot = settle();
    EXPECT_EQ(shot.texts(4),
              std::vector<std::string>{"Folder walk \xC2\xB7 Only a drive root is read from the file table"});
}

} // namespace
