// Disk benchmark: the disk analyzer's scan against a minimal single-threaded FindFirstFileW walker
// over the same generated tree (about 100,000 files in 5,010 folders three levels deep, under a
// fresh temporary folder), then the time from a click on a folder row of the scanned tree to its
// rows being ready for the tab (the kept sizes) and to the folder measured again. Prints the scan times (the
// analyzer also on 1, 2 and 4 threads), the throughput ratio against its target (2x the walker), the time to
// show a subfolder from the kept sizes against its target (under 50 ms) and the time until it is measured
// again. Run on demand; it prints figures and asserts nothing.
//   disk_bench [rounds]   rounds of each walker, alternating (default 3); the best round counts
#include <windows.h>

#include "bench_result.h"
#include "plain_walk_win32.h"
#include "support/jobs.h"
#include "tools/disk_analyzer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int topFolders = 10;
constexpr int middleFolders = 10; // per top folder
constexpr int leafFolders = 49;   // per middle folder: 10 + 100 + 4,900 folders
constexpr int filesPerFolder = 20;

std::uint64_t fileSize(int folder, int file) {
    return static_cast<std::uint64_t>((folder * 7919 + file * 104729) % 262144);
}

// Files of one folder, sizes set by end-of-file (no data written). Adds to the totals.
bool fillFolder(const std::wstring& folder, int index, std::uint64_t& bytes, int& files) {
    for (int f = 0; f < filesPerFolder; ++f) {
        const std::wstring path = folder + L"\\file_" + std::to_wstring(f) + L".dat";
        const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        LARGE_INTEGER size;
        size.QuadPart = static_cast<LONGLONG>(fileSize(index, f));
        SetFilePointerEx(h, size, nullptr, FILE_BEGIN);
        SetEndOfFile(h);
        CloseHandle(h);
        bytes += fileSize(index, f);
        ++files;
    }
    return true;
}

bool generate(const std::wstring& root, std::uint64_t& bytes, int& files, int& folders) {
    bytes = 0;
    files = 0;
    folders = 0;
    int index = 0;
    for (int t = 0; t < topFolders; ++t) {
        const std::wstring top = root + L"\\top" + std::to_wstring(t);
        if (!CreateDirectoryW(top.c_str(), nullptr) || !fillFolder(top, index++, bytes, files)) return false;
        ++folders;
        for (int m = 0; m < middleFolders; ++m) {
            const std::wstring middle = top + L"\\mid" + std::to_wstring(m);
            if (!CreateDirectoryW(middle.c_str(), nullptr) || !fillFolder(middle, index++, bytes, files))
                return false;
            ++folders;
            for (int l = 0; l < leafFolders; ++l) {
                const std::wstring leaf = middle + L"\\leaf" + std::to_wstring(l);
                if (!CreateDirectoryW(leaf.c_str(), nullptr) || !fillFolder(leaf, index++, bytes, files))
                    return false;
                ++folders;
            }
        }
    }
    return true;
}

void removeTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    const HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(h, &found));
        FindClose(h);
    }
    RemoveDirectoryW(folder.c_str());
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::uint64_t totalOf(const tools::diskscan::Result& result) {
    std::uint64_t total = 0;
    for (const tools::diskscan::Entry& e : result.entries) total += e.bytes;
    return total;
}

// Ticks the model as the tools poller does, without sleeping, until the scan is folded in.
bool collect(tools::DiskModel& model) {
    const auto start = std::chrono::steady_clock::now();
    while (secondsSince(start) < 120) {
        if (model.tick()) return true;
        std::this_thread::yield();
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    const std::wstring root =
        std::wstring(base) + L"varnhold_disk_bench_" + std::to_wstring(GetCurrentProcessId());
    if (!CreateDirectoryW(root.c_str(), nullptr)) {
        std::printf("cannot create the benchmark folder\n");
        return 1;
    }

    const auto made = std::chrono::steady_clock::now();
    std::uint64_t expected = 0;
    int files = 0, folders = 0;
    if (!generate(root, expected, files, folders)) {
        std::printf("cannot generate the tree\n");
        removeTree(root);
        return 1;
    }
    std::printf("tree: %d files in %d folders, %.1f MB, generated in %.1f s; analyzer threads: %d\n", files,
                folders, static_cast<double>(expected) / tools::bytesPerMiB, secondsSince(made),
                tools::diskWalkerThreads());

    const std::unique_ptr<tools::DiskSystem> system = tools::makeDiskSystem();
    double bestAnalyzer = 1e30, bestWalker = 1e30, bestOneThread = 1e30;
    // Fewer walker threads, to show how far the threads scale on this machine.
    const int otherThreads[] = {2, 4};
    double bestOther[std::size(otherThreads)] = {1e30, 1e30};
    bool agree = true;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        tools::FolderSizeCache cache;
        tools::DiskScanProgress progress;
        const std::atomic<bool> stop{false};
        const tools::diskscan::Result result =
            tools::runDiskScan(*system, root, cache, false, progress, stop);
        bestAnalyzer = std::min(bestAnalyzer, secondsSince(start));

        // The same analyzer on one walker thread: what the threads add.
        start = std::chrono::steady_clock::now();
        tools::FolderSizeCache single;
        const tools::diskscan::Result oneThread =
            tools::runDiskScan(*system, root, single, false, progress, stop, 1);
        bestOneThread = std::min(bestOneThread, secondsSince(start));
        for (std::size_t k = 0; k < std::size(otherThreads); ++k) {
            start = std::chrono::steady_clock::now();
            tools::FolderSizeCache other;
            const tools::diskscan::Result some =
                tools::runDiskScan(*system, root, other, false, progress, stop, otherThreads[k]);
            bestOther[k] = std::min(bestOther[k], secondsSince(start));
            agree = agree && totalOf(some) == expected;
        }

        start = std::chrono::steady_clock::now();
        std::uint64_t bytes = 0, walked = 0;
        plainWalk(root, bytes, walked);
        bestWalker = std::min(bestWalker, secondsSince(start));

        agree = agree && bytes == expected && walked == static_cast<std::uint64_t>(files) &&
                totalOf(result) == expected && totalOf(oneThread) == expected;
    }

    // The tab's path: a fresh scan of the tree, then a click on its largest folder row. The click
    // shows the folder's kept sizes at once (timed to the rows being there for the next frame) and
    // measures the folder again on a job (timed to the tick that brings the new list).
    double showMs = -1, showMiddleMs = -1, remeasureMs = -1;
    std::size_t shownRows = 0;
    {
        jobs::JobService service;
        tools::DiskModel model(*system, service);
        if (model.startDiskScan(root) && collect(model) && !model.entries().empty()) {
            auto start = std::chrono::steady_clock::now();
            if (model.enter(0) && !model.entries().empty()) {
                showMs = secondsSince(start) * 1000.0;
                shownRows = model.entries().size();
                if (collect(model)) remeasureMs = secondsSince(start) * 1000.0;
                agree = agree && totalOf({L"", model.entries()}) > 0;
                // One level further down.
                start = std::chrono::steady_clock::now();
                if (model.enter(0) && !model.entries().empty()) showMiddleMs = secondsSince(start) * 1000.0;
                collect(model);
            }
        }
        service.shutdown(std::chrono::milliseconds(60000));
    }
    removeTree(root);

    const double ratio = bestWalker / bestAnalyzer; // analyzer throughput / walker throughput
    std::printf("analyzer scan:       %8.1f ms  (%.0f files/s)\n", bestAnalyzer * 1000.0,
                files / bestAnalyzer);
    std::printf("analyzer, 1 thread:  %8.1f ms  (%.0f files/s)\n", bestOneThread * 1000.0,
                files / bestOneThread);
    for (std::size_t k = 0; k < std::size(otherThreads); ++k)
        std::printf("analyzer, %d threads: %8.1f ms  (%.0f files/s)\n", otherThreads[k],
                    bestOther[k] * 1000.0, files / bestOther[k]);
    std::printf("FindFirstFileW walk: %8.1f ms  (%.0f files/s)\n", bestWalker * 1000.0, files / bestWalker);
    std::printf("throughput ratio (analyzer / walker): %.2f, best of %d rounds\n", ratio, rounds);
    std::printf("target (ratio >= 2.00): %s\n", ratio >= 2.0 ? "met" : "NOT met");
    std::printf("show a subfolder of the scanned tree: %.2f ms (%zu rows); one level further: %.2f ms; "
                "its list measured again: %.1f ms\n",
                showMs, shownRows, showMiddleMs, remeasureMs);
    std::printf("target (< 50 ms): %s\n",
                showMs >= 0 && showMs < 50 && showMiddleMs >= 0 && showMiddleMs < 50 ? "met" : "NOT met");
    if (!agree) std::printf("the walks disagree on the total: the figures are not comparable\n");
    benchresult::print("disk.analyzer", agree ? files / bestAnalyzer : benchresult::kNone, "files/s",
                       files / bestWalker, "ratio>=2",
                       "disk analyzer scan (100,000 files) vs plain FindFirstFileW walker, best round");
    benchresult::print("disk.show_subfolder", showMs >= 0 ? showMs : benchresult::kNone, "ms",
                       benchresult::kNone, "<50", "disk analyzer: show a subfolder of the scanned tree");
    benchresult::print("disk.show_deeper", showMiddleMs >= 0 ? showMiddleMs : benchresult::kNone, "ms",
                       benchresult::kNone, "<50", "disk analyzer: show a subfolder one level further down");
    benchresult::print("disk.remeasure_subfolder", remeasureMs >= 0 ? remeasureMs : benchresult::kNone, "ms",
                       benchresult::kNone, "-", "disk analyzer: a shown subfolder measured again on its job");
    return 0;
}
