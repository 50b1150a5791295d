// The treemap layout benchmark: 100,000 entries (sizes spread over six orders of magnitude, one
// in ten a folder with subfolders) laid out in the Disk tab's map on a job of the job service,
// as the tab does; the figure is the median time from the job's start to its result.
#include "bench/bench_result.h"
#include "support/jobs.h"
#include "tools/treemap.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

std::vector<tools::treemap::Input> makeInputs(std::size_t count) {
    std::vector<tools::treemap::Input> inputs(count);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (std::size_t i = 0; i < count; ++i) {
        tools::treemap::Input& in = inputs[i];
        const int digits = static_cast<int>(next() % 6);
        std::uint64_t bytes = 1 + next() % 1000;
        for (int d = 0; d < digits; ++d) bytes *= 10;
        in.bytes = bytes;
        in.isFolder = i % 10 == 0;
        in.group = static_cast<tools::treemap::TypeGroup>(next() % 6);
        if (in.isFolder)
            for (int k = 0; k < 5; ++k) in.inner.push_back(bytes / (2u << k));
    }
    return inputs;
}

} // namespace

int main() {
    constexpr std::size_t entries = 100000;
    constexpr int runs = 9;
    const std::vector<tools::treemap::Input> inputs = makeInputs(entries);
    jobs::JobService service;
    std::vector<double> times;
    std::size_t rects = 0;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        jobs::Job<tools::treemap::Layout> job = service.start<tools::treemap::Layout>(
            [&inputs](const jobs::StopToken&) { return tools::treemap::layout(inputs, 1100, 320); });
        while (!job.ready()) std::this_thread::yield();
        const auto end = std::chrono::steady_clock::now();
        rects = job.take()->rects.size();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("treemap layout: %zu entries in 1100 x 320 px, %zu rectangles, median %.2f ms over %d runs "
                "(fastest %.2f, slowest %.2f)\n",
                entries, rects, median, runs, times.front(), times.back());
    benchresult::print("treemap.layout_100k", median, "ms", benchresult::kNone, "<50",
                       "Treemap layout of 100,000 entries on its job");
    service.shutdown(std::chrono::milliseconds(10000));
    return 0;
}
