// Where a debugged script stands: one status, changed only along the
// allowed transitions (step::kTable, asked through allowedStep), checked in
// one place (Monitor::moveTo).
//
//   Stepping ------------------------------> Stopped   (the next statement)
//   Stepping ------------------------------> Running   (a run asked before
//                                                      the first stop)
//   Running, RunningToLine,
//   SteppingOver, SteppingOut ------------> Stopped   (a breakpoint, the
//                                                      target, the step's end)
//   Stopped -> Stepping | Running | RunningToLine | SteppingOver | SteppingOut
//   any of the running ones -> Stepping                (a pause)
//   any but Detached, Ended, Lost -> Detached | Ended | Lost
//
// Detached, Ended and Lost are final until the next session.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vantrel {

// What the engine does after a hook returns.
enum class Outcome { Continue, EndScript };

// The order matters: the statuses in which only breakpoints stop come
// first, then those in which the script runs at all (see runsToBreakpoints
// and runs, which the statement hook's quick test asks).
enum class StepStatus : std::uint8_t {
  Running,        // only breakpoints stop
  RunningToLine,  // breakpoints and the target line, once
  Detached,       // the session was left: the script runs on undebugged
  SteppingOver,   // runs until a statement no deeper than the stop's
  SteppingOut,    // runs until a statement less deep than the stop's
  Stepping,       // stops at the next statement
  Stopped,        // obeys its peer's commands
  Ended,          // the peer ended the script
  Lost,           // the peer went away: the script ends
};
inline constexpr std::size_t kStepStatusCount = 9;
inline constexpr std::array<StepStatus, kStepStatusCount> kStepStatuses = {
    StepStatus::Running,      StepStatus::RunningToLine, StepStatus::Detached,
    StepStatus::SteppingOver, StepStatus::SteppingOut,   StepStatus::Stepping,
    StepStatus::Stopped,      StepStatus::Ended,         StepStatus::Lost};

// True while only breakpoints (and a run's target) stop the script.
constexpr bool runsToBreakpoints(StepStatus s) { return s <= StepStatus::Detached; }
// True while the script runs rather than stopping at its next statement.
constexpr bool runs(StepStatus s) { return s <= StepStatus::SteppingOut; }

namespace step {

constexpr unsigned bit(StepStatus s) { return 1u << static_cast<unsigned>(s); }
constexpr unsigned kRunning = bit(StepStatus::Running) | bit(StepStatus::RunningToLine) |
                              bit(StepStatus::SteppingOver) | bit(StepStatus::SteppingOut);
constexpr unsigned kLeaving = bit(StepStatus::Detached) | bit(StepStatus::Ended) | bit(StepStatus::Lost);

// The transition table: one row per status, in the enumeration's order.
struct Row {
  StepStatus from;
  unsigned to;  // the statuses it may change to (bits)
  std::string_view name;
};
inline constexpr std::array<Row, kStepStatusCount> kTable = {{
    {StepStatus::Running, bit(StepStatus::Stopped) | bit(StepStatus::Stepping) | kLeaving, "running"},
    {StepStatus::RunningToLine, bit(StepStatus::Stopped) | bit(StepStatus::Stepping) | kLeaving,
     "running to a line"},
    {StepStatus::Detached, 0, "detached"},
    {StepStatus::SteppingOver, bit(StepStatus::Stopped) | bit(StepStatus::Stepping) | kLeaving,
     "stepping over"},
    {StepStatus::SteppingOut, bit(StepStatus::Stopped) | bit(StepStatus::Stepping) | kLeaving,
     "stepping out"},
    {StepStatus::Stepping, bit(StepStatus::Stopped) | bit(StepStatus::Running) | kLeaving, "stepping"},
    {StepStatus::Stopped, kRunning | bit(StepStatus::Stepping) | kLeaving, "stopped"},
    {StepStatus::Ended, 0, "ended"},
    {StepStatus::Lost, 0, "lost"},
}};

constexpr bool tableInOrder() {
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    if (kTable[i].from != kStepStatuses[i] || static_cast<std::size_t>(kTable[i].from) != i) return false;
  }
  return true;
}
static_assert(tableInOrder(), "one row per status, in order");

}  // namespace step

// True when the status may change from `from` to `to`.
constexpr bool allowedStep(StepStatus from, StepStatus to) {
  return (step::kTable[static_cast<std::size_t>(from)].to & step::bit(to)) != 0;
}
// The status's name, for the log.
constexpr std::string_view stepStatusName(StepStatus s) {
  return step::kTable[static_cast<std::size_t>(s)].name;
}

}  // namespace vantrel
