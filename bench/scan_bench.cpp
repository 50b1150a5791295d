// Scan benchmark: the cleaner's folder walk against a minimal FindFirstFileW walker over the same
// generated tree (100,000 files in 5,000 folders under a fresh temporary folder). Prints both
// times, the throughput ratio and whether the cleaner reaches 0.8 of the walker's throughput.
// Run on demand; it prints figures and is not a test.
//   scan_bench [rounds]   rounds of each walker, alternating (default 5); the best round counts
#include <windows.h>

#include "bench_result.h"
#include "plain_walk_win32.h"
#include "cleaner/cleaner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Builds a temporary tree of known size, times two walkers over it in turn, then deletes it. The
// generator's byte total and these constants are the yardstick: after each round both walks must
// reproduce the total, and the plain walk the file count too, or the cleaner's figure is withheld
// and the exit code is 1. The tree has to stay unchanged between generation and the last round.
constexpr int topFolders = 50;
constexpr int subFolders = 100; // per top folder: 50 x 100 = 5,000 folders
constexpr int filesPerFolder = 20;

// Sizes are a fixed function of the two indices, so each run builds the same tree. They lie in 0
// to 65535: folder 1, file 1 gives 112648 % 65536 = 47112. The largest sum, about 41.6 million,
// fits in an int.
std::uint64_t fileSize(int folder, int file) {
    return static_cast<std::uint64_t>((folder * 7919 + file * 104729) % 65536);
}

std::wstring subPath(const std::wstring& root, int top, int sub) {
    return root + L"\\d" + std::to_wstring(top) + L"\\s" + std::to_wstring(sub);
}

// The tree, with file sizes set by end-of-file (no data written). Returns the total bytes.
bool generate(const std::wstring& root, std::uint64_t& totalBytes) {
    totalBytes = 0;
    for (int top = 0; top < topFolders; ++top) {
        // The result is not tested here: if the folder is missing, creating its first subfolder
        // fails and returns false.
        CreateDirectoryW((root + L"\\d" + std::to_wstring(top)).c_str(), nullptr);
        for (int sub = 0; sub < subFolders; ++sub) {
            const std::wstring folder = subPath(root, top, sub);
            if (!CreateDirectoryW(folder.c_str(), nullptr)) return false;
            // Numbers the subfolders across the whole tree, 0 to 4999: top 2, sub 5 gives 205.
            const int index = top * subFolders + sub;
            for (int f = 0; f < filesPerFolder; ++f) {
                const std::wstring path = folder + L"\\junk_" + std::to_wstring(f) + L".tmp";
                const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
                if (h == INVALID_HANDLE_VALUE) return false;
                LARGE_INTEGER size;
                size.QuadPart = static_cast<LONGLONG>(fileSize(index, f));
                // SetEndOfFile cuts or extends the file at the current pointer, so the move has to
                // come first.
                SetFilePointerEx(h, size, nullptr, FILE_BEGIN);
                SetEndOfFile(h);
                CloseHandle(h);
                totalBytes += fileSize(index, f);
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
            // Must precede the directory test: a junction carries both attributes, and recursing
            // into it would delete files outside the tree.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(path);
            } else {
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(h, &found));
        // An open search handle keeps the folder in use, so it is closed before the folder is
        // removed.
        FindClose(h);
    }
    RemoveDirectoryW(folder.c_str());
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is no number, which becomes one round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    const std::wstring root =
        std::wstring(base) + L"varnhold_scan_bench_" + std::to_wstring(GetCurrentProcessId());
    // An existing folder of this name also ends the run here, before any removeTree call could
    // touch its contents.
    if (!CreateDirectoryW(root.c_str(), nullptr)) {
        std::printf("cannot create the benchmark folder\n");
        return 1;
    }

    const auto made = std::chrono::steady_clock::now();
    std::uint64_t expected = 0;
    if (!generate(root, expected)) {
        std::printf("cannot generate the tree\n");
        removeTree(root);
        return 1;
    }
    const int totalFiles = topFolders * subFolders * filesPerFolder;
    std::printf("tree: %d files in %d folders, %.1f MB, generated in %.1f s\n", totalFiles,
                topFolders * subFolders, static_cast<double>(expected) / cleaner::bytesPerMB,
                secondsSince(made));

    // Larger than any real time, so the first round replaces both.
    double bestCleaner = 1e30, bestWalker = 1e30;
    bool agree = true;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        double mb = 0.0;
        const std::atomic<bool> running{false};
        cleaner::scanFolderTree(root, mb, running);
        bestCleaner = std::min(bestCleaner, secondsSince(start));

        start = std::chrono::steady_clock::now();
        // plainWalk adds to what it is given, so both start from zero each round.
        std::uint64_t bytes = 0, files = 0;
        plainWalk(root, bytes, files);
        bestWalker = std::min(bestWalker, secondsSince(start));

        // One mismatch in any round keeps this false. The megabytes are compared exactly, with the
        // expected total divided by the same constant.
        agree = agree && bytes == expected && files == static_cast<std::uint64_t>(totalFiles) &&
                mb == static_cast<double>(expected) / cleaner::bytesPerMB;
    }
    removeTree(root);

    // Both walks cover the same files, so the count cancels out: 200 ms for the walker and 250 ms
    // for the cleaner give 0.80, which meets the target.
    const double ratio = bestWalker / bestCleaner; // cleaner throughput / walker throughput
    std::printf("cleaner scan:        %8.1f ms  (%.0f files/s)\n", bestCleaner * 1000.0,
                totalFiles / bestCleaner);
    std::printf("FindFirstFileW walk: %8.1f ms  (%.0f files/s)\n", bestWalker * 1000.0,
                totalFiles / bestWalker);
    std::printf("throughput ratio (cleaner / walker): %.2f, best of %d rounds\n", ratio, rounds);
    std::printf("target (ratio >= 0.80): %s\n", ratio >= 0.8 ? "met" : "NOT met");
    if (!agree) std::printf("the walks disagree on the total: the figures are not comparable\n");
    benchresult::print("scan.cleaner", agree ? totalFiles / bestCleaner : benchresult::kNone, "files/s",
                       totalFiles / bestWalker, "ratio>=0.8",
                       "cleaner scan (100,000 files) vs plain FindFirstFileW walker, best round");
    // Only disagreement fails the run here; a missed ratio still exits with 0.
    return agree ? 0 : 1;
}
