// The Benchmark tab of the tools page: "Run benchmark" and "Save as baseline" on the right, a
// line on what the run costs, then either "Running..." or the latest result and the baseline as
// two cards, the baseline card with the comparison line. It draws a tools::BenchModel and calls
// its operations: the run is the model's job, and the tools poller's step below collects it and
// posts the "Finished" toast, whatever page is shown. UI thread only.
#pragma once

namespace tools {
class BenchModel;
}

// Draws the tab at the current cursor, `width` pixels wide.
void drawBenchTab(tools::BenchModel& model, float width);
// The tools poller's benchmark step: a finished run becomes the latest result and a success toast
// titled "Benchmark" says "Finished" for 3.6 s.
void tickBenchTab(tools::BenchModel& model, double now);
