// The way a benchmark shows a figure beside its reference from the same run: the measured
// value, the reference and their ratio as counters of its line.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

namespace bench {

/// Sets the counters Measured and Reference (in their unit) and Ratio = Measured / Reference.
inline void ReportRatio(benchmark::State& State, const std::string& Measured, double Value,
                        const std::string& Reference, double ReferenceValue,
                        const std::string& Ratio = "ratio") {
  State.counters[Measured] = Value;
  State.counters[Reference] = ReferenceValue;
  State.counters[Ratio] = ReferenceValue > 0 ? Value / ReferenceValue : 0;
}

}  // namespace bench
