// The session value: a session with every part of it in use (the fast
// path, breakpoints of several files by path, name and key, a condition,
// a run to a line, real paths looked up, a timed-out evaluation, a stop's
// depth), and the next session, which starts as a fresh value and behaves
// as the first one did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LineFrontEnd.h"
#include "Monitor.h"
#include "MonitorTestSupport.h"

namespace vantrel {
namespace {

using test::ManualWatch;
using test::Node;
using test::PeerSocket;
using test::TableEngine;
using Lines = std::vector<std::string>;

TEST(Session, TheNextSessionStartsAfreshInEveryPart) {
  TableEngine engine;
  ManualWatch watch;
  Monitor monitor(engine, watch);
  LineFrontEnd protocol(monitor);
  {
    PeerSocket peer;
    protocol.reset(peer.takeMonitorEnd());
    peer.send("FAST 1 -\nSETB 1A2B 3\n");
    ASSERT_EQ(monitor.enterFile("/tmp/main.php", 0x1a2b), Outcome::Continue);
    Node n{Value::Type::Scalar, "1", "", {}};
    engine.values["$n"] = &n;
    engine.whileEvaluating = [&] {
      watch.expired = true;
      monitor.evaluationInterrupted();
    };
    engine.frames = {{"f", "/tmp/./main.php", 3}};
    engine.depth = 3;
    peer.send("BRKF 7 /tmp/lib.php\nBRKC 7 2 $n > 1\nSETW $n\nRUNT 9 /tmp/lib.php\n");
    ASSERT_EQ(monitor.statement(3), Outcome::Continue);
    ASSERT_EQ(monitor.onStatement("/tmp/lib.php", 0x77, true, 5), Outcome::Continue);

    const Session& s = monitor.session();
    EXPECT_EQ(s.status, StepStatus::RunningToLine);
    EXPECT_EQ(s.callDepth, 3);
    EXPECT_TRUE(s.byFile);
    EXPECT_EQ(s.byPath.size(), 2u);
    EXPECT_FALSE(s.byName.empty());
    EXPECT_FALSE(s.byKey.empty());
    EXPECT_TRUE(s.current.known);
    EXPECT_EQ(s.running.name, "/tmp/lib.php");
    EXPECT_NE(s.runTo.file, nullptr);
    EXPECT_EQ(s.runTo.line, 9);
    EXPECT_FALSE(s.realPaths.empty());
    EXPECT_EQ(s.evaluation, EvaluationEnd::TimedOut);
    EXPECT_FALSE(s.byPath.at("/tmp/lib.php").conditions.empty());
    EXPECT_TRUE(protocol.fastPath());
  }

  PeerSocket peer;
  protocol.reset(peer.takeMonitorEnd());
  EXPECT_TRUE(monitor.session() == Session{});
  EXPECT_EQ(protocol.phase(), LineFrontEnd::Phase::Original);
  EXPECT_FALSE(protocol.fastPath());
  // It behaves as a first session: one table, every statement, and the
  // fast path's commands unknown until FAST.
  EXPECT_TRUE(monitor.everyStatement("/tmp/main.php"));
  EXPECT_TRUE(monitor.hookLines("/tmp/lib.php").empty());
  peer.send("SETB 1A2B \n");
  ASSERT_EQ(monitor.enterFile("/tmp/main.php", 0x1a2b), Outcome::Continue);
  peer.send("BRKF 4 /tmp/main.php\nBRKC 4 - $n\nGO\n");
  ASSERT_TRUE(monitor.moveTo(StepStatus::Stopped));
  EXPECT_EQ(protocol.commandLoop(), Outcome::Continue);
  EXPECT_TRUE(monitor.breakpoints().empty());
  EXPECT_TRUE(monitor.passes(9));  // no run to a line is left over
  protocol.connection().flush();
  EXPECT_EQ(peer.lines(), Lines({"FILE 1a2b /tmp/main.php", "REDY"}));
}

}  // namespace
}  // namespace vantrel
