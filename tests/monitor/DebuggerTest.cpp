// The monitor's debugger decisions of the fast path over a table engine:
// the call stack at a stop, a frame's variables, step out, run to a line,
// and breakpoint conditions and hit counts; and that none of it reaches a
// peer that never opened the fast path.
#include <gtest/gtest.h>

#include <cstdio>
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

constexpr std::uint32_t kKey = 0x1a2b;

// Two script files that exist, so that real paths can be compared.
struct Scripts {
  Scripts() {
    char pattern[] = "/tmp/vantrel-debugger-XXXXXX";
    dir = resolvePath(::mkdtemp(pattern));
    main = dir + "/main.php";
    lib = dir + "/lib.php";
    for (const std::string& f : {main, lib}) std::fclose(std::fopen(f.c_str(), "w"));
  }
  ~Scripts() {
    std::remove(main.c_str());
    std::remove(lib.c_str());
    ::rmdir(dir.c_str());
  }
  std::string dir, main, lib;
};
const Scripts& scripts() {
  static Scripts s;
  return s;
}

class DebuggerTest : public ::testing::Test, protected test::LineSession {
 protected:
  DebuggerTest() { engine.frames = {{"{main}", scripts().main, 1}}; }

  // The first file exchange, with FAST offered before the SETB answer.
  void open(bool fast = true) {
    peer.send(std::string(fast ? "FAST 1 -\n" : "") + "SETB 1A2B \n");
    ASSERT_EQ(monitor.enterFile(scripts().main, kKey), Outcome::Continue);
    Lines expected = {"FILE 1a2b " + scripts().main, "REDY"};
    if (fast) expected.push_back("FAST 1 - -");
    ASSERT_EQ(sent(), expected);
  }

  // A stop at `line` that obeys `commands`; the lines it sent.
  Lines stopAt(std::int32_t line, const std::string& commands) {
    peer.send(commands);
    monitor.moveTo(StepStatus::Stepping);
    EXPECT_EQ(monitor.statement(line), Outcome::Continue);
    return sent();
  }

  // Whether a statement at `line` stops, through the hook's two paths; a
  // stop obeys `command`.
  bool stops(std::int32_t line, const std::string& command = "GO") {
    if (monitor.passes(line, engine.depth)) return false;
    peer.send(command + "\n");
    EXPECT_EQ(monitor.onStatement(scripts().main, kKey, false, line), Outcome::Continue);
    protocol.obey(LineFrontEnd::When::Running);
    for (const std::string& l : sent()) {
      if (l.rfind("STMT ", 0) == 0) return true;
    }
    return false;
  }
};

// --- the original conversation -------------------------------------------

TEST_F(DebuggerTest, WithoutFastThePathsVerbsAreDroppedAndStopsCarryNoStack) {
  open(false);
  engine.frames = {{"f", scripts().main, 5}, {"{main}", scripts().main, 9}};
  // RETN, RUNT, FRMV and BRKC are unknown lines to a peer of the original
  // protocol: nothing answers them, nothing runs.
  const Lines stop = stopAt(5, "RETN\nRUNT 7 " + scripts().main + "\nFRMV 1\nBRKC 5 - $x\nSTEP\n");
  EXPECT_EQ(stop, Lines({"STMT 5", "BEGA", "THIS - $this ", "ENDA", "REDY"}));
  EXPECT_EQ(monitor.status(), StepStatus::Stepping);
  EXPECT_FALSE(protocol.fastPath());
}

// --- the call stack --------------------------------------------------------

TEST_F(DebuggerTest, EveryStopReportsTheStackInnermostFirstInsideTheBlock) {
  open();
  const std::string& dir = scripts().dir;
  engine.frames = {{"Shop\\Cart::add", dir + "/./lib.php", 4},  // files by their real paths
                   {"{closure}", dir + "/main.php", 12},
                   {"{main}", dir + "/../" + dir.substr(5) + "/main.php", 20}};
  EXPECT_EQ(stopAt(4, "STEP\n"),
            Lines({"STMT 4", "BEGA", "FRAM 4 Shop\\\\Cart::add " + dir + "/lib.php",
                   "FRAM 12 {closure} " + dir + "/main.php", "FRAM 20 {main} " + dir + "/main.php",
                   "THIS - $this ", "ENDA", "REDY"}));
}

TEST_F(DebuggerTest, ADeepStackIsCutAndSaysHowManyFramesWereLeftOut) {
  open();
  engine.frames.assign(10000, Frame{"down", scripts().main, 3});
  engine.frames.back() = Frame{"{main}", scripts().main, 8};
  const Lines stop = stopAt(3, "STEP\n");
  std::size_t frames = 0;
  for (const std::string& l : stop) frames += l.rfind("FRAM ", 0) == 0;
  EXPECT_EQ(frames, proto::kStackFrameLimit);
  EXPECT_NE(std::find(stop.begin(), stop.end(), "OMIT 9900"), stop.end());
}

TEST_F(DebuggerTest, AFramesVariablesAreItsLocalsAndThisBetweenFrmvAndEndf) {
  open();
  Node one{Value::Type::Scalar, "1", "", {}};
  engine.values = {{"$a", &one}, {"$this", &one}};
  engine.frames = {{"f", scripts().main, 3}, {"g", scripts().main, 7}, {"{main}", scripts().main, 9}};
  engine.inFunction = true;
  engine.locals = {"inner"};
  engine.frameLocals[1] = {"a"};
  const Lines stop = stopAt(3, "FRMV 1\nFRMV 5\nFRMV x\nSTEP\n");
  const Lines answers(stop.begin() + 9, stop.end());
  EXPECT_EQ(answers, Lines({"FRMV 1", "LOCL - $a 1", "THIS - $this 1", "ENDF", "REDY", "FRMV 5", "ENDF",
                            "REDY",                             // no such frame
                            "FRMV 1000000", "ENDF", "REDY"}));  // no number
  EXPECT_EQ(engine.frameSelected, 0u);  // later evaluations are the stopped frame's again
}

// --- step out -----------------------------------------------------------------

TEST_F(DebuggerTest, StepOutRunsUntilTheFunctionReturns) {
  open();
  engine.depth = 2;
  stopAt(6, "RETN\n");
  EXPECT_EQ(monitor.status(), StepStatus::SteppingOut);
  engine.depth = 3;  // a call from the function: passed
  EXPECT_FALSE(stops(30));
  engine.depth = 2;
  EXPECT_FALSE(stops(7));  // the function's next statement: passed
  engine.depth = 1;        // returned: the caller's next statement stops
  EXPECT_TRUE(stops(12));
}

TEST_F(DebuggerTest, StepOutStopsAtABreakpointOnTheWay) {
  open();
  engine.depth = 1;
  stopAt(6, "SETB 1A2B 8\nRETN\n");
  EXPECT_FALSE(stops(7));
  EXPECT_TRUE(stops(8));
}

TEST_F(DebuggerTest, StepOutFromTheTopLevelRunsLikeGo) {
  open();
  stopAt(2, "RETN\n");
  EXPECT_TRUE(monitor.passes(3));
  EXPECT_TRUE(monitor.passes(400));
}

TEST_F(DebuggerTest, StepOutOfAGeneratorBodyStopsInItsResumer) {
  open();
  engine.depth = 1;  // stopped in a body the top-level loop resumed: a frame deeper
  stopAt(4, "RETN\n");
  EXPECT_FALSE(stops(5));  // the body goes on
  engine.depth = 0;        // it yielded: the loop's statement
  EXPECT_TRUE(stops(11));
}

// --- run to a line ------------------------------------------------------------

TEST_F(DebuggerTest, RunToALineOfTheCurrentFileStopsThereOnce) {
  open();
  stopAt(2, "RUNT 9 " + scripts().dir + "/./main.php\n");
  EXPECT_FALSE(stops(5));
  EXPECT_TRUE(stops(9, "GO"));
  EXPECT_TRUE(monitor.passes(9));  // one time only
}

TEST_F(DebuggerTest, RunToStopsAtABreakpointOnTheWayAndIsThenForgotten) {
  open();
  stopAt(2, "SETB 1A2B 5\nRUNT 9 " + scripts().main + "\n");
  EXPECT_TRUE(stops(5, "GO"));
  EXPECT_TRUE(monitor.passes(9));
}

TEST_F(DebuggerTest, RunToALineOfAnotherFileStopsWhenThatFileRuns) {
  open();
  stopAt(2, "RUNT 4 " + scripts().lib + "\n");
  EXPECT_TRUE(monitor.passes(4));  // line 4 of this file is not the target
  peer.send("SETB 5 \nGO\n");
  ASSERT_EQ(monitor.onStatement(scripts().lib, 5, true, 4), Outcome::Continue);
  const Lines stop = sent();
  ASSERT_GE(stop.size(), 3u);
  EXPECT_EQ(stop[2], "STMT 4");
}

// --- conditions and hit counts ---------------------------------------------------

TEST_F(DebuggerTest, AConditionStopsOnlyWhenTrueAndIsCompiledOnce) {
  open();
  int i = 0;
  engine.conditionTrue = [&](const std::string& text) { return text == "$i == 500" && i == 500; };
  stopAt(1, "SETB 1A2B 3\nBRKC 3 - $i == 500\nGO\n");
  int stopsAt = 0;
  for (i = 1; i <= 1000; ++i) {
    if (stops(3)) stopsAt = stopsAt ? -1 : i;
  }
  EXPECT_EQ(stopsAt, 500);
  EXPECT_EQ(engine.compiles, 1);
  EXPECT_EQ(engine.tests, 1000);
}

TEST_F(DebuggerTest, AComparisonWithAnIntegerIsDecidedWithoutTheEvaluator) {
  open();
  engine.conditionTrue = [](const std::string&) { return true; };
  stopAt(1, "SETB 1A2B 3\nBRKC 3 - $i == 500\nGO\n");
  engine.integers["i"] = 499;
  EXPECT_FALSE(stops(3));
  engine.integers["i"] = 500;
  EXPECT_TRUE(stops(3));
  EXPECT_EQ(engine.compiles + engine.tests, 0);
  // Not an integer (a string, unset): the engine evaluates it.
  engine.integers.clear();
  EXPECT_TRUE(stops(3));
  EXPECT_EQ(engine.tests, 1);
}

TEST_F(DebuggerTest, HitCountsStopAtTheNthPassOrEveryNth) {
  const struct {
    const char* brkc;
    std::vector<int> stopping;  // of passes 1..10
  } cases[] = {
      {"BRKC 3 4 ", {4}},
      {"BRKC 3 *3 ", {3, 6, 9}},
      {"BRKC 3 - ", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},  // cleared: a plain breakpoint
      {"BRKC 3 *2 $odd", {3, 7}},                      // passes count where the condition holds (1, 3, 5 ...)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.brkc);
    TableEngine engine2;
    ManualWatch watch2;
    PeerSocket peer2;
    Monitor m(engine2, watch2);
    LineFrontEnd mLines(m);
    mLines.reset(peer2.takeMonitorEnd());
    int pass = 0;
    engine2.conditionTrue = [&](const std::string&) { return pass % 2 == 1; };
    peer2.send(std::string("FAST 1 -\nSETB 1A2B 3\n") + c.brkc + "\nGO\n");
    ASSERT_EQ(m.enterFile(scripts().main, kKey), Outcome::Continue);
    m.moveTo(StepStatus::Stopped);
    ASSERT_EQ(mLines.commandLoop(), Outcome::Continue);
    std::vector<int> stopping;
    for (pass = 1; pass <= 10; ++pass) {
      if (m.passes(3)) continue;
      peer2.send("GO\n");
      mLines.connection().flush();
      peer2.lines();
      ASSERT_EQ(m.statement(3), Outcome::Continue);
      mLines.connection().flush();
      for (const std::string& l : peer2.lines()) {
        if (l == "STMT 3") stopping.push_back(pass);
      }
    }
    EXPECT_EQ(stopping, c.stopping);
  }
}

TEST_F(DebuggerTest, SameSettingsAgainKeepTheCountNewOnesStartAgain) {
  open();
  stopAt(1, "SETB 1A2B 3\nBRKC 3 3 \nGO\n");
  EXPECT_FALSE(stops(3));
  EXPECT_FALSE(stops(3));
  peer.send("SETB 1A2B 3\nBRKC 3 3 \n");  // the IDE sends a file's breakpoints again
  protocol.obey(LineFrontEnd::When::Running);
  protocol.obey(LineFrontEnd::When::Running);
  EXPECT_TRUE(stops(3));         // the third pass
  stopAt(1, "BRKC 3 2 \nGO\n");  // changed: counted from the start
  EXPECT_FALSE(stops(3));
  EXPECT_TRUE(stops(3));
}

TEST_F(DebuggerTest, AConditionThatDoesNotCompileOrThrowsStopsAndSaysSo) {
  open();
  engine.broken = {"$i ==="};
  engine.throwing = {"f()"};
  stopAt(1, "SETB 1A2B 3 4\nBRKC 3 - $i ===\nBRKC 4 - f()\nGO\n");
  peer.send("GO\n");
  ASSERT_EQ(monitor.statement(3), Outcome::Continue);
  Lines stop = sent();
  ASSERT_GE(stop.size(), 3u);
  EXPECT_EQ(stop[0], "STMT 3");
  EXPECT_EQ(stop[2], "CNDF 3 The condition $i === does not compile: syntax error");
  peer.send("GO\n");
  ASSERT_EQ(monitor.statement(4), Outcome::Continue);
  stop = sent();
  ASSERT_GE(stop.size(), 3u);
  EXPECT_EQ(stop[2], "CNDF 4 The condition f() threw Exception: no");
  // A later stop carries no message.
  stop = stopAt(9, "GO\n");
  EXPECT_EQ(stop[2].rfind("FRAM ", 0), 0u);
}

TEST_F(DebuggerTest, AConditionBelongsToItsFilesBreakpoint) {
  open();
  engine.conditionTrue = [](const std::string&) { return false; };
  stopAt(1, "SETB 1A2B 3\nBRKC 3 - $never\nGO\n");
  EXPECT_FALSE(stops(3));
  // In another file, line 3 is a plain breakpoint: the stop there announces
  // that file and takes the IDE's answer as its breakpoints.
  peer.send("BRKF 3 " + scripts().lib + "\n");
  protocol.obey(LineFrontEnd::When::Running);
  peer.send("SETB 5 3\nGO\n");
  ASSERT_EQ(monitor.onStatement(scripts().lib, 5, true, 3), Outcome::Continue);
  const Lines stop = sent();
  ASSERT_GE(stop.size(), 3u);
  EXPECT_EQ(stop[0], "FILE 5 " + scripts().lib);
  EXPECT_EQ(stop[2], "STMT 3");
}

}  // namespace
}  // namespace vantrel
