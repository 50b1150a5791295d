// The benchmarks' machine-readable figures. Besides its own report, every benchmark prints each
// headline figure as one line
//
//   RESULT <key> <value> <unit> <reference> <target> <figure>
//
// for scripts/bench, which gathers them from every benchmark into one table (bench/bench_table.py).
//   key        a short name without spaces, unique over all benchmarks (startup.first_frame)
//   value      the figure, or "-" when it could not be measured
//   unit       without spaces; an underscore stands for a space in the table (CPU_ms/frame)
//   reference  the same figure of the reference in the same run (the bare window, the plain
//              walker, the direct writes, the empty frame), in the same unit, or "-"
//   target     "-" for none; "<N", "<=N", ">N", ">=N" on the value; "ratio<N" ... on value /
//              reference; "diff<N" ... on value - reference
//   figure     what it is, in words: the rest of the line
#pragma once

#include <cmath>
#include <cstdio>

namespace benchresult {

// A figure or reference that was not measured.
inline constexpr double kNone = NAN;

inline void print(const char* key, double value, const char* unit, double reference, const char* target,
                  const char* figure) {
    char valueText[32] = "-", referenceText[32] = "-";
    if (std::isfinite(value)) std::snprintf(valueText, sizeof(valueText), "%.6g", value);
    if (std::isfinite(reference)) std::snprintf(referenceText, sizeof(referenceText), "%.6g", reference);
    std::printf("RESULT %s %s %s %s %s %s\n", key, valueText, unit, referenceText, target, figure);
    std::fflush(stdout);
}

} // namespace benchresult
