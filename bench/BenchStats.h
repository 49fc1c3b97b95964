// Small measuring helpers the benchmarks share: the median of a series and
// this process's CPU time.
#pragma once

#include <algorithm>
#include <ctime>
#include <vector>

namespace bench {

// The middle value of a non-empty series: the upper one of an even count
// (bench/monitor's Sampler takes the mean of the two).
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Seconds of CPU this process has used, all its threads together.
inline double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace bench
