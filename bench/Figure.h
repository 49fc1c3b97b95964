// How a benchmark prints a headline figure: `name: value` on a line of its
// own, so that a script (and the ctest guards, bench/Guard.cmake) can read
// it, then the figure's goal and whether this run meets it:
//
//   next_match_50mb_over_50kb: 1.13 (goal <= 2: met)
//   step in library xdebug ms: 0.1646 (reference: Xdebug's step with its stack and locals)
//
// A reference figure has no goal of its own: a yardstick, or a part of
// another figure.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace bench {

struct Goal {
  std::string text;         // "<= 2", "<= 1.3 and below xdebug/plain 2.60"
  std::optional<bool> met;  // none for a reference figure
};

// A limit as people write it: 2, 1.2, 0.05.
inline std::string LimitText(double limit) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", limit);
  return text;
}

// The figure is at most `limit`.
inline Goal AtMost(double figure, double limit) { return {"<= " + LimitText(limit), figure <= limit}; }

// No goal: the figure is printed for what it shows.
inline Goal Reference(const std::string& what = {}) { return {what, std::nullopt}; }

// Prints "name: value (goal ...: met|missed)" with `decimals` decimals.
inline void PrintFigure(const std::string& name, double figure, int decimals, const Goal& goal) {
  std::string verdict;
  if (goal.met)
    verdict = "(goal " + goal.text + (*goal.met ? ": met)" : ": missed)");
  else
    verdict = goal.text.empty() ? "(reference)" : "(reference: " + goal.text + ")";
  std::printf("%s: %.*f %s\n", name.c_str(), decimals, figure, verdict.c_str());
  std::fflush(stdout);
}

}  // namespace bench
