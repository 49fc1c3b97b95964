// The step status: its transition table walked pair by pair, a session
// that passes through every status by the peer's commands (read back from
// the log, which names each change), and a change the table refuses.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "LineFrontEnd.h"
#include "Monitor.h"
#include "MonitorTestSupport.h"

namespace vantrel {
namespace {

using test::ManualWatch;
using test::PeerSocket;
using test::TableEngine;
using S = StepStatus;
using Lines = std::vector<std::string>;

// The allowed changes, as the debugger's rules give them.
std::set<std::pair<S, S>> allowedChanges() {
  std::set<std::pair<S, S>> out;
  const S running[] = {S::Running, S::RunningToLine, S::SteppingOver, S::SteppingOut};
  for (S r : running) {
    out.insert({S::Stopped, r});   // resumed
    out.insert({r, S::Stopped});   // a breakpoint, the target or the step's end
    out.insert({r, S::Stepping});  // a pause
  }
  out.insert({S::Stopped, S::Stepping});
  out.insert({S::Stepping, S::Stopped});
  out.insert({S::Stepping, S::Running});  // a run asked before the first stop
  for (S from : {S::Running, S::RunningToLine, S::SteppingOver, S::SteppingOut, S::Stepping, S::Stopped}) {
    for (S end : {S::Detached, S::Ended, S::Lost}) out.insert({from, end});
  }
  return out;
}

TEST(StepStatus, TheTableAllowsExactlyTheDebuggersChanges) {
  const std::set<std::pair<S, S>> allowed = allowedChanges();
  for (S from : kStepStatuses) {
    for (S to : kStepStatuses) {
      SCOPED_TRACE(std::string(stepStatusName(from)) + " -> " + std::string(stepStatusName(to)));
      EXPECT_EQ(allowedStep(from, to), allowed.count({from, to}) == 1);
    }
    EXPECT_FALSE(stepStatusName(from).empty());
  }
  // The quick test's two questions follow the order of the statuses.
  for (S s : kStepStatuses) {
    const bool toBreakpoints = s == S::Running || s == S::RunningToLine || s == S::Detached;
    EXPECT_EQ(runsToBreakpoints(s), toBreakpoints) << stepStatusName(s);
    EXPECT_EQ(runs(s), toBreakpoints || s == S::SteppingOver || s == S::SteppingOut) << stepStatusName(s);
  }
}

TEST(StepStatus, ASessionPassesThroughEveryStatusByItsPeersCommands) {
  test::TempLogFile file;
  Log log;
  ASSERT_TRUE(log.open(file.path, LogLevel::Debug));
  test::LineSession session(log);
  TableEngine& engine = session.engine;
  ManualWatch& watch = session.watch;
  PeerSocket& peer = session.peer;
  Monitor& monitor = session.monitor;
  peer.send("FAST 1 -\nSETB 1A2B \n");
  ASSERT_EQ(monitor.enterFile("/tmp/main.php", 0x1a2b), Outcome::Continue);

  struct Step {
    std::int32_t depth;
    std::int32_t line;
    const char* commands;  // obeyed at the stop the statement makes
  };
  const Step steps[] = {
      {1, 2, "OVER\n"},                  // stepping, stopped, stepping over
      {1, 3, "RETN\n"},                  // its end: stopped, stepping out
      {0, 4, "RUNT 9 /tmp/main.php\n"},  // returned: stopped, running to a line
      {0, 9, "STEP\n"},                  // the target: stopped, stepping
      {0, 10, "SETB 1A2B 12\nGO\n"},     // stopped, running
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.commands);
    engine.depth = s.depth;
    peer.send(s.commands);
    ASSERT_FALSE(monitor.passes(s.line, s.depth));
    ASSERT_EQ(monitor.onStatement("/tmp/main.php", 0x1a2b, false, s.line), Outcome::Continue);
  }
  EXPECT_TRUE(monitor.passes(11));
  peer.send("STOP\n");
  watch.raise();
  EXPECT_EQ(monitor.interrupted(), Outcome::EndScript);  // running, ended
  EXPECT_EQ(file.texts("step status"),
            Lines({"step status stepping -> stopped", "step status stopped -> stepping over",
                   "step status stepping over -> stopped", "step status stopped -> stepping out",
                   "step status stepping out -> stopped", "step status stopped -> running to a line",
                   "step status running to a line -> stopped", "step status stopped -> stepping",
                   "step status stepping -> stopped", "step status stopped -> running",
                   "step status running -> ended"}));

  // Ended is final: a change the table refuses leaves it and is logged.
  EXPECT_FALSE(monitor.moveTo(S::Running));
  EXPECT_EQ(monitor.status(), S::Ended);
  EXPECT_EQ(file.texts("refused"), Lines({"refused step status change from ended to running"}));
}

TEST(StepStatus, ThePeersGoingEndsOrDetaches) {
  struct Case {
    const char* name;
    bool spoke;  // the peer gave a command before it closed
    bool leave;  // the monitor left the session before (a send time-out, a fork)
    S status;
    Outcome outcome;
  };
  for (const Case& c :
       {Case{"the peer closes", true, false, S::Lost, Outcome::EndScript},
        // An IDE that refuses the connection closes it before its first
        // command: as if nobody had listened.
        Case{"the peer closes before a command", false, false, S::Detached, Outcome::Continue},
        Case{"the session was left", true, true, S::Detached, Outcome::Continue}}) {
    SCOPED_TRACE(c.name);
    test::LineSession s;
    if (c.spoke) s.peer.send("SETB 0 7\n");
    s.peer.closeIde();
    if (c.leave) s.monitor.leaveSession();
    EXPECT_EQ(s.monitor.statement(1), c.outcome);
    EXPECT_EQ(s.monitor.status(), c.status);
    EXPECT_EQ(s.monitor.ideGone(), c.status == S::Lost);
  }
}

}  // namespace
}  // namespace vantrel
