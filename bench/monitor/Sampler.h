// Paired runs: the ways of running one script (plain, under Vantrel, under
// Xdebug ...) run side by side, one run of each per round, the order turning
// from round to round so that no way always runs first; medians count.
//
// Contract:
// - Rounds go on up to maxRounds while the item's time stays within
//   itemSeconds; the first round always runs.
// - Each run gets runCapSeconds; a run cut there counts with the time it
//   had, and its way's figure is then a lower bound.
// - The first way is the reference: a run of another way that writes other
//   standard output is marked, and a run that fails ends the rounds.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Child.h"

namespace bench {

struct Budget {
  int maxRounds = 11;
  double itemSeconds = 30;
  double runCapSeconds = 15;
};

// One run of one way.
struct RunRecord {
  double seconds = 0;
  bool cut = false;
  bool failed = false;
  std::string why;          // when failed
  std::string output;       // standard output of a run that was not cut
  long fileExchanges = -1;  // FILE exchanges answered, for monitor runs
  long stops = -1;          // stops of the script, for monitor runs
};

struct Way {
  std::string name;
  // Runs once with the given deadline, writing output to the given path.
  std::function<RunRecord(Clock::time_point deadline, const std::string& outputPath)> run;
};

struct Sample {
  std::string name;
  std::vector<double> times;
  bool cut = false;
  bool outputDiffers = false;
  long fileExchanges = -1;  // of the last run
  long stops = -1;          // of the last run
  double median() const;
};

struct Paired {
  std::vector<Sample> samples;  // one per way, in the ways' order
  bool failed = false;
  std::string why;
};

Paired runPaired(const std::vector<Way>& ways, const Budget& budget, const std::string& scratch);

double median(std::vector<double> values);

}  // namespace bench
