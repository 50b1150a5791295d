// The benchmark: a short fixed workload that gives a processor score, the memory copy bandwidth
// and the sequential write and read speeds of the temporary folder's disk. One result can be kept
// as a baseline for as long as the program runs, and the next result is compared with it. Neither
// is written anywhere.
//
// The figures' arithmetic, the order of the tests, the comparison and the model are portable. The
// three measurements are asked of a `BenchSystem`; the Windows side (benchmark_win32.cpp) times
// them with the performance counter, tests hand the model a recording fake. The model runs on the
// UI thread and starts the run as a job of the job service; `tick` folds the result in without
// waiting.
#pragma once

#include "support/jobs.h"

#include <memory>
#include <optional>
#include <string>

namespace bench {

// One finished run.
struct Result {
    double cpuScore = 0;      // 200,000 / elapsed milliseconds of the processor workload
    double memoryMbps = 0;    // MiB copied per second
    double diskWriteMbps = 0; // MiB written per second, 0 when the write test failed
    double diskReadMbps = 0;  // MiB read per second, 0 when the read test failed
    bool valid = false;       // set on every finished run
    bool operator==(const Result&) const = default;
};

// ---- The workload's fixed sizes ----

inline constexpr int sieveFlags = 6'000'000;         // one-byte flags of the sieve
inline constexpr int squareRootEnd = 30'000'000;     // 0.5 x sqrt(i) is added for i in 1 .. this - 1
inline constexpr int memoryBufferBytes = 67'108'864; // each of the two copy buffers (64 MiB)
inline constexpr int memoryCopies = 12;
inline constexpr int diskBlockBytes = 1'048'576; // one write or read (1 MiB)
inline constexpr int diskBlocks = 128;           // blocks written, then read
inline constexpr unsigned char diskFillByte = 0xA5;
// The disk test's file in the temporary folder: this stem, a part no other run uses, ".tmp".
inline constexpr const wchar_t* diskFileStem = L"varnhold_bench";

// ---- The figures' arithmetic (0 whenever the elapsed time is not positive) ----

// 200,000 / elapsed milliseconds: one second of work scores 200.
double cpuScoreFor(double elapsedMilliseconds) noexcept;
// Twelve copies of 64 MiB: 768 / elapsed seconds.
double memoryMbpsFor(double elapsedSeconds) noexcept;
// 128 / elapsed seconds when all 128 blocks went through, 0 when fewer did.
double diskMbpsFor(int blocksDone, double elapsedSeconds) noexcept;
// Counter ticks to milliseconds (ticks / frequency x 1000); 0 for a frequency that is not positive.
double tickMilliseconds(long long ticks, long long frequency) noexcept;

// The processor workload's arithmetic, which the Windows side times: the primes below `flags`
// by the sieve of Eratosthenes plus the sum of 0.5 x sqrt(i) for i in 1 .. squareRoots - 1. Stops
// early (returning what it has) when `stop` is raised. Throws std::bad_alloc when the flags
// cannot be allocated.
double processorWorkload(int flags, int squareRoots, const jobs::StopToken& stop);

// ---- Comparison with the baseline ----

struct Comparison {
    double cpuChange = 0; // percent
    double ramChange = 0; // percent
    bool operator==(const Comparison&) const = default;
};
// Shown when both results exist and the baseline's processor score is positive: the CPU change
// (latest / baseline - 1) x 100 and the RAM change likewise, 0 when the baseline's bandwidth is
// not positive.
std::optional<Comparison> compare(const Result& latest, const Result& baseline) noexcept;
// "CPU %+.1f%%  ·  RAM %+.1f%%" (UTF-8): equal results give "CPU +0.0%  ·  RAM +0.0%".
std::string comparisonLine(const Comparison& comparison);

} // namespace bench

namespace tools {

// The disk test's two figures.
struct DiskFigures {
    double writeMbps = 0;
    double readMbps = 0;
    bool operator==(const DiskFigures&) const = default;
};

// The three measurements, each timed on its own. Every call blocks for its workload (they run on
// the benchmark's job); none throws. A raised stop ends a test early, which then counts as failed
// (figure 0).
class BenchSystem {
public:
    virtual ~BenchSystem() = default;
    // The processor score (bench::cpuScoreFor of the workload's milliseconds).
    virtual double measureProcessor(const jobs::StopToken& stop) noexcept = 0;
    // The copy bandwidth; 0 when the buffers cannot be allocated.
    virtual double measureMemory(const jobs::StopToken& stop) noexcept = 0;
    // Write then read of the temporary file, which is gone afterwards whatever failed; both 0 when
    // the temporary folder cannot be determined or the buffer cannot be allocated.
    virtual DiskFigures measureDisk(const jobs::StopToken& stop) noexcept = 0;
};

// The whole run: processor, memory, disk in this order, then `valid`. When `stop` is raised the
// tests not yet started are skipped and the result is not valid.
bench::Result runBenchmark(BenchSystem& system, const jobs::StopToken& stop) noexcept;

// ---- The model (UI thread only) ----

class BenchModel {
public:
    // The system and the job service must outlive the model's job (start-up shuts the service
    // down before they go away).
    BenchModel(BenchSystem& system, jobs::JobService& jobs) noexcept;
    BenchModel(const BenchModel&) = delete;
    BenchModel& operator=(const BenchModel&) = delete;

    // Starts a run as a job; ignored (false) while a run is in progress.
    bool startBenchmark() noexcept;
    bool benchmarkRunning() const noexcept { return running_; }
    // When the run's job has finished: moves its result into `result`, clears the running flag and
    // returns true; otherwise false with `result` untouched. Never waits.
    bool pollBenchmark(bench::Result& result) noexcept;
    // The tools poller's step: a finished run becomes the latest result; true on that frame (the
    // "Finished" toast).
    bool tick() noexcept;

    // Not valid until the first run has finished.
    const bench::Result& latest() const noexcept { return latest_; }
    // Not valid until a result has been saved.
    const bench::Result& baseline() const noexcept { return baseline_; }
    // "Save as baseline" is usable once a run has finished.
    bool canSaveBaseline() const noexcept { return latest_.valid; }
    // Copies the latest result into the baseline; false, with nothing changed, before the first
    // run has finished.
    bool saveBaseline() noexcept;
    // The baseline card's comparison, when it applies.
    std::optional<bench::Comparison> comparison() const noexcept {
        return bench::compare(latest_, baseline_);
    }

private:
    BenchSystem& system_;
    jobs::JobService& jobs_;
    jobs::Job<bench::Result> job_;
    bool running_ = false;
    bench::Result latest_;
    bench::Result baseline_;
};

// ---- Windows only ----

// The measurements as benchmark_win32.cpp times them, on the temporary folder of GetTempPathW.
std::unique_ptr<BenchSystem> makeBenchSystem();

} // namespace tools
