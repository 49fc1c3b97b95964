#include "Sampler.h"

#include <algorithm>

namespace bench {

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Sample::median() const { return bench::median(times); }

Paired runPaired(const std::vector<Way>& ways, const Budget& budget, const std::string& scratch) {
  Paired paired;
  for (const Way& way : ways) paired.samples.push_back({way.name, {}, false, false, -1, -1});
  std::string reference;
  bool haveReference = false;
  const Clock::time_point start = Clock::now();
  for (int round = 0; round < budget.maxRounds; ++round) {
    if (round >= 1 && seconds(Clock::now() - start) > budget.itemSeconds) break;
    for (std::size_t k = 0; k < ways.size(); ++k) {
      const std::size_t w = (round + k) % ways.size();
      const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                               std::chrono::duration<double>(budget.runCapSeconds));
      RunRecord run = ways[w].run(deadline, scratch);
      Sample& sample = paired.samples[w];
      if (run.failed) {
        paired.failed = true;
        paired.why = ways[w].name + " run failed: " + run.why;
        return paired;
      }
      sample.times.push_back(run.seconds);
      sample.cut = sample.cut || run.cut;
      if (run.fileExchanges >= 0) sample.fileExchanges = run.fileExchanges;
      if (run.stops >= 0) sample.stops = run.stops;
      if (run.cut) continue;
      if (w == 0 && !haveReference) {
        reference = run.output;
        haveReference = true;
      } else if (haveReference && run.output != reference) {
        sample.outputDiffers = true;
      }
    }
  }
  return paired;
}

}  // namespace bench
