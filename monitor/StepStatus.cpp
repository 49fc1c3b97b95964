#include "StepStatus.h"

namespace vantrel {

namespace {

using S = StepStatus;

constexpr unsigned bit(S s) { return 1u << static_cast<unsigned>(s); }
constexpr unsigned kRunning =
    bit(S::Running) | bit(S::RunningToLine) | bit(S::SteppingOver) | bit(S::SteppingOut);
constexpr unsigned kLeaving = bit(S::Detached) | bit(S::Ended) | bit(S::Lost);

struct Row {
  S from;
  unsigned to;
  std::string_view name;
};

// One row per status, in the enumeration's order.
constexpr std::array<Row, kStepStatusCount> kTable = {{
    {S::Running, bit(S::Stopped) | bit(S::Stepping) | kLeaving, "running"},
    {S::RunningToLine, bit(S::Stopped) | bit(S::Stepping) | kLeaving, "running to a line"},
    {S::Detached, 0, "detached"},
    {S::SteppingOver, bit(S::Stopped) | bit(S::Stepping) | kLeaving, "stepping over"},
    {S::SteppingOut, bit(S::Stopped) | bit(S::Stepping) | kLeaving, "stepping out"},
    {S::Stepping, bit(S::Stopped) | kLeaving, "stepping"},
    {S::Stopped, kRunning | bit(S::Stepping) | kLeaving, "stopped"},
    {S::Ended, 0, "ended"},
    {S::Lost, 0, "lost"},
}};

constexpr bool tableInOrder() {
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    if (kTable[i].from != kStepStatuses[i] || static_cast<std::size_t>(kTable[i].from) != i) return false;
  }
  return true;
}
static_assert(tableInOrder(), "one row per status, in order");

}  // namespace

bool allowedStep(StepStatus from, StepStatus to) {
  return (kTable[static_cast<std::size_t>(from)].to & bit(to)) != 0;
}

std::string_view stepStatusName(StepStatus s) { return kTable[static_cast<std::size_t>(s)].name; }

}  // namespace vantrel
