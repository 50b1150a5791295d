// Cleaner model: size labels, the fill and drain arithmetic, the category sources, the browser
// profile rule, and the scan and cleaning runs driven by jobs that the tests finish by hand.
#include "cleaner/cleaner.h"

#include "storage/settings.h"
#include "ui/language.h"
#include "ui/toasts.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace cleaner;

namespace {

// Jobs the test finishes when it wants: it sees the ticks or marks each run was started with.
struct FakeJobs {
    std::promise<std::vector<ScanResult>> scan;
    std::promise<double> clean;
    std::vector<Selection> scanTicks;
    std::vector<Selection> cleanMarks;
    std::vector<double> recorded;

    JobRunners runners() {
        JobRunners r;
        r.startScanJob = [this](Selection ticks) {
            scanTicks.push_back(ticks);
            scan = {};
            return scan.get_future();
        };
        r.startCleanJob = [this](Selection marks) {
            cleanMarks.push_back(marks);
            clean = {};
            return clean.get_future();
        };
        r.recordFreed = [this](double mb) { recorded.push_back(mb); };
        return r;
    }
};

std::vector<ScanResult> sizes(std::initializer_list<double> mb) {
    std::vector<ScanResult> out;
    for (double v : mb) out.push_back({v});
    return out;
}

class CleanerRun : public ::testing::Test {
protected:
    void SetUp() override {
        setLanguage(0);
        settings().notifications = true;
        resetCleaner();
        setJobRunners(jobs.runners());
        clearToasts();
    }
    void TearDown() override {
        // Finish whatever is still open so the model can drop its futures.
        try {
            jobs.scan.set_value({});
        } catch (const std::future_error&) {}
        try {
            jobs.clean.set_value(0.0);
        } catch (const std::future_error&) {}
        resetCleaner();
        clearToasts();
    }
    void tickAll(bool on) {
        for (JunkCategory& row : junkCategories()) row.selected = on;
    }
    // A completed scan at time 10..13 with the given results.
    void completeScan(const std::vector<ScanResult>& results) {
        cleanerTick(10.0);
        startScan();
        jobs.scan.set_value(results);
        cleanerTick(13.0);
        ASSERT_EQ(cleanerState(), CleanerState::ScanComplete);
        clearToasts();
    }
    FakeJobs jobs;
};

} // namespace

TEST(CleanerFormat, MegabytesAndGigabytes) {
    const std::map<double, std::string> cases = {
        {0.0, "0 MB"},       {0.4, "0 MB"},       {0.5, "0 MB"},
        {1.5, "2 MB"},       {1023.4, "1023 MB"}, {1023.6, "1024 MB"},
        {1024.0, "1.00 GB"}, {1536.0, "1.50 GB"}, {10240.0, "10.00 GB"},
    };
    for (const auto& [mb, text] : cases) EXPECT_EQ(formatMegabytes(mb), text) << mb;
}

TEST(CleanerFormat, ToastTexts) {
    setLanguage(0);
    EXPECT_EQ(scanToastText(0.0), "0 MB \xC2\xB7 Junk found");
    EXPECT_EQ(scanToastText(2048.0), "2.00 GB \xC2\xB7 Junk found");
    EXPECT_EQ(cleanToastText(0.0), "0 MB freed");
    EXPECT_EQ(cleanToastText(1.5), "2 MB freed");
}

TEST(CleanerAnimation, CategoriesFillOneAfterAnother) {
    struct Case {
        float progress;
        int category;
        float fraction;
    };
    const Case cases[] = {
        {0.0f, 0, 0.0f},  {0.05f, 0, 0.5f}, {0.1f, 0, 1.0f},  {0.39f, 4, 0.0f}, {0.4f, 4, 0.0f},
        {0.45f, 4, 0.5f}, {0.5f, 4, 1.0f},  {0.75f, 4, 1.0f}, {0.95f, 9, 0.5f}, {1.0f, 9, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(categoryFraction(c.progress, c.category), c.fraction, 1e-5f)
            << c.progress << " " << c.category;
    EXPECT_EQ(runProgress(9.0, 10.0, scanSeconds), 0.0f);
    EXPECT_FLOAT_EQ(runProgress(11.5, 10.0, scanSeconds), 0.5f);
    EXPECT_EQ(runProgress(14.0, 10.0, scanSeconds), 1.0f);
    EXPECT_FLOAT_EQ(runProgress(11.2, 10.0, cleanSeconds), 0.5f);
}

TEST(CleanerSources, BrowserProfileNames) {
    const std::map<std::wstring, bool> cases = {
        {L"Default", true},        {L"Profile 3", true}, {L"Profile 12", true},
        {L"Profile", false},       {L"Profile ", true},  {L"System Profile", false},
        {L"Guest Profile", false}, {L"default", false},  {L"Default2", false},
        {L"Profile3", false},      {L"", false},
    };
    for (const auto& [name, profile] : cases)
        EXPECT_EQ(isBrowserProfileName(name), profile) << std::string(name.begin(), name.end());
}

TEST(CleanerSources, EveryCategoryFromTheEnvironment) {
    const Environment env{L"T:\\tmp", L"L:\\local", L"W:\\win"};
    std::vector<std::wstring> listed;
    const SubfolderLister list = [&](const std::wstring& folder) -> std::vector<std::wstring> {
        listed.push_back(folder);
        if (folder == L"L:\\local\\Google\\Chrome\\User Data")
            return {L"Profile", L"Default", L"System Profile", L"Guest Profile", L"Profile 3"};
        if (folder == L"L:\\local\\Mozilla\\Firefox\\Profiles") return {L"ab.default", L"cd.dev"};
        return {};
    };
    const std::vector<std::vector<std::wstring>> folders = {
        {L"T:\\tmp", L"W:\\win\\Temp"},
        {L"L:\\local\\Google\\Chrome\\User Data\\Default\\Cache",
         L"L:\\local\\Google\\Chrome\\User Data\\Default\\Code Cache",
         L"L:\\local\\Google\\Chrome\\User Data\\Default\\GPUCache",
         L"L:\\local\\Google\\Chrome\\User Data\\Profile 3\\Cache",
         L"L:\\local\\Google\\Chrome\\User Data\\Profile 3\\Code Cache",
         L"L:\\local\\Google\\Chrome\\User Data\\Profile 3\\GPUCache",
         L"L:\\local\\Opera Software\\Opera Stable\\Cache",
         L"L:\\local\\Mozilla\\Firefox\\Profiles\\ab.default\\cache2",
         L"L:\\local\\Mozilla\\Firefox\\Profiles\\cd.dev\\cache2"},
        {L"W:\\win\\SoftwareDistribution\\Download"},
        {},
        {L"W:\\win\\Prefetch"},
        {L"W:\\win\\Logs", L"W:\\win\\System32\\LogFiles"},
        {},
        {L"L:\\local\\CrashDumps", L"W:\\win\\Minidump"},
        {L"L:\\local\\D3DSCache", L"L:\\local\\NVIDIA\\DXCache", L"L:\\local\\NVIDIA\\GLCache",
         L"L:\\local\\AMD\\DXCache"},
        {L"W:\\win\\SoftwareDistribution\\DeliveryOptimization"},
    };
    const std::vector<std::vector<FilePattern>> patterns = {
        {},
        {},
        {},
        {},
        {},
        {},
        {{L"L:\\local\\Microsoft\\Windows\\Explorer", L"thumbcache_*.db"}},
        {{L"W:\\win", L"MEMORY.DMP"}},
        {},
        {},
    };
    for (int i = 0; i < categoryCount; ++i) {
        EXPECT_EQ(expandFolders(i, env, list), folders[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(expandPatterns(i, env), patterns[static_cast<std::size_t>(i)]) << i;
    }
    const std::vector<std::wstring> userData = {
        L"L:\\local\\Google\\Chrome\\User Data", L"L:\\local\\Microsoft\\Edge\\User Data",
        L"L:\\local\\BraveSoftware\\Brave-Browser\\User Data", L"L:\\local\\Mozilla\\Firefox\\Profiles"};
    EXPECT_EQ(listed, userData);
    EXPECT_TRUE(expandFolders(-1, env, list).empty());
    EXPECT_TRUE(expandFolders(categoryCount, env, list).empty());
}

TEST(CleanerSources, UnsetVariablesLeaveTheirSourcesOut) {
    int listings = 0;
    const SubfolderLister list = [&](const std::wstring&) {
        ++listings;
        return std::vector<std::wstring>{L"Default"};
    };
    const Environment onlyTemp{L"T:\\tmp", L"", L""};
    EXPECT_EQ(expandFolders(0, onlyTemp, list), std::vector<std::wstring>{L"T:\\tmp"});
    for (int i = 1; i < categoryCount; ++i) {
        EXPECT_TRUE(expandFolders(i, onlyTemp, list).empty()) << i;
        EXPECT_TRUE(expandPatterns(i, onlyTemp).empty()) << i;
    }
    EXPECT_EQ(listings, 0);
    const Environment noTemp{L"", L"", L"W:\\win"};
    EXPECT_EQ(expandFolders(0, noTemp, list), std::vector<std::wstring>{L"W:\\win\\Temp"});
}

TEST(CleanerSources, OnlyFoldersBelowAVolumeRootMayBeEmptied) {
    const std::map<std::wstring, bool> cases = {
        {L"C:\\Users\\me\\AppData\\Local\\Temp", true},
        {L"C:\\Windows\\Temp\\", true},
        {L"d:\\x", true},
        {L"\\\\?\\C:\\Temp", true},
        {L"\\\\server\\share\\temp", true},
        {L"C:\\", false},
        {L"C:", false},
        {L"C:\\\\", false},
        {L"\\\\?\\C:\\", false},
        {L"C:Temp", false},
        {L"Temp", false},
        {L"\\Temp", false},
        {L"", false},
        {L"\\\\server\\share", false},
        {L"\\\\server\\share\\", false},
        {L"C:\\Temp\\..", false},
        {L"C:\\Temp\\.\\x", false},
        {L"1:\\Temp", false},
    };
    for (const auto& [path, ok] : cases)
        EXPECT_EQ(isDeletableRoot(path), ok) << std::string(path.begin(), path.end());
}

TEST_F(CleanerRun, StartsReadyWithDefaultTicks) {
    EXPECT_EQ(cleanerState(), CleanerState::Ready);
    const Selection defaults = {true, true, true, false, true, true, true, true, false, true};
    for (int i = 0; i < categoryCount; ++i) {
        const JunkCategory& row = junkCategories()[static_cast<std::size_t>(i)];
        EXPECT_EQ(row.selected, defaults[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(row.foundMB, 0.0f);
    }
    EXPECT_STREQ(categoryName(0), "Temporary files");
    EXPECT_STREQ(categoryName(9), "Delivery Optimization");
    EXPECT_STREQ(categoryDescription(3), "Deleted files waiting to go");
    EXPECT_TRUE(canStartScan());
    EXPECT_FALSE(canStartClean());
}

TEST_F(CleanerRun, NothingTickedStillLastsThreeSeconds) {
    tickAll(false);
    cleanerTick(100.0);
    startScan();
    ASSERT_EQ(jobs.scanTicks.size(), 1u);
    EXPECT_EQ(jobs.scanTicks[0], Selection{});
    jobs.scan.set_value(sizes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    cleanerTick(101.0);
    cleanerTick(102.9);
    EXPECT_EQ(cleanerState(), CleanerState::Scanning);
    EXPECT_FALSE(canStartScan());
    EXPECT_EQ(toastCount(), 0);
    cleanerTick(103.0);
    EXPECT_EQ(cleanerState(), CleanerState::ScanComplete);
    EXPECT_EQ(cleanerProgress(), 1.0f);
    ASSERT_EQ(toastCount(), 1);
    const Toast& toast = toastQueue().front();
    EXPECT_EQ(toast.kind, toastInformation);
    EXPECT_EQ(toast.title, "Scan complete");
    EXPECT_EQ(toast.body, "0 MB \xC2\xB7 Junk found");
    EXPECT_FLOAT_EQ(toast.duration, 3.6f);
    EXPECT_FALSE(canStartClean());
}

TEST_F(CleanerRun, FoundSizesFillInByCategory) {
    cleanerTick(0.0);
    startScan(0.0);
    jobs.scan.set_value(sizes({10, 20, 30, 40, 500, 60, 70, 80, 90, 100}));
    struct Frame {
        double now;
        float category4;
    };
    // Category 4 fills between progress 0.4 (1.2 s) and 0.5 (1.5 s).
    for (const Frame f :
         {Frame{0.5, 0.0f}, Frame{1.2, 0.0f}, Frame{1.35, 250.0f}, Frame{1.5, 500.0f}, Frame{2.9, 500.0f}}) {
        cleanerTick(f.now);
        EXPECT_NEAR(junkCategories()[4].foundMB, f.category4, 0.01f) << f.now;
        EXPECT_EQ(cleanerState(), CleanerState::Scanning) << f.now;
    }
    EXPECT_NEAR(junkCategories()[9].foundMB, 200.0f / 3.0f, 0.01f); // at 2.9 s: two-thirds in
    EXPECT_FLOAT_EQ(junkCategories()[0].targetMB, 10.0f);
    cleanerTick(3.0);
    EXPECT_EQ(cleanerState(), CleanerState::ScanComplete);
    // Unticked categories show their size too but do not count.
    EXPECT_FLOAT_EQ(junkCategories()[3].foundMB, 40.0f);
    EXPECT_FLOAT_EQ(junkSelectedMB(), 10 + 20 + 30 + 500 + 60 + 70 + 80 + 100);
    EXPECT_EQ(toastQueue().back().body, "870 MB \xC2\xB7 Junk found");
    EXPECT_TRUE(canStartClean());
}

TEST_F(CleanerRun, LateJobKeepsScanningUntilTheFrameAfterItsResult) {
    cleanerTick(0.0);
    startScan();
    for (double now : {1.0, 3.0, 4.5, 8.0}) {
        cleanerTick(now);
        EXPECT_EQ(cleanerState(), CleanerState::Scanning) << now;
        EXPECT_EQ(junkSelectedMB(), 0.0f) << now;
    }
    EXPECT_EQ(cleanerProgress(), 1.0f);
    startScan(); // refused while scanning: the same job stays
    EXPECT_EQ(jobs.scanTicks.size(), 1u);
    jobs.scan.set_value(sizes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(cleanerState(), CleanerState::Scanning);
    cleanerTick(8.02);
    EXPECT_EQ(cleanerState(), CleanerState::ScanComplete);
    for (int i = 0; i < categoryCount; ++i)
        EXPECT_FLOAT_EQ(junkCategories()[static_cast<std::size_t>(i)].foundMB, static_cast<float>(i + 1));
}

TEST_F(CleanerRun, ShortResultListFillsWhatItHas) {
    cleanerTick(0.0);
    startScan();
    jobs.scan.set_value(sizes({5, 6}));
    cleanerTick(3.0);
    EXPECT_EQ(cleanerState(), CleanerState::ScanComplete);
    EXPECT_FLOAT_EQ(junkCategories()[1].foundMB, 6.0f);
    EXPECT_EQ(junkCategories()[2].foundMB, 0.0f);
}

TEST_F(CleanerRun, RescanStartsFromZero) {
    completeScan(sizes({10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    startScan(20.0);
    EXPECT_EQ(cleanerState(), CleanerState::Scanning);
    EXPECT_EQ(junkSelectedMB(), 0.0f);
    for (const JunkCategory& row : junkCategories()) EXPECT_EQ(row.targetMB, 0.0f);
}

TEST_F(CleanerRun, CleaningMarksDrainAndRecordsWhatWasFreed) {
    junkCategories()[2].selected = false;
    completeScan(sizes({100, 0.4, 30, 0, 0.5, 0.6, 0, 0, 0, 50}));
    startClean(20.0);
    ASSERT_EQ(jobs.cleanMarks.size(), 1u);
    // Ticked and above half a megabyte: 0, 5 and 9; category 1 (0.4 MB) and 4 (0.5 MB) are drained only.
    const Selection marks = {true, false, false, false, false, true, false, false, false, true};
    EXPECT_EQ(jobs.cleanMarks[0], marks);
    EXPECT_NEAR(freedMB(), 100 + 0.4 + 0.5 + 0.6 + 50, 1e-4);
    EXPECT_EQ(cleanerState(), CleanerState::Cleaning);
    EXPECT_FALSE(canStartScan());

    cleanerTick(20.0 + 0.05 * 2.4); // category 0 half drained, category 1 untouched yet
    EXPECT_NEAR(junkCategories()[0].foundMB, 50.0f, 0.01f);
    EXPECT_NEAR(junkCategories()[1].foundMB, 0.4f, 1e-5f);
    EXPECT_FLOAT_EQ(junkCategories()[2].foundMB, 30.0f); // unticked keeps its value
    jobs.clean.set_value(120.25);
    cleanerTick(21.0);
    EXPECT_EQ(cleanerState(), CleanerState::Cleaning);
    EXPECT_FLOAT_EQ(freedMB(), 120.25f);
    ASSERT_EQ(jobs.recorded.size(), 1u);
    EXPECT_DOUBLE_EQ(jobs.recorded[0], 120.25);
    cleanerTick(22.4);
    EXPECT_EQ(cleanerState(), CleanerState::Cleaned);
    EXPECT_EQ(jobs.recorded.size(), 1u);
    EXPECT_EQ(junkSelectedMB(), 0.0f);
    EXPECT_FLOAT_EQ(junkCategories()[2].foundMB, 30.0f);
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue().front().kind, toastSuccess);
    EXPECT_EQ(toastQueue().front().title, "All clean");
    EXPECT_EQ(toastQueue().front().body, "120 MB freed");
    cleanerTick(30.0);
    EXPECT_EQ(toastCount(), 1);
    EXPECT_TRUE(canStartScan());
}

TEST_F(CleanerRun, NothingFreedStillCompletes) {
    completeScan(sizes({2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    startClean(20.0);
    jobs.clean.set_value(0.0);
    cleanerTick(22.4);
    EXPECT_EQ(cleanerState(), CleanerState::Cleaned);
    ASSERT_EQ(jobs.recorded.size(), 1u);
    EXPECT_EQ(jobs.recorded[0], 0.0);
    EXPECT_EQ(toastQueue().back().body, "0 MB freed");
}

TEST_F(CleanerRun, CleanOnlyAfterAScan) {
    startClean(1.0);
    EXPECT_EQ(cleanerState(), CleanerState::Ready);
    EXPECT_TRUE(jobs.cleanMarks.empty());
    cleanerTick(0.0);
    startScan();
    startClean(1.0);
    EXPECT_EQ(cleanerState(), CleanerState::Scanning);
    EXPECT_TRUE(jobs.cleanMarks.empty());
}

TEST_F(CleanerRun, FailedJobsFindAndFreeNothing) {
    cleanerTick(0.0);
    startScan();
    jobs.scan.set_exception(std::make_exception_ptr(std::runtime_error("lost")));
    cleanerTick(1.0);
    cleanerTick(3.0);
    EXPECT_EQ(cleanerState(), CleanerState::ScanComplete);
    EXPECT_EQ(junkSelectedMB(), 0.0f);
}
