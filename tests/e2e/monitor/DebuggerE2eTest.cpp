// The debugger of the fast path inside the real interpreter: the call stack
// at a stop (across files, in a closure, a method, a generator and a fiber,
// and cut in a deep recursion), a frame's variables, step out, run to a
// line, and breakpoint conditions and hit counts.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "IdePeer.h"

namespace vantrel::e2e {
namespace {

using Lines = std::vector<std::string>;

class DebuggerE2E : public ::testing::Test {
 protected:
  // Starts the script with the fast path opened; the first exchange is
  // answered with the script's breakpoints and conditions.
  void begin(const std::string& script, const std::vector<std::string>& phpArgs = {},
             const std::vector<std::string>& env = {}) {
    peer.start(scriptPath(script), phpArgs, env);
    ASSERT_TRUE(peer.accept()) << peer.errors();
    ASSERT_EQ(peer.line().rfind("HELO ", 0), 0u);
    peer.send("FAST 1 -");
    const std::string file = peer.line();  // sets the key
    ASSERT_EQ(file, "FILE " + peer.key + " " + scriptPath(script));
    ASSERT_EQ(peer.line(), "REDY");
    ASSERT_EQ(peer.line(), "FAST 1 - -");
    answer();
  }

  // The lines of the next stop up to its REDY, every FILE exchange on the
  // way answered with that file's breakpoints.
  Lines stop() {
    Lines out;
    for (;;) {
      std::string l = peer.line();
      if (l.rfind("FILE ", 0) == 0) {
        EXPECT_EQ(peer.line(), "REDY");
        answer();
        continue;
      }
      out.push_back(l);
      if (l == "REDY" || l == "<closed>" || l == "<timeout>") return out;
    }
  }

  // Obeys `command` and gives the next stop's line and frames.
  struct Stop {
    int line = 0;
    Lines frames;  // FRAM and OMIT lines
    Lines all;
  };
  Stop obey(const std::string& command) {
    peer.send(command);
    Stop s;
    s.all = stop();
    if (!s.all.empty() && s.all[0].rfind("STMT ", 0) == 0) s.line = std::stoi(s.all[0].substr(5));
    for (const std::string& l : s.all) {
      if (l.rfind("FRAM ", 0) == 0 || l.rfind("OMIT ", 0) == 0) s.frames.push_back(l);
    }
    return s;
  }

  // Runs to the end: the output, and exit status 0.
  void expectEnd(const std::string& output) {
    peer.send("GO");
    for (std::string l = peer.line(); l != "<closed>"; l = peer.line()) {
      ASSERT_EQ(l.rfind("FILE ", 0), 0u) << l;
      EXPECT_EQ(peer.line(), "REDY");
      answer();
    }
    EXPECT_EQ(peer.wait(), 0) << peer.errors();
    EXPECT_EQ(peer.output(), output);
  }

  void answer() {
    const std::string name = peer.path.substr(peer.path.rfind('/') + 1);
    peer.setb(breakpoints[name]);
    for (const std::string& c : conditions[name]) peer.send(c);
  }

  static std::string lib() { return scriptPath("debugger_lib.php"); }
  static std::string main() { return scriptPath("debugger.php"); }
  static std::string frame(int line, const std::string& function, const std::string& file) {
    return "FRAM " + std::to_string(line) + " " + function + " " + file;
  }

  IdePeer peer;
  std::map<std::string, std::string> breakpoints;  // SETB lines per script name
  std::map<std::string, Lines> conditions;         // BRKC lines per script name
  static constexpr const char* kOutput = "r=10 m=7 k=12\n";
};

TEST_F(DebuggerE2E, TheStackThreeCallsDeepAcrossTwoFilesAndAnOuterFramesLocals) {
  begin("debugger.php");
  ASSERT_EQ(stop()[0], "STMT 2");
  Stop s = obey("RUNT 3 " + lib());
  EXPECT_EQ(s.line, 3);
  EXPECT_EQ(s.frames, Lines({frame(3, "inner", lib()), frame(14, "middle", lib()), frame(4, "outer", main()),
                             frame(7, "{main}", main())}));
  peer.send("FRMV 2");  // outer()
  EXPECT_EQ(peer.until("REDY"), Lines({"FRMV 2", "LOCL - $a 3", "THIS - $this ", "ENDF", "REDY"}));
  peer.send("FRMV 1");  // middle()
  EXPECT_EQ(peer.until("REDY"), Lines({"FRMV 1", "LOCL - $x 3", "THIS - $this ", "ENDF", "REDY"}));
  // Evaluations are the stopped frame's again.
  peer.send("SETW $x");
  EXPECT_EQ(peer.until("REDY"), Lines({"WTCH - $x 6", "ENDW", "REDY"}));
  expectEnd(kOutput);
}

TEST_F(DebuggerE2E, TheStackInAMethodAClosureAGeneratorAndAFiber) {
  begin("debugger.php");
  ASSERT_EQ(stop()[0], "STMT 2");
  const struct {
    std::string command;
    Lines frames;
  } cases[] = {
      {"RUNT 9 " + lib(), {frame(9, "Counter::bump", lib()), frame(9, "{main}", main())}},
      {"RUNT 11 " + main(), {frame(11, "{closure}", main()), frame(13, "{main}", main())}},
      {"RUNT 15 " + main(), {frame(15, "gen", main()), frame(18, "{main}", main())}},
      {"RUNT 22 " + main(), {frame(22, "{closure}", main()), frame(25, "{main}", main())}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(obey(c.command).frames, c.frames);
  }
  expectEnd(kOutput);
}

TEST_F(DebuggerE2E, StepOutStopsAtTheCallersNextStatement) {
  begin("debugger.php");
  ASSERT_EQ(stop()[0], "STMT 2");
  const struct {
    std::string command;
    int line;
    std::string function;  // of the innermost frame
  } steps[] = {
      {"RUNT 3 " + lib(), 3, "inner"},
      {"RETN", 15, "middle"},  // out of a function
      {"RETN", 5, "outer"},    // ... into the caller in the other file
      {"RUNT 9 " + lib(), 9, "Counter::bump"},
      {"RETN", 10, "{main}"},  // out of a method called from the other file
      {"RUNT 15 " + main(), 15, "gen"},
      {"RETN", 19, "{main}"},  // out of a generator body: the loop that resumed it
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.command);
    const Stop stop = obey(s.command);
    EXPECT_EQ(stop.line, s.line);
    ASSERT_FALSE(stop.frames.empty());
    EXPECT_EQ(stop.frames[0].rfind("FRAM " + std::to_string(s.line) + " " + s.function + " ", 0), 0u)
        << stop.frames[0];
  }
  expectEnd(kOutput);
}

TEST_F(DebuggerE2E, StepOutOfTheTopLevelRunsLikeGo) {
  breakpoints["debugger.php"] = "19";
  begin("debugger.php");
  ASSERT_EQ(stop()[0], "STMT 2");
  EXPECT_EQ(obey("RETN").line, 19);  // a breakpoint on the way still stops
  breakpoints["debugger.php"] = "";
  peer.setb();
  peer.send("RETN");
  for (std::string l = peer.line(); l != "<closed>"; l = peer.line()) {
    ASSERT_EQ(l.rfind("FILE ", 0), 0u) << l;
    EXPECT_EQ(peer.line(), "REDY");
    answer();
  }
  EXPECT_EQ(peer.wait(), 0);
  EXPECT_EQ(peer.output(), kOutput);
}

TEST_F(DebuggerE2E, RunToALineStopsAtBreakpointsOnTheWayAndOnlyOnce) {
  breakpoints["debugger.php"] = "8";
  begin("debugger.php");
  ASSERT_EQ(stop()[0], "STMT 2");
  EXPECT_EQ(obey("RUNT 9 " + lib()).line, 8);  // the breakpoint comes first ...
  expectEnd(kOutput);                          // ... and the target is forgotten
}

TEST_F(DebuggerE2E, AConditionInAHotLoopStopsOnceAtItsIteration) {
  breakpoints["hot_loop.php"] = "4";
  conditions["hot_loop.php"] = {"BRKC 4 - $i == 54321"};
  begin("hot_loop.php");
  ASSERT_EQ(stop()[0], "STMT 2");
  EXPECT_EQ(obey("GO").line, 4);
  peer.send("SETW $i");
  EXPECT_EQ(peer.until("REDY"), Lines({"WTCH - $i 54321", "ENDW", "REDY"}));
  expectEnd("total=5000050000\n");
}

struct HitCase {
  const char* brkc;
  std::vector<std::string> iterations;  // of the first stops
};

class HitCountE2E : public DebuggerE2E, public ::testing::WithParamInterface<HitCase> {};

TEST_P(HitCountE2E, StopsAtTheNthPassOrEveryNth) {
  breakpoints["hot_loop.php"] = "4";
  conditions["hot_loop.php"] = {GetParam().brkc};
  begin("hot_loop.php");
  ASSERT_EQ(stop()[0], "STMT 2");
  for (const std::string& i : GetParam().iterations) {
    EXPECT_EQ(obey("GO").line, 4);
    peer.send("SETW $i");
    EXPECT_EQ(peer.until("REDY"), Lines({"WTCH - $i " + i, "ENDW", "REDY"}));
  }
  peer.send("STOP");
  EXPECT_TRUE(peer.closes());
}

INSTANTIATE_TEST_SUITE_P(Passes, HitCountE2E,
                         ::testing::Values(HitCase{"BRKC 4 3 ", {"3"}},
                                           HitCase{"BRKC 4 *25000 ", {"25000", "50000", "75000", "100000"}},
                                           // every second pass where the condition holds
                                           HitCase{"BRKC 4 *2 $i % 3 == 0", {"6", "12"}}));

TEST_F(DebuggerE2E, AConditionThatDoesNotCompileOrThrowsStopsAndSaysSo) {
  breakpoints["hot_loop.php"] = "4";
  conditions["hot_loop.php"] = {"BRKC 4 - $i ==="};
  begin("hot_loop.php");
  ASSERT_EQ(stop()[0], "STMT 2");
  Stop s = obey("GO");
  EXPECT_EQ(s.line, 4);
  ASSERT_GE(s.all.size(), 3u);
  EXPECT_EQ(s.all[2].rfind("CNDF 4 The condition $i === does not compile: syntax error", 0), 0u) << s.all[2];
  peer.send("BRKC 4 - intdiv($i, 0) > 1");
  s = obey("GO");
  EXPECT_EQ(s.line, 4);
  ASSERT_GE(s.all.size(), 3u);
  EXPECT_EQ(s.all[2], "CNDF 4 The condition intdiv($i, 0) > 1 threw DivisionByZeroError: Division by zero");
  peer.send("SETW $i");  // the stop is where the condition failed
  EXPECT_EQ(peer.until("REDY"), Lines({"WTCH - $i 2", "ENDW", "REDY"}));
  peer.send("STOP");
  EXPECT_TRUE(peer.closes());
}

// What a condition may meet and do, on conditions.php: values of every
// kind in $v, a trait's method called on two classes (line 4, self:: there
// is each class's), output, errors, a throw, an assignment and a condition
// that never ends. Each stop is "<watched value>", followed by " CNDF
// <message>" when the condition failed there.
struct ConditionCase {
  const char* name;
  int line;
  const char* condition;
  std::vector<std::string> stops;
  const char* output;        // the script's, run to its end; null: stopped after the stops
  const char* limit = "5";   // vantrel.eval_timeout
  bool opcodeCache = false;  // with the opcode cache on
};

class ConditionE2E : public DebuggerE2E, public ::testing::WithParamInterface<ConditionCase> {};

TEST_P(ConditionE2E, StopsWhereItHoldsAndNothingOfItReachesTheScript) {
  const ConditionCase& c = GetParam();
  const std::string watched = c.line == 4 ? "$n" : "$i";
  breakpoints["conditions.php"] = std::to_string(c.line);
  conditions["conditions.php"] = {"BRKC " + std::to_string(c.line) + " - " + c.condition};
  std::vector<std::string> args = {"-d", "display_errors=1",
                                   "-d", "error_reporting=-1",
                                   "-d", std::string("vantrel.eval_timeout=") + c.limit};
  if (c.opcodeCache) {
    args.insert(args.end(), {"-d", "zend_extension=opcache.so", "-d", "opcache.enable_cli=1", "-d",
                             "opcache.file_update_protection=0"});
  }
  begin("conditions.php", args);
  ASSERT_EQ(stop()[0], "STMT 9");  // the first statement
  for (const std::string& expected : c.stops) {
    const Stop s = obey("GO");
    ASSERT_EQ(s.line, c.line) << expected;
    std::string seen;
    for (const std::string& l : s.all) {
      if (l.rfind("CNDF ", 0) == 0) seen = " " + l;
    }
    peer.send("SETW " + watched);
    const Lines value = peer.until("REDY");
    ASSERT_FALSE(value.empty());
    EXPECT_EQ(value[0].substr(0, std::string("WTCH - ").size() + watched.size() + 1),
              "WTCH - " + watched + " ");
    seen = value[0].substr(std::string("WTCH - ").size() + watched.size() + 1) + seen;
    EXPECT_EQ(seen, expected);
  }
  if (c.output) {
    expectEnd(c.output);
  } else {
    peer.send("STOP");
    EXPECT_TRUE(peer.closes());
  }
}

const char kEnds[] = "sum=7878 hits=0\n";
const char kEndless[] = "(function () { while (true) {} })()";

INSTANTIATE_TEST_SUITE_P(
    Conditions, ConditionE2E,
    ::testing::Values(
        ConditionCase{"Arithmetic", 16, "$i + 1 == 5", {"4"}, kEnds},
        ConditionCase{"LooseComparisonOfEveryKind", 16, "$v == 7", {"1", "2", "6", "7", "8", "12"}, kEnds},
        ConditionCase{"StrictComparison", 16, "$v === 7", {"6", "12"}, kEnds},
        ConditionCase{
            "ArithmeticOnStringsAndAnArray",
            16,
            "$v + 1 == 8",
            {"1", "2",
             "4 CNDF 16 The condition $v + 1 == 8 threw TypeError: Unsupported operand types: string + int",
             "5 CNDF 16 The condition $v + 1 == 8 threw TypeError: Unsupported operand types: array + int",
             "6", "7", "8",
             "10 CNDF 16 The condition $v + 1 == 8 threw TypeError: Unsupported operand types: string + int",
             "11 CNDF 16 The condition $v + 1 == 8 threw TypeError: Unsupported operand types: array + int",
             "12"},
            kEnds},
        ConditionCase{"LogicTypeChecksAndIsset",
                      16,
                      "is_int($v) && isset($hits) && ($i > 6 || empty($sum))",
                      {"12"},
                      kEnds},
        ConditionCase{"Output", 16, "(print \"leak\") && $i == 3", {"3"}, kEnds},
        ConditionCase{"Warnings", 16, "$v->x === null && $i == 9", {"9"}, kEnds},
        ConditionCase{"Throws",
                      16,
                      "$i == 2 && throw new RuntimeException(\"no\")",
                      {"2 CNDF 16 The condition $i == 2 && throw new RuntimeException(\"no\") threw "
                       "RuntimeException: no"},
                      kEnds},
        // The assignment stays, as it would in the script's own if.
        ConditionCase{"Assigns", 16, "++$hits == 3", {"3"}, "sum=7878 hits=12\n"},
        ConditionCase{"SelfIsEachClasssOwn", 4, "self::WEIGHT == 100 && $n == 2", {"2"}, kEnds},
        ConditionCase{"PlainInAMethodOfTwoClasses", 4, "$n * 2 == 6", {"3", "3"}, kEnds},
        ConditionCase{"QuickInAMethodOfTwoClasses", 4, "$n == 5", {"5", "5"}, kEnds},
        ConditionCase{"QuickWithTheOpcodeCache", 4, "$n == 5", {"5", "5"}, kEnds, "5", true},
        ConditionCase{"PlainWithTheOpcodeCache", 16, "$i + 1 == 5", {"4"}, kEnds, "5", true},
        ConditionCase{
            "NeverEnds",
            16,
            kEndless,
            {std::string("1 CNDF 16 The condition ") + kEndless + " was abandoned: Timed out after 0.2 s"},
            nullptr,
            "0.2"}),
    [](const ::testing::TestParamInfo<ConditionCase>& param) { return std::string(param.param.name); });

// A STOP that comes while a condition runs ends the script there.
TEST_F(DebuggerE2E, AStopDuringAConditionEndsTheScript) {
  breakpoints["conditions.php"] = "16";
  conditions["conditions.php"] = {std::string("BRKC 16 - ") + kEndless};
  begin("conditions.php", {"-d", "vantrel.eval_timeout=600"});
  ASSERT_EQ(stop()[0], "STMT 9");  // the first statement
  peer.send("GO");
  peer.send("STOP");
  EXPECT_TRUE(peer.closes());
  EXPECT_NE(peer.wait(), -1);
  EXPECT_EQ(peer.output(), "");
}

// Under valgrind, the engine's allocator off so that every block is the C
// library's: conditions decided every way (a quick stub in a method of two
// classes, a plain decision, a test in a frame of its own that assigns and
// throws, one on the frame's symbols cut short by the time limit) touch
// nothing invalid and leak nothing.
TEST_F(DebuggerE2E, ConditionsAreCleanUnderValgrind) {
  peer.launcher = valgrindLauncher();
  if (peer.launcher.empty()) GTEST_SKIP() << "valgrind is not installed";
  breakpoints["conditions.php"] = "4 15 16";
  conditions["conditions.php"] = {"BRKC 4 - $n == 5",
                                  std::string("BRKC 15 - $nowhere ?? ($i == 11 && ") + kEndless + ")",
                                  "BRKC 16 - ++$hits == 3 || $v + 1 == 8"};
  begin("conditions.php", {"-d", "vantrel.eval_timeout=2"}, {"USE_ZEND_ALLOC=0"});
  ASSERT_EQ(stop()[0], "STMT 9");
  int stops = 0;
  for (; stops < 100; ++stops) {
    peer.send("GO");
    const Lines block = stop();
    if (block.empty() || block[0].rfind("STMT ", 0) != 0) break;
  }
  EXPECT_GT(stops, 0);
  EXPECT_EQ(peer.wait(), 0) << peer.errors();
  EXPECT_EQ(peer.errors(), "");
  EXPECT_EQ(peer.output(), "sum=7878 hits=12\n");
}

TEST_F(DebuggerE2E, ADeepRecursionSendsABoundedStack) {
  begin("recursion.php");
  ASSERT_EQ(stop()[0], "STMT 8");
  const Stop s = obey("RUNT 4 " + scriptPath("recursion.php"));
  ASSERT_EQ(s.frames.size(), 101u);
  EXPECT_EQ(s.frames[0], "FRAM 4 down " + scriptPath("recursion.php"));
  EXPECT_EQ(s.frames[1], "FRAM 6 down " + scriptPath("recursion.php"));
  EXPECT_EQ(s.frames[100], "OMIT 9902");  // 10001 calls of down() and the top level
  expectEnd("10000\n");
}

}  // namespace
}  // namespace vantrel::e2e
