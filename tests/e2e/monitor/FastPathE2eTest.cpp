// The fast path on the real interpreter: a peer that offers FAST, sends
// breakpoints by path, and sees FILE only at stops in another file and
// before errors raised in one.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "IdePeer.h"
#include "Lines.h"
#include "Protocol.h"

namespace vantrel::e2e {
namespace {

using Lines = std::vector<std::string>;

class FastPathE2E : public ::testing::Test {
 protected:
  // Starts the script, offers FAST at once after HELO, and takes the first
  // FILE, REDY and the monitor's FAST answer; the FILE is not answered yet.
  // Version 1 unless told: these tests read whole report blocks (the later
  // versions' pages and changed-only blocks have tests of their own).
  void begin(const std::string& script, const std::vector<std::string>& phpArgs = {}, int version = 1) {
    peer.start(scriptPath(script), phpArgs);
    ASSERT_TRUE(peer.accept()) << peer.errors();
    ASSERT_EQ(peer.line().rfind("HELO ", 0), 0u);
    peer.send("FAST " + std::to_string(version) + " -");
    expectFile(script);
    ASSERT_EQ(peer.line(), "FAST " + std::to_string(version) + " - -");
  }

  void expectFile(const std::string& script) {
    const std::string l = peer.line();  // sets peer.key
    EXPECT_EQ(l, "FILE " + peer.key + " " + scriptPath(script));
    EXPECT_EQ(peer.line(), "REDY");
  }

  void brkf(const std::vector<std::int32_t>& lines, const std::string& script) {
    peer.send(proto::brkfLine(lines, scriptPath(script)));
  }

  // The line of the stop that ends the report block read now.
  int stopLine() {
    const std::string l = peer.line();
    EXPECT_EQ(l.rfind("STMT ", 0), 0u) << l;
    peer.until("REDY");
    return l.rfind("STMT ", 0) == 0 ? std::stoi(l.substr(5)) : -1;
  }

  // A stop in another file: FILE and REDY, answered with SETB, then the stop.
  int stopInFile(const std::string& script, const std::string& lines = "") {
    expectFile(script);
    peer.setb(lines);
    return stopLine();
  }

  void expectEnd(const std::string& output) {
    EXPECT_TRUE(peer.closes());
    EXPECT_EQ(peer.wait(), 0) << peer.errors();
    EXPECT_EQ(peer.output(), output);
  }

  // Waits until the script has written `text`: it runs past that point.
  void awaitOutput(const std::string& text) {
    for (int i = 0; i < 2000 && peer.output() != text; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(peer.output(), text);
  }

  IdePeer peer;
};

TEST_F(FastPathE2E, BreakpointsInTwoFilesStopWithoutAnExchangeInBetween) {
  begin("fast_main.php");
  brkf({3}, "fast_lib.php");  // before the library is included
  peer.setb("5");
  EXPECT_EQ(stopLine(), 2);
  peer.send("GO");
  EXPECT_EQ(stopInFile("fast_lib.php", "3"), 3);
  const std::string libKey = peer.key;
  peer.send("GO");
  EXPECT_EQ(stopInFile("fast_main.php", "5"), 5);  // back in main: announced again
  peer.send("GO");
  EXPECT_EQ(stopInFile("fast_lib.php", "3"), 3);
  EXPECT_EQ(peer.key, libKey);
  peer.send("GO");
  expectEnd("z=6\n");
}

TEST_F(FastPathE2E, ABreakpointSentWhileTheScriptRunsStopsIt) {
  begin("fast_loop.php");
  peer.setb();
  EXPECT_EQ(stopLine(), 2);
  peer.send("GO");
  awaitOutput("loop\n");
  brkf({4}, "fast_lib.php");
  EXPECT_EQ(stopInFile("fast_lib.php", "4"), 4);
  peer.send("SETW $s > 0");
  EXPECT_EQ(peer.until("REDY"), Lines({"WTCH - \"$s > 0\" 1", "ENDW", "REDY"}));
  brkf({}, "fast_lib.php");  // removed while it stands: GO runs on
  peer.send("GO");
  peer.send("STOP");  // read while the loop runs
  EXPECT_TRUE(peer.closes());
  EXPECT_EQ(peer.wait(), 0);
  EXPECT_EQ(peer.output(), "loop\n");
}

// Where the original conversation answers a failed evaluation with its
// value, the fast path from the version that has it says why it failed
// (WTCF); a value that is null without an error, or whose error is
// silenced, stays as it is.
TEST_F(FastPathE2E, AWatchThatFailsInThisFrameSaysWhy) {
  begin("fast_main.php", {"-d", "vantrel.eval_timeout=0.5"}, proto::kWatchFailuresVersion);
  brkf({3}, "fast_lib.php");
  peer.setb();
  EXPECT_EQ(stopLine(), 2);
  peer.send("GO");
  EXPECT_EQ(stopInFile("fast_lib.php"), 3);  // in lib_add(1, 2)
  const struct {
    std::string expression;
    bool failed;         // answered with WTCF
    std::string answer;  // its message, else the WTCH line's value field
  } cases[] = {
      {"$a", false, "1"},
      {"$x", true, "Warning: Undefined variable $x"},  // the caller's, not this frame's
      {"@$x", false, std::string(proto::kNullText)},
      {"null", false, std::string(proto::kNullText)},
      {"[1][5]", true, "Warning: Undefined array key 5"},
      {"$this->v", true, "Error: Using $this when not in object context"},
      {"intdiv(1, 0)", true, "DivisionByZeroError: Division by zero"},
      {"lib_add()", true,
       "ArgumentCountError: Too few arguments to function lib_add(), 0 passed in debugger SendVar on line 1 "
       "and exactly 2 expected"},
      {"(function () { while (true) {} })()", true, "Timed out after 0.5 s"},
      {"$a +", false, "Parse error"},
  };
  for (const auto& c : cases) {
    peer.send("SETW " + c.expression);
    const Lines answer = peer.until("REDY");
    ASSERT_EQ(answer.size(), 3u) << c.expression;
    const std::string expected = c.failed ? proto::watchFailedLine(c.expression, c.answer)
                                          : "WTCH - " + proto::answerField(c.expression) + " " + c.answer;
    EXPECT_EQ(answer[0], expected) << c.expression;
  }
  // A fatal error ends the evaluation alone and is the answer.
  peer.send("SETW (function () { function lib_add() {} })()");
  const Lines answer = peer.until("REDY");
  ASSERT_EQ(answer.size(), 3u);
  EXPECT_EQ(answer[0].rfind("WTCF ", 0), 0u) << answer[0];
  // PHP 8.4 says "Cannot redeclare function lib_add()", 8.2 "Cannot redeclare lib_add()".
  EXPECT_NE(answer[0].find(" Fatal error: Cannot redeclare "), std::string::npos) << answer[0];
  EXPECT_NE(answer[0].find("lib_add()"), std::string::npos) << answer[0];
  peer.send("GO");
  peer.until("REDY");
  peer.send("GO");
  expectEnd("z=6\n");
}

// A peer of an earlier version gets the value, as before WTCF.
TEST_F(FastPathE2E, AWatchThatFailsIsAValueBeforeTheVersionThatSaysWhy) {
  begin("fast_main.php", {}, proto::kWatchFailuresVersion - 1);
  brkf({3}, "fast_lib.php");
  peer.setb();
  EXPECT_EQ(stopLine(), 2);
  peer.send("GO");
  EXPECT_EQ(stopInFile("fast_lib.php"), 3);
  peer.send("SETW $x");
  const Lines answer = peer.until("REDY");
  ASSERT_EQ(answer.size(), 3u);
  EXPECT_EQ(answer[0], "WTCH - $x " + std::string(proto::kNullText));
  peer.send("GO");
  peer.until("REDY");
  peer.send("GO");
  expectEnd("z=6\n");
}

TEST_F(FastPathE2E, StepIntoAnotherFileAndOverCallsAcrossFiles) {
  begin("fast_main.php");
  peer.setb("4");
  EXPECT_EQ(stopLine(), 2);
  peer.send("GO");
  EXPECT_EQ(stopLine(), 4);  // $y = lib_add($x, 2)
  peer.send("STEP");
  EXPECT_EQ(stopInFile("fast_lib.php"), 3);
  peer.send("OVER");
  EXPECT_EQ(stopLine(), 4);  // the same file: no FILE
  peer.send("OVER");         // off the end of lib_add: the caller's next statement
  EXPECT_EQ(stopInFile("fast_main.php", "4"), 5);
  peer.send("OVER");  // across the call into the library: no exchange
  EXPECT_EQ(stopLine(), 6);
  peer.send("GO");
  expectEnd("z=6\n");
}

TEST_F(FastPathE2E, StopEndsALoopWithoutStatements) {
  begin("fast_spin.php");
  peer.setb();
  EXPECT_EQ(stopLine(), 2);
  peer.send("GO");
  // In the loop, which has no statement marker: only the engine's
  // interrupt reads the STOP.
  awaitOutput("spin\n");
  peer.send("STOP");
  EXPECT_TRUE(peer.closes());
  EXPECT_EQ(peer.wait(), 0);
  EXPECT_EQ(peer.output(), "spin\n");
}

TEST_F(FastPathE2E, StopEndsAnEvaluationThatNeverReturns) {
  begin("fast_main.php");
  peer.setb();
  EXPECT_EQ(stopLine(), 2);
  peer.send("SETW (function () { while (true) {} })()");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // it runs by now
  peer.send("STOP");
  EXPECT_TRUE(peer.closes());
  EXPECT_EQ(peer.wait(), 0);
  EXPECT_EQ(peer.output(), "");
}

TEST_F(FastPathE2E, AFileIncludedTwiceStopsEachTimeAnnouncedOnce) {
  begin("fast_twice.php");
  brkf({2}, "fast_inc.php");
  peer.setb();
  EXPECT_EQ(stopLine(), 2);
  peer.send("GO");
  EXPECT_EQ(stopInFile("fast_inc.php", "2"), 2);
  peer.send("GO");
  EXPECT_EQ(stopLine(), 2);  // compiled again, the same file
  peer.send("GO");
  expectEnd("n=2\n");
}

TEST_F(FastPathE2E, AClosureAGeneratorAndAFiberOfAnotherFileStop) {
  begin("fast_kinds.php");
  brkf({4, 8, 13}, "fast_kinds_lib.php");
  peer.setb();
  EXPECT_EQ(stopLine(), 2);
  peer.send("GO");
  EXPECT_EQ(stopInFile("fast_kinds_lib.php", "4 8 13"), 4);  // the closure's body
  peer.send("GO");
  EXPECT_EQ(stopLine(), 8);  // the generator's body
  peer.send("GO");
  EXPECT_EQ(stopLine(), 13);  // the fiber's function
  peer.send("GO");
  expectEnd("8 3 5\n");
}

TEST_F(FastPathE2E, EvaldCodeIsSteppedAndAnnouncedAsItsOwnFile) {
  begin("fast_eval.php");
  peer.setb();
  EXPECT_EQ(stopLine(), 2);
  peer.send("STEP");
  EXPECT_EQ(stopLine(), 3);
  peer.send("STEP");
  const std::string file = peer.line();
  EXPECT_EQ(file, "FILE " + peer.key + " " + scriptPath("fast_eval.php") + "(3) : eval()'d code");
  EXPECT_EQ(peer.line(), "REDY");
  peer.setb();
  EXPECT_EQ(stopLine(), 1);
  peer.send("STEP");
  EXPECT_EQ(stopLine(), 2);
  peer.send("STEP");
  EXPECT_EQ(stopInFile("fast_eval.php"), 5);
  peer.send("GO");
  expectEnd("c=3\n");
}

TEST_F(FastPathE2E, WarningsInALibraryNameItsFileOnce) {
  begin("fast_warn.php", {"-d", "display_errors=0"});
  peer.setb();
  EXPECT_EQ(stopLine(), 2);
  const std::string mainKey = peer.key;
  peer.send("GO");
  const std::string file = peer.line();
  EXPECT_EQ(file, "FILE " + peer.key + " " + scriptPath("fast_warn_lib.php"));
  EXPECT_NE(peer.key, mainKey);
  EXPECT_EQ(peer.line(), "RERR 2 3 \"Undefined variable $missing\"");
  EXPECT_EQ(peer.line(), "RERR 2 3 \"Undefined variable $missing\"");  // the same file
  EXPECT_EQ(peer.line(), "FILE " + mainKey + " " + scriptPath("fast_warn.php"));
  EXPECT_EQ(peer.line(), "RERR 2 5 \"Undefined variable $nothing\"");
  expectEnd("v=1 w=1\n");
}

// The evaluations' limit holds in either conversation.
TEST(EvaluationLimitE2E, AnEndlessEvaluationIsAnsweredAsTimedOut) {
  IdePeer peer;
  peer.start(scriptPath("steps.php"), {"-d", "vantrel.eval_timeout=0.2"});
  ASSERT_TRUE(peer.accept()) << peer.errors();
  peer.until("REDY");  // HELO, FILE, REDY: the original conversation
  peer.setb();
  ASSERT_EQ(peer.until("REDY")[0], "STMT 2");
  const std::string endless = "(function () { while (true) {} })()";
  peer.send("SETW " + endless);
  EXPECT_EQ(peer.until("REDY"), Lines({"WTCH - \"" + endless + "\" Timed out after 0.2 s", "ENDW", "REDY"}));
  peer.send("STEP");  // the script's state is whole: it goes on
  EXPECT_EQ(peer.until("REDY")[0], "STMT 3");
  peer.send("SETW $greeting");
  EXPECT_EQ(peer.until("REDY"), Lines({"WTCH - $greeting \"hello world\"", "ENDW", "REDY"}));
  peer.send("GO");
  EXPECT_EQ(peer.line(), "<closed>");
  EXPECT_EQ(peer.wait(), 0);
  EXPECT_EQ(peer.output(), "hello world 8\n");
}

TEST(EvaluationLimitE2E, TimedOutEvaluationsLeaveNothingBehind) {
  IdePeer peer;
  peer.start(scriptPath("values.php"), {"-d", "vantrel.eval_timeout=0.02"});
  ASSERT_TRUE(peer.accept()) << peer.errors();
  peer.until("REDY");
  peer.setb("17");
  peer.until("REDY");
  peer.send("GO");
  ASSERT_EQ(peer.until("REDY")[0], "STMT 17");
  auto usage = [&] {
    peer.send("SETW memory_get_usage()");
    const Lines answer = peer.until("REDY");
    return std::stol(answer.at(0).substr(std::string("WTCH - memory_get_usage() ").size()));
  };
  auto timeOut = [&](int times) {
    for (int i = 0; i < times; ++i) {
      peer.send("SETW (function () { $a = [1, 2]; $s = str_repeat('x', 100); while (true) {} })()");
      EXPECT_NE(peer.until("REDY").at(0).find("Timed out after 0.02 s"), std::string::npos);
    }
  };
  timeOut(1);
  const long before = usage();
  timeOut(10);
  EXPECT_LT(usage() - before, 256);
  peer.send("GO");
  EXPECT_EQ(peer.line(), "<closed>");
  EXPECT_EQ(peer.wait(), 0);
  EXPECT_EQ(peer.output(), "result 42\n");
}

// Code of an evaluation that forks: its child ends at once and silently,
// so the rest of the script runs once (the script waits for its children
// and says how they ended).
struct ForkCase {
  const char* name;
  enum class By { Watch, Assignment, Condition } by;
};

class ForkInEvaluationE2E : public FastPathE2E, public ::testing::WithParamInterface<ForkCase> {};

TEST_P(ForkInEvaluationE2E, TheRestOfTheScriptRunsOnce) {
  begin("fork_eval.php");
  peer.setb();
  EXPECT_EQ(stopLine(), 2);
  switch (GetParam().by) {
    case ForkCase::By::Watch: {
      peer.send("SETW pcntl_fork()");
      const Lines answer = peer.until("REDY");
      ASSERT_EQ(answer.size(), 3u);
      EXPECT_EQ(answer[0].rfind("WTCH - pcntl_fork() ", 0), 0u) << answer[0];
      EXPECT_NE(answer[0], "WTCH - pcntl_fork() 0");  // the parent's answer, the child's pid
      break;
    }
    case ForkCase::By::Assignment: peer.send("SETV $child pcntl_fork()"); break;
    case ForkCase::By::Condition:
      brkf({3}, "fork_eval.php");
      peer.send(proto::conditionLine(3, {}, "pcntl_fork() > 0"));
      peer.send("GO");
      EXPECT_EQ(stopLine(), 3);  // the parent's pass: true
      break;
  }
  peer.send("GO");
  expectEnd("before\nafter 1\na child ended with 0\n");
}

INSTANTIATE_TEST_SUITE_P(Table, ForkInEvaluationE2E,
                         ::testing::Values(ForkCase{"AWatch", ForkCase::By::Watch},
                                           ForkCase{"AnAssignment", ForkCase::By::Assignment},
                                           ForkCase{"ABreakpointsCondition", ForkCase::By::Condition}),
                         [](const ::testing::TestParamInfo<ForkCase>& param) { return param.param.name; });

}  // namespace
}  // namespace vantrel::e2e
