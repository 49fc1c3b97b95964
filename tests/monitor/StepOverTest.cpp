// The monitor's step decisions over a table engine: a step over across
// calls, generator bodies and fibers, call ends an exception skipped, and
// the first statement after a change of file.
#include <gtest/gtest.h>

#include "Monitor.h"
#include "TestSupport.h"

namespace vantrel {
namespace {

using test::ManualPacer;
using test::PeerSocket;
using test::TableEngine;
using Lines = std::vector<std::string>;

constexpr std::uint32_t kKey = 0x1a2b;
constexpr const char* kMain = "/tmp/main.php";
// Two fibers of the table engine.
const int kFiberF = 1;
const int kFiberG = 2;
const void* const F = &kFiberF;
const void* const G = &kFiberG;

class StepOverTest : public ::testing::Test {
 protected:
  StepOverTest() : monitor(engine, pacer) {
    monitor.reset(peer.takeMonitorEnd());
    peer.send("SETB 1A2B \n");
    EXPECT_EQ(monitor.enterFile(kMain, kKey), Outcome::Continue);
    sent();
  }

  // A stop at `line` in the frame the engine is set to, which obeys `command`.
  void stopHere(std::int32_t line, const std::string& command) {
    peer.send(command + "\n");
    monitor.setMode(StepMode::Stopped);
    monitor.setMode(StepMode::Step);
    ASSERT_EQ(monitor.statement(line, engine.runningFiber), Outcome::Continue);
    ASSERT_EQ(sent().front(), "STMT " + std::to_string(line));
  }

  // Whether a statement of the current file at `line`, in the frame the
  // engine is set to, stops, through the statement hook's two paths. A stop
  // obeys `command`; otherwise the command is dropped unread.
  bool stops(std::int32_t line, const std::string& command = "OVER") {
    if (monitor.passes(line, engine.runningFiber)) return false;
    peer.send(command + "\n");
    EXPECT_EQ(monitor.onStatement(kMain, kKey, false, line, engine.runningFiber),
              Outcome::Continue);
    monitor.awaitFileReply(false);
    for (const std::string& l : sent()) {
      if (l.rfind("STMT ", 0) == 0) return true;
    }
    return false;
  }

  Lines sent() {
    monitor.connection().flush();
    return peer.lines();
  }

  TableEngine engine;
  ManualPacer pacer;
  PeerSocket peer;
  Monitor monitor;
};

TEST_F(StepOverTest, AGeneratorBodyResumedByTheStatementIsPassedAsACall) {
  stopHere(2, "OVER");
  engine.generators = 1;  // foreach resumes the generator: its body runs
  EXPECT_FALSE(stops(10));
  monitor.callBegin();    // a call inside the body
  engine.depth = 1;
  EXPECT_FALSE(stops(11));
  monitor.callEnd();
  engine.depth = 0;
  engine.generators = 0;  // back in the loop
  EXPECT_TRUE(stops(3));
}

TEST_F(StepOverTest, OverInAGeneratorBodyEndsInItsResumerAfterTheYield) {
  engine.generators = 1;
  stopHere(10, "OVER");
  EXPECT_FALSE(monitor.passes(11));  // generator levels are compared the slow way
  monitor.callBegin();
  engine.depth = 1;
  EXPECT_FALSE(stops(20));           // a call made by the body
  monitor.callEnd();
  engine.depth = 0;
  EXPECT_TRUE(stops(11, "OVER"));    // the body's next statement
  engine.generators = 0;             // yielded: the resumer goes on
  EXPECT_TRUE(stops(4));
}

TEST_F(StepOverTest, AFiberTheStatementStartsIsPassedExceptAtBreakpoints) {
  stopHere(6, "OVER");         // $fiber->start()
  monitor.callBegin();         // start()
  engine.depth = 1;
  engine.runningFiber = F;
  engine.resumed = {{F, nullptr}};
  EXPECT_FALSE(monitor.passes(3, F));
  EXPECT_FALSE(stops(3));      // the fiber's body runs below the call
  monitor.setBreakpoints("1A2B 4");
  EXPECT_TRUE(stops(4, "GO"));
}

TEST_F(StepOverTest, BackInTheStopsFiberTheDepthIsTakenFromTheFrames) {
  stopHere(6, "OVER");
  monitor.callBegin();         // start()
  engine.depth = 1;
  engine.runningFiber = F;
  engine.resumed = {{F, nullptr}};
  EXPECT_FALSE(stops(3));
  monitor.callBegin();         // Fiber::suspend(): its end comes only at resume
  monitor.callEnd();           // start() returns in the main context
  engine.depth = 0;
  engine.runningFiber = nullptr;
  EXPECT_EQ(monitor.callDepth(), 1);  // what the call hooks counted
  EXPECT_TRUE(stops(7));
  EXPECT_EQ(monitor.callDepth(), 0);
}

TEST_F(StepOverTest, OverInAFiberEndsInItsResumerWhenItSuspends) {
  engine.runningFiber = F;
  engine.depth = 1;
  stopHere(3, "OVER");
  // A fiber that F resumes runs below F: passed.
  monitor.callBegin();  // $g->resume()
  engine.depth = 2;
  engine.runningFiber = G;
  engine.resumed = {{G, F}};
  EXPECT_FALSE(stops(20));
  engine.runningFiber = F;
  monitor.callEnd();
  engine.depth = 1;
  // F suspends: the main context, which resumed F, goes on and stops.
  monitor.callBegin();  // Fiber::suspend()
  engine.runningFiber = nullptr;
  engine.depth = 0;
  EXPECT_TRUE(stops(7));
}

TEST_F(StepOverTest, SkippedCallEndsAreCountedAgainFromTheFrames) {
  stopHere(2, "OVER");
  for (int i = 0; i < 3; ++i) monitor.callBegin();  // unwound by an exception
  engine.depth = 0;
  EXPECT_FALSE(pacer.raised());
  monitor.callsSkipped();
  EXPECT_TRUE(pacer.raised());  // the next statement goes the slow way
  EXPECT_TRUE(stops(9, "GO"));

  // A run without a step over counts nothing and is not slowed.
  pacer.setRunning(false);
  monitor.awaitFileReply(false);
  EXPECT_FALSE(pacer.raised());
  monitor.callsSkipped();
  EXPECT_FALSE(pacer.raised());
}

TEST_F(StepOverTest, TheFirstStatementOfAnotherFileIsTestedWithItsBreakpoints) {
  stopHere(2, "GO");
  peer.send("SETB 77 5\nGO\n");
  EXPECT_EQ(monitor.onStatement("/tmp/inc.php", 0x77, true, 5, nullptr), Outcome::Continue);
  const Lines lines = sent();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3), Lines({"FILE 77 /tmp/inc.php", "REDY", "STMT 5"}));

  // A file without a breakpoint on its first line runs on without a poll:
  // the STOP is read by the next statement's.
  peer.send("SETB 78 9\nSTOP\n");
  EXPECT_EQ(monitor.onStatement("/tmp/lib.php", 0x78, true, 5, nullptr), Outcome::Continue);
  EXPECT_EQ(sent(), Lines({"FILE 78 /tmp/lib.php", "REDY"}));
  EXPECT_TRUE(monitor.isCurrentFile("/tmp/lib.php"));
  EXPECT_EQ(monitor.onStatement("/tmp/lib.php", 0x78, false, 6, nullptr), Outcome::EndScript);
}

}  // namespace
}  // namespace vantrel
