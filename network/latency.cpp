/*
 * Keeps the latency history and loss counts, and derives loss, jitter and transfer rates from them
 * and from interface byte totals. Probe results update the latest value, while a separate step
 * pushes that value into the history, so the history advances even when no probe has answered.
 */
#include "network/latency.h"

#include <algorithm>
#include <cmath>

LatencyStats makeLatencyStats() noexcept {
    LatencyStats stats;
    stats.history.fill(stats.lastLatencyMs);
    return stats;
}

void recordProbeResult(LatencyStats& stats, std::int32_t resultMs) noexcept {
    ++stats.probeCount;
    if (resultMs < 0) {
        ++stats.lossCount;
        return;
    }
    stats.lastLatencyMs = static_cast<float>(resultMs);
    // Overwriting the start-up values keeps them from showing up as jitter against the first real
    // result.
    if (!stats.seeded) {
        stats.history.fill(stats.lastLatencyMs);
        stats.seeded = true;
    }
}

void pushLatencySample(LatencyStats& stats) noexcept {
    std::rotate(stats.history.begin(), stats.history.begin() + 1, stats.history.end());
    stats.history.back() = stats.lastLatencyMs;
}

float lossPercent(const LatencyStats& stats) noexcept {
    if (stats.probeCount < 1) return 0.0f;
    return static_cast<float>(stats.lossCount) * 100.0f / static_cast<float>(stats.probeCount);
}

// Nine entries of 20 and one of 30 give a mean of 21, a variance of 9 and a jitter of 3.
float jitterMs(const LatencyStats& stats) noexcept {
    constexpr int window = 10;
    const auto first = stats.history.end() - window;
    float mean = 0.0f;
    for (auto it = first; it != stats.history.end(); ++it) mean += *it / window;
    float variance = 0.0f;
    for (auto it = first; it != stats.history.end(); ++it) {
        const float d = *it - mean;
        variance += d * d / window;
    }
    return std::sqrt(variance);
}

void stepThroughput(ThroughputMeter& meter, std::uint64_t inOctets, std::uint64_t outOctets,
                    double now) noexcept {
    constexpr double mebibyte = 1024.0 * 1024.0;
    // The totals are unsigned, so subtracting after a counter reset would wrap to a huge rate.
    if (meter.previousTime >= 0.0 && now > meter.previousTime && inOctets >= meter.previousIn &&
        outOctets >= meter.previousOut) {
        const double elapsed = now - meter.previousTime;
        meter.downloadMBps = static_cast<double>(inOctets - meter.previousIn) / mebibyte / elapsed;
        meter.uploadMBps = static_cast<double>(outOctets - meter.previousOut) / mebibyte / elapsed;
    }
    meter.previousIn = inOctets;
    meter.previousOut = outOctets;
    meter.previousTime = now;
}
