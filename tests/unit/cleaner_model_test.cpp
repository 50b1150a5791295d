// Cleaner model: size labels, the fill and drain arithmetic, the category sources, the browser
// profile rule, the protected-place and wildcard rules, and the scan and cleaning runs driven by
// jobs that the tests finish by hand.
#include "cleaner/cleaner.h"
#include "support/size_text.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <future>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace cleaner;

namespace {

// A recording system whose jobs run on a real job service and end when the test says so: it sees
// the ticks or marks each run was started with and what was recorded as freed.
class FakeSystem final : public System {
public:
    // Both promises must be satisfied before the shutdown, because each job body sits in
    // result.get() on a service thread until its promise has a value or an exception. A test that
    // leaves a run open, such as RescanStartsFromZero, relies on this to end its job.
    ~FakeSystem() override {
        finishScan({});
        finishClean(0.0);
        service.shutdown(std::chrono::milliseconds(10000));
    }
    // The job does no scanning: its body waits on a future whose promise stays here, so the test
    // decides when the run ends and with what result.
    jobs::Job<ScanReport> startScanJob(Selection ticks) override {
        scanTicks.push_back(ticks);
        // A promise can be satisfied only once, so each run gets a new one, and it must be in
        // place before get_future() is called on it. A job still waiting on the replaced promise
        // would end with a broken_promise error.
        scan = {};
        // std::future is move-only and its get() is not const; the shared form can be copied into
        // the lambda and read there without making it mutable.
        std::shared_future<ScanReport> result = scan.get_future().share();
        scanJob = service.start<ScanReport>([result](const jobs::StopToken&) { return result.get(); });
        return scanJob;
    }
    jobs::Job<double> startCleanJob(Selection marks) override {
        cleanMarks.push_back(marks);
        // A fresh promise for each run, as in startScanJob; finishClean and failClean satisfy the
        // latest one.
        clean = {};
        std::shared_future<double> result = clean.get_future().share();
        cleanJob = service.start<double>([result](const jobs::StopToken&) { return result.get(); });
        return cleanJob;
    }
    // Keeps each call as its own entry, so a test can check both the amount and that it was
    // recorded exactly once.
    void recordFreed(double mb) override { recorded.push_back(mb); }

    // Ends the running job with `results` and returns once the model can take them.
    void finishScan(const ScanReport& results) {
        try {
            // Throws future_error when the run was already ended or failed. The destructor calls
            // this after tests that did so themselves, so that case is ignored and the first
            // result stands.
            scan.set_value(results);
        } catch (const std::future_error&) {}
        // Satisfying the promise only wakes the job body; the job is ready a little later, on the
        // service's thread. Without this wait the next tick could miss the result and the tests
        // would depend on timing.
        waitFor(scanJob);
    }
    // The stored exception is rethrown by result.get() inside the job body, so the job itself ends
    // in failure, as a real scan that threw would.
    void failScan() {
        try {
            scan.set_exception(std::make_exception_ptr(std::runtime_error("lost")));
        } catch (const std::future_error&) {}
        waitFor(scanJob);
    }
    // The counterpart of failScan for a cleaning run: the job body throws instead of returning an
    // amount.
    void failClean() {
        try {
            clean.set_exception(std::make_exception_ptr(std::runtime_error("lost")));
        } catch (const std::future_error&) {}
        waitFor(cleanJob);
    }
    void finishClean(double freed) {
        try {
            clean.set_value(freed);
        } catch (const std::future_error&) {}
        waitFor(cleanJob);
    }

    // One entry per job started, so the size of scanTicks or cleanMarks tells whether the model
    // began a run or refused it.
    std::vector<Selection> scanTicks;
    std::vector<Selection> cleanMarks;
    std::vector<double> recorded;

private:
    // A job that was never started is not valid, so this returns at once; the destructor needs
    // that for tests without a scan or a clean. For a started job there is no time limit, so the
    // promise must be satisfied before the call.
    template <class R> static void waitFor(const jobs::Job<R>& job) {
        while (job.valid() && !job.ready()) std::this_thread::yield();
    }
    jobs::JobService service;
    // The promises behind the current runs. Starting a run replaces its promise, so the finish and
    // fail methods act on the latest run only.
    std::promise<ScanReport> scan;
    std::promise<double> clean;
    jobs::Job<ScanReport> scanJob; // copies of the model's jobs: they tell when a result is in
    jobs::Job<double> cleanJob;
};

// Position in the list is the category index. Only the size is given; a test that needs
// refusedFolders sets it on the returned report. The list may be shorter than the number of
// categories, which ShortResultListFillsWhatItHas uses.
ScanReport sizes(std::initializer_list<double> mb) {
    ScanReport out;
    for (double v : mb) out.push_back({v});
    return out;
}

// Drives a model with times given by the test instead of a clock. A run moves on in three steps:
// start it, end its job through `system`, then tick at a later time so the model takes the result.
class CleanerRun : public ::testing::Test {
protected:
    // Writes the ticks straight into the model's rows, so it has to run before startScan or
    // startClean, which pass the selection on to the system.
    void tickAll(bool on) {
        for (JunkCategory& row : model.rows()) row.selected = on;
    }
    // Ticks and keeps the completions the model reports.
    void tick(double now) {
        // The model returns a value only on the tick that ends a run, so the size of `completions`
        // counts finished runs, and a repeated report would show as an extra entry.
        if (std::optional<Completion> done = model.tick(now)) completions.push_back(*done);
    }
    // A completed scan at time 10..13 with the given results.
    void completeScan(const ScanReport& results) {
        // startScan() without a time starts from the last tick, so this call puts the start at
        // 10.0 and the three-second scan ends at 13.0.
        tick(10.0);
        model.startScan();
        // The result has to be in before the tick at 13.0; otherwise the model would go on
        // scanning past its full time.
        system.finishScan(results);
        tick(13.0);
        // ASSERT needs a function that returns void, and on failure it leaves this helper only,
        // not the test that called it.
        ASSERT_EQ(model.state(), CleanerState::ScanComplete);
        // Drops the scan's own completion so that the tests that clean afterwards count only what
        // the cleaning run reports.
        completions.clear();
    }
    // Declared before the model, which is constructed from it, and therefore destroyed after it.
    FakeSystem system;
    Model model{system};
    std::vector<Completion> completions;
};

} // namespace

// The unit is chosen from the unrounded value: 1023.6 is below 1024, so it rounds to "1024 MB",
// while 1024.0 becomes "1.00 GB". Halves go to the even number, which is why 0.5 gives "0 MB" but
// 1.5 gives "2 MB".
TEST(CleanerFormat, MegabytesAndGigabytes) {
    const std::map<double, std::string> cases = {
        {0.0, "0 MB"},       {0.4, "0 MB"},       {0.5, "0 MB"},
        {1.5, "2 MB"},       {1023.4, "1023 MB"}, {1023.6, "1024 MB"},
        {1024.0, "1.00 GB"}, {1536.0, "1.50 GB"}, {10240.0, "10.00 GB"},
    };
    for (const auto& [mb, text] : cases) EXPECT_EQ(sizetext::formatMegabytes(mb), text) << mb;
}

// Each of the ten categories owns a tenth of the progress, and its fraction is progress * 10 -
// category, held between 0 and 1. For category 4, progress 0.45 gives 4.5 - 4 = 0.5; at 0.39 it
// has not begun and from 0.5 on it stays full.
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
    // Tenths have no exact float form, so the fractions are compared with a tolerance.
    for (const Case& c : cases)
        EXPECT_NEAR(categoryFraction(c.progress, c.category), c.fraction, 1e-5f)
            << c.progress << " " << c.category;
    // A time before the start gives 0 and a time past the end gives 1. In between it is elapsed
    // time over duration: 1.5 s of a 3 s scan and 1.2 s of a 2.4 s clean are both 0.5.
    EXPECT_EQ(runProgress(9.0, 10.0, scanSeconds), 0.0f);
    EXPECT_FLOAT_EQ(runProgress(11.5, 10.0, scanSeconds), 0.5f);
    EXPECT_EQ(runProgress(14.0, 10.0, scanSeconds), 1.0f);
    EXPECT_FLOAT_EQ(runProgress(11.2, 10.0, cleanSeconds), 0.5f);
}

// A name passes when it is exactly "Default" or begins with "Profile" and a space, with case
// respected. The space is what separates "Profile 3" from "Profile3", and nothing has to follow
// it, so "Profile " passes. "System Profile" fails because the match is at the start of the name.
TEST(CleanerSources, BrowserProfileNames) {
    const std::map<std::wstring, bool> cases = {
        {L"Default", true},        {L"Profile 3", true}, {L"Profile 12", true},
        {L"Profile", false},       {L"Profile ", true},  {L"System Profile", false},
        {L"Guest Profile", false}, {L"default", false},  {L"Default2", false},
        {L"Profile3", false},      {L"", false},
    };
    // The narrow copy serves only the failure message; the names here are plain ASCII, so nothing
    // is lost.
    for (const auto& [name, profile] : cases)
        EXPECT_EQ(isBrowserProfileName(name), profile) << std::string(name.begin(), name.end());
}

TEST(CleanerSources, EveryCategoryFromTheEnvironment) {
    // Each variable has a drive letter of its own, so a folder built from the wrong one shows up
    // in the comparison.
    const Environment env{L"T:\\tmp", L"L:\\local", L"W:\\win"};
    std::vector<std::wstring> listed;
    // Stands in for the disk: it answers for two browser folders, returns nothing for others, and
    // notes each folder it is asked about.
    const SubfolderLister list = [&](const std::wstring& folder) -> std::vector<std::wstring> {
        listed.push_back(folder);
        // Only "Default" and "Profile 3" pass the profile name rule, so three of these five names
        // must leave no folder in the result. The two that pass keep the order in which they are
        // listed here.
        if (folder == L"L:\\local\\Google\\Chrome\\User Data")
            return {L"Profile", L"Default", L"System Profile", L"Guest Profile", L"Profile 3"};
        // Neither name would pass the Chrome rule, yet both are expected below: every Firefox
        // subfolder counts as a profile and gets its cache2 folder.
        if (folder == L"L:\\local\\Mozilla\\Firefox\\Profiles") return {L"ab.default", L"cd.dev"};
        return {};
    };
    // The outer index is the category, so the order of the rows matters. Category 3 has neither
    // folders nor patterns, and category 6 has no folders because it works through a file pattern
    // alone.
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
    // Also indexed by category. Category 7 appears in both tables: it empties two folders and
    // additionally picks a single file out of the Windows folder, which must not be emptied as a
    // whole.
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
    // Checks the order and that each folder was listed once. Edge and Brave are asked for although
    // they return no profiles; Opera is missing because its cache path is fixed and needs no
    // listing.
    EXPECT_EQ(listed, userData);
    // An index outside the table, on either side, gives an empty list rather than a read past its
    // end.
    EXPECT_TRUE(expandFolders(-1, env, list).empty());
    EXPECT_TRUE(expandFolders(categoryCount, env, list).empty());
}

// A source whose base variable is unset has to vanish. Joining the rest of its path to nothing
// would give something like "\Temp", which names a real place on the current drive.
TEST(CleanerSources, UnsetVariablesLeaveTheirSourcesOut) {
    int listings = 0;
    const SubfolderLister list = [&](const std::wstring&) {
        ++listings;
        // "Default" would pass the profile rule, so a listing made by mistake would produce
        // folders as well as raise the counter.
        return std::vector<std::wstring>{L"Default"};
    };
    const Environment onlyTemp{L"T:\\tmp", L"", L""};
    EXPECT_EQ(expandFolders(0, onlyTemp, list), std::vector<std::wstring>{L"T:\\tmp"});
    for (int i = 1; i < categoryCount; ++i) {
        EXPECT_TRUE(expandFolders(i, onlyTemp, list).empty()) << i;
        EXPECT_TRUE(expandPatterns(i, onlyTemp).empty()) << i;
    }
    // With no local data folder the browser sources are dropped before anything is listed.
    EXPECT_EQ(listings, 0);
    const Environment noTemp{L"", L"", L"W:\\win"};
    // Category 0 draws on two variables, and each of its sources is left out on its own without
    // taking the other with it.
    EXPECT_EQ(expandFolders(0, noTemp, list), std::vector<std::wstring>{L"W:\\win\\Temp"});
}

// The rule works on the text of the path. A drive path needs a component after the root, and a
// network path needs one after the share. "C:Temp" and "\Temp" are refused because what they name
// depends on the current directory or drive, and a "." or ".." component because it can lead back
// up: "C:\Temp\.." is the root.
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

// The common form is upper case with single backslashes, no device prefix and no trailing
// separator, so two spellings of a folder compare as equal strings. The prefix is taken off
// repeatedly: "\\?\\\?\UNC\server\share\x" first leaves "\\?\UNC\server\share\x" and then
// "\\SERVER\SHARE\X".
TEST(CleanerProtectedPlaces, PathsCompareInOneForm) {
    const std::map<std::wstring, std::wstring> cases = {
        {L"C:\\Users\\me\\Documents", L"C:\\USERS\\ME\\DOCUMENTS"},
        {L"\\\\?\\C:\\Users\\me\\", L"C:\\USERS\\ME"},
        {L"c:/users//me///Documents/", L"C:\\USERS\\ME\\DOCUMENTS"},
        {L"\\\\?\\UNC\\server\\share\\x", L"\\\\SERVER\\SHARE\\X"},
        {L"\\\\server\\share\\", L"\\\\SERVER\\SHARE"},
        {L"C:\\", L"C:"},
        {L"\\\\?\\C:\\", L"C:"},
        // A device prefix spelt with forward slashes, or one left once the first is taken off.
        {L"//?/c:/users/me", L"C:\\USERS\\ME"},
        {L"\\/?\\C:\\Windows\\System32", L"C:\\WINDOWS\\SYSTEM32"},
        {L"\\\\?\\\\\\?\\UNC\\server\\share\\x", L"\\\\SERVER\\SHARE\\X"},
        {L"", L""},
    };
    for (const auto& [path, form] : cases)
        EXPECT_EQ(comparablePath(path), form) << std::string(path.begin(), path.end());
}

// A folder is refused when it equals or contains a place, or is no deletable root in the first
// place. A folder below a place passes here; isRefusedRoot, tested further down, is the stricter
// check that refuses those too.
TEST(CleanerProtectedPlaces, AFolderThatIsOrHoldsAProtectedPlaceIsRefused) {
    // One place carries the device prefix, so "D:\Data\Pictures" matches only if both sides are
    // normalised. The blank entry must be skipped: the allowed folders below would fail if it
    // matched them.
    const std::vector<std::wstring> places = {
        L"C:\\Users\\me", L"C:\\Users\\me\\Documents", L"\\\\?\\D:\\Data\\Pictures", L"C:\\Windows", L"",
    };
    const struct {
        const wchar_t* folder;
        bool refused;
    } cases[] = {
        // The places themselves, in any spelling.
        {L"C:\\Users\\me\\Documents", true},
        {L"c:\\users\\ME\\documents\\", true},
        {L"\\\\?\\C:\\Users\\me\\Documents", true},
        {L"D:\\Data\\Pictures", true},
        {L"C:\\Windows", true},
        // Folders above them.
        {L"C:\\Users", true},
        {L"D:\\Data", true},
        {L"C:\\Users\\me\\", true},
        // Drive and share roots, relative paths.
        {L"C:\\", true},
        {L"E:\\", true},
        {L"\\\\server\\share", true},
        {L"\\\\?\\UNC\\server\\share\\", true},
        {L"Temp", true},
        {L"C:\\Temp\\..", true},
        // Below a place, beside one, or sharing only a name prefix: walked.
        {L"C:\\Users\\me\\AppData\\Local\\Temp", false},
        {L"C:\\Users\\me\\Documents\\Temp", false},
        {L"C:\\Users\\me\\Documents2", false},
        {L"C:\\Users\\meg", false},
        {L"C:\\Windows\\Temp", false},
        {L"C:\\WindowsApps", false},
        {L"D:\\Data\\Pictures Old", false},
        {L"\\\\?\\UNC\\server\\share\\temp", false},
        {L"E:\\Temp", false},
    };
    for (const auto& c : cases) {
        const std::wstring folder = c.folder;
        EXPECT_EQ(coversProtectedPlace(folder, places), c.refused)
            << std::string(folder.begin(), folder.end());
    }
    // The order of the arguments matters: the first is the possible parent. Swapping them turns
    // the answer round, as the next check shows.
    EXPECT_TRUE(isSameOrAbove(L"C:\\Users", L"c:\\users\\me\\documents"));
    EXPECT_FALSE(isSameOrAbove(L"C:\\Users\\me\\Documents", L"C:\\Users"));
    EXPECT_FALSE(isSameOrAbove(L"", L"C:\\Users"));
    // With no places to protect only the root rule is left, and "E:\Temp" passes it.
    EXPECT_FALSE(coversProtectedPlace(L"E:\\Temp", {}));
}

// A machine as protectedRoots gathers it: the user "me" under C:\Users, another profile kept on
// another drive, the Windows folder with the table's junk folders.
ProtectedRoots sampleRoots() {
    ProtectedRoots roots;
    // These are protected in both directions: what lies inside them is refused, and so is a folder
    // that holds one, such as "C:\Users\me\AppData" with its Roaming folder.
    roots.wholePlaces = {
        L"C:\\Users\\me\\Desktop",
        L"C:\\Users\\me\\Documents",
        L"C:\\Users\\me\\Downloads",
        L"C:\\Users\\me\\Pictures",
        L"C:\\Users\\me\\Music",
        L"C:\\Users\\me\\Videos",
        L"C:\\Users\\me\\OneDrive",
        L"C:\\Users\\me\\Saved Games",
        L"C:\\Users\\me\\Favorites",
        L"C:\\Users\\me\\AppData\\Roaming",
        L"C:\\Users\\me\\AppData\\Roaming\\Varnhold",
        L"C:\\Program Files",
        L"C:\\Program Files (x86)",
        L"C:\\ProgramData",
        L"C:\\Users\\Public",
        L"\\\\?\\D:\\Profiles\\bob",
        L"",
    };
    // Everything under this folder is refused except what lies below userProfile, so profiles such
    // as "C:\Users\other" need no entry of their own.
    roots.profilesFolders = {L"C:\\Users"};
    // Lifts the profiles-folder rule for folders below the profile, not for the profile folder
    // itself. Both spellings name the same folder.
    roots.userProfile = {L"C:\\Users\\me", L"\\\\?\\C:\\Users\\me"};
    roots.windowsFolders = {L"C:\\Windows", L"\\\\?\\C:\\Windows"};
    // Taken from the cleaner's own table rather than typed here, so the exceptions follow it. The
    // two uses stay separate lists because a folder that may be emptied is not thereby one to pick
    // files from, nor the reverse.
    roots.windowsTreeJunk = windowsJunkFolders(L"C:\\Windows", RootUse::Tree);
    roots.windowsFileSetJunk = windowsJunkFolders(L"C:\\Windows", RootUse::FileSet);
    return roots;
}

// The folders come out in category order. For file sets the result is the folder that holds the
// pattern, so MEMORY.DMP yields the Windows folder itself; the thumbnail pattern is absent because
// it lies under local application data.
TEST(CleanerProtectedPlaces, TheTableNamesItsFoldersInTheWindowsFolder) {
    EXPECT_EQ(windowsJunkFolders(L"C:\\Windows", RootUse::Tree),
              (std::vector<std::wstring>{L"C:\\Windows\\Temp", L"C:\\Windows\\SoftwareDistribution\\Download",
                                         L"C:\\Windows\\Prefetch", L"C:\\Windows\\Logs",
                                         L"C:\\Windows\\System32\\LogFiles", L"C:\\Windows\\Minidump",
                                         L"C:\\Windows\\SoftwareDistribution\\DeliveryOptimization"}));
    EXPECT_EQ(windowsJunkFolders(L"C:\\Windows", RootUse::FileSet),
              std::vector<std::wstring>{L"C:\\Windows"});
    // Without a Windows folder there are no exceptions at all.
    EXPECT_TRUE(windowsJunkFolders(L"", RootUse::Tree).empty());
}

// Checks the rule for a category's starting folder. It goes further than coversProtectedPlace,
// which lets "C:\Users\me\Documents\Temp" through: here anything inside a protected place is
// refused as well. The Windows exceptions need the exact folder and the matching use, so
// "C:\Windows\Temp" passes as a tree but is refused as a file set, and "C:\Windows\Temp\sub" is
// refused.
TEST(CleanerProtectedPlaces, CategoryFoldersAreRefusedInsideProtectedPlaces) {
    constexpr RootUse tree = RootUse::Tree, set = RootUse::FileSet;
    const struct {
        const wchar_t* folder;
        RootUse use;
        bool refused;
    } cases[] = {
        // The user's own temp folders and local application data stay allowed.
        {L"C:\\Users\\me\\AppData\\Local\\Temp", tree, false},
        {L"C:\\Users\\me\\Temp", tree, false},
        {L"c:\\users\\ME\\appdata\\local\\temp\\", tree, false},
        {L"C:\\Users\\me\\AppData\\Local\\Google\\Chrome\\User Data\\Default\\Cache", tree, false},
        {L"C:\\Users\\me\\AppData\\Local\\Microsoft\\Windows\\Explorer", set, false},
        {L"C:\\Users\\me\\Documents2", tree, false},
        // The table's own folders in the Windows folder, in any spelling.
        {L"C:\\Windows\\Temp", tree, false},
        {L"\\\\?\\c:\\windows\\TEMP\\", tree, false},
        {L"C:\\Windows\\SoftwareDistribution\\Download", tree, false},
        {L"C:\\Windows\\Prefetch", tree, false},
        {L"C:\\Windows\\Logs", tree, false},
        {L"C:\\Windows\\System32\\LogFiles", tree, false},
        {L"C:\\Windows\\Minidump", tree, false},
        {L"C:\\Windows\\SoftwareDistribution\\DeliveryOptimization", tree, false},
        {L"C:\\Windows", set, false}, // MEMORY.DMP
        // Elsewhere on the machine.
        {L"E:\\Temp", tree, false},
        {L"C:\\WindowsApps", tree, false},
        {L"C:\\Program Files Old\\cache", tree, false},

        // Inside the user's known folders and roaming data, however deep.
        {L"C:\\Users\\me\\Documents", tree, true},
        {L"C:\\Users\\me\\Documents\\Temp", tree, true},
        {L"c:/users/me/documents//work/", tree, true},
        {L"C:\\Users\\me\\Desktop\\junk\\deeper", tree, true},
        {L"C:\\Users\\me\\Downloads\\x", tree, true},
        {L"C:\\Users\\me\\OneDrive\\cache", tree, true},
        {L"C:\\Users\\me\\Saved Games\\Temp", tree, true},
        {L"C:\\Users\\me\\Favorites\\Links", tree, true},
        {L"C:\\Users\\me\\AppData\\Roaming\\Varnhold", tree, true},
        {L"C:\\Users\\me\\AppData\\Roaming\\Other\\Cache", tree, true},
        {L"C:\\Users\\me\\Documents", set, true},
        {L"C:\\Users\\me\\AppData", tree, true}, // holds the roaming data
        // Other users' profiles and the Public profile, in the profiles folder or not.
        {L"C:\\Users\\other", tree, true},
        {L"C:\\Users\\other\\Documents", tree, true},
        {L"C:\\Users\\other\\AppData\\Local\\Temp", tree, true},
        {L"C:\\Users\\meg\\Temp", tree, true},
        {L"C:\\Users\\Default\\AppData\\Local\\Temp", tree, true},
        {L"C:\\Users\\Public\\Downloads", tree, true},
        {L"D:\\Profiles\\bob\\AppData\\Local\\Temp", tree, true},
        {L"D:\\Profiles", tree, true},
        // The profiles folder and the user's own profile themselves, and what holds them.
        {L"C:\\Users", tree, true},
        {L"C:\\Users\\me", tree, true},
        {L"\\\\?\\C:\\Users\\me\\", tree, true},
        {L"C:\\Users\\me", set, true},
        // Program Files and ProgramData.
        {L"C:\\Program Files\\App\\cache", tree, true},
        {L"C:\\Program Files (x86)\\Steam", tree, true},
        {L"C:\\ProgramData\\Microsoft\\Windows", tree, true},
        // The Windows folder but for the table's folders, exactly.
        {L"C:\\Windows", tree, true},
        {L"C:\\Windows\\System32", tree, true},
        {L"C:\\Windows\\System32\\config", tree, true},
        {L"C:\\Windows\\Temp\\sub", tree, true},
        {L"C:\\Windows\\Temp", set, true},
        {L"C:\\Windows\\System32", set, true},
        {L"C:\\Windows\\Prefetch\\..\\System32", tree, true},
        // Drive and share roots, relative paths.
        {L"C:\\", tree, true},
        {L"E:\\", set, true},
        {L"\\\\server\\share", tree, true},
        {L"Temp", tree, true},
    };
    const ProtectedRoots roots = sampleRoots();
    for (const auto& c : cases) {
        // The span only points at the string, so it needs a named variable that lives through the
        // call. It passes a list holding one spelling.
        const std::wstring spelling = c.folder;
        EXPECT_EQ(isRefusedRoot(std::span(&spelling, 1), roots, c.use), c.refused)
            << std::string(spelling.begin(), spelling.end()) << (c.use == tree ? " (tree)" : " (file set)");
    }
}

// The spellings are different names for one folder, such as the path as given and the path after
// links are followed. One allowed spelling does not outweigh a refused one.
TEST(CleanerProtectedPlaces, OneRefusedSpellingRefusesTheFolder) {
    const ProtectedRoots roots = sampleRoots();
    const auto refused = [&](std::vector<std::wstring> spellings) {
        return isRefusedRoot(spellings, roots, RootUse::Tree);
    };
    // A temp folder that is a link into Documents: its final path decides.
    EXPECT_TRUE(refused({L"C:\\Users\\me\\AppData\\Local\\Temp", L"\\\\?\\C:\\Users\\me\\Documents\\x"}));
    // A path whose ".." leads into the Windows folder, by its full path.
    EXPECT_TRUE(refused({L"C:\\Users\\me\\Temp", L"C:\\Windows\\System32"}));
    // Both spellings reduce to the same excepted folder, so neither is refused.
    EXPECT_FALSE(refused({L"C:\\Windows\\Temp", L"\\\\?\\C:\\WINDOWS\\temp"}));
    // Spellings that name nothing are no folder at all.
    EXPECT_TRUE(refused({}));
    EXPECT_TRUE(refused({L""}));
    // The blank spelling is skipped and "E:\Temp" decides; in the two checks above no usable
    // spelling remains, and that alone refuses.
    EXPECT_FALSE(refused({L"", L"E:\\Temp"}));
    // Without the lists only roots and relative paths are refused.
    const ProtectedRoots none;
    const std::wstring documents = L"C:\\Users\\me\\Documents";
    EXPECT_FALSE(isRefusedRoot(std::span(&documents, 1), none, RootUse::Tree));
    // The own profile lifts only the profiles-folder rule: without it everything there is refused.
    ProtectedRoots noProfile = roots;
    noProfile.userProfile.clear();
    const std::wstring temp = L"C:\\Users\\me\\AppData\\Local\\Temp";
    EXPECT_TRUE(isRefusedRoot(std::span(&temp, 1), noProfile, RootUse::Tree));
    // The Windows exceptions lift only the Windows-folder rule.
    ProtectedRoots windowsInData = roots;
    // Puts the folder in two lists at once: it is a Windows exception and also a whole place, and
    // the whole place wins.
    windowsInData.wholePlaces.push_back(L"C:\\Windows\\Temp");
    const std::wstring windowsTemp = L"C:\\Windows\\Temp";
    EXPECT_TRUE(isRefusedRoot(std::span(&windowsTemp, 1), windowsInData, RootUse::Tree));
}

// The pattern must cover the whole name, without regard to case. "*" takes any run of characters,
// even none, and "?" takes exactly one. "a.db.db" against "*.db" checks that the star can stretch
// past the first ".db" when characters are left over.
TEST(CleanerSources, FileSetWildcards) {
    const struct {
        const wchar_t* name;
        const wchar_t* wildcard;
        bool matches;
    } cases[] = {
        {L"thumbcache_256.db", L"thumbcache_*.db", true},
        {L"THUMBCACHE_IDX.DB", L"thumbcache_*.db", true},
        {L"thumbcache_.db", L"thumbcache_*.db", true},
        {L"thumbcache_1.db.bak", L"thumbcache_*.db", false},
        {L"iconcache_16.db", L"thumbcache_*.db", false},
        {L"thumbcache_a.dbx", L"thumbcache_*.db", false},
        {L"MEMORY.DMP", L"MEMORY.DMP", true},
        {L"memory.dmp", L"MEMORY.DMP", true},
        {L"OTHER.DMP", L"MEMORY.DMP", false},
        {L"MEMORY.DMP2", L"MEMORY.DMP", false},
        {L"a.db.db", L"*.db", true},
        {L"ab", L"a?", true},
        {L"a", L"a?", false},
        {L"", L"*", true},
        {L"x", L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchesWildcard(c.name, c.wildcard), c.matches)
            << std::string(c.name, c.name + std::wcslen(c.name)) << " / "
            << std::string(c.wildcard, c.wildcard + std::wcslen(c.wildcard));
}

TEST_F(CleanerRun, StartsReadyWithDefaultTicks) {
    EXPECT_EQ(model.state(), CleanerState::Ready);
    // Categories 3 and 8 start unticked. Later tests rely on this when they add up sizes.
    const Selection defaults = {true, true, true, false, true, true, true, true, false, true};
    for (int i = 0; i < categoryCount; ++i) {
        const JunkCategory& row = model.rows()[static_cast<std::size_t>(i)];
        EXPECT_EQ(row.selected, defaults[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(row.foundMB, 0.0f);
    }
    EXPECT_TRUE(model.canStartScan());
    EXPECT_FALSE(model.canStartClean());
}

// The job's result is in before the first tick, and the scan still runs for its full three
// seconds. Even with nothing ticked a job is started, with an all-unticked selection.
TEST_F(CleanerRun, NothingTickedStillLastsThreeSeconds) {
    tickAll(false);
    tick(100.0);
    model.startScan();
    ASSERT_EQ(system.scanTicks.size(), 1u);
    EXPECT_EQ(system.scanTicks[0], Selection{});
    system.finishScan(sizes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    tick(101.0);
    tick(102.9);
    EXPECT_EQ(model.state(), CleanerState::Scanning);
    EXPECT_FALSE(model.canStartScan());
    EXPECT_TRUE(completions.empty());
    // The end counts as reached at exactly the full duration: 102.9 still scans and 103.0
    // completes.
    tick(103.0);
    EXPECT_EQ(model.state(), CleanerState::ScanComplete);
    EXPECT_EQ(model.progress(), 1.0f);
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].kind, Completion::Kind::ScanComplete);
    EXPECT_EQ(completions[0].megabytes, 0.0);
    tick(104.0); // reported once
    EXPECT_EQ(completions.size(), 1u);
    // A completed scan is not enough for cleaning: there must be something to clean.
    EXPECT_FALSE(model.canStartClean());
}

// Shown sizes follow the progress although the result is in from the start. At 1.35 s the progress
// is 0.45, category 4 is half filled and shows 250 of its 500 MB.
TEST_F(CleanerRun, FoundSizesFillInByCategory) {
    tick(0.0);
    model.startScan(0.0);
    system.finishScan(sizes({10, 20, 30, 40, 500, 60, 70, 80, 90, 100}));
    struct Frame {
        double now;
        float category4;
    };
    // Category 4 fills between progress 0.4 (1.2 s) and 0.5 (1.5 s).
    for (const Frame f :
         {Frame{0.5, 0.0f}, Frame{1.2, 0.0f}, Frame{1.35, 250.0f}, Frame{1.5, 500.0f}, Frame{2.9, 500.0f}}) {
        tick(f.now);
        EXPECT_NEAR(model.rows()[4].foundMB, f.category4, 0.01f) << f.now;
        EXPECT_EQ(model.state(), CleanerState::Scanning) << f.now;
    }
    // Progress 2.9 / 3 times ten is 9.667, so category 9 shows 0.667 of its 100 MB.
    EXPECT_NEAR(model.rows()[9].foundMB, 200.0f / 3.0f, 0.01f); // at 2.9 s: two-thirds in
    // targetMB holds the scanned size, while foundMB is the part of it shown so far.
    EXPECT_FLOAT_EQ(model.rows()[0].targetMB, 10.0f);
    tick(3.0);
    EXPECT_EQ(model.state(), CleanerState::ScanComplete);
    // Unticked categories show their size too but do not count.
    EXPECT_FLOAT_EQ(model.rows()[3].foundMB, 40.0f);
    // Leaves out categories 3 and 8, which are unticked by default: 1000 - 40 - 90 = 870.
    EXPECT_FLOAT_EQ(model.junkSelectedMB(), 10 + 20 + 30 + 500 + 60 + 70 + 80 + 100);
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_FLOAT_EQ(static_cast<float>(completions[0].megabytes), 870.0f);
    EXPECT_TRUE(model.canStartClean());
}

// A scan ends only when its time is up and its job is done. Until the result arrives the progress
// stays at 1, the sizes at zero and the state at Scanning, however long that takes.
TEST_F(CleanerRun, LateJobKeepsScanningUntilTheFrameAfterItsResult) {
    tick(0.0);
    model.startScan();
    for (double now : {1.0, 3.0, 4.5, 8.0}) {
        tick(now);
        EXPECT_EQ(model.state(), CleanerState::Scanning) << now;
        EXPECT_EQ(model.junkSelectedMB(), 0.0f) << now;
    }
    EXPECT_EQ(model.progress(), 1.0f);
    model.startScan(); // refused while scanning: the same job stays
    EXPECT_EQ(system.scanTicks.size(), 1u);
    system.finishScan(sizes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // The finished job changes nothing by itself; the model looks at it only in tick. As the time
    // is long up, the next tick takes the result and completes with full sizes at once.
    EXPECT_EQ(model.state(), CleanerState::Scanning);
    tick(8.02);
    EXPECT_EQ(model.state(), CleanerState::ScanComplete);
    for (int i = 0; i < categoryCount; ++i)
        EXPECT_FLOAT_EQ(model.rows()[static_cast<std::size_t>(i)].foundMB, static_cast<float>(i + 1));
}

// Categories past the end of the report keep zero, and the scan still completes.
TEST_F(CleanerRun, ShortResultListFillsWhatItHas) {
    tick(0.0);
    model.startScan();
    system.finishScan(sizes({5, 6}));
    tick(3.0);
    EXPECT_EQ(model.state(), CleanerState::ScanComplete);
    EXPECT_FLOAT_EQ(model.rows()[1].foundMB, 6.0f);
    EXPECT_EQ(model.rows()[2].foundMB, 0.0f);
}

// Sizes and targets are cleared by startScan itself, before any tick, so no frame shows old values
// under the new scan. The job is left open and the system's destructor ends it.
TEST_F(CleanerRun, RescanStartsFromZero) {
    completeScan(sizes({10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    model.startScan(20.0);
    EXPECT_EQ(model.state(), CleanerState::Scanning);
    EXPECT_EQ(model.junkSelectedMB(), 0.0f);
    for (const JunkCategory& row : model.rows()) EXPECT_EQ(row.targetMB, 0.0f);
}

TEST_F(CleanerRun, CleaningMarksDrainAndRecordsWhatWasFreed) {
    // Unticked before the scan, so its 30 MB are measured but must be neither marked, drained nor
    // counted as freed.
    model.rows()[2].selected = false;
    completeScan(sizes({100, 0.4, 30, 0, 0.5, 0.6, 0, 0, 0, 50}));
    model.startClean(20.0);
    ASSERT_EQ(system.cleanMarks.size(), 1u);
    // Ticked and above half a megabyte: 0, 5 and 9; category 1 (0.4 MB) and 4 (0.5 MB) are drained only.
    const Selection marks = {true, false, false, false, false, true, false, false, false, true};
    EXPECT_EQ(system.cleanMarks[0], marks);
    // Until the job answers, the freed amount is an estimate: the sum of all ticked rows, 151.5
    // MB, including those too small to be marked.
    EXPECT_NEAR(model.freedMB(), 100 + 0.4 + 0.5 + 0.6 + 50, 1e-4);
    EXPECT_EQ(model.state(), CleanerState::Cleaning);
    EXPECT_FALSE(model.canStartScan());

    // Rows drain one after another over 2.4 s, a tenth of the time each. Progress 0.05 is halfway
    // through category 0's share, so 50 of its 100 MB are left.
    tick(20.0 + 0.05 * 2.4); // category 0 half drained, category 1 untouched yet
    EXPECT_NEAR(model.rows()[0].foundMB, 50.0f, 0.01f);
    EXPECT_NEAR(model.rows()[1].foundMB, 0.4f, 1e-5f);
    EXPECT_FLOAT_EQ(model.rows()[2].foundMB, 30.0f); // unticked keeps its value
    system.finishClean(120.25);
    // The result is taken in the middle of the run: the estimate gives way to the job's 120.25 MB
    // and the amount is recorded now, while the draining goes on to its end at 22.4.
    tick(21.0);
    EXPECT_EQ(model.state(), CleanerState::Cleaning);
    EXPECT_FLOAT_EQ(model.freedMB(), 120.25f);
    ASSERT_EQ(system.recorded.size(), 1u);
    EXPECT_DOUBLE_EQ(system.recorded[0], 120.25);
    tick(22.4);
    EXPECT_EQ(model.state(), CleanerState::Cleaned);
    // The amount was recorded when the result came in, so completing the run must not record it a
    // second time.
    EXPECT_EQ(system.recorded.size(), 1u);
    EXPECT_EQ(model.junkSelectedMB(), 0.0f);
    EXPECT_FLOAT_EQ(model.rows()[2].foundMB, 30.0f);
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].kind, Completion::Kind::Cleaned);
    EXPECT_DOUBLE_EQ(completions[0].megabytes, 120.25);
    tick(30.0);
    EXPECT_EQ(completions.size(), 1u);
    EXPECT_TRUE(model.canStartScan());
}

// Freeing nothing is an ordinary result: the zero is recorded and the run reports its completion
// like any other.
TEST_F(CleanerRun, NothingFreedStillCompletes) {
    completeScan(sizes({2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    model.startClean(20.0);
    system.finishClean(0.0);
    tick(22.4);
    EXPECT_EQ(model.state(), CleanerState::Cleaned);
    ASSERT_EQ(system.recorded.size(), 1u);
    EXPECT_EQ(system.recorded[0], 0.0);
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].kind, Completion::Kind::Cleaned);
    EXPECT_EQ(completions[0].megabytes, 0.0);
}

// startClean has no effect before a scan or during one: the state stays as it was and no job is
// started.
TEST_F(CleanerRun, CleanOnlyAfterAScan) {
    model.startClean(1.0);
    EXPECT_EQ(model.state(), CleanerState::Ready);
    EXPECT_TRUE(system.cleanMarks.empty());
    tick(0.0);
    model.startScan();
    model.startClean(1.0);
    EXPECT_EQ(model.state(), CleanerState::Scanning);
    EXPECT_TRUE(system.cleanMarks.empty());
}

// A scan job that throws counts as one that found nothing. The tick at 1.0 meets the failure
// midway, and the scan still runs out its time and completes.
TEST_F(CleanerRun, FailedJobsFindAndFreeNothing) {
    tick(0.0);
    model.startScan();
    system.failScan();
    tick(1.0);
    tick(3.0);
    EXPECT_EQ(model.state(), CleanerState::ScanComplete);
    EXPECT_EQ(model.junkSelectedMB(), 0.0f);
}

TEST_F(CleanerRun, FailedCleanFreesNothingAndStillCompletes) {
    completeScan(sizes({2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    model.startClean(20.0);
    system.failClean();
    tick(22.4);
    EXPECT_EQ(model.state(), CleanerState::Cleaned);
    // The estimate of 2 MB shown at the start must fall to zero once the job has failed.
    EXPECT_EQ(model.freedMB(), 0.0f);
    // Comparing the whole vector checks the amount and that there was just one call.
    EXPECT_EQ(system.recorded, std::vector<double>{0.0});
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].kind, Completion::Kind::Cleaned);
    EXPECT_EQ(completions[0].megabytes, 0.0);
}

// A category is marked when its report counts at least one refused folder, whether or not it also
// has a size.
TEST_F(CleanerRun, RefusedCategoriesAreMarkedUntilTheNextScan) {
    ScanReport results = sizes({0, 5, 0, 0, 0, 0, 0, 0, 0, 0});
    results[0].refusedFolders = 1; // e.g. TEMP led into a protected place
    results[1].refusedFolders = 2;
    completeScan(results);
    EXPECT_TRUE(model.rows()[0].refused);
    EXPECT_TRUE(model.rows()[1].refused);
    EXPECT_FALSE(model.rows()[2].refused);
    EXPECT_FLOAT_EQ(model.rows()[1].foundMB, 5.0f); // what was measured elsewhere still counts
    // The marks go when the new scan starts, not when its result arrives, which is why they are
    // checked before and after finishScan.
    model.startScan(20.0);
    for (const JunkCategory& row : model.rows()) EXPECT_FALSE(row.refused);
    system.finishScan(sizes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    tick(23.0);
    EXPECT_EQ(model.state(), CleanerState::ScanComplete);
    for (const JunkCategory& row : model.rows()) EXPECT_FALSE(row.refused);
}

// Here the start call itself throws, so the model has no job to wait for. The exception must not
// escape from startScan or startClean; both runs last their usual time and end with zero.
TEST_F(CleanerRun, ASystemThatCannotStartAJobFindsAndFreesNothing) {
    class Refusing final : public System {
    public:
        jobs::Job<ScanReport> startScanJob(Selection) override { throw std::runtime_error("no thread"); }
        jobs::Job<double> startCleanJob(Selection) override { throw std::runtime_error("no thread"); }
        void recordFreed(double mb) override { recorded.push_back(mb); }
        std::vector<double> recorded;
    } refusing;
    Model m(refusing);
    m.startScan(0.0);
    EXPECT_EQ(m.state(), CleanerState::Scanning);
    m.tick(3.0);
    ASSERT_EQ(m.state(), CleanerState::ScanComplete);
    EXPECT_EQ(m.junkSelectedMB(), 0.0f);
    // Cleaning needs something found in a ticked row, and this scan found nothing. Category 0 is
    // ticked by default, so a size there is enough.
    m.rows()[0].foundMB = 2.0f; // as if something had been found
    m.startClean(5.0);
    // Cleaning started at 5.0 and lasts 2.4 s, so this one tick ends it and returns the
    // completion.
    const std::optional<Completion> done = m.tick(7.4);
    EXPECT_EQ(m.state(), CleanerState::Cleaned);
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->megabytes, 0.0);
    EXPECT_EQ(refusing.recorded, std::vector<double>{0.0});
}
