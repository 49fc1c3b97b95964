#include "DebugPhase.h"

#include <algorithm>
#include <iterator>

namespace {

using P = TDebugPhase;
using C = TDebugCommand;

constexpr TDebugTransition kTransitions[] = {
    // Listening turned on or off; a launch.
    {P::Idle, P::Listening},
    {P::Idle, P::Starting},
    {P::Listening, P::Idle},
    {P::Listening, P::Starting},
    // A monitor connects: one that listening let in, or the launched one.
    {P::Listening, P::Running},
    {P::Starting, P::Running},
    // No monitor in time.
    {P::Starting, P::Idle},
    {P::Starting, P::Listening},
    // Within a session.
    {P::Running, P::Stopped},
    {P::Running, P::Ending},
    {P::Stopped, P::Running},
    {P::Stopped, P::Evaluating},
    {P::Stopped, P::Ending},
    {P::Evaluating, P::Stopped},
    {P::Evaluating, P::Ending},
    // A monitor told to stop that stops at a statement after all.
    {P::Ending, P::Stopped},
    // The connection closes, in any phase of a session.
    {P::Running, P::Ended},
    {P::Stopped, P::Ended},
    {P::Evaluating, P::Ended},
    {P::Ending, P::Ended},
    // After the end: what the listener and the timer are doing.
    {P::Ended, P::Idle},
    {P::Ended, P::Listening},
    {P::Ended, P::Starting},
};

constexpr unsigned Bit(TDebugPhase phase) { return 1u << unsigned(phase); }

constexpr unsigned kStopped = Bit(P::Stopped);
constexpr unsigned kSession = Bit(P::Running) | Bit(P::Stopped) | Bit(P::Evaluating) | Bit(P::Ending);
constexpr unsigned kAll = (Bit(P::Ended) << 1) - 1;

// One row per command, in the order of TDebugCommand.
using Cap = TDebugCapability;

struct TCommandRow {
  TDebugCommand Command;
  const char* Caption;
  const char* NotDone;  // what a refusal says of it
  unsigned AllowedIn;   // phases, as bits
  bool Resumes;         // leads to Running
  std::optional<TDebugCapability> Needs = std::nullopt;
  const char* Unsupported = nullptr;  // said when the engine lacks it
};

constexpr TCommandRow kCommands[] = {
    {C::Launch, "Run", "was not started", kAll & ~Bit(P::Evaluating), false},
    {C::Continue, "Run", "was not sent", kStopped, true},
    {C::StepOver, "Step over", "was not sent", kStopped, true},
    {C::StepInto, "Trace into", "was not sent", kStopped, true},
    {C::StepOut, "Step out", "was not sent", kStopped, true, Cap::StepOut,
     "Step out needs a debugger that knows it"},
    {C::RunToLine, "Run to cursor", "was not sent", kStopped, true, Cap::RunToLine,
     "Run to cursor needs a debugger that knows it"},
    // A running script takes the stop at its next statement.
    {C::Reset, "Reset execution", "was not sent", kSession, false},
    {C::Evaluate, "Evaluate", "was not sent", kStopped, false},
    {C::SelectFrame, "The frame's variables", "were not asked for", kStopped, false, Cap::FrameVariables,
     "The variables of a caller's frame need a debugger that knows them"},
    // The stop it asks for comes as any stop does.
    {C::Pause, "Pause", "was not sent", Bit(P::Running), false, Cap::PauseWhileRunning,
     "Pause needs a debugger that reads commands while the script runs"},
    {C::FetchMembers, "The members of a value", "were not asked for", kStopped, false, Cap::PagedValues,
     "Members fetched on demand need a debugger that gives values by pages"},
    {C::SetValue, "Set value", "was not sent", kStopped, false},
};

constexpr bool RowsInOrder() {
  for (std::size_t i = 0; i < std::size(kCommands); ++i)
    if (std::size_t(kCommands[i].Command) != i) return false;
  return std::size(kCommands) == std::size_t(C::SetValue) + 1;
}
static_assert(RowsInOrder(), "one row per command, in the order of TDebugCommand");

const TCommandRow& RowOf(TDebugCommand command) { return kCommands[std::size_t(command)]; }

// Why a phase refuses what it refuses.
QString PhaseReason(TDebugPhase phase) {
  switch (phase) {
    case P::Idle:
    case P::Listening:
    case P::Ended: return QStringLiteral("no script is being debugged");
    case P::Starting: return QStringLiteral("the debugger has not connected yet");
    case P::Running: return QStringLiteral("the script is running; commands reach it when it stops");
    case P::Stopped: return QStringLiteral("the script stands already");  // Pause alone
    case P::Evaluating: return QStringLiteral("an evaluation is under way");
    case P::Ending: return QStringLiteral("the script is being reset");
  }
  return {};
}

}  // namespace

std::span<const TDebugTransition> PhaseTransitions() { return kTransitions; }

bool IsAllowedTransition(TDebugPhase from, TDebugPhase to) {
  return std::any_of(std::begin(kTransitions), std::end(kTransitions),
                     [&](const TDebugTransition& t) { return t.From == from && t.To == to; });
}

QString PhaseName(TDebugPhase phase) {
  switch (phase) {
    case P::Idle: return QStringLiteral("Idle");
    case P::Listening: return QStringLiteral("Listening");
    case P::Starting: return QStringLiteral("Starting");
    case P::Running: return QStringLiteral("Running");
    case P::Stopped: return QStringLiteral("Stopped");
    case P::Evaluating: return QStringLiteral("Evaluating");
    case P::Ending: return QStringLiteral("Ending");
    case P::Ended: return QStringLiteral("Ended");
  }
  return {};
}

bool InSession(TDebugPhase phase) { return (kSession & Bit(phase)) != 0; }

TDebugCommand RunCommandIn(TDebugPhase phase) { return InSession(phase) ? C::Continue : C::Launch; }

QString CommandCaption(TDebugCommand command) { return QString::fromLatin1(RowOf(command).Caption); }

bool PhaseAllows(TDebugPhase phase, TDebugCommand command) {
  return (RowOf(command).AllowedIn & Bit(phase)) != 0;
}

QString CommandRefusal(TDebugCommand command, TDebugPhase phase) {
  if (PhaseAllows(phase, command)) return {};
  const TCommandRow& row = RowOf(command);
  return QStringLiteral("%1 %2: %3")
      .arg(CommandCaption(command), QString::fromLatin1(row.NotDone), PhaseReason(phase));
}

std::optional<TDebugCapability> CapabilityFor(TDebugCommand command) { return RowOf(command).Needs; }

QString UnsupportedText(TDebugCommand command) {
  const char* text = RowOf(command).Unsupported;
  return text ? QString::fromLatin1(text) : QString();
}

TDebugPhase PhaseAfter(TDebugCommand command, TDebugPhase phase) {
  if (RowOf(command).Resumes) return P::Running;
  if (command == C::Reset) return P::Ending;
  if (command == C::Evaluate || command == C::SetValue) return P::Evaluating;
  return phase;
}
