// The phase of a debug session and the commands each phase allows: two fixed
// tables, checked here and nowhere else, whatever the engine.
//
// Phases:
//   Idle        no listener, no session.
//   Listening   the listener is open (listening for debug connections, or a
//               monitor waiting its turn); no launch waits and no session is open.
//   Starting    a launched interpreter's debugger is awaited (the connection
//               time-out runs); no session is open.
//   Running     a session is open and the script runs: from the connection
//               to the first stop, and after every command that resumes it.
//   Stopped     the script stands at a statement and reads commands.
//   Evaluating  an evaluation waits for its answer while the script stands.
//   Ending      the script was told to stop (Reset, the end of a syntax
//               check); the session ends when the connection closes.
//   Ended       the session has just ended; it passes at once to Idle,
//               Listening or Starting, whatever the listener and the timer do.
//
// A session's phases are Running, Stopped, Evaluating and Ending. The
// engine moves from phase to phase only along the allowed transitions
// (PhaseTransitions); a move outside them is logged as a fault. A command
// that the phase does not allow is not sent: CommandRefusal says why, in the
// words the status bar shows.
#pragma once

#include <QString>

#include <optional>
#include <span>

enum class TDebugPhase { Idle, Listening, Starting, Running, Stopped, Evaluating, Ending, Ended };

// What the user asks of a session. Launch starts a run or a syntax check;
// Continue is Run (F9) within a session.
enum class TDebugCommand {
  Launch,
  Continue,
  StepOver,
  StepInto,
  StepOut,
  RunToLine,
  Reset,
  Evaluate,
  SelectFrame,
  Pause,
  FetchMembers,
  SetValue
};

// What an engine can do beyond the commands every engine has. The windows
// ask; an engine may learn its answers during a session.
enum class TDebugCapability {
  StepOut,
  RunToLine,
  FrameVariables,           // a caller's frame's locals and $this
  AllBreakpointsPerFile,    // no limit on the breakpoints of one file
  BreakpointConditions,     // conditions and hit counts tested by the debugger
  BreakpointsWhileRunning,  // a change reaches the script while it runs
  PauseWhileRunning,
  PagedValues,   // large values fetched a page at a time
  ModifyValues,  // a variable's value set where the script stands
};

struct TDebugTransition {
  TDebugPhase From;
  TDebugPhase To;
};

// Every allowed transition, once; a phase never moves to itself.
std::span<const TDebugTransition> PhaseTransitions();
bool IsAllowedTransition(TDebugPhase from, TDebugPhase to);

// "Idle", "Running", ...: the names the log uses.
QString PhaseName(TDebugPhase phase);

// A session is open: Running, Stopped, Evaluating or Ending.
bool InSession(TDebugPhase phase);

// The command of Run (F9) in a phase: Continue within a session, Launch
// outside one.
TDebugCommand RunCommandIn(TDebugPhase phase);

// The caption of the command as its action shows it ("Step over").
QString CommandCaption(TDebugCommand command);

// The phase allows the command.
bool PhaseAllows(TDebugPhase phase, TDebugCommand command);

// Why the phase does not allow the command ("Step over was not sent: the
// script is running; commands reach it when it stops"); empty when it does.
QString CommandRefusal(TDebugCommand command, TDebugPhase phase);

// The capability a command needs, if any, and what the user is told when
// the engine lacks it ("Step out needs a debugger that knows it").
std::optional<TDebugCapability> CapabilityFor(TDebugCommand command);
QString UnsupportedText(TDebugCommand command);

// The phase a sent command leads to: Running after the commands that resume
// the script, Ending after Reset, Evaluating for an evaluation or an
// assignment; the phase itself for the others.
TDebugPhase PhaseAfter(TDebugCommand command, TDebugPhase phase);
