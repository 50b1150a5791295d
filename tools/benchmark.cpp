#include "tools/benchmark.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace bench {
namespace {

// The workload's loops look at the stop flag once per this many steps, so the check costs
// nothing measurable.
constexpr int stopCheckStride = 1 << 20;

} // namespace

double cpuScoreFor(double elapsedMilliseconds) noexcept {
    return elapsedMilliseconds > 0 ? 200'000.0 / elapsedMilliseconds : 0;
}

double memoryMbpsFor(double elapsedSeconds) noexcept {
    constexpr double mebibytes = double(memoryCopies) * (memoryBufferBytes / 1'048'576);
    return elapsedSeconds > 0 ? mebibytes / elapsedSeconds : 0;
}

double diskMbpsFor(int blocksDone, double elapsedSeconds) noexcept {
    if (blocksDone != diskBlocks || !(elapsedSeconds > 0)) return 0;
    return double(diskBlocks) * (diskBlockBytes / 1'048'576) / elapsedSeconds;
}

double tickMilliseconds(long long ticks, long long frequency) noexcept {
    if (frequency <= 0) return 0;
    return double(ticks) / double(frequency) * 1000.0;
}

double processorWorkload(int flags, int squareRoots, const jobs::StopToken& stop) {
    const std::size_t n = flags > 0 ? static_cast<std::size_t>(flags) : 0;
    std::vector<std::uint8_t> isPrime(n, 1);
    long long primes = 0;
    for (std::size_t i = 2; i < n; ++i) {
        if (i % stopCheckStride == 0 && stop.stopRequested()) return double(primes);
        if (!isPrime[i]) continue;
        ++primes;
        for (std::size_t j = i * i; j < n; j += i) isPrime[j] = 0;
    }
    double total = 0;
    for (int start = 1; start < squareRoots; start += stopCheckStride) {
        if (stop.stopRequested()) break;
        const int end = squareRoots - start > stopCheckStride ? start + stopCheckStride : squareRoots;
        for (int i = start; i < end; ++i) total += 0.5 * std::sqrt(double(i));
    }
    return double(primes) + total;
}

std::optional<Comparison> compare(const Result& latest, const Result& baseline) noexcept {
    if (!latest.valid || !baseline.valid || !(baseline.cpuScore > 0)) return std::nullopt;
    Comparison c;
    c.cpuChange = (latest.cpuScore / baseline.cpuScore - 1) * 100;
    c.ramChange = baseline.memoryMbps > 0 ? (latest.memoryMbps / baseline.memoryMbps - 1) * 100 : 0;
    return c;
}

std::string comparisonLine(const Comparison& comparison) {
    char line[96];
    std::snprintf(line, sizeof(line), "CPU %+.1f%%  \xC2\xB7  RAM %+.1f%%", comparison.cpuChange,
                  comparison.ramChange);
    return line;
}

} // namespace bench

namespace tools {

bench::Result runBenchmark(BenchSystem& system, const jobs::StopToken& stop) noexcept {
    bench::Result result;
    result.cpuScore = system.measureProcessor(stop);
    if (stop.stopRequested()) return result;
    result.memoryMbps = system.measureMemory(stop);
    if (stop.stopRequested()) return result;
    const DiskFigures disk = system.measureDisk(stop);
    if (stop.stopRequested()) return result;
    result.diskWriteMbps = disk.writeMbps;
    result.diskReadMbps = disk.readMbps;
    result.valid = true;
    return result;
}

BenchModel::BenchModel(BenchSystem& system, jobs::JobService& jobs) noexcept : system_(system), jobs_(jobs) {}

bool BenchModel::startBenchmark() noexcept {
    if (running_) return false;
    try {
        BenchSystem* system = &system_;
        job_ = jobs_.start<bench::Result>(
            [system](const jobs::StopToken& stop) { return runBenchmark(*system, stop); });
    } catch (...) {
        return false; // no job now: the button can be pressed again
    }
    running_ = true;
    return true;
}

bool BenchModel::pollBenchmark(bench::Result& result) noexcept {
    if (!running_ || !job_.ready()) return false;
    std::optional<bench::Result> finished = job_.take();
    running_ = false;
    result = finished.value_or(bench::Result{});
    return true;
}

bool BenchModel::tick() noexcept {
    bench::Result result;
    if (!pollBenchmark(result)) return false;
    // A run cut short by the program's shutdown is not a result.
    if (!result.valid) return false;
    latest_ = result;
    return true;
}

bool BenchModel::saveBaseline() noexcept {
    if (!canSaveBaseline()) return false;
    baseline_ = latest_;
    return true;
}

} // namespace tools
