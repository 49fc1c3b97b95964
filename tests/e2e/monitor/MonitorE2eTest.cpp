// vantrel.so inside the real PHP interpreter, line by line against a peer
// in the IDE's place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>

#include "IdePeer.h"

namespace vantrel::e2e {
namespace {

using Lines = std::vector<std::string>;

// A report block: STMT line, BEGA, the given lines, ENDA, REDY.
Lines block(int line, const Lines& reports) {
  Lines out = {"STMT " + std::to_string(line), "BEGA"};
  out.insert(out.end(), reports.begin(), reports.end());
  out.push_back("ENDA");
  out.push_back("REDY");
  return out;
}

const std::string kNoThis = "THIS - $this ";

class MonitorE2E : public ::testing::Test {
 protected:
  // Starts the script and takes HELO and the first FILE and REDY.
  void begin(const std::string& script, const std::vector<std::string>& phpArgs = {},
             const std::vector<std::string>& env = {}) {
    peer.start(scriptPath(script), phpArgs, env);
    ASSERT_TRUE(peer.accept()) << peer.errors();
    ASSERT_EQ(peer.line(), "HELO localhost " + phpVersion() + " 0.9.1");
    expectFile(script);
  }

  void expectFile(const std::string& script) {
    std::string l = peer.line();
    EXPECT_EQ(l, "FILE " + peer.key + " " + scriptPath(script));
    EXPECT_FALSE(peer.key.empty());
    EXPECT_EQ(peer.line(), "REDY");
  }

  // The script ran to its end: connection closed, exit status 0.
  void expectEnd(const std::string& output) {
    EXPECT_TRUE(peer.closes());
    EXPECT_EQ(peer.wait(), 0) << peer.errors();
    EXPECT_EQ(peer.output(), output);
  }

  // Sends the commands and gives the line of the stop each one ends at;
  // "SETB KEY ..." sends breakpoints of the current file and waits for nothing.
  std::vector<int> stopLines(const std::vector<std::string>& commands) {
    std::vector<int> stops;
    for (const std::string& command : commands) {
      if (command.rfind("SETB KEY", 0) == 0) {
        peer.send("SETB " + peer.key + command.substr(8));
        continue;
      }
      peer.send(command);
      stops.push_back(std::stoi(peer.stop()[0].substr(5)));
    }
    return stops;
  }

  // Sets a breakpoint on `line`, passes the first statement's stop and
  // gives the block of the stop that follows (the breakpoint's, normally).
  Lines stopAtBreakpoint(const std::string& line) {
    peer.setb(line);
    peer.stop();
    peer.send("GO");
    return peer.stop();
  }

  IdePeer peer;
};

TEST_F(MonitorE2E, FirstStatementStopsAfterTheFileExchange) {
  begin("steps.php");
  peer.setb();
  EXPECT_EQ(peer.stop(), block(2, {"AUTO - $greeting ", kNoThis}));
  peer.send("STEP");
  EXPECT_EQ(peer.stop(), block(3, {"AUTO - $n ", "AUTO - $greeting \"hello world\"", kNoThis}));
  peer.send("GO");
  expectEnd("hello world 8\n");
}

TEST_F(MonitorE2E, StepIntoAFunctionReportsItsLocals) {
  begin("steps.php");
  peer.setb();
  peer.stop();
  peer.send("STEP");
  peer.stop();
  peer.send("STEP");
  EXPECT_EQ(peer.stop(), block(8, {"AUTO - $n 2", "AUTO - $m ", "AUTO - $n 2", kNoThis}));
  peer.send("STEP");
  EXPECT_EQ(peer.stop(), block(5, {"AUTO - $v 2", "AUTO - $r ", "AUTO - $v 2", "LOCL - $v 2", kNoThis}));
  peer.send("STEP");
  EXPECT_EQ(peer.stop(),
            block(6, {"AUTO - $r 4", "AUTO - $r 4", "AUTO - $v 2", "LOCL - $v 2", "LOCL - $r 4", kNoThis}));
  peer.send("STOP");
  EXPECT_TRUE(peer.closes());
  EXPECT_EQ(peer.wait(), 0);
  EXPECT_EQ(peer.output(), "");
}

TEST_F(MonitorE2E, OverPassesCallsAndLeavesAFunctionAtItsEnd) {
  begin("steps.php");
  peer.setb();
  peer.stop();
  peer.send("STEP");
  peer.stop();
  peer.send("STEP");
  peer.stop();  // line 8: $m = twice($n)
  peer.send("STEP");
  EXPECT_EQ(peer.stop()[0], "STMT 5");
  peer.send("OVER");
  EXPECT_EQ(peer.stop()[0], "STMT 6");
  peer.send("OVER");  // off the end of twice(): the caller's next statement
  EXPECT_EQ(peer.stop(), block(9, {"AUTO - $m 4", "AUTO - $m 4", "AUTO - $m 4", "AUTO - $n 2", kNoThis}));
  peer.send("OVER");  // across the call of twice()
  EXPECT_EQ(peer.stop()[0], "STMT 10");
  peer.send("GO");
  expectEnd("hello world 8\n");
}

TEST_F(MonitorE2E, OverStopsAtABreakpointInsideTheCall) {
  begin("steps.php");
  peer.setb();
  peer.stop();
  peer.send("STEP");
  peer.stop();
  peer.send("SETB " + peer.key + " 6");
  peer.send("OVER");  // line 3 calls nothing; line 8 next
  EXPECT_EQ(peer.stop()[0], "STMT 8");
  peer.send("OVER");
  EXPECT_EQ(peer.stop()[0], "STMT 6");
  peer.send("STOP");
  EXPECT_TRUE(peer.closes());
}

TEST_F(MonitorE2E, OverAcrossACallThatThrowsStopsInTheCatch) {
  begin("exceptions.php");
  peer.setb();
  EXPECT_EQ(peer.stop()[0], "STMT 9");
  peer.send("OVER");  // deeper() and fails() end by the exception, not by their returns
  EXPECT_EQ(peer.stop()[0], "STMT 11");
  peer.send("OVER");
  EXPECT_EQ(peer.stop()[0], "STMT 13");
  peer.send("GO");
  expectEnd("caught no 1\n");
}

// A generator's body runs when the loop resumes it, without a call: a step
// over passes it like a called function, and one inside it stays there.
TEST_F(MonitorE2E, OverTreatsAGeneratorBodyAsACall) {
  struct Case {
    const char* name;
    Lines commands;  // after the stop at line 8; then GO to the end
    std::vector<int> stops;
  };
  const Case cases[] = {
      {"over the loop", {"OVER", "OVER", "OVER", "OVER", "OVER"}, {9, 10, 10, 12, 13}},
      {"into the generator, then over",
       {"OVER", "STEP", "OVER", "OVER", "OVER", "OVER", "OVER"},
       {9, 3, 4, 10, 10, 12, 13}},
      // Resumed by an internal function, the body has no caller's statement
      // to stop at between its own.
      {"over inside an internal consumer",
       {"SETB KEY 12", "GO", "STEP", "OVER", "OVER", "OVER", "OVER", "OVER"},
       {12, 3, 4, 5, 6, 7, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    begin("generators.php");
    peer.setb();
    ASSERT_EQ(peer.stop()[0], "STMT 8");
    EXPECT_EQ(stopLines(c.commands), c.stops);
    peer.send("GO");
    expectEnd("sum 3 2\n");
  }
}

// A generator that delegates with yield from runs the inner generator's
// body below its own: a step over on the yield from passes that body.
TEST_F(MonitorE2E, OverPassesTheGeneratorAYieldFromDelegatesTo) {
  struct Case {
    const char* name;
    Lines commands;  // after the stop at line 11; then GO to the end
    std::vector<int> stops;
  };
  const Case cases[] = {
      {"over the yield from", {"SETB KEY 7", "GO", "OVER", "OVER", "OVER"}, {7, 12, 12, 14}},
      {"into the inner body, then over", {"SETB KEY 7", "GO", "STEP", "OVER", "OVER"}, {7, 3, 4, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    begin("yield_from.php");
    peer.setb();
    ASSERT_EQ(peer.stop()[0], "STMT 11");
    EXPECT_EQ(stopLines(c.commands), c.stops);
    peer.setb();
    peer.send("GO");
    expectEnd("done 3\n");
  }
}

// A fiber runs below the call that starts or resumes it; when it suspends,
// its resumer goes on as after a return.
TEST_F(MonitorE2E, OverTreatsAFiberAsACall) {
  struct Case {
    const char* name;
    Lines commands;  // after the stop at line 2; then GO to the end
    std::vector<int> stops;
  };
  const Case cases[] = {
      {"over start and resume", {"OVER", "OVER", "OVER", "OVER"}, {6, 7, 8, 9}},
      {"over the suspend inside the fiber", {"OVER", "STEP", "OVER", "OVER", "OVER"}, {6, 3, 7, 8, 9}},
      {"breakpoint inside the fiber",
       {"SETB KEY 4", "OVER", "OVER", "OVER", "OVER", "OVER"},
       {6, 7, 8, 4, 5}},  // 5: the closure's end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    begin("fibers.php");
    peer.setb();
    ASSERT_EQ(peer.stop()[0], "STMT 2");
    EXPECT_EQ(stopLines(c.commands), c.stops);
    peer.send("GO");
    expectEnd("got r\n");
  }
}

// What the engine calls on its own for a statement (an autoloader,
// __toString, __get, __destruct) runs deeper than the statement: a step
// over passes it, except at its breakpoints.
TEST_F(MonitorE2E, OverPassesWhatTheEngineCallsOnItsOwn) {
  struct Case {
    const char* name;
    Lines commands;  // after the stop at line 2; then GO to the end
    std::vector<int> stops;
  };
  const Case cases[] = {
      {"autoloader, __toString, __get, __destruct",
       {"OVER", "OVER", "OVER", "OVER", "OVER"},
       {18, 19, 20, 21, 22}},
      {"a breakpoint in __toString",
       {"SETB KEY 6", "OVER", "OVER", "OVER", "OVER", "OVER"},
       {18, 19, 6, 7, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    begin("over.php");
    peer.setb();
    ASSERT_EQ(peer.stop()[0], "STMT 2");
    EXPECT_EQ(stopLines(c.commands), c.stops);
    peer.send("GO");
    expectEnd("is lazy 7\n");
  }
}

// After the script's last statement the engine runs its shutdown functions
// and the destructors of what is left, with no caller: a step over from
// the script's code passes them too, except at their breakpoints.
TEST_F(MonitorE2E, OverFromTheLastStatementPassesTheShutdown) {
  for (const std::string breakpoints : {"26", "26 24"}) {
    SCOPED_TRACE(breakpoints);
    begin("over.php");
    peer.setb(breakpoints);
    ASSERT_EQ(peer.stop()[0], "STMT 2");
    peer.send("GO");
    ASSERT_EQ(peer.stop()[0], "STMT 26");
    peer.send("OVER");
    if (breakpoints == "26 24") {
      EXPECT_EQ(peer.stop()[0], "STMT 24");
      peer.send("GO");
    }
    expectEnd("is lazy 7\n");
  }
}

TEST_F(MonitorE2E, GoStopsAtBreakpointsAndRunsToTheEnd) {
  begin("steps.php");
  peer.setb("6");
  EXPECT_EQ(peer.stop()[0], "STMT 2");
  peer.send("GO");
  EXPECT_EQ(peer.stop(),
            block(6, {"AUTO - $r 4", "AUTO - $r 4", "AUTO - $v 2", "LOCL - $v 2", "LOCL - $r 4", kNoThis}));
  peer.send("GO");
  Lines second = peer.stop();
  ASSERT_GE(second.size(), 2u);
  EXPECT_EQ(second[0], "STMT 6");
  EXPECT_EQ(second[2], "AUTO - $r 8");
  peer.setb();  // no breakpoints: GO runs to the end
  peer.send("GO");
  expectEnd("hello world 8\n");
}

TEST_F(MonitorE2E, IncludeEnteredAndLeftWhileRunning) {
  begin("include_main.php");
  const std::string mainKey = peer.key;
  peer.setb("4");
  EXPECT_EQ(peer.stop(), block(2, {"AUTO - $before ", kNoThis}));
  peer.send("GO");
  expectFile("include_part.php");
  const std::string partKey = peer.key;
  EXPECT_NE(partKey, mainKey);
  peer.setb("4");                  // the part's own breakpoint, inside part()
  expectFile("include_main.php");  // left again, still running
  EXPECT_EQ(peer.key, mainKey);
  peer.setb("4");
  EXPECT_EQ(peer.stop(), block(4, {"AUTO - $after ", kNoThis}));
  peer.setb();
  peer.send("GO");  // part() is entered: a change of file while running
  expectFile("include_part.php");
  EXPECT_EQ(peer.key, partKey);
  peer.setb("4");
  EXPECT_EQ(peer.stop(), block(4, {"AUTO - $x 3", "AUTO - $x 3", "LOCL - $x 3", kNoThis}));
  peer.send("GO");
  expectFile("include_main.php");
  peer.setb();
  expectEnd("after=13\n");
}

TEST_F(MonitorE2E, OverPassesAnIncludedFileAfterItsFileExchange) {
  begin("include_main.php");
  peer.setb();
  EXPECT_EQ(peer.stop()[0], "STMT 2");
  peer.send("OVER");
  EXPECT_EQ(peer.stop()[0], "STMT 3");
  peer.send("OVER");
  expectFile("include_part.php");
  peer.setb();
  expectFile("include_main.php");
  peer.setb();
  EXPECT_EQ(peer.stop()[0], "STMT 4");
  peer.send("GO");
  expectFile("include_part.php");
  peer.setb();
  expectFile("include_main.php");
  peer.setb();
  expectEnd("after=13\n");
}

TEST_F(MonitorE2E, BreakpointsOfAnotherFilesKeyAreIgnored) {
  begin("include_main.php");
  peer.setb();
  peer.stop();
  peer.send("GO");
  expectFile("include_part.php");
  peer.setb();
  expectFile("include_main.php");
  peer.send("SETB 1 4 5");         // not this file's key: the table stays empty
  peer.send("STEP");               // answers the FILE exchange
  expectFile("include_part.php");  // part() entered: no stop at line 4 before
  peer.setb();
  expectFile("include_main.php");
  peer.setb();
  expectEnd("after=13\n");
}

struct WatchCase {
  std::string expression;
  Lines lines;  // WTCH lines before ENDW
};

TEST_F(MonitorE2E, WatchesReportValuesAndTheirMembers) {
  begin("values.php");
  peer.setb("17");
  EXPECT_EQ(peer.stop()[0], "STMT 19");
  peer.send("GO");
  EXPECT_EQ(peer.stop()[0], "STMT 17");
  std::string longText;
  for (int i = 0; i < 30; ++i) longText += "abcdefghij";
  const WatchCase cases[] = {
      {"$int", {"WTCH - $int 42"}},
      {"$float", {"WTCH - $float 1.5"}},
      {"$bool", {"WTCH - $bool 1"}},
      {"$null", {"WTCH - $null "}},
      {"$int * 2", {"WTCH - \"$int * 2\" 84"}},  // quoted: it has spaces
      {"$text", {"WTCH - $text \"two words\""}},
      {"$lines", {"WTCH - $lines \"line one\\nline two\""}},
      {"$long", {"WTCH - $long \"" + longText.substr(0, 253) + "\""}},
      {"$nested",
       {"WTCH - $nested Array (2 elements)", "WTCH $nested $nested[\"a\"] Array (2 elements)",
        "WTCH $nested[\"a\"] $nested[\"a\"][0] 1", "WTCH $nested[\"a\"] $nested[\"a\"][1] 2",
        "WTCH $nested $nested[\"b\"] Array (1 element)",
        "WTCH $nested[\"b\"] $nested[\"b\"][\"c\"] Array (0 elements)"}},
      {"$point",
       {"WTCH - $point Object (Point)", "WTCH $point $point->x 1", "WTCH $point $point->y \"two words\"",
        "WTCH $point $point->z Array (1 element)", "WTCH $point->z $point->z[0] 3"}},
      {"$int +", {"WTCH - \"$int +\" Parse error"}},
      {"$undefined", {"WTCH - $undefined "}},
      {"no_such_function()", {"WTCH - no_such_function() "}},
      {"$this", {"WTCH - $this "}},
  };
  for (const WatchCase& c : cases) {
    SCOPED_TRACE(c.expression);
    peer.send("SETW " + c.expression);
    Lines expected = c.lines;
    expected.push_back("ENDW");
    expected.push_back("REDY");
    EXPECT_EQ(peer.until("REDY"), expected);
  }
  peer.send("GO");
  expectEnd("result 42\n");
}

TEST_F(MonitorE2E, SetvAssignsAndTheScriptUsesTheValue) {
  begin("values.php");
  stopAtBreakpoint("17");
  peer.send("SETV $int 7 * 3");
  peer.send("SETV nospace");
  peer.send("SETW $int");
  EXPECT_EQ(peer.until("REDY"), Lines({"WTCH - $int 21", "ENDW", "REDY"}));
  peer.send("GO");
  expectEnd("result 21\n");
}

TEST_F(MonitorE2E, EvaluationsNeverEndOrChangeTheScript) {
  begin("values.php");
  stopAtBreakpoint("17");
  const WatchCase cases[] = {
      // A fatal error (memory) ends only the evaluation; what it did before stays.
      {"($int = 5) . str_repeat(\"x\", 1 << 30)", {"WTCH - \"($int = 5) . str_repeat(\"x\", 1 << 30)\" "}},
      {"$int", {"WTCH - $int 5"}},
      {"exit(3)", {"WTCH - exit(3) "}},
      {"print(\"not in the output\")", {"WTCH - print(\"not in the output\") 1"}},
      {"throw new Exception(\"x\")", {"WTCH - \"throw new Exception(\"x\")\" "}},
      {"trigger_error(\"fatal\", E_USER_ERROR)", {"WTCH - \"trigger_error(\"fatal\", E_USER_ERROR)\" "}},
      {"$a[]", {"WTCH - $a[] Parse error"}},  // a compile error, not a parse error
      {"$text", {"WTCH - $text \"two words\""}},
  };
  for (const WatchCase& c : cases) {
    SCOPED_TRACE(c.expression);
    peer.send("SETW " + c.expression);
    Lines expected = c.lines;
    expected.push_back("ENDW");
    expected.push_back("REDY");
    EXPECT_EQ(peer.until("REDY"), expected);
  }
  peer.send("STEP");
  EXPECT_EQ(peer.stop()[0], "STMT 19");  // stepping goes on where it stood
  peer.send("GO");
  expectEnd("result 5\n");
}

// Evaluations that fail, each its own way.
const std::vector<std::string> kFailingEvaluations = {
    "trigger_error(\"boom\", E_USER_ERROR)",            // bails out of the evaluation
    "set_error_handler(function () { return true; })",  // a handler the script never set
    "set_exception_handler(function () {})",
    "str_repeat(\"x\", 1 << 30)",  // out of memory
};

TEST_F(MonitorE2E, FailedEvaluationsLeaveNothingBehind) {
  begin("values.php");
  stopAtBreakpoint("17");
  auto usage = [&] {
    peer.send("SETW memory_get_usage()");
    const Lines answer = peer.until("REDY");
    return std::stol(answer.at(0).substr(std::string("WTCH - memory_get_usage() ").size()));
  };
  auto evaluateAll = [&](int times) {
    for (int i = 0; i < times; ++i) {
      for (const std::string& e : kFailingEvaluations) {
        peer.send("SETW " + e);
        peer.until("REDY");
      }
    }
  };
  evaluateAll(1);  // what the first evaluation of each sets up for good
  const long before = usage();
  evaluateAll(20);
  EXPECT_LT(usage() - before, 256);
  peer.send("GO");
  expectEnd("result 42\n");
}

// The reports at a stop read the engine's tables: stepping through every
// statement (into offsetGet and __get too) runs neither of them once more,
// and an element or property only they could give is reported unread.
TEST_F(MonitorE2E, ReportsAtAStopRunNoneOfTheScriptsCode) {
  IdePeer alone(false);
  alone.loadMonitor = false;
  alone.start(scriptPath("counted.php"));
  ASSERT_EQ(alone.wait(), 0);
  ASSERT_EQ(alone.output(), "vmpm 1 3\n");

  begin("counted.php");
  peer.setb();
  Lines autos;
  for (int stops = 0; stops < 100; ++stops) {
    const Lines block = peer.stop();
    if (block.empty() || block[0].rfind("STMT ", 0) != 0) break;
    for (const std::string& l : block) {
      if (l.rfind("AUTO - $b", 0) == 0 || l.rfind("AUTO - $l", 0) == 0 ||
          l.rfind("AUTO - $this->a ", 0) == 0) {
        autos.push_back(l);
      }
    }
    peer.send("STEP");
  }
  EXPECT_EQ(peer.wait(), 0) << peer.errors();
  EXPECT_EQ(peer.output(), alone.output());
  std::sort(autos.begin(), autos.end());
  autos.erase(std::unique(autos.begin(), autos.end()), autos.end());
  EXPECT_EQ(autos, Lines({"AUTO - $b ", "AUTO - $b Object (Counted)", "AUTO - $b->reads 1",
                          "AUTO - $b[\"k\"] (not read: would run offsetGet)", "AUTO - $l ",
                          "AUTO - $l Object (Magic)", "AUTO - $l->a (not read: would run __get)",
                          "AUTO - $l->hidden (not read: would run __get)",  // private here
                          "AUTO - $l->plain \"p\"", "AUTO - $l->reads 3",
                          // Inside __get("a") the executor reads $this->a without
                          // __get; inside __get("hidden") it would call __get("a").
                          "AUTO - $this->a ", "AUTO - $this->a (not read: would run __get)"}));
}

// Under valgrind, the engine's allocator off so that every block is the C
// library's: the failed evaluations, and stepping through reports read
// from the engine's tables, leak nothing and touch nothing invalid.
TEST_F(MonitorE2E, FailedEvaluationsAndReadsAreCleanUnderValgrind) {
  const std::string valgrind = "/usr/bin/valgrind";
  if (::access(valgrind.c_str(), X_OK) != 0) GTEST_SKIP() << "valgrind is not installed";
  struct Session {
    const char* script;
    std::function<void()> run;  // from the first stop to the script's end
    const char* output;
  };
  const Session sessions[] = {
      {"values.php",
       [this] {
         peer.setb("17");
         peer.send("GO");
         ASSERT_EQ(peer.stop()[0], "STMT 17");
         for (int i = 0; i < 2; ++i) {
           for (const std::string& e : kFailingEvaluations) {
             peer.send("SETW " + e);
             EXPECT_EQ(peer.until("REDY").back(), "REDY") << e;
           }
         }
         peer.send("GO");
       },
       "result 42\n"},
      {"counted.php",
       [this] {
         for (int stops = 0; stops < 100; ++stops) {
           peer.send("STEP");
           const Lines block = peer.stop();
           if (block.empty() || block[0].rfind("STMT ", 0) != 0) break;
         }
       },
       "vmpm 1 3\n"},
  };
  peer.launcher = {valgrind,
                   "-q",
                   "--leak-check=full",
                   "--show-leak-kinds=definite,indirect",
                   "--errors-for-leak-kinds=definite,indirect",
                   "--error-exitcode=99"};
  for (const Session& session : sessions) {
    SCOPED_TRACE(session.script);
    begin(session.script, {}, {"USE_ZEND_ALLOC=0"});
    peer.setb();
    peer.stop();
    session.run();
    EXPECT_TRUE(peer.closes());
    EXPECT_EQ(peer.wait(), 0) << peer.errors();
    EXPECT_EQ(peer.errors(), "");
    EXPECT_EQ(peer.output(), session.output);
  }
}

TEST_F(MonitorE2E, WarningWhileRunningIsReportedWithItsFile) {
  begin("warning.php");
  peer.setb();
  peer.stop();
  peer.send("GO");
  const std::string key = peer.key;
  EXPECT_EQ(peer.line(), "FILE " + key + " " + scriptPath("warning.php"));  // the same key
  EXPECT_EQ(peer.line(), "RERR 2 3 \"Undefined variable $missing\"");
  peer.setb();  // the IDE's answer, read at a later poll
  EXPECT_TRUE(peer.closes());
  EXPECT_EQ(peer.wait(), 0);
  EXPECT_NE(peer.output().find("b=1\n"), std::string::npos);  // the engine's own report stays too
  EXPECT_NE(peer.output().find("Undefined variable $missing"), std::string::npos);
}

TEST_F(MonitorE2E, ScriptThatDoesNotParseSendsCerrAndEnds) {
  peer.start(scriptPath("syntax_error.php"));
  ASSERT_TRUE(peer.accept());
  EXPECT_EQ(peer.line().rfind("HELO localhost ", 0), 0u);
  std::string file = peer.line();
  EXPECT_EQ(file, "FILE " + peer.key + " " + scriptPath("syntax_error.php"));
  EXPECT_EQ(peer.line(), "CERR 4 3 syntax error, unexpected token \";\"");
  EXPECT_TRUE(peer.closes());
  EXPECT_EQ(peer.wait(), 255);
  EXPECT_EQ(peer.output().find("never"), std::string::npos);
}

TEST_F(MonitorE2E, StopEndsTheScriptAtOnce) {
  begin("loop.php");
  EXPECT_EQ(stopAtBreakpoint("5")[0], "STMT 5");
  peer.send("STOP");
  EXPECT_TRUE(peer.closes());
  EXPECT_EQ(peer.wait(), 0);
  EXPECT_EQ(peer.output(), "start\n");
}

TEST_F(MonitorE2E, StopWhileRunningEndsTheScript) {
  begin("loop.php");
  peer.setb();
  peer.stop();
  peer.send("GO");
  peer.send("STOP");
  EXPECT_TRUE(peer.closes());
  EXPECT_EQ(peer.wait(), 0);
  EXPECT_EQ(peer.output(), "start\n");
}

TEST_F(MonitorE2E, SetbWhileRunningStopsAtTheNewBreakpoint) {
  begin("loop.php");
  peer.setb();
  peer.stop();
  peer.send("GO");
  peer.setb("5");
  Lines lines = peer.stop();
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(lines[0], "STMT 5");
  peer.send("STOP");
  EXPECT_TRUE(peer.closes());
}

TEST_F(MonitorE2E, StepWhileRunningIsConsumedWithoutEffect) {
  begin("loop.php");
  peer.setb();
  peer.stop();
  peer.send("GO");
  peer.send("STEP");
  peer.send("STOP");
  // Had STEP been obeyed, a STMT would come before the close.
  EXPECT_TRUE(peer.closes());
  EXPECT_EQ(peer.output(), "start\n");
}

// A script ended because its IDE went away did not finish: it exits with
// the status of a fatal error.
TEST_F(MonitorE2E, IdeClosingDuringTheFileExchangeEndsTheScript) {
  begin("loop.php");
  peer.send("SETB 0 7");  // an IDE that took the session (a SETB for no file changes nothing)
  peer.closeConnection();
  EXPECT_EQ(peer.wait(), 255);
  EXPECT_EQ(peer.output(), "");
}

// An IDE that refuses the connection closes it before its first command:
// the script runs as if nobody had listened.
TEST_F(MonitorE2E, IdeClosingWithoutAWordLeavesTheScriptUndebugged) {
  begin("to_the_end.php");
  peer.closeConnection();
  EXPECT_EQ(peer.wait(), 0) << peer.errors();
  EXPECT_EQ(peer.output(), "ran to the end\n");
}

TEST_F(MonitorE2E, IdeClosingWhileStoppedEndsTheScriptWithItsOutput) {
  begin("loop.php");
  EXPECT_EQ(stopAtBreakpoint("5")[0], "STMT 5");
  peer.closeConnection();
  EXPECT_EQ(peer.wait(), 255);
  EXPECT_EQ(peer.output(), "start\n");
}

// --- real code: big structures, forks, peers that stop reading ----------

// The lines of the first report of `expression` with `verb`: its own line
// and its members' lines after it.
Lines reportOf(const Lines& block, const std::string& verb, const std::string& expression) {
  Lines out;
  const std::string top = verb + " - " + expression + " ";
  for (const std::string& l : block) {
    if (out.empty()) {
      if (l.rfind(top, 0) == 0) out.push_back(l);
    } else if (l.rfind(verb + " ", 0) == 0 && l.rfind(verb + " - ", 0) != 0) {
      out.push_back(l);
    } else {
      break;
    }
  }
  return out;
}

std::size_t bytesOf(const Lines& lines) {
  std::size_t n = 0;
  for (const std::string& l : lines) n += l.size() + 1;
  return n;
}

// What a stop reads from the engine's tables is what evaluating the same
// expression gives, member for member, wherever that runs none of the
// script's code: elements of arrays and strings, declared, dynamic, unset,
// uninitialized and private properties, in and outside the class.
TEST_F(MonitorE2E, ReadValuesAreThoseAnEvaluationGives) {
  begin("reads.php");
  peer.setb("10 11 20 21 22 23");
  EXPECT_EQ(peer.stop()[0], "STMT 25");
  int compared = 0;
  for (int line : {20, 21, 22, 10, 11, 23}) {
    peer.send("GO");
    const Lines block = peer.stop();
    ASSERT_EQ(block[0], "STMT " + std::to_string(line));
    for (const std::string& l : block) {
      const std::string verb = l.substr(0, 4);
      if (l.size() < 7 || l.compare(4, 3, " - ") != 0) continue;
      const std::string expression = l.substr(7, l.find(' ', 7) - 7);
      SCOPED_TRACE(l);
      peer.send("SETW " + expression);
      Lines answer = peer.until("REDY");
      ASSERT_GE(answer.size(), 3u);
      answer.resize(answer.size() - 2);  // ENDW, REDY
      for (std::string& a : answer) a.replace(0, 4, verb);
      EXPECT_EQ(reportOf(block, verb, expression), answer);
      ++compared;
    }
  }
  EXPECT_GT(compared, 40);
  peer.send("GO");
  expectEnd("vfiveseveneo1d23213G1\n");
}

TEST_F(MonitorE2E, ObjectsHeldTwiceAreReportedOnceEachToTheDepthBound) {
  begin("double_chain.php");
  const Lines block = stopAtBreakpoint("5");
  ASSERT_EQ(block[0], "STMT 5");
  // 19 objects each holding the next twice: ->a walked, ->b met again,
  // three levels deep; below that a member's line has no members.
  EXPECT_EQ(
      reportOf(block, "AUTO", "$l"),
      Lines({"AUTO - $l Object (Link)", "AUTO $l $l->a Object (Link)", "AUTO $l->a $l->a->a Object (Link)",
             "AUTO $l->a->a $l->a->a->a Object (Link)", "AUTO $l->a->a $l->a->a->b Object (Link)",
             "AUTO $l->a $l->a->b Object (Link)", "AUTO $l $l->b Object (Link)"}));
  peer.send("GO");
  expectEnd("Link\n");
}

TEST_F(MonitorE2E, ALongLinkedListIsReportedToTheDepthBound) {
  begin("long_list.php");
  const Lines block = stopAtBreakpoint("5");
  ASSERT_EQ(block[0], "STMT 5");
  const Lines autos = reportOf(block, "AUTO", "$list");
  ASSERT_EQ(autos.size(), 7u);
  EXPECT_EQ(autos[0], "AUTO - $list Object (Item)");
  EXPECT_EQ(autos[3], "AUTO $list->next->next $list->next->next->next Object (Item)");
  EXPECT_EQ(block[block.size() - 3], kNoThis);
  peer.send("SETW $list->n");  // the rest is there for an evaluation
  EXPECT_EQ(peer.until("REDY"), Lines({"WTCH - $list->n 1999", "ENDW", "REDY"}));
  peer.send("GO");
  expectEnd("1\n");
}

TEST_F(MonitorE2E, AWideArrayIsCutWithALastLine) {
  begin("wide_array.php");
  const Lines block = stopAtBreakpoint("4");
  ASSERT_EQ(block[0], "STMT 4");
  const Lines locals = reportOf(block, "AUTO", "$wide");
  EXPECT_LT(bytesOf(block), 1100u * 1024);
  EXPECT_LT(locals.size(), 5002u);
  ASSERT_GT(locals.size(), 100u);
  EXPECT_EQ(locals[0], "AUTO - $wide Array (20000 elements)");
  EXPECT_EQ(locals.back().rfind("AUTO $wide ... (more members left out", 0), 0u) << locals.back();
  EXPECT_EQ(block[block.size() - 3], kNoThis);  // the rest of the block is still there
  peer.send("GO");
  expectEnd("20000\n");
}

// The automatic watches and the locals are bounded each on their own: a
// wide array that fills the automatic watches' block still shows its
// elements among the locals of the same stop.
TEST_F(MonitorE2E, AWideLocalArrayShowsAmongTheLocalsToo) {
  begin("wide_local.php");
  const Lines block = stopAtBreakpoint("4");
  ASSERT_EQ(block[0], "STMT 4");
  const Lines autos = reportOf(block, "AUTO", "$wide");
  const Lines locals = reportOf(block, "LOCL", "$wide");
  for (const Lines* lines : {&autos, &locals}) {
    ASSERT_GT(lines->size(), 1000u);
    EXPECT_LT(lines->size(), 5002u);
    EXPECT_NE(lines->back().find(" $wide ... (more members left out"), std::string::npos) << lines->back();
  }
  EXPECT_EQ(locals[0], "LOCL - $wide Array (20000 elements)");
  EXPECT_LT(bytesOf(block), 2200u * 1024);
  peer.send("GO");
  expectEnd("20000\n");
}

TEST_F(MonitorE2E, ThirtyBreakpointsInAFileAllStop) {
  begin("thirty_lines.php");
  peer.setb();
  EXPECT_EQ(peer.stop()[0], "STMT 2");
  std::string lines;
  std::vector<int> expected;
  for (int l = 3; l <= 32; ++l) {
    lines += (lines.empty() ? "" : " ") + std::to_string(l);
    expected.push_back(l);
  }
  peer.send("SETB " + peer.key + " " + lines);
  EXPECT_EQ(stopLines(std::vector<std::string>(30, "GO")), expected);
  peer.send("GO");
  expectEnd("done 32\n");
}

TEST_F(MonitorE2E, AForkedChildLeavesTheSessionAndBothFinish) {
  begin("fork.php");
  peer.setb();
  EXPECT_EQ(peer.stop()[0], "STMT 2");
  peer.send("GO");
  // The child says nothing on the connection, and its exit neither ends nor
  // hangs the parent's session.
  EXPECT_TRUE(peer.closes());
  EXPECT_EQ(peer.wait(), 0) << peer.errors();
  const std::string out = peer.output();
  EXPECT_NE(out.find("child\n"), std::string::npos) << out;
  EXPECT_NE(out.find("parent: child exited with 3\n"), std::string::npos) << out;
}

TEST_F(MonitorE2E, APeerThatNeverReadsIsGivenUpAndTheScriptRunsOn) {
  begin("warnings.php", {"-d", "error_reporting=0"});
  peer.setb();
  peer.stop();
  peer.send("GO");
  // Every warning sends FILE and RERR; the peer reads none of them. The
  // monitor gives up after a few seconds and the script finishes undebugged.
  EXPECT_EQ(peer.wait(), 0) << peer.errors();
  EXPECT_EQ(peer.output(), "finished\n");
}

TEST_F(MonitorE2E, AnAnonymousClassNameTravelsEscaped) {
  begin("anonymous.php");
  EXPECT_EQ(stopAtBreakpoint("3")[0], "STMT 3");
  peer.send("SETW $o");
  const Lines answer = peer.until("REDY");
  ASSERT_EQ(answer.size(), 4u);
  EXPECT_EQ(answer[0], "WTCH - $o Object (class@anonymous\\0" + scriptPath("anonymous.php") + ":2$0)");
  EXPECT_EQ(answer[0].find('\0'), std::string::npos);
  EXPECT_EQ(answer[1], "WTCH $o $o->x 1");
  peer.send("GO");
  expectEnd("1\n");
}

TEST_F(MonitorE2E, LongPathTravelsWhole) {
  char base[] = "/tmp/vantrel-e2e-dir-XXXXXX";
  ASSERT_NE(::mkdtemp(base), nullptr);
  const std::string dir = std::string(base) + "/" + std::string(200, 'd');
  const std::string script = dir + "/" + std::string(150, 'f') + ".php";
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  {
    std::ofstream out(script);
    out << "<?php\n$x = 1;\necho \"ok\\n\";\n";
  }
  peer.start(script);
  ASSERT_TRUE(peer.accept());
  peer.line();  // HELO
  std::string file = peer.line();
  EXPECT_EQ(file, "FILE " + peer.key + " " + script);
  EXPECT_GT(file.size(), 370u);
  EXPECT_EQ(peer.line(), "REDY");
  peer.setb();
  EXPECT_EQ(peer.stop()[0], "STMT 2");
  peer.send("GO");
  expectEnd("ok\n");
  ::unlink(script.c_str());
  ::rmdir(dir.c_str());
  ::rmdir(base);
}

TEST(MonitorE2ENoIde, ScriptRunsUndebuggedWithItsOutput) {
  IdePeer peer(false);
  peer.start(scriptPath("steps.php"));
  EXPECT_EQ(peer.wait(), 0);
  EXPECT_EQ(peer.output(), "hello world 8\n");
}

TEST(MonitorE2ENoIde, ErrorsStillReachTheEngine) {
  IdePeer peer(false);
  peer.start(scriptPath("warning.php"));
  EXPECT_EQ(peer.wait(), 0);
  EXPECT_NE(peer.output().find("Undefined variable $missing"), std::string::npos);
  EXPECT_NE(peer.output().find("b=1\n"), std::string::npos);
}

// A web request: REMOTE_ADDR and PATH_TRANSLATED are set, and the file
// named by morvane_config decides.
class MonitorE2EWeb : public MonitorE2E {
 protected:
  ~MonitorE2EWeb() override { ::unlink(config.c_str()); }
  std::vector<std::string> writeConfig(const std::string& content) {
    char name[] = "/tmp/vantrel-e2e-config-XXXXXX";
    int fd = ::mkstemp(name);
    ::write(fd, content.data(), content.size());
    ::close(fd);
    config = name;
    return {"-d", "morvane_config=" + config};
  }
  std::vector<std::string> webEnv() {
    return {"REMOTE_ADDR=10.1.2.3", "PATH_TRANSLATED=" + scriptPath("steps.php"), "SERVER_NAME=web.example"};
  }
  std::string config;
};

// --- markers switched off and on ---------------------------------------

// The script's output under plain php with the same arguments.
std::string plainOutput(const std::string& script, const std::vector<std::string>& phpArgs) {
  std::string command = std::string(PHP_EXECUTABLE) + " -n";
  for (const std::string& a : phpArgs) command += " '" + a + "'";
  command += " '" + scriptPath(script) + "' 2>/dev/null";
  std::string out;
  if (FILE* f = ::popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    ::pclose(f);
  }
  return out;
}

// The request's own op arrays, whose markers are switched, and the opcode
// cache on: a debugged request turns it off for itself and compiles its own
// op arrays, so it is debugged as fully as without it.
struct CodeSetUp {
  const char* name;
  std::vector<std::string> phpArgs;
  const char* shown;          // how markers.php says where its code lives, undebugged
  const char* shownDebugged;  // ... and debugged
};

const std::vector<CodeSetUp> kSetUps = {
    {"own code", {}, "own", "own"},
    {"opcode cache",
     {"-d", "zend_extension=opcache.so", "-d", "opcache.enable_cli=1", "-d",
      "opcache.file_update_protection=0"},
     "shared",
     "own"},
};

TEST(MonitorE2EMarkers, BreakpointsInAFunctionAndAClosureAndSteppingAfterGo) {
  for (const CodeSetUp& s : kSetUps) {
    SCOPED_TRACE(s.name);
    IdePeer run;
    run.start(scriptPath("markers.php"), s.phpArgs);
    ASSERT_TRUE(run.accept()) << run.errors();
    run.line();  // HELO
    run.line();  // FILE
    EXPECT_EQ(run.path, scriptPath("markers.php"));
    run.line();  // REDY
    run.setb();
    EXPECT_EQ(run.stop()[0], "STMT 6");
    run.setb("4 7");  // in early() and in the closure
    std::vector<std::string> stops;
    for (const char* command : {"GO", "GO", "STEP", "STEP", "OVER", "OVER"}) {
      run.send(command);
      stops.push_back(run.stop()[0]);
    }
    EXPECT_EQ(stops, Lines({"STMT 4", "STMT 7", "STMT 11", "STMT 4", "STMT 12", "STMT 13"}))
        << "after GO: the breakpoints; STEP and OVER: every statement they need";
    run.setb();  // without breakpoints, GO runs to the end
    run.send("GO");
    EXPECT_TRUE(run.closes());
    EXPECT_EQ(run.wait(), 0) << run.errors();
    EXPECT_EQ(run.output(), std::string("2 3 6 ") + s.shownDebugged + "\n");
    EXPECT_EQ(plainOutput("markers.php", s.phpArgs), std::string("2 3 6 ") + s.shown + "\n");
  }
}

TEST(MonitorE2EMarkers, IncludedAndEvaluatedCodeCompiledAfterTheBreakpointsStop) {
  for (const CodeSetUp& s : kSetUps) {
    SCOPED_TRACE(s.name);
    IdePeer run;
    run.start(scriptPath("late.php"), s.phpArgs);
    ASSERT_TRUE(run.accept()) << run.errors();
    run.line();  // HELO
    run.line();  // FILE late.php
    run.line();  // REDY
    run.setb("4");
    EXPECT_EQ(run.stop()[0], "STMT 2");
    run.send("GO");  // late_part.php is included: it has no statement of its own
    EXPECT_EQ(run.stop()[0], "STMT 4");
    run.setb();
    run.send("GO");
    ASSERT_EQ(run.until("REDY").back(), "REDY");  // latePart(), compiled since, entered
    EXPECT_EQ(run.path, scriptPath("late_part.php"));
    run.setb("4");
    EXPECT_EQ(run.stop()[0], "STMT 4");
    run.send("GO");
    ASSERT_EQ(run.until("REDY").back(), "REDY");  // back in late.php
    run.setb("6");
    ASSERT_EQ(run.until("REDY").back(), "REDY");  // the evaluated code
    EXPECT_EQ(run.path, scriptPath("late.php") + "(5) : eval()'d code");
    run.setb("2");
    EXPECT_EQ(run.stop(), block(2, {"AUTO - $e 5", "AUTO - $e 5", "AUTO - $e 5", kNoThis}));
    run.send("GO");
    ASSERT_EQ(run.until("REDY").back(), "REDY");  // back in late.php
    run.setb("6");
    EXPECT_EQ(run.stop()[0], "STMT 6");
    run.send("GO");
    EXPECT_TRUE(run.closes());
    EXPECT_EQ(run.wait(), 0) << run.errors();
    EXPECT_EQ(run.output(), "42 15\n");
    EXPECT_EQ(plainOutput("late.php", s.phpArgs), "42 15\n");
  }
}

// In the fast path: breakpoints by path in code compiled before and after
// they were set (a required file, a closure, evaluated code, a file
// included later), announced only at a stop, and stepping after GO.
TEST(MonitorE2EMarkers, FastPathBreakpointsInCodeCompiledBeforeAndAfterThem) {
  const std::string eval = scriptPath("marked_main.php") + "(8) : eval()'d code";
  for (const CodeSetUp& s : kSetUps) {
    SCOPED_TRACE(s.name);
    IdePeer run;
    run.start(scriptPath("marked_main.php"), s.phpArgs);
    ASSERT_TRUE(run.accept()) << run.errors();
    run.line();  // HELO
    run.send("FAST 1 -");
    run.line();  // FILE marked_main.php
    run.line();  // REDY
    run.send("BRKF 4 " + scriptPath("marked_lib.php"));
    run.send("BRKF 4 " + scriptPath("marked_late.php"));  // not compiled yet
    run.send("BRKF 2 " + eval);
    run.setb("4");  // the closure's line
    EXPECT_EQ(run.line(), "FAST 1 - -");
    EXPECT_EQ(run.stop()[0], "STMT 2");
    struct Stop {
      const char* command;
      std::string file;
      const char* line;
    };
    const std::vector<Stop> stops = {
        {"GO", scriptPath("marked_lib.php"), "STMT 4"},
        {"GO", scriptPath("marked_main.php"), "STMT 4"},
        {"GO", eval, "STMT 2"},
        {"GO", scriptPath("marked_late.php"), "STMT 4"},
        {"STEP", scriptPath("marked_main.php"), "STMT 11"},
    };
    for (const Stop& stop : stops) {
      SCOPED_TRACE(stop.line);
      run.send(stop.command);
      EXPECT_EQ(run.line().substr(0, 5), "FILE ");  // a stop in another file
      EXPECT_EQ(run.path, stop.file);
      EXPECT_EQ(run.line(), "REDY");
      run.setb("4");                                      // the editor's lines of that file: the IDE's answer
      if (stop.file == eval) run.send("BRKF 2 " + eval);  // no editor shows it
      EXPECT_EQ(run.stop()[0], stop.line);
    }
    run.send("GO");
    EXPECT_TRUE(run.closes());
    EXPECT_EQ(run.wait(), 0) << run.errors();
    EXPECT_EQ(run.output(), "6 36 74 37\n");
    EXPECT_EQ(plainOutput("marked_main.php", s.phpArgs), "6 36 74 37\n");
  }
}

TEST_F(MonitorE2EWeb, MatchingLineConnectsToItsHost) {
  // The matching line is the last one, without a line feed.
  auto args = writeConfig("10.1.2.3,/nowhere,127.0.0.2,Yes\n10.1.2.3," +
                          scriptPath("steps.php").substr(0, 5) + ",127.0.0.1,Yes");
  peer.start(scriptPath("steps.php"), args, webEnv());
  ASSERT_TRUE(peer.accept()) << peer.errors();
  EXPECT_EQ(peer.line(), "HELO web.example " + phpVersion() + " 0.9.1");
  expectFile("steps.php");
  peer.send("STOP");
  EXPECT_TRUE(peer.closes());
}

TEST_F(MonitorE2EWeb, NoMatchingLineRunsUndebugged) {
  auto args = writeConfig("10.1.2.3,/,127.0.0.1,No\n10.9.9.9,/,127.0.0.1,Yes\n");
  peer.start(scriptPath("steps.php"), args, webEnv());
  EXPECT_EQ(peer.wait(), 0);
  EXPECT_EQ(peer.output(), "hello world 8\n");
  EXPECT_FALSE(peer.connectionPending());
}

TEST_F(MonitorE2EWeb, WithoutTheIniKeyRunsUndebugged) {
  peer.start(scriptPath("steps.php"), {}, webEnv());
  EXPECT_EQ(peer.wait(), 0);
  EXPECT_EQ(peer.output(), "hello world 8\n");
  EXPECT_FALSE(peer.connectionPending());
}

}  // namespace
}  // namespace vantrel::e2e
