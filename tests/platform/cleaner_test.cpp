// Cleaner against the real file system: what every category measures, what a cleaning deletes
// and keeps, that links out of a junk folder are never followed (not even one swapped in while
// the cleaning runs), and that a junk folder which is, holds or lies in a protected place (the
// user's known folders, another profile, the Windows folder but for the table's own folders) is
// left alone, wherever TEMP or WINDIR points.
// TEMP, LOCALAPPDATA and WINDIR point into a fresh test folder, so nothing outside it is walked or
// deleted; the protected-place tests first replace the prefix's user folders (under Wine links to
// the machine's home folder) with scratch folders. The Recycle Bin (under Wine the desktop's
// trash) is never ticked here.
#include <windows.h>

#include <shlobj.h>

#include "platform_test_support.h"

#include "cleaner/cleaner.h"
#include "storage/settings.h"
#include "support/data_folder.h"
#include "ui/language.h"
#include "ui/pages/cleaner_page.h"
#include "ui/toasts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace cleaner;
using testsupport::fileExists;
using testsupport::isFolder;

namespace {

constexpr std::uint64_t MiB = 1048576;

// The stop flag of walks nobody stops.
const std::atomic<bool> running{false};

// TEMP, LOCALAPPDATA and WINDIR set for this process, put back afterwards.
class EnvironmentScope {
public:
    explicit EnvironmentScope(const std::wstring& root) {
        for (const auto& [name, sub] : entries) {
            wchar_t old[32768];
            const DWORD n = GetEnvironmentVariableW(name, old, 32768);
            saved.push_back(n == 0 ? std::wstring() : std::wstring(old, n));
            SetEnvironmentVariableW(name, (root + L"\\" + sub).c_str());
        }
    }
    ~EnvironmentScope() {
        for (std::size_t i = 0; i < std::size(entries); ++i)
            SetEnvironmentVariableW(entries[i].first, saved[i].empty() ? nullptr : saved[i].c_str());
    }
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
    static constexpr std::pair<const wchar_t*, const wchar_t*> entries[] = {
        {L"TEMP", L"temp"}, {L"LOCALAPPDATA", L"local"}, {L"WINDIR", L"win"}};
    std::vector<std::wstring> saved;
};

// Creates every folder on the way to `path` (below `root`) and a file of `size` bytes there.
void makeFile(const std::wstring& root, const std::wstring& relative, std::uint64_t size) {
    std::wstring path = root;
    std::size_t start = 0;
    for (std::size_t cut; (cut = relative.find(L'\\', start)) != std::wstring::npos; start = cut + 1) {
        path = root + L"\\" + relative.substr(0, cut);
        CreateDirectoryW(path.c_str(), nullptr);
    }
    testsupport::writeFile(root + L"\\" + relative, std::string(static_cast<std::size_t>(size), 'j'));
}

void makeFolder(const std::wstring& root, const std::wstring& relative) {
    makeFile(root, relative + L"\\x", 0);
    DeleteFileW((root + L"\\" + relative + L"\\x").c_str());
}

// A directory symbolic link made on the Linux side, as `ln -s` makes it: under Wine the only kind
// of link that shows up as a reparse point (0x410). Returns false where it cannot be made.
#if defined(__x86_64__) && defined(__GNUC__)
long linuxSyscall2(long number, const char* a, const char* b) {
    long result;
    __asm__ volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b) : "rcx", "r11", "memory");
    return result;
}

std::string unixPath(const std::wstring& path) {
    using ToUnix = char*(__cdecl*)(const wchar_t*);
    const auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (toUnix == nullptr) return {};
    char* unix = toUnix(path.c_str());
    if (unix == nullptr) return {};
    std::string out = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return out;
}

bool makeLinuxLink(const std::wstring& target, const std::wstring& link) {
    const std::size_t cut = link.find_last_of(L'\\');
    const std::string to = unixPath(target);
    const std::string parent = unixPath(link.substr(0, cut));
    if (to.empty() || parent.empty()) return false;
    const std::string at = parent + "/" + testsupport::narrow(link.substr(cut + 1));
    return linuxSyscall2(88 /* symlink */, to.c_str(), at.c_str()) == 0;
}

void removeLinuxLink(const std::wstring& link) {
    const std::size_t cut = link.find_last_of(L'\\');
    const std::string parent = unixPath(link.substr(0, cut));
    if (parent.empty()) return;
    const std::string at = parent + "/" + testsupport::narrow(link.substr(cut + 1));
    linuxSyscall2(87 /* unlink */, at.c_str(), nullptr);
}

// Renames on the Linux side: a symbolic link is renamed as a link, its target untouched.
bool renameLinux(const std::wstring& from, const std::wstring& to) {
    const std::size_t cutFrom = from.find_last_of(L'\\'), cutTo = to.find_last_of(L'\\');
    const std::string fromParent = unixPath(from.substr(0, cutFrom)),
                      toParent = unixPath(to.substr(0, cutTo));
    if (fromParent.empty() || toParent.empty()) return false;
    const std::string a = fromParent + "/" + testsupport::narrow(from.substr(cutFrom + 1));
    const std::string b = toParent + "/" + testsupport::narrow(to.substr(cutTo + 1));
    return linuxSyscall2(82 /* rename */, a.c_str(), b.c_str()) == 0;
}

bool underWine() {
    return GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name") != nullptr;
}
#else
bool makeLinuxLink(const std::wstring&, const std::wstring&) {
    return false;
}
void removeLinuxLink(const std::wstring&) {}
bool renameLinux(const std::wstring&, const std::wstring&) {
    return false;
}
bool underWine() {
    return false;
}
#endif

bool isLinkedFolder(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) &&
           (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Links that are removed (as links) before the test folder is deleted.
class Links {
public:
    bool make(const std::wstring& target, const std::wstring& link) {
        if (!makeLinuxLink(target, link)) return false;
        made.push_back(link);
        return isLinkedFolder(link);
    }
    // A link made elsewhere, removed with the others.
    void adopt(const std::wstring& link) { made.push_back(link); }
    ~Links() {
        for (const std::wstring& link : made) removeLinuxLink(link);
    }

private:
    std::vector<std::wstring> made;
};

struct JunkFile {
    int category; // -1: lies next to junk but belongs to no category
    const wchar_t* path;
    std::uint64_t size;
};

// Files under TEMP (temp), LOCALAPPDATA (local) and WINDIR (win); the category they count for.
const JunkFile junkTree[] = {
    {0, L"temp\\a.tmp", 1000},
    {0, L"temp\\sub\\deep\\b.tmp", 3000},
    {0, L"win\\Temp\\c.log", 777},
    {1, L"local\\Google\\Chrome\\User Data\\Default\\Cache\\data_1", 5000},
    {1, L"local\\Google\\Chrome\\User Data\\Default\\Code Cache\\js\\index", 321},
    {1, L"local\\Google\\Chrome\\User Data\\Profile 3\\GPUCache\\data_0", 1234},
    {-1, L"local\\Google\\Chrome\\User Data\\Profile\\Cache\\data_1", 9001},
    {-1, L"local\\Google\\Chrome\\User Data\\System Profile\\Cache\\data_1", 9002},
    {-1, L"local\\Google\\Chrome\\User Data\\Guest Profile\\Cache\\data_1", 9003},
    {-1, L"local\\Google\\Chrome\\User Data\\Default\\History", 9004},
    {1, L"local\\Microsoft\\Edge\\User Data\\Profile 1\\Cache\\f_000001", 50},
    {1, L"local\\BraveSoftware\\Brave-Browser\\User Data\\Default\\GPUCache\\g", 51},
    {1, L"local\\Opera Software\\Opera Stable\\Cache\\o", 60},
    {1, L"local\\Mozilla\\Firefox\\Profiles\\abc.default\\cache2\\entries\\e1", 70},
    {1, L"local\\Mozilla\\Firefox\\Profiles\\xyz.dev-edition\\cache2\\e2", 80},
    {-1, L"local\\Mozilla\\Firefox\\Profiles\\abc.default\\places.sqlite", 9005},
    {2, L"win\\SoftwareDistribution\\Download\\pkg.cab", 2048},
    {4, L"win\\Prefetch\\APP.EXE-1234.pf", 300},
    {5, L"win\\Logs\\CBS\\CBS.log", 400},
    {5, L"win\\System32\\LogFiles\\setup.log", 500},
    {6, L"local\\Microsoft\\Windows\\Explorer\\thumbcache_256.db", 600},
    {6, L"local\\Microsoft\\Windows\\Explorer\\thumbcache_idx.db", 601},
    {-1, L"local\\Microsoft\\Windows\\Explorer\\iconcache_16.db", 9006},
    {-1, L"local\\Microsoft\\Windows\\Explorer\\thumbcache_dir.db\\inside.db", 9007},
    {7, L"local\\CrashDumps\\app.exe.1.dmp", 800},
    {7, L"win\\Minidump\\010125-01.dmp", 900},
    {7, L"win\\MEMORY.DMP", 1000},
    {-1, L"win\\OTHER.DMP", 9008},
    {8, L"local\\D3DSCache\\s1", 11},
    {8, L"local\\NVIDIA\\DXCache\\s2", 12},
    {8, L"local\\NVIDIA\\GLCache\\s3", 13},
    {8, L"local\\AMD\\DXCache\\s4", 14},
    {9, L"win\\SoftwareDistribution\\DeliveryOptimization\\Cache\\d", 15},
};

std::uint64_t expectedBytes(int category) {
    std::uint64_t sum = 0;
    for (const JunkFile& f : junkTree)
        if (f.category == category) sum += f.size;
    return sum;
}

class CleanerFiles : public ::testing::Test {
protected:
    void SetUp() override {
        setLanguage(0);
        settings().notifications = true;
        for (const wchar_t* sub : {L"temp", L"local", L"win"})
            CreateDirectoryW(root.file(sub).c_str(), nullptr);
        clearToasts();
    }
    void TearDown() override {
        model.reset();
        service.shutdown(std::chrono::milliseconds(60000));
        clearToasts();
    }
    void setTicks(std::initializer_list<int> ticked) {
        for (JunkCategory& row : model->rows()) row.selected = false;
        for (int i : ticked) model->rows()[static_cast<std::size_t>(i)].selected = true;
    }
    // Ticks until the run is over (the job is real, the clock is ours); false when it never ends.
    bool finishRun(double runStart, double seconds, CleanerState done) {
        for (int tries = 0; tries < 3000; ++tries) {
            tickCleanerPage(*model, runStart + seconds);
            if (model->state() == done) return true;
            Sleep(10);
        }
        return false;
    }
    testsupport::TempFolder root{L"varnhold_cl_"};
    std::wstring report = root.file(L"report.ini");
    // The system's jobs on a job service of the test, with the report written into the test folder.
    jobs::JobService service;
    std::unique_ptr<System> system = makeSystem(service, report);
    std::unique_ptr<Model> model = std::make_unique<Model>(*system);
};

} // namespace

TEST_F(CleanerFiles, EachCategoryMeasuresExactlyItsFiles) {
    for (const JunkFile& f : junkTree) makeFile(root.path, f.path, f.size);
    EnvironmentScope env(root.path);
    ASSERT_EQ(readEnvironment().temp, root.file(L"temp"));
    for (int i = 0; i < categoryCount; ++i) {
        if (i == recycleBinCategory) continue;
        EXPECT_DOUBLE_EQ(scanCategory(i, running).megabytes, static_cast<double>(expectedBytes(i)) / MiB)
            << i;
    }
    // The same through the job: unticked categories give 0, ticked ones their size.
    const Selection ticks = {true, true, false, false, true, false, true, true, false, true};
    const std::vector<ScanResult> results = scanJob(ticks, running);
    ASSERT_EQ(results.size(), static_cast<std::size_t>(categoryCount));
    for (int i = 0; i < categoryCount; ++i) {
        const double expected = ticks[static_cast<std::size_t>(i)] ? expectedBytes(i) / double(MiB) : 0.0;
        EXPECT_DOUBLE_EQ(results[static_cast<std::size_t>(i)].megabytes, expected) << i;
    }
}

TEST_F(CleanerFiles, FoldersFollowTheEnvironmentOnEveryCall) {
    EnvironmentScope env(root.path);
    EXPECT_EQ(categoryFolders(0), (std::vector<std::wstring>{root.file(L"temp"), root.file(L"win\\Temp")}));
    SetEnvironmentVariableW(L"TEMP", root.file(L"other").c_str());
    EXPECT_EQ(categoryFolders(0).front(), root.file(L"other"));
    SetEnvironmentVariableW(L"TEMP", std::wstring(300, L'x').c_str()); // too long: left out
    EXPECT_EQ(categoryFolders(0), std::vector<std::wstring>{root.file(L"win\\Temp")});
    SetEnvironmentVariableW(L"WINDIR", nullptr);
    EXPECT_TRUE(categoryFolders(0).empty());
    EXPECT_TRUE(categoryPatterns(7).empty());
    const std::vector<FilePattern> thumbnails = {
        {root.file(L"local\\Microsoft\\Windows\\Explorer"), L"thumbcache_*.db"}};
    EXPECT_EQ(categoryPatterns(6), thumbnails);
    EXPECT_TRUE(categoryFolders(recycleBinCategory).empty());
    EXPECT_TRUE(categoryPatterns(recycleBinCategory).empty());
}

TEST_F(CleanerFiles, NothingTickedStillTakesThreeSecondsAndFindsZero) {
    makeFile(root.path, L"temp\\a.tmp", 5 * MiB);
    EnvironmentScope env(root.path);
    setTicks({});
    tickCleanerPage(*model, 50.0);
    model->startScan();
    ASSERT_EQ(model->state(), CleanerState::Scanning);
    for (int i = 0; i < 20; ++i) {
        Sleep(10);
        tickCleanerPage(*model, 52.9);
        ASSERT_EQ(model->state(), CleanerState::Scanning);
    }
    ASSERT_TRUE(finishRun(50.0, 3.0, CleanerState::ScanComplete));
    EXPECT_EQ(model->junkSelectedMB(), 0.0f);
    EXPECT_EQ(model->rows()[0].foundMB, 0.0f);
    ASSERT_EQ(toastCount(), 1);
    EXPECT_EQ(toastQueue().front().body, "0 MB \xC2\xB7 Junk found");
}

TEST_F(CleanerFiles, CleaningDeletesWhatItMayAndKeepsTheRest) {
    makeFile(root.path, L"temp\\readonly.tmp", MiB);
    SetFileAttributesW(root.file(L"temp\\readonly.tmp").c_str(),
                       FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    makeFile(root.path, L"temp\\sub\\deeper\\half.tmp", MiB / 2);
    makeFolder(root.path, L"temp\\empty");
    makeFile(root.path, L"temp\\held.log", MiB);
    makeFile(root.path, L"win\\Prefetch\\SMALL.pf", 400 * 1024); // 0.39 MB: drained, not deleted
    makeFile(root.path, L"local\\D3DSCache\\unticked", 2 * MiB);

    // A child process holds held.log open without FILE_SHARE_DELETE.
    const std::wstring ready = root.file(L"holder.ready");
    std::wstring command = L"\"" + testsupport::exeFolder() + L"\\cleaner_holder.exe\" \"" +
                           root.file(L"temp\\held.log") + L"\" \"" + ready + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION holder = {};
    ASSERT_TRUE(
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &holder));
    CloseHandle(holder.hThread);
    for (int i = 0; i < 500 && !fileExists(ready); ++i) Sleep(10);
    ASSERT_TRUE(fileExists(ready));

    {
        EnvironmentScope env(root.path);
        setTicks({0, 4});
        tickCleanerPage(*model, 0.0);
        model->startScan();
        ASSERT_TRUE(finishRun(0.0, scanSeconds, CleanerState::ScanComplete));
        EXPECT_FLOAT_EQ(model->rows()[0].foundMB, 2.5f);
        EXPECT_NEAR(model->rows()[4].foundMB, 0.390625f, 1e-6);
        EXPECT_FLOAT_EQ(model->rows()[8].foundMB, 0.0f); // unticked: not measured

        model->startClean(10.0);
        EXPECT_FLOAT_EQ(model->freedMB(), 2.890625f);
        tickCleanerPage(*model, 10.0 + 0.45 * cleanSeconds); // category 4 half drained on screen
        EXPECT_NEAR(model->rows()[4].foundMB, 0.1953125f, 1e-5);
        ASSERT_TRUE(finishRun(10.0, cleanSeconds, CleanerState::Cleaned));
        EXPECT_FLOAT_EQ(model->freedMB(), 1.5f);
        EXPECT_EQ(model->rows()[4].foundMB, 0.0f);
        EXPECT_EQ(toastQueue().back().body, "2 MB freed");
    }
    EXPECT_FALSE(fileExists(root.file(L"temp\\readonly.tmp")));
    EXPECT_FALSE(fileExists(root.file(L"temp\\sub")));
    EXPECT_FALSE(fileExists(root.file(L"temp\\empty")));
    EXPECT_TRUE(isFolder(root.file(L"temp")));
    EXPECT_TRUE(fileExists(root.file(L"temp\\held.log")));
    EXPECT_TRUE(fileExists(root.file(L"win\\Prefetch\\SMALL.pf")));
    EXPECT_TRUE(fileExists(root.file(L"local\\D3DSCache\\unticked")));
    EXPECT_DOUBLE_EQ(reportDiskFreedMB(report), 1.5);
    EXPECT_EQ(testsupport::readFile(report).find("diskFreedKB=1536") != std::string::npos, true);

    // A second run that can free nothing: the held file is 1 MB but stays; the report is untouched.
    const std::string before = testsupport::readFile(report);
    {
        EnvironmentScope env(root.path);
        setTicks({0});
        model->startScan(20.0);
        ASSERT_TRUE(finishRun(20.0, scanSeconds, CleanerState::ScanComplete));
        EXPECT_FLOAT_EQ(model->rows()[0].foundMB, 1.0f);
        model->startClean(30.0);
        ASSERT_TRUE(finishRun(30.0, cleanSeconds, CleanerState::Cleaned));
        EXPECT_EQ(model->freedMB(), 0.0f);
        EXPECT_EQ(toastQueue().back().body, "0 MB freed");
    }
    EXPECT_EQ(testsupport::readFile(report), before);
    EXPECT_TRUE(fileExists(root.file(L"temp\\held.log")));

    TerminateProcess(holder.hProcess, 0);
    WaitForSingleObject(holder.hProcess, 5000);
    CloseHandle(holder.hProcess);
}

TEST_F(CleanerFiles, NothingFreedWritesNoReport) {
    makeFile(root.path, L"temp\\tiny.tmp", 100);
    EnvironmentScope env(root.path);
    setTicks({0});
    model->startScan(0.0);
    ASSERT_TRUE(finishRun(0.0, scanSeconds, CleanerState::ScanComplete));
    model->startClean(5.0); // 100 bytes: not marked, nothing deleted
    ASSERT_TRUE(finishRun(5.0, cleanSeconds, CleanerState::Cleaned));
    EXPECT_TRUE(fileExists(root.file(L"temp\\tiny.tmp")));
    EXPECT_FALSE(fileExists(report));
}

TEST_F(CleanerFiles, FileSetsDeleteOnlyTheirMatches) {
    for (const JunkFile& f : junkTree)
        if (f.category == 6 || f.category == 7 || f.category == -1) makeFile(root.path, f.path, f.size);
    EnvironmentScope env(root.path);
    double freed = 0.0;
    for (int category : {6, 7}) freed += cleanCategory(category, running);
    EXPECT_DOUBLE_EQ(freed, static_cast<double>(expectedBytes(6) + expectedBytes(7)) / MiB);
    for (const JunkFile& f : junkTree) {
        const bool deleted = f.category == 6 || f.category == 7;
        if (deleted || f.category == -1) {
            EXPECT_EQ(fileExists(root.file(f.path)), !deleted) << testsupport::narrow(f.path);
        }
    }
    EXPECT_TRUE(isFolder(root.file(L"local\\CrashDumps")));
    EXPECT_TRUE(isFolder(root.file(L"win\\Minidump")));
}

TEST_F(CleanerFiles, LinksOutOfAJunkFolderAreNeitherFollowedNorTouched) {
    makeFile(root.path, L"temp\\plain.tmp", 1000);
    makeFile(root.path, L"temp\\sub\\other.tmp", 24);
    makeFile(root.path, L"outside\\keep1.bin", MiB);
    makeFile(root.path, L"outside\\nested\\keep2.bin", 2 * MiB);
    makeFolder(root.path, L"outside_empty");
    Links links;
    if (!links.make(root.file(L"outside"), root.file(L"temp\\link")))
        GTEST_SKIP() << "no directory link can be made here";
    ASSERT_TRUE(links.make(root.file(L"outside\\nested"), root.file(L"temp\\sub\\link2")));
    ASSERT_TRUE(links.make(root.file(L"outside_empty"), root.file(L"temp\\sub\\link3")));
    EnvironmentScope env(root.path);

    EXPECT_DOUBLE_EQ(scanCategory(0, running).megabytes, 1024.0 / MiB);
    setTicks({0});
    model->startScan(0.0);
    ASSERT_TRUE(finishRun(0.0, scanSeconds, CleanerState::ScanComplete));
    EXPECT_FLOAT_EQ(model->rows()[0].foundMB, 1024.0f / MiB);

    double freed = 0.0;
    EXPECT_EQ(deleteFolderTree(root.file(L"temp"), freed, running), Walk::Done);
    EXPECT_DOUBLE_EQ(freed, 1024.0 / MiB);
    EXPECT_FALSE(fileExists(root.file(L"temp\\plain.tmp")));
    EXPECT_FALSE(fileExists(root.file(L"temp\\sub\\other.tmp")));
    // Every file the links point at is still there, and so is the empty folder one points at.
    EXPECT_TRUE(fileExists(root.file(L"outside\\keep1.bin")));
    EXPECT_TRUE(fileExists(root.file(L"outside\\nested\\keep2.bin")));
    EXPECT_EQ(testsupport::readFile(root.file(L"outside\\nested\\keep2.bin")).size(), 2 * MiB);
    EXPECT_TRUE(isFolder(root.file(L"outside_empty")));
    // The links themselves are left alone, so the folder holding them stays.
    EXPECT_TRUE(isLinkedFolder(root.file(L"temp\\link")));
    EXPECT_TRUE(isFolder(root.file(L"temp\\sub")));
}

namespace {

// What the swap test's hook does once the junk folder has been listed: puts a link to the outside
// folder where the subfolder was. Walks on other folders leave it alone.
struct Swap {
    std::wstring listed;  // the final path of the folder whose listing triggers the swap
    std::wstring folder;  // the subfolder to swap
    std::wstring movedTo; // where the real subfolder goes
    std::wstring target;  // what the link points at
    std::atomic<int> done{0};
};

// Watches a walk and makes its swap once the walk has listed the folder it names.
class SwapAfterListing final : public WalkObserver {
public:
    explicit SwapAfterListing(Swap& swap) : swap_(swap) {}
    void listed(const std::wstring& directory) override {
        if (swap_.done.load() != 0) return;
        if (comparablePath(directory) != comparablePath(swap_.listed)) return;
        const bool moved = MoveFileW(swap_.folder.c_str(), swap_.movedTo.c_str()) != 0;
        const bool linked = moved && makeLinuxLink(swap_.target, swap_.folder);
        swap_.done.store(linked ? 1 : -1);
    }

private:
    Swap& swap_;
};

std::wstring finalPath(const std::wstring& folder) {
    const HANDLE h = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    wchar_t path[MAX_PATH * 2];
    const DWORD n = GetFinalPathNameByHandleW(h, path, MAX_PATH * 2, 0);
    CloseHandle(h);
    return n > 0 && n < MAX_PATH * 2 ? std::wstring(path, n) : std::wstring();
}

} // namespace

TEST_F(CleanerFiles, AFolderSwappedForALinkDuringTheCleaningIsNotFollowed) {
    makeFile(root.path, L"temp\\plain.tmp", 1000);
    makeFile(root.path, L"temp\\cache\\entry.tmp", 2000);
    makeFile(root.path, L"temp\\cache\\deeper\\more.tmp", 3000);
    makeFile(root.path, L"outside\\keep1.bin", MiB);
    makeFile(root.path, L"outside\\nested\\keep2.bin", 2 * MiB);
    {
        Links probe; // links must be possible here at all
        if (!probe.make(root.file(L"outside"), root.file(L"probe_link")))
            GTEST_SKIP() << "no directory link can be made here";
    }
    EnvironmentScope env(root.path);

    // The scan sees a real folder.
    setTicks({0});
    model->startScan(0.0);
    ASSERT_TRUE(finishRun(0.0, scanSeconds, CleanerState::ScanComplete));
    EXPECT_FLOAT_EQ(model->rows()[0].foundMB, 6000.0f / MiB);

    // Once the cleaning has listed temp, cache becomes a link to the outside folder.
    Swap swap;
    swap.listed = finalPath(root.file(L"temp"));
    swap.folder = root.file(L"temp\\cache");
    swap.movedTo = root.file(L"moved_cache");
    swap.target = root.file(L"outside");
    ASSERT_FALSE(swap.listed.empty());
    SwapAfterListing observer(swap);
    double freed = 0.0;
    const Walk walked = deleteFolderTree(root.file(L"temp"), freed, running, &observer);
    ASSERT_EQ(swap.done.load(), 1) << "the swap did not happen";
    Links links; // the link the hook made goes before the test folder is removed
    links.adopt(swap.folder);

    EXPECT_EQ(walked, Walk::Done);
    EXPECT_DOUBLE_EQ(freed, 1000.0 / MiB); // plain.tmp only
    EXPECT_FALSE(fileExists(root.file(L"temp\\plain.tmp")));
    // Every outside file survives, and so does the moved folder that was never entered.
    EXPECT_TRUE(fileExists(root.file(L"outside\\keep1.bin")));
    EXPECT_TRUE(fileExists(root.file(L"outside\\nested\\keep2.bin")));
    EXPECT_EQ(testsupport::readFile(root.file(L"outside\\nested\\keep2.bin")).size(), 2 * MiB);
    EXPECT_TRUE(fileExists(root.file(L"moved_cache\\entry.tmp")));
    EXPECT_TRUE(fileExists(root.file(L"moved_cache\\deeper\\more.tmp")));
    EXPECT_TRUE(isLinkedFolder(swap.folder));
}

TEST_F(CleanerFiles, AFolderSwappedForALinkDuringTheScanIsNotMeasured) {
    makeFile(root.path, L"temp\\plain.tmp", 1000);
    makeFile(root.path, L"temp\\cache\\entry.tmp", 2000);
    makeFile(root.path, L"outside\\keep1.bin", MiB);
    {
        Links probe;
        if (!probe.make(root.file(L"outside"), root.file(L"probe_link")))
            GTEST_SKIP() << "no directory link can be made here";
    }
    Swap swap;
    swap.listed = finalPath(root.file(L"temp"));
    swap.folder = root.file(L"temp\\cache");
    swap.movedTo = root.file(L"moved_cache");
    swap.target = root.file(L"outside");
    SwapAfterListing observer(swap);
    double mb = 0.0;
    const Walk walked = scanFolderTree(root.file(L"temp"), mb, running, &observer);
    ASSERT_EQ(swap.done.load(), 1) << "the swap did not happen";
    Links links;
    links.adopt(swap.folder);
    EXPECT_EQ(walked, Walk::Done);
    EXPECT_DOUBLE_EQ(mb, 1000.0 / MiB); // neither the moved folder nor what the link leads to
}

TEST_F(CleanerFiles, FileLinksAndFilesHeldOpenAreNeitherDeletedNorCounted) {
    makeFile(root.path, L"outside\\target.bin", MiB);
    makeFile(root.path, L"temp\\plain.tmp", 1000);
    makeFile(root.path, L"local\\Microsoft\\Windows\\Explorer\\thumbcache_1.db", 600);
    // A file symbolic link made on the Linux side looks like a plain file in a listing (Wine).
    Links links;
    if (!makeLinuxLink(root.file(L"outside\\target.bin"), root.file(L"temp\\link.tmp")))
        GTEST_SKIP() << "no file link can be made here";
    links.adopt(root.file(L"temp\\link.tmp"));
    ASSERT_TRUE(makeLinuxLink(root.file(L"outside\\target.bin"),
                              root.file(L"local\\Microsoft\\Windows\\Explorer\\thumbcache_2.db")));
    links.adopt(root.file(L"local\\Microsoft\\Windows\\Explorer\\thumbcache_2.db"));
    EnvironmentScope env(root.path);

    EXPECT_DOUBLE_EQ(cleanCategory(0, running), 1000.0 / MiB);
    EXPECT_DOUBLE_EQ(cleanCategory(6, running), 600.0 / MiB);
    EXPECT_FALSE(fileExists(root.file(L"temp\\plain.tmp")));
    EXPECT_FALSE(fileExists(root.file(L"local\\Microsoft\\Windows\\Explorer\\thumbcache_1.db")));
    EXPECT_EQ(testsupport::readFile(root.file(L"outside\\target.bin")).size(), MiB);
}

TEST_F(CleanerFiles, AStopFlagEndsTheWalksBeforeTheyStart) {
    makeFile(root.path, L"temp\\a.tmp", 1000);
    EnvironmentScope env(root.path);
    const std::atomic<bool> stopped{true};
    double mb = 0.0;
    scanFolderTree(root.file(L"temp"), mb, stopped);
    deleteFolderTree(root.file(L"temp"), mb, stopped);
    EXPECT_EQ(mb, 0.0);
    EXPECT_TRUE(fileExists(root.file(L"temp\\a.tmp")));
    // Raised by the job service's shutdown: the job ends with what it had.
    jobs::JobService stopping;
    stopping.shutdown(std::chrono::milliseconds(1000));
    std::unique_ptr<System> late = makeSystem(stopping, report);
    jobs::Job<double> job = late->startCleanJob({true});
    ASSERT_TRUE(job.ready());
    EXPECT_EQ(job.take().value_or(-1.0), 0.0);
    EXPECT_TRUE(fileExists(root.file(L"temp\\a.tmp")));
}

namespace {

// The prefix's user folders (under Wine links to the machine's home folder) replaced by scratch
// folders of the test for the fixture's life; put back afterwards. Only under Wine.
class ScratchUserFolders {
public:
    static constexpr const wchar_t* names[] = {L"Desktop", L"Documents", L"Downloads",
                                               L"Music",   L"Pictures",  L"Videos"};

    ScratchUserFolders() {
        PWSTR path = nullptr;
        if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &path))) profile = path;
        CoTaskMemFree(path);
        if (profile.empty() || !underWine()) return;
        const std::wstring tag = L".varnhold-saved-" + std::to_wstring(GetCurrentProcessId());
        for (const wchar_t* name : names) {
            const std::wstring folder = profile + L"\\" + name;
            const DWORD a = GetFileAttributesW(folder.c_str());
            if (a != INVALID_FILE_ATTRIBUTES) {
                // Only the link is renamed; what it points at is never touched.
                if (!renameLinux(folder, folder + tag)) return;
                saved.push_back({folder, folder + tag});
            }
            if (!CreateDirectoryW(folder.c_str(), nullptr)) return;
            made.push_back(folder);
        }
        ready = true;
    }
    ~ScratchUserFolders() {
        for (const std::wstring& folder : made) testsupport::removeTree(folder);
        for (const auto& [folder, aside] : saved) renameLinux(aside, folder);
    }
    ScratchUserFolders(const ScratchUserFolders&) = delete;
    ScratchUserFolders& operator=(const ScratchUserFolders&) = delete;

    std::wstring folder(const wchar_t* name) const { return profile + L"\\" + name; }

    std::wstring profile;
    bool ready = false;

private:
    std::vector<std::pair<std::wstring, std::wstring>> saved;
    std::vector<std::wstring> made;
};

class ProtectedPlaces : public CleanerFiles {
protected:
    void SetUp() override {
        CleanerFiles::SetUp();
        if (!users.ready)
            GTEST_SKIP() << "the user folders can only be replaced by scratch folders under Wine";
        // Something to lose in every scratch folder.
        for (const wchar_t* name : ScratchUserFolders::names) {
            makeFile(users.folder(name), L"letter.txt", MiB);
            makeFile(users.folder(name), L"album\\photo.jpg", 2 * MiB);
        }
    }
    void expectScratchFoldersWhole() {
        for (const wchar_t* name : ScratchUserFolders::names) {
            EXPECT_EQ(testsupport::readFile(users.folder(name) + L"\\letter.txt").size(), MiB)
                << testsupport::narrow(name);
            EXPECT_EQ(testsupport::readFile(users.folder(name) + L"\\album\\photo.jpg").size(), 2 * MiB)
                << testsupport::narrow(name);
        }
    }
    ScratchUserFolders users;
};

} // namespace

TEST_F(ProtectedPlaces, TempLinkedToDocumentsIsSkippedAndNothingIsDeleted) {
    Links links;
    ASSERT_TRUE(links.make(users.folder(L"Documents"), root.file(L"temp_link")));
    EnvironmentScope env(root.path);
    SetEnvironmentVariableW(L"TEMP", root.file(L"temp_link").c_str());
    makeFile(root.path, L"win\\Temp\\old.log", 3 * MiB); // the other folder of the category

    const ScanResult measured = scanCategory(0, running);
    EXPECT_EQ(measured.refusedFolders, 1);
    EXPECT_DOUBLE_EQ(measured.megabytes, 3.0);

    // The whole road through the model: the scan finds only the Windows temp folder, the cleaning
    // empties only that, no error is posted.
    setTicks({0});
    model->startScan(0.0);
    ASSERT_TRUE(finishRun(0.0, scanSeconds, CleanerState::ScanComplete));
    EXPECT_TRUE(model->rows()[0].refused);
    EXPECT_FLOAT_EQ(model->rows()[0].foundMB, 3.0f);
    model->startClean(10.0);
    ASSERT_TRUE(finishRun(10.0, cleanSeconds, CleanerState::Cleaned));
    EXPECT_FLOAT_EQ(model->freedMB(), 3.0f);
    ASSERT_EQ(toastCount(), 2);
    EXPECT_EQ(toastQueue().front().body, "3 MB \xC2\xB7 Junk found");
    EXPECT_EQ(toastQueue().back().body, "3 MB freed");
    EXPECT_FALSE(fileExists(root.file(L"win\\Temp\\old.log")));

    double freed = 0.0;
    EXPECT_EQ(deleteFolderTree(root.file(L"temp_link"), freed, running), Walk::Refused);
    EXPECT_EQ(freed, 0.0);
    expectScratchFoldersWhole();
}

TEST_F(ProtectedPlaces, TempAtAnyProtectedPlaceMeasuresAndDeletesNothing) {
    // Folders that are, lead to or hold a protected place; each is TEMP in turn.
    Links links;
    ASSERT_TRUE(links.make(users.folder(L"Downloads"), root.file(L"to_downloads")));
    ASSERT_TRUE(links.make(users.profile, root.file(L"to_profile")));
    const std::wstring usersFolder = users.profile.substr(0, users.profile.find_last_of(L'\\'));
    ASSERT_TRUE(links.make(usersFolder, root.file(L"to_users")));
    makeFolder(root.path, L"onedrive");
    makeFile(root.path, L"onedrive\\synced.docx", MiB);
    SetEnvironmentVariableW(L"OneDrive", root.file(L"onedrive").c_str());
    wchar_t windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);

    const std::vector<std::wstring> places = {
        users.folder(L"Documents"),
        users.folder(L"Desktop") + L"\\",
        root.file(L"to_downloads"),
        users.folder(L"Pictures"),
        users.folder(L"Music"),
        users.folder(L"Videos"),
        users.profile,
        root.file(L"to_profile"),
        root.file(L"to_users"),
        root.file(L"onedrive"),
        windows,
        dataFolder(),
        L"C:\\",
    };
    EnvironmentScope env(root.path);
    for (const std::wstring& place : places) {
        SCOPED_TRACE(testsupport::narrow(place));
        EXPECT_TRUE(isRefusedFolder(place));
        SetEnvironmentVariableW(L"TEMP", place.c_str());
        const ScanResult measured = scanCategory(0, running);
        EXPECT_EQ(measured.refusedFolders, 1);
        EXPECT_EQ(measured.megabytes, 0.0);
    }
    // Deleting walks only where a failure would hit scratch data.
    for (const wchar_t* link : {L"to_downloads", L"onedrive"}) {
        SetEnvironmentVariableW(L"TEMP", root.file(link).c_str());
        EXPECT_EQ(cleanCategory(0, running), 0.0);
    }
    SetEnvironmentVariableW(L"OneDrive", nullptr);
    EXPECT_TRUE(fileExists(root.file(L"onedrive\\synced.docx")));
    expectScratchFoldersWhole();

    // The test's own temp folder is walked as before.
    EXPECT_FALSE(isRefusedFolder(root.file(L"temp")));
}

namespace {

// A folder made for a test anywhere in the prefix (another profile, a subfolder of a known
// folder), removed with everything in it at the end of its scope; a folder that was already
// there is left as it was.
class ScratchTree {
public:
    explicit ScratchTree(std::wstring folder) : path(std::move(folder)) {
        made = CreateDirectoryW(path.c_str(), nullptr) != 0;
    }
    ~ScratchTree() {
        if (made) testsupport::removeTree(path);
    }
    ScratchTree(const ScratchTree&) = delete;
    ScratchTree& operator=(const ScratchTree&) = delete;

    std::wstring file(const std::wstring& name) const { return path + L"\\" + name; }

    std::wstring path;
    bool made = false;
};

std::wstring knownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring out;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path))) out = path;
    CoTaskMemFree(path);
    return out;
}

std::wstring windowsFolder() {
    wchar_t windows[MAX_PATH];
    const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(windows, n) : std::wstring();
}

std::wstring unique(const wchar_t* name) {
    return std::wstring(name) + std::to_wstring(GetCurrentProcessId());
}

} // namespace

TEST_F(ProtectedPlaces, TempInsideTheUsersOwnFoldersIsSkippedAndNothingIsDeleted) {
    // Real folders below each known folder, the roaming application data and the data folder.
    ScratchTree roaming(knownFolder(FOLDERID_RoamingAppData) + L"\\" + unique(L"varnhold_roaming_"));
    ScratchTree savedGames(knownFolder(FOLDERID_SavedGames));
    ScratchTree favorites(knownFolder(FOLDERID_Favorites));
    ASSERT_TRUE(roaming.made);
    std::vector<std::wstring> temps;
    for (const wchar_t* name : ScratchUserFolders::names) temps.push_back(users.folder(name) + L"\\album");
    std::vector<std::wstring> planted;
    for (const std::wstring& base : {roaming.path, savedGames.path, favorites.path, dataFolder()}) {
        // A folder that leads elsewhere (under Wine the machine's home) gets nothing planted.
        if (base.empty() || isLinkedFolder(base)) continue;
        const std::wstring name = unique(L"varnhold_temp_");
        makeFile(base, name + L"\\keep.bin", MiB);
        planted.push_back(base + L"\\" + name);
        temps.push_back(planted.back());
    }
    EnvironmentScope env(root.path);
    for (const std::wstring& temp : temps) {
        SCOPED_TRACE(testsupport::narrow(temp));
        ASSERT_TRUE(isFolder(temp));
        makeFile(root.path, L"win\\Temp\\old.log", 3 * MiB); // the category's other folder
        SetEnvironmentVariableW(L"TEMP", temp.c_str());
        const ScanResult measured = scanCategory(0, running);
        EXPECT_EQ(measured.refusedFolders, 1);
        EXPECT_DOUBLE_EQ(measured.megabytes, 3.0);
        EXPECT_DOUBLE_EQ(cleanCategory(0, running), 3.0);
        EXPECT_FALSE(fileExists(root.file(L"win\\Temp\\old.log")));
        double freed = 0.0;
        EXPECT_EQ(deleteFolderTree(temp, freed, running), Walk::Refused);
        EXPECT_EQ(freed, 0.0);
    }
    expectScratchFoldersWhole();
    for (const std::wstring& folder : planted) {
        EXPECT_EQ(testsupport::readFile(folder + L"\\keep.bin").size(), MiB) << testsupport::narrow(folder);
        testsupport::removeTree(folder);
    }
}

TEST_F(ProtectedPlaces, TempInAnotherProfileOrThePublicProfileIsSkippedThroughTheModel) {
    const std::wstring profiles = knownFolder(FOLDERID_UserProfiles);
    ASSERT_FALSE(profiles.empty());
    ScratchTree other(profiles + L"\\" + unique(L"varnhold-other-"));
    ScratchTree inPublic(knownFolder(FOLDERID_Public) + L"\\" + unique(L"varnhold_public_"));
    ASSERT_TRUE(other.made);
    ASSERT_TRUE(inPublic.made);
    for (const wchar_t* name :
         {L"Documents\\letter.txt", L"AppData\\Local\\Temp\\work.tmp", L"Temp\\work.tmp"})
        makeFile(other.path, name, MiB);
    makeFile(inPublic.path, L"shared.txt", MiB);
    const std::vector<std::wstring> temps = {
        other.file(L"Documents"),
        other.file(L"AppData\\Local\\Temp"),
        other.file(L"Temp"),
        other.path,
        inPublic.path,
        profiles + L"\\" + unique(L"varnhold-nobody-") + L"\\Temp", // missing: refused all the same
    };
    EnvironmentScope env(root.path);
    makeFile(root.path, L"win\\Temp\\old.log", 3 * MiB);
    setTicks({0});
    double now = 0.0;
    for (const std::wstring& temp : temps) {
        SCOPED_TRACE(testsupport::narrow(temp));
        SetEnvironmentVariableW(L"TEMP", temp.c_str());
        EXPECT_TRUE(isRefusedFolder(temp));
        clearToasts();
        makeFile(root.path, L"win\\Temp\\old.log", 3 * MiB);
        model->startScan(now);
        ASSERT_TRUE(finishRun(now, scanSeconds, CleanerState::ScanComplete));
        EXPECT_TRUE(model->rows()[0].refused);
        EXPECT_FLOAT_EQ(model->rows()[0].foundMB, 3.0f);
        model->startClean(now + 10.0);
        ASSERT_TRUE(finishRun(now + 10.0, cleanSeconds, CleanerState::Cleaned));
        EXPECT_FLOAT_EQ(model->freedMB(), 3.0f);
        ASSERT_EQ(toastCount(), 2); // the two completions, no error
        EXPECT_EQ(toastQueue().back().body, "3 MB freed");
        EXPECT_FALSE(fileExists(root.file(L"win\\Temp\\old.log")));
        now += 100.0;
    }
    for (const wchar_t* name :
         {L"Documents\\letter.txt", L"AppData\\Local\\Temp\\work.tmp", L"Temp\\work.tmp"})
        EXPECT_EQ(testsupport::readFile(other.file(name)).size(), MiB) << testsupport::narrow(name);
    EXPECT_EQ(testsupport::readFile(inPublic.file(L"shared.txt")).size(), MiB);
}

TEST_F(ProtectedPlaces, WindirSetByTheUserDoesNotMoveTheWindowsFolder) {
    // %WINDIR% pointing into the user's Documents, then at another profile: every folder and the
    // file set the table names under it is refused, and nothing there is measured or deleted.
    const std::wstring profiles = knownFolder(FOLDERID_UserProfiles);
    ScratchTree other(profiles + L"\\" + unique(L"varnhold-other-"));
    ASSERT_TRUE(other.made);
    const wchar_t* const planted[] = {
        L"Temp\\old.tmp",
        L"SoftwareDistribution\\Download\\pkg.cab",
        L"Prefetch\\APP.EXE-1.pf",
        L"Logs\\CBS\\CBS.log",
        L"System32\\LogFiles\\setup.log",
        L"Minidump\\010125-01.dmp",
        L"MEMORY.DMP",
        L"SoftwareDistribution\\DeliveryOptimization\\Cache\\d",
    };
    EnvironmentScope env(root.path);
    for (const std::wstring& windir : {users.folder(L"Documents"), other.path}) {
        SCOPED_TRACE(testsupport::narrow(windir));
        for (const wchar_t* name : planted) makeFile(windir, name, MiB);
        SetEnvironmentVariableW(L"WINDIR", windir.c_str());
        for (int category : {0, 2, 4, 5, 7, 9}) {
            const ScanResult measured = scanCategory(category, running);
            EXPECT_GE(measured.refusedFolders, 1) << category;
            EXPECT_EQ(measured.megabytes, 0.0) << category;
            EXPECT_EQ(cleanCategory(category, running), 0.0) << category;
        }
        for (const wchar_t* name : planted)
            EXPECT_EQ(testsupport::readFile(windir + L"\\" + name).size(), MiB) << testsupport::narrow(name);
    }
    expectScratchFoldersWhole();

    // The Windows folder the system reports: the table's folders in it pass, nothing else does.
    const std::wstring windows = windowsFolder();
    ASSERT_FALSE(windows.empty());
    for (const std::wstring& junk : windowsJunkFolders(windows, RootUse::Tree))
        EXPECT_FALSE(isRefusedFolder(junk)) << testsupport::narrow(junk);
    EXPECT_FALSE(isRefusedFolder(windows, RootUse::FileSet));
    for (const std::wstring& kept : {windows, windows + L"\\System32", windows + L"\\Temp\\..\\System32",
                                     windows + L"\\Fonts", windows + L"\\System32\\config"})
        EXPECT_TRUE(isRefusedFolder(kept)) << testsupport::narrow(kept);
    EXPECT_TRUE(isRefusedFolder(windows + L"\\Temp", RootUse::FileSet));
}

TEST_F(ProtectedPlaces, ProgramFoldersAndProfilesAreRefusedTheUsersTempAndLocalDataAreNot) {
    const std::wstring local = knownFolder(FOLDERID_LocalAppData);
    ScratchTree localCache(local + L"\\" + unique(L"varnhold_local_"));
    ASSERT_TRUE(localCache.made);
    wchar_t ownTemp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, ownTemp), 0u);
    for (const std::wstring& allowed : {std::wstring(ownTemp), root.file(L"temp"), localCache.path})
        EXPECT_FALSE(isRefusedFolder(allowed)) << testsupport::narrow(allowed);
    const std::vector<std::wstring> refused = {
        knownFolder(FOLDERID_ProgramFiles) + L"\\Common Files",
        knownFolder(FOLDERID_ProgramFilesX86) + L"\\Internet Explorer",
        knownFolder(FOLDERID_ProgramData) + L"\\Microsoft",
        knownFolder(FOLDERID_RoamingAppData),
        knownFolder(FOLDERID_UserProfiles),
        users.profile,
        local.substr(0, local.find_last_of(L'\\')), // AppData: holds the roaming data
    };
    for (const std::wstring& folder : refused)
        EXPECT_TRUE(isRefusedFolder(folder)) << testsupport::narrow(folder);
}
