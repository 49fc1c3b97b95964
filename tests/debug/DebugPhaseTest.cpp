// The phase table and the command table of a debug session, walked: every
// phase is reached from Idle and leads back to it, a session begins Running
// and can end in each of its phases, every command moves the phase only
// along an allowed transition, and each refused command says why.
#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

#include <deque>
#include <ostream>

#include "DebugPhase.h"

void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

using P = TDebugPhase;
using C = TDebugCommand;

constexpr P kPhases[] = {P::Idle,    P::Listening,  P::Starting, P::Running,
                         P::Stopped, P::Evaluating, P::Ending,   P::Ended};
constexpr C kCommands[] = {C::Launch, C::Continue, C::StepOver,    C::StepInto, C::StepOut, C::RunToLine,
                           C::Reset,  C::Evaluate, C::SelectFrame, C::Pause,    C::SetValue};

// The phases reached from `start` along the table.
QSet<P> Reachable(P start, bool backwards = false) {
  QSet<P> seen{start};
  std::deque<P> todo{start};
  while (!todo.empty()) {
    const P at = todo.front();
    todo.pop_front();
    for (const TDebugTransition& t : PhaseTransitions()) {
      const P from = backwards ? t.To : t.From;
      const P to = backwards ? t.From : t.To;
      if (from == at && !seen.contains(to)) {
        seen.insert(to);
        todo.push_back(to);
      }
    }
  }
  return seen;
}

QString Names(const QSet<P>& phases) {
  QStringList names;
  for (P p : kPhases)
    if (phases.contains(p)) names << PhaseName(p);
  return names.join(' ');
}

TEST(DebugPhaseTable, EveryPhaseIsReachedFromIdleAndLeadsBackToIt) {
  const QSet<P> all(std::begin(kPhases), std::end(kPhases));
  EXPECT_EQ(Names(Reachable(P::Idle)), Names(all));
  EXPECT_EQ(Names(Reachable(P::Idle, true)), Names(all));
}

TEST(DebugPhaseTable, EachTransitionIsListedOnceAndMovesToAnotherPhase) {
  QSet<QString> seen;
  for (const TDebugTransition& t : PhaseTransitions()) {
    const QString name = PhaseName(t.From) + " -> " + PhaseName(t.To);
    EXPECT_NE(t.From, t.To) << name.toStdString();
    EXPECT_FALSE(seen.contains(name)) << name.toStdString();
    seen.insert(name);
    EXPECT_TRUE(IsAllowedTransition(t.From, t.To)) << name.toStdString();
  }
  // Not a transition: what only a peer that breaks the protocol could cause.
  EXPECT_FALSE(IsAllowedTransition(P::Idle, P::Stopped));
  EXPECT_FALSE(IsAllowedTransition(P::Running, P::Evaluating));
  EXPECT_FALSE(IsAllowedTransition(P::Ended, P::Running));
}

TEST(DebugPhaseTable, ASessionBeginsRunningAndEndsFromAnyOfItsPhases) {
  for (const TDebugTransition& t : PhaseTransitions()) {
    const QString name = PhaseName(t.From) + " -> " + PhaseName(t.To);
    // Into a session only at its beginning, out of it only through Ended.
    if (!InSession(t.From) && InSession(t.To)) {
      EXPECT_EQ(t.To, P::Running) << name.toStdString();
    }
    if (InSession(t.From) && !InSession(t.To)) {
      EXPECT_EQ(t.To, P::Ended) << name.toStdString();
    }
    // Ended passes on to a phase outside a session.
    if (t.From == P::Ended) {
      EXPECT_FALSE(InSession(t.To)) << name.toStdString();
    }
  }
  for (P phase : kPhases) {
    SCOPED_TRACE(PhaseName(phase).toStdString());
    EXPECT_EQ(IsAllowedTransition(phase, P::Ended), InSession(phase));
  }
}

TEST(DebugCommandTable, WhereEachCommandIsAllowed) {
  const struct {
    C command;
    QString phases;
  } cases[] = {
      {C::Launch, "Idle Listening Starting Running Stopped Ending Ended"},
      {C::Continue, "Stopped"},
      {C::StepOver, "Stopped"},
      {C::StepInto, "Stopped"},
      {C::StepOut, "Stopped"},
      {C::RunToLine, "Stopped"},
      {C::Reset, "Running Stopped Evaluating Ending"},
      {C::Evaluate, "Stopped"},
      {C::SelectFrame, "Stopped"},
      {C::Pause, "Running"},
      {C::SetValue, "Stopped"},
  };
  ASSERT_EQ(std::size(cases), std::size(kCommands));
  for (const auto& c : cases) {
    SCOPED_TRACE(CommandCaption(c.command).toStdString());
    QSet<P> allowed;
    for (P phase : kPhases) {
      if (PhaseAllows(phase, c.command)) allowed.insert(phase);
      // Allowed exactly when there is no reason to refuse.
      EXPECT_EQ(CommandRefusal(c.command, phase).isEmpty(), PhaseAllows(phase, c.command))
          << PhaseName(phase).toStdString();
    }
    EXPECT_EQ(Names(allowed), c.phases);
  }
}

TEST(DebugCommandTable, ASentCommandMovesThePhaseAlongTheTable) {
  for (C command : kCommands) {
    for (P phase : kPhases) {
      if (!PhaseAllows(phase, command)) continue;
      const P after = PhaseAfter(command, phase);
      EXPECT_TRUE(after == phase || IsAllowedTransition(phase, after))
          << CommandCaption(command).toStdString() << " in " << PhaseName(phase).toStdString() << " to "
          << PhaseName(after).toStdString();
    }
  }
  EXPECT_EQ(PhaseAfter(C::StepOver, P::Stopped), P::Running);
  EXPECT_EQ(PhaseAfter(C::Reset, P::Running), P::Ending);
  EXPECT_EQ(PhaseAfter(C::Evaluate, P::Stopped), P::Evaluating);
  EXPECT_EQ(PhaseAfter(C::SelectFrame, P::Stopped), P::Stopped);
  EXPECT_EQ(PhaseAfter(C::SetValue, P::Stopped), P::Evaluating);  // it waits for the answer
  EXPECT_EQ(PhaseAfter(C::Launch, P::Listening), P::Listening);   // the engine knows what comes
}

TEST(DebugCommandTable, RefusalsSayWhatWasNotDoneAndWhy) {
  const struct {
    C command;
    P phase;
    QString text;
  } cases[] = {
      {C::StepOver, P::Running,
       "Step over was not sent: the script is running; commands reach it when it stops"},
      {C::Continue, P::Running, "Run was not sent: the script is running; commands reach it when it stops"},
      {C::StepInto, P::Idle, "Trace into was not sent: no script is being debugged"},
      {C::StepOut, P::Starting, "Step out was not sent: the debugger has not connected yet"},
      {C::RunToLine, P::Evaluating, "Run to cursor was not sent: an evaluation is under way"},
      {C::Evaluate, P::Ending, "Evaluate was not sent: the script is being reset"},
      {C::Reset, P::Ended, "Reset execution was not sent: no script is being debugged"},
      {C::Launch, P::Evaluating, "Run was not started: an evaluation is under way"},
      {C::SelectFrame, P::Running,
       "The frame's variables were not asked for: the script is running; commands reach it when it stops"},
      {C::Pause, P::Stopped, "Pause was not sent: the script stands already"},
      {C::Pause, P::Idle, "Pause was not sent: no script is being debugged"},
      {C::SetValue, P::Running,
       "Set value was not sent: the script is running; commands reach it when it stops"},
  };
  for (const auto& c : cases) EXPECT_EQ(CommandRefusal(c.command, c.phase), c.text);
}

TEST(DebugCommandTable, RunContinuesASessionAndLaunchesOtherwise) {
  for (P phase : kPhases)
    EXPECT_EQ(RunCommandIn(phase), InSession(phase) ? C::Continue : C::Launch)
        << PhaseName(phase).toStdString();
}

TEST(DebugCommandTable, CommandsThatNeedACapabilitySaySo) {
  const struct {
    C command;
    std::optional<TDebugCapability> needs;
    QString text;
  } cases[] = {
      {C::StepOut, TDebugCapability::StepOut, "Step out needs a debugger that knows it"},
      {C::RunToLine, TDebugCapability::RunToLine, "Run to cursor needs a debugger that knows it"},
      {C::SelectFrame, TDebugCapability::FrameVariables,
       "The variables of a caller's frame need a debugger that knows them"},
      {C::Pause, TDebugCapability::PauseWhileRunning,
       "Pause needs a debugger that reads commands while the script runs"},
      {C::StepOver, std::nullopt, ""},
      {C::Evaluate, std::nullopt, ""},
      {C::SetValue, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CapabilityFor(c.command), c.needs) << CommandCaption(c.command).toStdString();
    EXPECT_EQ(UnsupportedText(c.command), c.text);
  }
}

}  // namespace
