// The benchmark's three measurements, each timed with the performance counter. The disk test
// writes and reads a file of its own in the temporary folder unbuffered and write-through, so that
// it measures the device and not the system cache. The file is made new with CREATE_NEW under a
// name no other run uses ("varnhold_bench.<unique>.tmp"), so nothing another program put in the
// shared folder is ever opened for writing, and it is deleted at the end of the test on every
// path, a failed write or read included.
#include "tools/benchmark.h"

#include "support/safe_file_win32.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace tools {
namespace {

// Anything the optimizer must believe is used.
volatile double workloadSink = 0;
volatile std::uint8_t memorySink = 0;

long long counterNow() noexcept {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

long long counterFrequency() noexcept {
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency)) return 0;
    return frequency.QuadPart;
}

double elapsedMilliseconds(long long start, long long end) noexcept {
    return bench::tickMilliseconds(end - start, counterFrequency());
}

// The page-aligned block the unbuffered transfers need, released at the end of its scope.
class AlignedBlock {
public:
    explicit AlignedBlock(SIZE_T bytes) noexcept
        : data_(static_cast<std::uint8_t*>(
              VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))) {}
    ~AlignedBlock() {
        if (data_) VirtualFree(data_, 0, MEM_RELEASE);
    }
    AlignedBlock(const AlignedBlock&) = delete;
    AlignedBlock& operator=(const AlignedBlock&) = delete;
    std::uint8_t* get() const noexcept { return data_; }

private:
    std::uint8_t* data_;
};

// Deletes the benchmark's file when the disk test ends, however it ends: a failed or stopped
// write leaves a short file behind, and a failed read must not leave 128 MiB in the temporary
// folder. An empty name (nothing was made) deletes nothing.
class FileRemover {
public:
    explicit FileRemover(const std::wstring& path) noexcept : path_(path) {}
    ~FileRemover() {
        if (!path_.empty()) DeleteFileW(path_.c_str());
    }
    FileRemover(const FileRemover&) = delete;
    FileRemover& operator=(const FileRemover&) = delete;

private:
    const std::wstring& path_;
};

// Makes the new file beside `stem` (its name goes to `made`) and writes it: blocks written before
// the first failure (or the stop); the clock runs from the first write to the end of the flush.
double timedWrite(const std::wstring& stem, std::wstring& made, const std::uint8_t* block,
                  const jobs::StopToken& stop) noexcept {
    const safefile::Handle file = safefile::createUnique(
        stem, made, L".tmp", FILE_FLAG_WRITE_THROUGH | FILE_FLAG_NO_BUFFERING | FILE_ATTRIBUTE_TEMPORARY);
    if (!file.valid()) return 0;
    const long long start = counterNow();
    int written = 0;
    while (written < bench::diskBlocks && !stop.stopRequested()) {
        DWORD done = 0;
        if (!WriteFile(file.get(), block, bench::diskBlockBytes, &done, nullptr)) break;
        ++written;
    }
    FlushFileBuffers(file.get());
    const long long end = counterNow();
    return bench::diskMbpsFor(written, elapsedMilliseconds(start, end) / 1000);
}

// Every read has to succeed and return exactly one block. The file is opened again only when it
// is still the plain file this run made.
double timedRead(const std::wstring& path, std::uint8_t* block, const jobs::StopToken& stop) noexcept {
    if (path.empty()) return 0;
    const safefile::Handle file = safefile::openChecked(path, GENERIC_READ, 0, OPEN_EXISTING,
                                                        FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN);
    if (!file.valid()) return 0;
    const long long start = counterNow();
    int read = 0;
    while (read < bench::diskBlocks && !stop.stopRequested()) {
        DWORD done = 0;
        if (!ReadFile(file.get(), block, bench::diskBlockBytes, &done, nullptr) ||
            done != static_cast<DWORD>(bench::diskBlockBytes))
            break;
        ++read;
    }
    const long long end = counterNow();
    return bench::diskMbpsFor(read, elapsedMilliseconds(start, end) / 1000);
}

class WindowsBenchSystem final : public BenchSystem {
public:
    double measureProcessor(const jobs::StopToken& stop) noexcept override {
        try {
            const long long start = counterNow();
            workloadSink = bench::processorWorkload(bench::sieveFlags, bench::squareRootEnd, stop);
            const long long end = counterNow();
            if (stop.stopRequested()) return 0;
            return bench::cpuScoreFor(elapsedMilliseconds(start, end));
        } catch (...) {
            return 0; // the flags could not be allocated
        }
    }

    double measureMemory(const jobs::StopToken& stop) noexcept override {
        constexpr std::size_t size = bench::memoryBufferBytes;
        const std::unique_ptr<std::uint8_t[]> source(new (std::nothrow) std::uint8_t[size]);
        const std::unique_ptr<std::uint8_t[]> target(new (std::nothrow) std::uint8_t[size]);
        if (!source || !target) return 0;
        std::memset(source.get(), 1, size);
        std::memset(target.get(), 0, size);
        const long long start = counterNow();
        for (int k = 0; k < bench::memoryCopies; ++k) {
            if (stop.stopRequested()) return 0;
            std::memcpy(target.get(), source.get(), size);
            // Each copy depends on the one before.
            source[static_cast<std::size_t>(k)] = target[static_cast<std::size_t>(k) + 1];
        }
        const long long end = counterNow();
        memorySink = target[size - 1];
        return bench::memoryMbpsFor(elapsedMilliseconds(start, end) / 1000);
    }

    DiskFigures measureDisk(const jobs::StopToken& stop) noexcept override {
        wchar_t folder[MAX_PATH] = {};
        const DWORD length = GetTempPathW(MAX_PATH, folder);
        if (length == 0 || length >= MAX_PATH) return {};
        try {
            const AlignedBlock block(bench::diskBlockBytes);
            if (!block.get()) return {};
            std::memset(block.get(), bench::diskFillByte, bench::diskBlockBytes);
            const std::wstring stem = std::wstring(folder, length) + bench::diskFileStem;
            std::wstring made;
            // Declared after the block and before the handles: the file is closed, then deleted,
            // then the block freed.
            const FileRemover remover(made);
            DiskFigures figures;
            figures.writeMbps = timedWrite(stem, made, block.get(), stop);
            figures.readMbps = timedRead(made, block.get(), stop);
            return figures;
        } catch (...) {
            return {}; // no memory for the path
        }
    }
};

} // namespace

std::unique_ptr<BenchSystem> makeBenchSystem() {
    return std::make_unique<WindowsBenchSystem>();
}

} // namespace tools
