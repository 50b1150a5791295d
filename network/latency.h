// The latency figures and the throughput meter of the network page, as plain state advanced by
// the sampling step: probe results folded into the history and the loss counters, the derived
// loss share and jitter, and the rates from two readings of the interface byte totals. Portable.
#pragma once

#include <array>
#include <cstdint>

// 30 seconds at one value per 0.5-second sampling step.
inline constexpr int latencyHistorySize = 61;
inline constexpr float initialLatencyMs = 20.0f;

struct LatencyStats {
    float lastLatencyMs = initialLatencyMs;          // latest successful round trip
    std::array<float, latencyHistorySize> history{}; // oldest first; see makeLatencyStats
    bool seeded = false;                             // set by the first successful probe
    std::int32_t probeCount = 0;
    std::int32_t lossCount = 0;
};

// The start-up state: the whole history filled with the initial latency, nothing counted.
LatencyStats makeLatencyStats() noexcept;

// Folds in one collected probe result: round-trip milliseconds, or a negative value for a failed
// probe. A failure only counts as lost; the first success replaces every history entry.
void recordProbeResult(LatencyStats& stats, std::int32_t resultMs) noexcept;

// Drops the oldest history entry and appends the latest latency (a step without a new result, or
// with a failed one, repeats the previous value).
void pushLatencySample(LatencyStats& stats) noexcept;

// 0 before any probe, else lost × 100 / collected, over the whole run.
float lossPercent(const LatencyStats& stats) noexcept;

// Population standard deviation of the last 10 history entries.
float jitterMs(const LatencyStats& stats) noexcept;

// Download and upload rates in MiB per second from the interface byte totals.
struct ThroughputMeter {
    std::uint64_t previousIn = 0;
    std::uint64_t previousOut = 0;
    double previousTime = -1.0; // no reading yet
    double downloadMBps = 0.0;
    double uploadMBps = 0.0;
};

// One reading at time now (seconds). The rates change only when there was an earlier reading,
// time went forward and neither total went down (an adapter reset keeps the last rates for one
// step); the reading is stored as the previous one in every case.
void stepThroughput(ThroughputMeter& meter, std::uint64_t inOctets, std::uint64_t outOctets,
                    double now) noexcept;
