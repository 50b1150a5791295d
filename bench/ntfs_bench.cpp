// File-table benchmark: the disk analyzer's NTFS file-table reader on an image of about 200,000
// files against the analyzer's parallel folder walk of the same files copied out of the image
// onto an ordinary folder. scripts/bench makes both (bench/make_ntfs_image.py, as root with
// ntfs-3g) and passes their paths. Prints files per second for both, the ratio against its target
// (10x the walk) and checks that both counted the same files; also the ratio against a plain
// single-threaded FindFirstFileW walk, for comparison with the disk benchmark's reference. Run on demand; it
// asserts nothing.
//   ntfs_bench --image PATH --tree PATH [rounds]   rounds of each, alternating (default 3); the best counts
#include <windows.h>

#include "bench_result.h"
#include "plain_walk_win32.h"
#include "support/utf16.h"
#include "tools/disk_analyzer.h"
#include "tools/ntfs_reader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Feeds a plain image file to the reader through the same interface it uses for a volume. The
// object owns the handle from construction to destruction.
class ImageFile final : public tools::ntfs::VolumeSource {
public:
    // Opening does not throw; a failure leaves INVALID_HANDLE_VALUE in handle_, so callers check
    // valid() before the first read.
    explicit ImageFile(const std::wstring& path)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr)) {}
    ~ImageFile() override {
        if (valid()) CloseHandle(handle_);
    }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    // All or nothing: true means the whole length was filled. On false the buffer may already hold
    // part of the data, since earlier passes of the loop write straight into it. A length of zero
    // succeeds without touching the file.
    bool readAt(std::uint64_t offset, void* buffer, std::size_t length) noexcept override {
        auto* out = static_cast<char*>(buffer);
        while (length > 0) {
            // The handle is opened without FILE_FLAG_OVERLAPPED, so ReadFile still blocks; the
            // structure only carries the position, which saves a separate seek. The 64-bit offset
            // is split into halves: 5 GiB is 0x140000000, giving Offset 0x40000000 and OffsetHigh
            // 1.
            OVERLAPPED at = {};
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            // ReadFile takes a 32-bit count, so a request is cut into pieces of at most 1 GiB: 2.5
            // GiB goes as 1, 1 and 0.5. Without the cap a length of exactly 4 GiB would be
            // narrowed to 0.
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(length, 1u << 30));
            DWORD got = 0;
            // Zero bytes means the end of the image; treating it as failure also keeps the loop
            // from spinning without progress.
            if (!ReadFile(handle_, out, want, &got, &at) || got == 0) return false;
            out += got;
            offset += got;
            length -= got;
        }
        return true;
    }

private:
    HANDLE handle_;
};

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    std::wstring image, tree;
    int rounds = 3;
    // Whatever is not a flag followed by a value is read as the round count. atoi gives 0 for text
    // that is not a number, and the max raises that to 1, so at least one round runs and the best
    // times below get set.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--image") && i + 1 < argc)
            image = utf16::wide(utf16::fromUtf8(argv[++i]));
        else if (!std::strcmp(argv[i], "--tree") && i + 1 < argc)
            tree = utf16::wide(utf16::fromUtf8(argv[++i]));
        else
            rounds = std::max(1, std::atoi(argv[i]));
    }
    const char* key = "disk.table_read";
    const char* figure = "file-table reader vs the folder walk of the same files";
    // Missing inputs still yield a result line, with kNone for both figures, and exit code 0, so a
    // machine without the image does not count as a failed run.
    if (image.empty() || tree.empty()) {
        std::printf("ntfs_bench: no image or tree given (scripts/bench makes them as root with ntfs-3g)\n");
        benchresult::print(key, benchresult::kNone, "files/s", benchresult::kNone, "ratio>=10", figure);
        return 0;
    }

    // Starting values far above a real timing, so the first round replaces them.
    double bestTable = 1e9, bestWalk = 1e9, bestPlain = 1e9;
    std::uint64_t plainFiles = 0;
    std::uint64_t tableFiles = 0, walkFiles = 0, tableBytes = 0, walkBytes = 0;
    for (int round = 0; round < rounds; ++round) {
        {
            // The inner scope closes the image before the folder walk starts, and each round opens
            // it afresh. Opening happens before the clock starts and is not part of the measured
            // time.
            ImageFile source(image);
            if (!source.valid()) {
                std::printf("ntfs_bench: cannot open the image\n");
                return 1;
            }
            // Never set: the reader requires a stop flag, but the benchmark lets it run to the
            // end.
            const std::atomic<bool> stop{false};
            tools::ntfs::ReadError error = tools::ntfs::ReadError::None;
            const auto start = std::chrono::steady_clock::now();
            const auto read = tools::ntfs::readVolume(source, stop, error);
            const double took = seconds(start);
            if (!read) {
                std::printf("ntfs_bench: the reader failed (error %d)\n", static_cast<int>(error));
                return 1;
            }
            bestTable = std::min(bestTable, took);
            std::printf("round %d: file table %.3f s\n", round + 1, took);
            // Totals come from the root node and are overwritten each round, so the final report
            // pairs the last round's counts with the best round's time.
            tableFiles = read->root.files;
            tableBytes = read->root.bytes;
        }
        {
            const std::unique_ptr<tools::DiskSystem> system = tools::makeDiskSystem();
            // Built anew each round, so the walk cannot answer from sizes gathered in an earlier
            // one.
            tools::FolderSizeCache cache;
            tools::DiskScanProgress progress;
            const std::atomic<bool> stop{false};
            const auto start = std::chrono::steady_clock::now();
            const tools::diskscan::Result result = tools::runDiskScan(*system, tree, cache, false, progress,
                                                                      stop, tools::diskWalkerThreads(), true);
            const double took = seconds(start);
            // Looked up by the path the scan reports, not by the argument as typed. The lookup
            // stays outside the timed span.
            const tools::FolderNode* node = cache.find(result.path);
            bestWalk = std::min(bestWalk, took);
            std::printf("round %d: folder walk %.3f s\n", round + 1, took);
            {
                // Runs after the folder walk's time has been taken, so it adds nothing to that
                // figure; start and took here are separate variables that hide the outer ones.
                // Only the file count is kept.
                std::uint64_t bytes = 0, files = 0;
                const auto start = std::chrono::steady_clock::now();
                plainWalk(tree, bytes, files);
                const double took = seconds(start);
                bestPlain = std::min(bestPlain, took);
                plainFiles = files;
                std::printf("round %d: plain walk %.3f s\n", round + 1, took);
            }
            // A root absent from the cache counts as zero files and bytes, which shows up as a
            // mismatch against a table that found files.
            walkFiles = node ? node->files : 0;
            walkBytes = node ? node->bytes : 0;
        }
    }
    // The floor of one microsecond prevents division by zero. With 200,000 files, 0.5 s for the
    // table gives 400,000 files/s and 5 s for the walk gives 40,000, a ratio of 10.0.
    const double tableRate = static_cast<double>(tableFiles) / std::max(bestTable, 1e-6);
    const double walkRate = static_cast<double>(walkFiles) / std::max(bestWalk, 1e-6);
    std::printf("file table: %llu files, %llu bytes in %.3f s (%.0f files/s)\n",
                static_cast<unsigned long long>(tableFiles), static_cast<unsigned long long>(tableBytes),
                bestTable, tableRate);
    std::printf("folder walk: %llu files, %llu bytes in %.3f s (%.0f files/s)\n",
                static_cast<unsigned long long>(walkFiles), static_cast<unsigned long long>(walkBytes),
                bestWalk, walkRate);
    // The floor on the walk rate covers a walk that counted nothing, where the ratio becomes huge
    // and means little. Bytes are compared as well as files, so equal counts with differing sizes
    // also raise the warning.
    std::printf("ratio %.1fx (target >= 10x)%s\n", tableRate / std::max(walkRate, 1e-9),
                tableFiles == walkFiles && tableBytes == walkBytes ? ""
                                                                   : "; the two counted different files!");
    const double plainRate = static_cast<double>(plainFiles) / std::max(bestPlain, 1e-6);
    std::printf("plain single-threaded walk: %llu files in %.3f s (%.0f files/s), ratio %.1fx\n",
                static_cast<unsigned long long>(plainFiles), bestPlain, plainRate,
                tableRate / std::max(plainRate, 1e-9));
    benchresult::print(key, tableRate, "files/s", walkRate, "ratio>=10", figure);
    benchresult::print("disk.table_read_plain", tableRate, "files/s", plainRate, "-",
                       "file-table reader vs a plain single-threaded FindFirstFileW walk");
    // The exit code reflects only whether the totals agree; a ratio below the target is reported
    // but does not fail the run.
    return tableFiles == walkFiles && tableBytes == walkBytes ? 0 : 1;
}
