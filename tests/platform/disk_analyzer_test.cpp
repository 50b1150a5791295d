// The disk analyzer on the real file system under Wine: generated folders under the temporary
// folder, a directory link made on the Linux side (the one kind of link Wine shows as a reparse
// point), hidden and system files, a path longer than MAX_PATH.
#include "platform_test_support.h"
#include "support/jobs.h"
#include "tools/disk_analyzer.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::TempFolder;
using tools::diskscan::Entry;
using tools::diskscan::Result;

void makeSizedFile(const std::wstring& path, std::uint64_t size, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    const HANDLE h =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size);
    SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
    SetEndOfFile(h);
    CloseHandle(h);
    if (attributes != FILE_ATTRIBUTE_NORMAL) SetFileAttributesW(path.c_str(), attributes);
}

// An independent size: FindFirstFileW recursion that leaves out reparse points.
std::uint64_t plainSize(const std::wstring& folder) {
    std::uint64_t total = 0;
    WIN32_FIND_DATAW found;
    const HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return 0;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L".." || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            total += plainSize(folder + L"\\" + name);
        else
            total += (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return total;
}

const Entry* entryNamed(const Result& r, const std::string& name) {
    for (const Entry& e : r.entries)
        if (e.name == name) return &e;
    return nullptr;
}

Result scan(const std::wstring& path, tools::DiskScanProgress& progress) {
    const std::unique_ptr<tools::DiskSystem> system = tools::makeDiskSystem();
    tools::FolderSizeCache cache;
    const std::atomic<bool> stop{false};
    return tools::runDiskScan(*system, path, cache, false, progress, stop);
}

// ---- Directory links made on the Linux side ----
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

std::string linkAt(const std::wstring& link) {
    const std::size_t cut = link.find_last_of(L'\\');
    const std::string parent = unixPath(link.substr(0, cut));
    return parent.empty() ? std::string() : parent + "/" + testsupport::narrow(link.substr(cut + 1));
}

bool makeLinuxLink(const std::wstring& target, const std::wstring& link) {
    const std::string to = unixPath(target), at = linkAt(link);
    return !to.empty() && !at.empty() && linuxSyscall2(88 /* symlink */, to.c_str(), at.c_str()) == 0;
}

void removeLinuxLink(const std::wstring& link) {
    const std::string at = linkAt(link);
    if (!at.empty()) linuxSyscall2(87 /* unlink */, at.c_str(), nullptr);
}
#else
bool makeLinuxLink(const std::wstring&, const std::wstring&) {
    return false;
}
void removeLinuxLink(const std::wstring&) {}
#endif

// A link removed as a link before the folders are deleted (deleting through it would reach the
// target under Wine).
class LinkGuard {
public:
    explicit LinkGuard(std::wstring link) : link_(std::move(link)) {}
    ~LinkGuard() { removeLinuxLink(link_); }
    LinkGuard(const LinkGuard&) = delete;
    LinkGuard& operator=(const LinkGuard&) = delete;

private:
    std::wstring link_;
};

// ---------------------------------------------------------------------------------------------

TEST(DiskAnalyzerPlatform, UpRules) {
    EXPECT_EQ(tools::parentFolder(L"C:\\Users"), L"C:\\");
    EXPECT_EQ(tools::parentFolder(L"C:\\Users\\Public"), L"C:\\Users");
    EXPECT_EQ(tools::parentFolder(L"C:\\"), L"C:\\");
    EXPECT_FALSE(tools::canGoUp(L"C:\\"));
    EXPECT_TRUE(tools::canGoUp(L"C:\\Users"));
    // Scanning the root of C keeps its backslash.
    tools::DiskScanProgress progress;
    const Result root = scan(L"C:\\\\", progress);
    EXPECT_EQ(root.path, L"C:\\");
    EXPECT_FALSE(root.entries.empty());
    for (const Entry& e : root.entries) {
        EXPECT_EQ(e.fullPath.rfind(L"C:\\", 0), 0u);
        EXPECT_EQ(e.fullPath.find(L"\\\\"), std::wstring::npos); // one backslash after the root
    }
}

TEST(DiskAnalyzerPlatform, ADirectoryLinkContributesNothingAndIsNotListed) {
    TempFolder target(L"vh_disk_target_");
    makeSizedFile(target.path + L"\\kept.bin", 5 * 1048576);
    TempFolder t(L"vh_disk_link_");
    CreateDirectoryW((t.path + L"\\real").c_str(), nullptr);
    makeSizedFile(t.path + L"\\real\\data.bin", 3000);
    const std::wstring link = t.path + L"\\linked";
    const std::wstring deepLink = t.path + L"\\real\\deeplink";
    LinkGuard guard(link), deepGuard(deepLink);
    ASSERT_TRUE(makeLinuxLink(target.path, link));
    ASSERT_TRUE(makeLinuxLink(target.path, deepLink));
    ASSERT_EQ(GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, FILE_ATTRIBUTE_REPARSE_POINT);

    tools::DiskScanProgress progress;
    const Result r = scan(t.path, progress);
    ASSERT_EQ(r.entries.size(), 1u);
    EXPECT_EQ(r.entries[0].name, "real");
    EXPECT_EQ(r.entries[0].bytes, 3000u);
    EXPECT_EQ(progress.total.load(), 1);
    EXPECT_DOUBLE_EQ(tools::folderSizeMb(t.path), 3000.0 / 1048576);
    // The link's target is untouched.
    EXPECT_TRUE(testsupport::fileExists(target.path + L"\\kept.bin"));
}

TEST(DiskAnalyzerPlatform, AHundredFilesAndNoSubfoldersListTheEightyLargestWithProgressTotalOne) {
    TempFolder t(L"vh_disk_files_");
    for (int i = 0; i < 100; ++i)
        makeSizedFile(t.path + L"\\f" + std::to_wstring(i) + L".bin",
                      static_cast<std::uint64_t>(i + 1) * 100);
    tools::DiskScanProgress progress;
    const Result r = scan(t.path + L"\\", progress);
    EXPECT_EQ(r.path, t.path);
    ASSERT_EQ(r.entries.size(), tools::diskEntryCap);
    EXPECT_EQ(r.entries.front().name, "f99.bin");
    EXPECT_EQ(r.entries.front().bytes, 10000u);
    EXPECT_EQ(r.entries.back().name, "f20.bin");
    EXPECT_EQ(r.entries.front().fullPath, t.path + L"\\f99.bin");
    EXPECT_EQ(progress.total.load(), 1);
}

TEST(DiskAnalyzerPlatform, AnEmptyFolderGivesNoEntries) {
    TempFolder t(L"vh_disk_empty_");
    tools::DiskScanProgress progress;
    EXPECT_TRUE(scan(t.path, progress).entries.empty());
    EXPECT_EQ(progress.total.load(), 1);
    EXPECT_TRUE(scan(t.path + L"\\missing", progress).entries.empty());
}

TEST(DiskAnalyzerPlatform, FolderSizesEqualAnIndependentWalkHiddenSystemAndLongPathsIncluded) {
    TempFolder t(L"vh_disk_tree_");
    std::uint64_t seed = 1;
    for (int a = 0; a < 5; ++a) {
        const std::wstring top = t.path + L"\\top" + std::to_wstring(a);
        CreateDirectoryW(top.c_str(), nullptr);
        for (int b = 0; b < 4; ++b) {
            const std::wstring sub = top + L"\\sub" + std::to_wstring(b);
            CreateDirectoryW(sub.c_str(), nullptr);
            for (int f = 0; f < 6; ++f)
                makeSizedFile(sub + L"\\x" + std::to_wstring(f), (seed = seed * 48271 % 65521));
        }
    }
    makeSizedFile(t.path + L"\\top1\\hidden.bin", 7777, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    const std::wstring secret = t.path + L"\\top2\\secret";
    CreateDirectoryW(secret.c_str(), nullptr);
    SetFileAttributesW(secret.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    makeSizedFile(secret + L"\\inside.bin", 4444);
    // A folder more than MAX_PATH deep below top3.
    std::wstring deep = L"\\\\?\\" + t.path + L"\\top3";
    for (int i = 0; i < 12; ++i) {
        deep += L"\\a_rather_long_folder_name_" + std::to_wstring(i);
        ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr)) << GetLastError();
    }
    ASSERT_GT(deep.size(), 300u);
    makeSizedFile(deep + L"\\far.bin", 9999);

    tools::DiskScanProgress progress;
    const Result r = scan(t.path, progress);
    ASSERT_EQ(r.entries.size(), 5u);
    EXPECT_EQ(progress.total.load(), 5);
    EXPECT_EQ(progress.done.load(), 5);
    for (const Entry& e : r.entries) {
        EXPECT_TRUE(e.isFolder);
        EXPECT_EQ(e.bytes, plainSize(L"\\\\?\\" + e.fullPath)) << e.name; // long form: no MAX_PATH
        EXPECT_DOUBLE_EQ(e.sizeMb, static_cast<double>(e.bytes) / 1048576);
    }
    EXPECT_EQ(entryNamed(r, "top1")->bytes, plainSize(t.path + L"\\top1"));
    EXPECT_GE(entryNamed(r, "top1")->bytes, 7777u);
    EXPECT_GE(entryNamed(r, "top2")->bytes, 4444u);
    EXPECT_GE(entryNamed(r, "top3")->bytes, 9999u);
    // Deleting a tree with such a path needs the long form.
    const std::wstring top3 = t.path + L"\\top3";
    std::wstring d = deep;
    DeleteFileW((d + L"\\far.bin").c_str());
    while (d.size() > 4 + top3.size()) {
        RemoveDirectoryW(d.c_str());
        d.resize(d.rfind(L'\\'));
    }
}

// Ticks the model (as the tools poller does each frame) until it folds in a scan's result; a
// wall-clock guard of about 10 s.
bool collect(tools::DiskModel& model) {
    for (int i = 0; i < 10000; ++i) {
        if (model.tick()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

const Entry* entryNamed(const std::vector<Entry>& entries, const std::string& name) {
    for (const Entry& e : entries)
        if (e.name == name) return &e;
    return nullptr;
}

TEST(DiskAnalyzerPlatform, ScanDuringAScanDoesNothingAndAStepInsideMeasuresAgain) {
    TempFolder t(L"vh_disk_model_");
    CreateDirectoryW((t.path + L"\\inner").c_str(), nullptr);
    CreateDirectoryW((t.path + L"\\inner\\deeper").c_str(), nullptr);
    makeSizedFile(t.path + L"\\inner\\deeper\\d.bin", 2048);
    makeSizedFile(t.path + L"\\inner\\i.bin", 1024);
    const std::unique_ptr<tools::DiskSystem> system = tools::makeDiskSystem();
    jobs::JobService service;
    tools::DiskModel model(*system, service);
    ASSERT_TRUE(model.startDiskScan(t.path));
    // Running until the poller collects it: a second scan is refused however fast the first was.
    EXPECT_FALSE(model.startDiskScan(L"C:\\"));
    model.scan();
    ASSERT_TRUE(collect(model));
    EXPECT_EQ(model.currentPath(), t.path);
    ASSERT_EQ(model.entries().size(), 1u);
    EXPECT_EQ(model.entries()[0].bytes, 3072u);
    EXPECT_FALSE(model.diskScanRunning()); // the second press did not start one

    // A file added deep inside after the scan: stepping in finds it.
    makeSizedFile(t.path + L"\\inner\\deeper\\new.bin", 500);
    ASSERT_TRUE(model.enter(0));
    ASSERT_TRUE(collect(model));
    EXPECT_EQ(model.currentPath(), t.path + L"\\inner");
    ASSERT_EQ(model.entries().size(), 2u);
    EXPECT_EQ(model.entries()[0].name, "deeper");
    EXPECT_EQ(model.entries()[0].bytes, 2548u);
    service.shutdown(std::chrono::milliseconds(10000));
}

TEST(DiskAnalyzerPlatform, StepInAndUpShowTheKeptSizesAtOnceThenTheBytesAddedSinceTheScan) {
    constexpr std::uint64_t MiB = 1048576;
    TempFolder t(L"vh_disk_fresh_");
    const std::wstring parent = t.path + L"\\parent", child = parent + L"\\child",
                       other = t.path + L"\\other";
    for (const std::wstring& folder : {parent, child, other}) CreateDirectoryW(folder.c_str(), nullptr);
    makeSizedFile(child + L"\\c.bin", MiB);
    makeSizedFile(parent + L"\\p.bin", 2 * MiB);
    makeSizedFile(other + L"\\o.bin", 5 * MiB);
    const std::unique_ptr<tools::DiskSystem> system = tools::makeDiskSystem();
    jobs::JobService service;
    tools::DiskModel model(*system, service);
    ASSERT_TRUE(model.startDiskScan(t.path));
    ASSERT_TRUE(collect(model));
    ASSERT_EQ(model.entries().size(), 2u);
    ASSERT_EQ(model.entries()[1].name, "parent");
    EXPECT_EQ(model.entries()[1].bytes, 3 * MiB);

    // 300 MiB below the folder after the scan; entering its parent shows the kept size at once,
    // then the size on the disk now.
    makeSizedFile(child + L"\\added.bin", 300 * MiB);
    ASSERT_TRUE(model.enter(1));
    EXPECT_EQ(model.currentPath(), parent);
    ASSERT_TRUE(entryNamed(model.entries(), "child"));
    EXPECT_EQ(entryNamed(model.entries(), "child")->bytes, MiB) << "the kept size, before the job";
    ASSERT_TRUE(collect(model));
    ASSERT_TRUE(entryNamed(model.entries(), "child"));
    EXPECT_EQ(entryNamed(model.entries(), "child")->bytes, 301 * MiB);
    EXPECT_TRUE(entryNamed(model.entries(), "p.bin"));

    // More bytes elsewhere; Up shows the parent corrected at once, then both folders as they are.
    makeSizedFile(other + L"\\added.bin", 300 * MiB);
    ASSERT_TRUE(model.up());
    EXPECT_EQ(model.currentPath(), t.path);
    ASSERT_TRUE(entryNamed(model.entries(), "parent"));
    EXPECT_EQ(entryNamed(model.entries(), "parent")->bytes, 303 * MiB);
    ASSERT_TRUE(collect(model));
    ASSERT_EQ(model.entries().size(), 2u);
    EXPECT_EQ(entryNamed(model.entries(), "parent")->bytes, 303 * MiB);
    ASSERT_TRUE(entryNamed(model.entries(), "other"));
    EXPECT_EQ(entryNamed(model.entries(), "other")->bytes, 305 * MiB);
    service.shutdown(std::chrono::milliseconds(10000));
}

} // namespace
