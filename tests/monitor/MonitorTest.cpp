// The monitor's logic over a socket pair and a table engine: breakpoints,
// the command loop, the FILE exchange, polling while running, the report
// block at a stop, the error reports and the step decisions across calls,
// generator bodies and fibers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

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

class MonitorTest : public ::testing::Test, protected test::LineSession {
 protected:
  MonitorTest() {
    // The current file, entered with its FILE exchange answered.
    peer.send("SETB 1A2B \n");
    EXPECT_EQ(monitor.enterFile("/tmp/main.php", kKey), Outcome::Continue);
    EXPECT_EQ(peer.lines(), Lines({"FILE 1a2b /tmp/main.php", "REDY"}));
  }

  // Runs the command loop as at a stop.
  Outcome loop(const std::string& commands) {
    peer.send(commands);
    monitor.moveTo(StepStatus::Stopped);
    return protocol.commandLoop();
  }
};

// --- setBreakpoints ---------------------------------------------------

struct BreakpointCase {
  const char* args;
  bool forThisFile;
  std::vector<std::int32_t> table;
};

TEST_F(MonitorTest, SetBreakpointsReadsKeyAndLines) {
  const BreakpointCase cases[] = {
      BreakpointCase{"1A2B 3 7 12", true, {3, 7, 12}},
      BreakpointCase{"1a2b 3", true, {3}},  // key in either case
      BreakpointCase{"1A2B ", true, {}},    // the empty list
      BreakpointCase{"1A2B", true, {}},
      BreakpointCase{"FFFF 3 4", false, {}},  // another file's key
      BreakpointCase{"11A2B 3", false, {}},
      BreakpointCase{"1234567890ABCDEF1A2B 3", false, {}},  // no 32-bit key
      BreakpointCase{"1A2B 3 0 5", true, {3}},              // 0 ends the list
      BreakpointCase{"1A2B 3 x 5", true, {3}},              // so does a word that is no number
      BreakpointCase{"1A2B 3abc 5", true, {3, 5}},          // the rest of a word is skipped
      BreakpointCase{"  1A2B   3   4  ", true, {3, 4}},
      BreakpointCase{"zz 3", true, {3}},  // no key could be read
      BreakpointCase{"1A2B 99999999999", true, {2147483647}},
      BreakpointCase{"1A2B 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22",
                     true,  // no limit of 20
                     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}}};
  for (const BreakpointCase& c : cases) {
    SCOPED_TRACE(c.args);
    protocol.setBreakpoints("1A2B 99");  // an older table is always replaced
    EXPECT_EQ(protocol.setBreakpoints(c.args), c.forThisFile);
    EXPECT_EQ(monitor.breakpoints(), c.table);
  }
}

// --- the command loop ---------------------------------------------------

TEST_F(MonitorTest, SetbAndGoInOnePacketAreBothObeyed) {
  EXPECT_EQ(loop("SETB 1A2B 5 9\nGO\n"), Outcome::Continue);
  EXPECT_EQ(monitor.status(), StepStatus::Running);
  EXPECT_EQ(monitor.breakpoints(), std::vector<std::int32_t>({5, 9}));
  EXPECT_TRUE(watch.running);
}

TEST_F(MonitorTest, OverRunsToTheCallDepthPlusOne) {
  engine.depth = 2;  // the stopped frame's depth, taken at the stop
  peer.send("OVER\n");
  EXPECT_EQ(monitor.statement(5), Outcome::Continue);
  EXPECT_EQ(monitor.status(), StepStatus::SteppingOver);
  EXPECT_EQ(monitor.session().callDepth, 2);
  EXPECT_EQ(monitor.session().depthBound, 3);
  EXPECT_TRUE(monitor.passes(9, 3));   // inside a call
  EXPECT_FALSE(monitor.passes(6, 2));  // back in the stopped function
  EXPECT_FALSE(monitor.passes(6, 1));  // in its caller
}

// The frames are walked for a step over only: a plain run never asks.
TEST_F(MonitorTest, OnlyAStepOverAsksForTheDepth) {
  int asked = 0;
  auto depth = [&asked](std::int32_t limit) {
    ++asked;
    EXPECT_EQ(limit, 1);  // counted no further than the step over needs
    return limit;
  };
  loop("GO\n");
  EXPECT_TRUE(monitor.passes(4, depth));
  EXPECT_EQ(asked, 0);
  loop("OVER\n");
  EXPECT_TRUE(monitor.passes(4, depth));
  EXPECT_EQ(asked, 1);
}

TEST_F(MonitorTest, StepEndsTheLoopInStepMode) {
  EXPECT_EQ(loop("STEP\n"), Outcome::Continue);
  EXPECT_EQ(monitor.status(), StepStatus::Stepping);
  EXPECT_FALSE(watch.running);
}

TEST_F(MonitorTest, UnknownLinesAndDasmAreDropped) {
  EXPECT_EQ(loop("DASM\nFOO\ngo\n\nSETB\nGO\n"), Outcome::Continue);
  EXPECT_EQ(monitor.status(), StepStatus::Running);
  EXPECT_TRUE(sent().empty());
}

TEST_F(MonitorTest, StopEndsTheScript) {
  EXPECT_EQ(loop("STOP\n"), Outcome::EndScript);
  EXPECT_FALSE(monitor.ideGone());  // the user ended it
}

TEST_F(MonitorTest, ClosedConnectionEndsTheScript) {
  peer.closeIde();
  monitor.moveTo(StepStatus::Stopped);
  EXPECT_EQ(protocol.commandLoop(), Outcome::EndScript);
  EXPECT_TRUE(monitor.ideGone());
  protocol.reset(-1);
  EXPECT_FALSE(monitor.ideGone());
}

TEST_F(MonitorTest, AfterASendTimeoutTheScriptRunsOnUndebugged) {
  protocol.setBreakpoints("1A2B 5");
  protocol.connection().setSendTimeoutMs(100);
  Node text{Value::Type::String, std::string(250, 't'), "", {}};
  Node list{Value::Type::Array, "Array", "", {}};
  for (int i = 0; i < 4000; ++i) list.members.push_back({false, "", i, &text});
  engine.values["$list"] = &list;
  engine.watches = {Watch{Watch::Kind::Variable, "list", true, "", 0}};
  // The IDE reads nothing: the stop's report fills the socket and the
  // monitor gives the IDE up instead of waiting for ever.
  EXPECT_EQ(monitor.statement(5), Outcome::Continue);
  EXPECT_FALSE(monitor.connected());
  EXPECT_FALSE(monitor.ideGone());
  EXPECT_EQ(monitor.status(), StepStatus::Detached);
  EXPECT_TRUE(monitor.passes(5));  // no more stops
}

TEST_F(MonitorTest, LeavingTheSessionSendsNothing) {
  protocol.connection().sendLine("queued");
  monitor.leaveSession();
  EXPECT_TRUE(peer.lines().empty());
  monitor.moveTo(StepStatus::Stopped);
  EXPECT_EQ(protocol.commandLoop(), Outcome::Continue);
  EXPECT_FALSE(monitor.ideGone());
}

TEST_F(MonitorTest, OverLongLineReadsAsEmptyAndEndsTheScript) {
  // The IDE stays connected: only the length ends the script.
  EXPECT_EQ(loop("SETW " + std::string(1100, 'a') + "\nGO\n"), Outcome::EndScript);
}

TEST_F(MonitorTest, SetwIsAnsweredWithWatchLinesEndwAndRedy) {
  Node n{Value::Type::Scalar, "42", "", {}};
  engine.values["$n"] = &n;
  EXPECT_EQ(loop("SETW $n\nSETW $n +\nGO\n"), Outcome::Continue);
  // An expression with a space comes back quoted, so the IDE reads it whole.
  EXPECT_EQ(sent(), Lines({"WTCH - $n 42", "ENDW", "REDY", "WTCH - \"$n +\" Parse error", "ENDW", "REDY"}));
}

TEST_F(MonitorTest, SetvExecutesAnAssignmentAndSendsNothing) {
  EXPECT_EQ(loop("SETV $x 5 + 1\nSETV nospace\nSETV $s \"a b\"\nGO\n"), Outcome::Continue);
  EXPECT_EQ(engine.executed, Lines({"$x=5 + 1;", "$s=\"a b\";"}));
  EXPECT_TRUE(sent().empty());
}

// --- the FILE exchange -----------------------------------------------

TEST_F(MonitorTest, FileExchangeWaitsForTheAnswerOfItsOwnFile) {
  protocol.setBreakpoints("1A2B 4");
  // A late answer to an error's FILE line comes first; it is not the answer.
  peer.send("SETB 1A2B 4\nGO\nSETB 77 8 9\n");
  EXPECT_EQ(monitor.enterFile("/tmp/inc.php", 0x77), Outcome::Continue);
  EXPECT_EQ(sent(), Lines({"FILE 77 /tmp/inc.php", "REDY"}));
  EXPECT_EQ(monitor.breakpoints(), std::vector<std::int32_t>({8, 9}));
  EXPECT_TRUE(monitor.isCurrentFile("/tmp/inc.php"));
}

TEST_F(MonitorTest, FileExchangeEndsOnStopOrClose) {
  peer.send("STOP\n");
  EXPECT_EQ(monitor.enterFile("/tmp/inc.php", 0x77), Outcome::EndScript);
  peer.closeIde();
  EXPECT_EQ(monitor.enterFile("/tmp/other.php", 0x78), Outcome::EndScript);
}

TEST_F(MonitorTest, FileExchangeResumesOnStep) {
  peer.send("STEP\n");
  EXPECT_EQ(monitor.enterFile("/tmp/inc.php", 0x77), Outcome::Continue);
  EXPECT_TRUE(monitor.breakpoints().empty());
}

TEST_F(MonitorTest, FileLineCarriesTheRealPath) {
  peer.send("SETB 5 \n");
  EXPECT_EQ(monitor.enterFile("/tmp/../tmp/./", 5), Outcome::Continue);
  EXPECT_EQ(sent(), Lines({"FILE 5 /tmp", "REDY"}));
}

// --- running ----------------------------------------------------------

TEST_F(MonitorTest, RunningStopsOnlyAtBreakpoints) {
  loop("SETB 1A2B 7\nGO\n");
  EXPECT_TRUE(monitor.passes(5));
  EXPECT_FALSE(monitor.passes(7));
  peer.send("GO\n");
  EXPECT_EQ(monitor.statement(7), Outcome::Continue);
  EXPECT_EQ(sent(), Lines({"STMT 7", "BEGA", "THIS - $this ", "ENDA", "REDY"}));
}

TEST_F(MonitorTest, PollsOnlyWhenTheWatchHasRaised) {
  loop("GO\n");
  peer.send("STOP\n");
  EXPECT_TRUE(monitor.passes(3));  // not due: the STOP waits
  watch.raise();
  EXPECT_FALSE(monitor.passes(3));
  EXPECT_EQ(monitor.statement(3), Outcome::EndScript);
}

TEST_F(MonitorTest, StepWhileRunningIsConsumedWithoutEffect) {
  loop("GO\n");
  peer.send("STEP\nSTOP\n");
  watch.raise();
  EXPECT_EQ(monitor.statement(3), Outcome::Continue);
  EXPECT_EQ(monitor.status(), StepStatus::Running);
  // The STOP behind it is held: the next statement reads it, though no
  // more bytes arrive to raise the watch.
  EXPECT_TRUE(watch.raised());
  EXPECT_FALSE(monitor.passes(4));
  EXPECT_EQ(monitor.statement(4), Outcome::EndScript);
}

TEST_F(MonitorTest, SetbWhileRunningReplacesTheBreakpoints) {
  loop("SETB 1A2B 3\nGO\n");
  peer.send("DASM\nSETB 1A2B 8\n");
  watch.raise();
  EXPECT_EQ(monitor.statement(5), Outcome::Continue);
  EXPECT_EQ(monitor.breakpoints(), std::vector<std::int32_t>({8}));
  EXPECT_TRUE(monitor.passes(3));
  EXPECT_FALSE(monitor.passes(8));
}

TEST_F(MonitorTest, LostIdeWhileRunningLetsTheScriptRunOn) {
  loop("GO\n");
  peer.closeIde();
  watch.raise();
  EXPECT_EQ(monitor.statement(5), Outcome::Continue);
  // ... until it would stop.
  EXPECT_EQ(monitor.enterFile("/tmp/inc.php", 0x77), Outcome::EndScript);
}

// --- the report block -------------------------------------------------

// The report at a stop reads the engine's tables: nothing it sends runs
// the script's code, and only SETW evaluates.
TEST_F(MonitorTest, StopSendsWatchesLocalsAndThisReadFromTheTables) {
  Node one{Value::Type::Scalar, "1", "", {}};
  Node str{Value::Type::String, "a b", "", {}};
  Node empty{Value::Type::Scalar, "", "", {}};
  Node arr{Value::Type::Array, "Array", "", {{false, "", 0, &one}}};
  engine.values["$a"] = &one;
  engine.values["$b[\"k\"]"] = &str;
  engine.values["$this->p"] = &one;
  engine.values["$x"] = &arr;
  engine.values["${\"a b\"}"] = &one;
  engine.values["$this"] = &empty;
  engine.watches = {
      Watch{Watch::Kind::Variable, "a", true, "", 0}, Watch{Watch::Kind::Element, "b", true, "k", 0},
      Watch{Watch::Kind::Property, "this", true, "p", 0}, Watch{Watch::Kind::Element, "b", false, "", -3},
      Watch{Watch::Kind::Property, "l", true, "a", 0}};
  Node unread{Value::Type::Scalar, UnreadValue("__get").text(100), "", {}};
  engine.values["$l->a"] = &unread;
  engine.inFunction = true;
  engine.locals = {"x", "a b"};
  peer.send("STEP\n");
  EXPECT_EQ(monitor.statement(12), Outcome::Continue);
  EXPECT_EQ(sent(), Lines({"STMT 12", "BEGA", "AUTO - $a 1", "AUTO - $b[\"k\"] \"a b\"", "AUTO - $this->p 1",
                           "AUTO - $b[-3] ", "AUTO - $l->a (not read: would run __get)",
                           "LOCL - $x Array (1 element)", "LOCL $x $x[0] 1", "LOCL - ${\"a b\"} 1",
                           "THIS - $this ", "ENDA", "REDY"}));
  EXPECT_EQ(monitor.status(), StepStatus::Stepping);
  EXPECT_EQ(monitor.session().depthBound, 0);
  EXPECT_EQ(engine.evaluations, 0);
  loop("SETW $l->a\nSTEP\n");
  EXPECT_EQ(engine.evaluations, 1);
}

TEST_F(MonitorTest, NoLocalsOutsideAFunction) {
  engine.locals = {"x"};
  peer.send("GO\n");
  monitor.statement(2);
  Lines lines = sent();
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("LOCL", 0) == 0; }),
      0);
}

TEST_F(MonitorTest, MembersFollowDepthFirstWithTheirParents) {
  Node one{Value::Type::Scalar, "1", "", {}};
  Node two{Value::Type::String, "two", "", {}};
  Node none{Value::Type::Array, "Array", "", {}};
  Node inner{Value::Type::Array, "Array", "", {{false, "", 0, &one}, {true, "k", 0, &none}}};
  Node obj{Value::Type::Object, "Object", "Foo", {{true, "p", 0, &two}, {true, "a b", 0, &one}}};
  Node outer{Value::Type::Array,
             "Array",
             "",
             {{true, "in", 0, &inner}, {true, "q\"$", 0, &obj}, {false, "", 7, &one}}};
  protocol.sendValue("WTCH", "$v", std::make_unique<test::NodeValue>(&outer));
  EXPECT_EQ(sent(), Lines({
                        "WTCH - $v Array (3 elements)",
                        "WTCH $v $v[\"in\"] Array (2 elements)",
                        "WTCH $v[\"in\"] $v[\"in\"][0] 1",
                        "WTCH $v[\"in\"] $v[\"in\"][\"k\"] Array (0 elements)",
                        "WTCH $v $v[\"q\\\\\"\\\\$\"] Object (Foo)",
                        "WTCH $v[\"q\\\\\"\\\\$\"] $v[\"q\\\\\"\\\\$\"]->p \"two\"",
                        "WTCH $v[\"q\\\\\"\\\\$\"] $v[\"q\\\\\"\\\\$\"]->{\"a b\"} 1",
                        "WTCH $v $v[7] 1",
                    }));
}

TEST_F(MonitorTest, StructureThatContainsItselfIsWalkedOnce) {
  Node one{Value::Type::Scalar, "1", "", {}};
  Node self{Value::Type::Array, "Array", "", {}};
  Node obj{Value::Type::Object, "Object", "Node", {}};
  self.members = {{true, "me", 0, &self}, {true, "o", 0, &obj}};
  obj.members = {{true, "owner", 0, &self}, {true, "next", 0, &obj}, {true, "v", 0, &one}};
  protocol.sendValue("WTCH", "$g", std::make_unique<test::NodeValue>(&self));
  EXPECT_EQ(sent(), Lines({
                        "WTCH - $g Array (2 elements)",
                        "WTCH $g $g[\"me\"] Array (2 elements)",
                        "WTCH $g $g[\"o\"] Object (Node)",
                        "WTCH $g[\"o\"] $g[\"o\"]->owner Array (2 elements)",
                        "WTCH $g[\"o\"] $g[\"o\"]->next Object (Node)",
                        "WTCH $g[\"o\"] $g[\"o\"]->v 1",
                    }));
}

TEST_F(MonitorTest, SharedButNotContainedStructureIsReportedEachTime) {
  Node one{Value::Type::Scalar, "1", "", {}};
  Node shared{Value::Type::Array, "Array", "", {{false, "", 0, &one}}};
  Node outer{Value::Type::Array, "Array", "", {{false, "", 0, &shared}, {false, "", 1, &shared}}};
  protocol.sendValue("WTCH", "$s", std::make_unique<test::NodeValue>(&outer));
  EXPECT_EQ(sent(),
            Lines({"WTCH - $s Array (2 elements)", "WTCH $s $s[0] Array (1 element)", "WTCH $s[0] $s[0][0] 1",
                   "WTCH $s $s[1] Array (1 element)", "WTCH $s[1] $s[1][0] 1"}));
}

TEST_F(MonitorTest, LongExpressionsTravelWhole) {
  std::string expr = "$" + std::string(600, 'v');
  Node one{Value::Type::Scalar, "1", "", {}};
  engine.values[expr] = &one;
  protocol.sendWatch(expr);
  EXPECT_EQ(sent(), Lines({"WTCH - " + expr + " 1", "ENDW"}));
}

// --- errors ----------------------------------------------------------

TEST_F(MonitorTest, RuntimeErrorIsQuotedAndCutTo511) {
  monitor.reportError(false, 2, "/tmp/main.php", 0x99, 7, "Undefined variable $x");
  monitor.reportError(false, 8, "/tmp/main.php", 0x99, 8, std::string(600, 'm'));
  EXPECT_EQ(sent(), Lines({"FILE 1a2b /tmp/main.php", "RERR 2 7 \"Undefined variable $x\"",
                           "FILE 1a2b /tmp/main.php", "RERR 8 8 \"" + std::string(511, 'm') + "\""}));
}

TEST_F(MonitorTest, CompileErrorIsNotQuoted) {
  monitor.reportError(true, 4, "/tmp/bad.php", 0x99, 3, "syntax error, unexpected token \";\"");
  EXPECT_EQ(sent(), Lines({"FILE 99 /tmp/bad.php", "CERR 4 3 syntax error, unexpected token \";\""}));
  EXPECT_TRUE(monitor.isCurrentFile("/tmp/bad.php"));
}

TEST_F(MonitorTest, ErrorInTheCurrentFileKeepsItsBreakpoints) {
  protocol.setBreakpoints("1A2B 4 5");
  monitor.reportError(false, 2, "/tmp/main.php", 0x99, 7, "w");
  EXPECT_EQ(monitor.breakpoints(), std::vector<std::int32_t>({4, 5}));
  EXPECT_EQ(monitor.currentKey(), kKey);
  monitor.reportError(false, 2, "/tmp/inc.php", 0x77, 7, "w");
  EXPECT_TRUE(monitor.breakpoints().empty());
  EXPECT_EQ(monitor.currentKey(), 0x77u);
}

TEST_F(MonitorTest, UnconnectedErrorsChangeTheFileButSendNothing) {
  monitor.close();
  monitor.reportError(false, 2, "/tmp/inc.php", 0x77, 7, "w");
  EXPECT_TRUE(monitor.isCurrentFile("/tmp/inc.php"));
  EXPECT_TRUE(sent().empty());
}

// --- the fast path -------------------------------------------------------

// A directory with two files and a link to it, so that one file has two paths.
class TempFiles {
 public:
  TempFiles() {
    char base[] = "/tmp/vantrel-test-XXXXXX";
    if (!::mkdtemp(base)) throw std::runtime_error("mkdtemp");
    dir = base;
    for (const char* name : {"/lib.php", "/other.php"}) {
      if (FILE* f = std::fopen((dir + name).c_str(), "w")) std::fclose(f);
    }
    link = dir + "-link";
    if (::symlink(dir.c_str(), link.c_str()) != 0) throw std::runtime_error("symlink");
    lib = dir + "/lib.php";
    other = dir + "/other.php";
  }
  ~TempFiles() {
    ::unlink(link.c_str());
    ::unlink(lib.c_str());
    ::unlink(other.c_str());
    ::rmdir(dir.c_str());
  }
  std::string dir, link, lib, other;
};

TEST_F(MonitorTest, FastIsAnsweredOnceWhereverItIsRead) {
  // In the wait after FILE: answered, and the wait goes on for the SETB.
  peer.send("FAST 1 -\nFAST 1 -\nSETB 77 \n");
  EXPECT_EQ(monitor.enterFile("/tmp/inc.php", 0x77), Outcome::Continue);
  EXPECT_EQ(sent(), Lines({"FILE 77 /tmp/inc.php", "REDY", "FAST 1 - -"}));
  EXPECT_TRUE(protocol.fastPath());
}

TEST_F(MonitorTest, AnOfferWithoutAVersionKeepsTheOriginalConversation) {
  EXPECT_EQ(loop("FAST x\nFAST\nBRKF 5 /tmp/main.php\nGO\n"), Outcome::Continue);
  EXPECT_TRUE(sent().empty());
  EXPECT_FALSE(protocol.fastPath());
  EXPECT_TRUE(monitor.breakpoints().empty());  // BRKF is no command before FAST
  EXPECT_TRUE(monitor.everyStatement());
}

TEST_F(MonitorTest, OriginalLinesLongerThan1022EndTheScriptFastOnesAreRead) {
  const std::string longBrkf = "BRKF " + std::string(30000, ',') + "7 /tmp/main.php";
  EXPECT_EQ(loop("FAST 1 -\n" + longBrkf + "\n" + "SETW " + std::string(70000, 'a') + "\nGO\n"),
            Outcome::Continue);  // the over-long SETW is dropped whole
  EXPECT_EQ(sent(), Lines({"FAST 1 - -"}));
  EXPECT_EQ(monitor.breakpoints(), std::vector<std::int32_t>({7}));
}

class FastPathTest : public MonitorTest {
 protected:
  FastPathTest() {
    // The current file's table becomes its breakpoints in the fast path.
    protocol.setBreakpoints("1A2B 9");
    EXPECT_EQ(loop("FAST 1 -\n"
                   "BRKF 3 " +
                   files.link +
                   "/lib.php\n"
                   "GO\n"),
              Outcome::Continue);
    EXPECT_EQ(sent(), Lines({"FAST 1 - -"}));
  }

  // A statement reached while running; the lines sent meanwhile.
  Lines statementIn(const std::string& file, std::uint32_t key, std::int32_t line,
                    const std::string& answer = "") {
    if (!answer.empty()) peer.send(answer);
    const bool changed = file != last_;
    last_ = file;
    EXPECT_EQ(monitor.onStatement(file, key, changed, line), Outcome::Continue);
    return sent();
  }

  TempFiles files;
  std::string last_ = "/tmp/main.php";
};

TEST_F(FastPathTest, BreakpointsOfEveryFileStopWithFileOnlyForAnotherFile) {
  // Into the library and back without a word: no breakpoint on these lines.
  EXPECT_TRUE(statementIn(files.lib, 0x77, 2).empty());
  EXPECT_TRUE(statementIn("/tmp/main.php", kKey, 4).empty());
  EXPECT_TRUE(statementIn(files.lib, 0x77, 4).empty());
  // The library's breakpoint, set by another path to it: FILE with the real
  // path, REDY, and the IDE's SETB answer before the stop.
  EXPECT_EQ(statementIn(files.lib, 0x77, 3, "SETB 77 3 5\nGO\n"),
            Lines({"FILE 77 " + files.lib, "REDY", "STMT 3", "BEGA", "THIS - $this ", "ENDA", "REDY"}));
  // The answer became the library's breakpoints.
  peer.send("GO\n");
  EXPECT_EQ(statementIn(files.lib, 0x77, 5)[0], "STMT 5");  // the same file: no FILE
  // Back in the main file, whose table was taken over at FAST.
  EXPECT_EQ(statementIn("/tmp/main.php", kKey, 9, "SETB 1A2B 9\nGO\n").front(), "FILE 1a2b /tmp/main.php");
  EXPECT_EQ(monitor.hookLines(files.link + "/./lib.php"), std::vector<std::int32_t>({3, 5}));
}

TEST_F(FastPathTest, SetbChangesOnlyTheFileItsKeyAnnounced) {
  statementIn(files.lib, 0x77, 3, "SETB 77 3\nGO\n");  // announced with key 77
  peer.send("SETB 1A2B 4\nSETB 99 8\nBRKF 6 " + files.other + "\nSETB 77 \nGO\n");
  monitor.moveTo(StepStatus::Stopped);
  EXPECT_EQ(protocol.commandLoop(), Outcome::Continue);
  EXPECT_EQ(monitor.hookLines("/tmp/main.php"), std::vector<std::int32_t>({4}));
  EXPECT_TRUE(monitor.hookLines(files.lib).empty());
  EXPECT_EQ(monitor.hookLines(files.other), std::vector<std::int32_t>({6}));
  EXPECT_TRUE(monitor.passes(3));  // the library's lines, cleared while it stood
}

TEST_F(FastPathTest, ErrorsNameOnlyAFileOtherThanTheLastAnnounced) {
  monitor.reportError(false, 2, "/tmp/main.php", kKey, 7, "w");
  monitor.reportError(false, 8, files.lib, 0x77, 2, "n");
  monitor.reportError(false, 8, files.lib, 0x77, 3, "n");
  EXPECT_EQ(sent(), Lines({"RERR 2 7 \"w\"", "FILE 77 " + files.lib, "RERR 8 2 \"n\"", "RERR 8 3 \"n\""}));
  // The IDE's answer to that FILE sets the library's breakpoints.
  peer.send("SETB 77 4\n");
  watch.raise();
  EXPECT_TRUE(statementIn(files.other, 0x55, 1).empty());
  EXPECT_EQ(monitor.hookLines(files.lib), std::vector<std::int32_t>({3 + 1}));
  EXPECT_EQ(monitor.hookLines("/tmp/main.php"), std::vector<std::int32_t>({9}));
}

TEST_F(FastPathTest, TheHookQuestionsFollowModeAndBreakpoints) {
  EXPECT_FALSE(monitor.everyStatement());  // running: breakpoint lines only
  EXPECT_EQ(monitor.hookLines(files.lib), std::vector<std::int32_t>({3}));
  EXPECT_TRUE(monitor.hookLines(files.other).empty());
  std::uint64_t generation = monitor.hookGeneration();
  // A BRKF read while running changes the answer, and says so.
  peer.send("BRKF 2,8 " + files.other + "\n");
  EXPECT_EQ(monitor.interrupted(), Outcome::Continue);
  EXPECT_EQ(monitor.hookLines(files.other), std::vector<std::int32_t>({2, 8}));
  EXPECT_GT(monitor.hookGeneration(), generation);
  generation = monitor.hookGeneration();
  // A stop and a step need every statement; GO again does not.
  statementIn(files.other, 0x55, 2, "SETB 55 2 8\nSTEP\n");
  EXPECT_EQ(monitor.status(), StepStatus::Stepping);
  EXPECT_TRUE(monitor.everyStatement());
  EXPECT_GT(monitor.hookGeneration(), generation);
  peer.send("OVER\n");
  statementIn(files.other, 0x55, 3);
  EXPECT_TRUE(monitor.everyStatement());  // a step over runs
  peer.send("GO\n");
  statementIn(files.other, 0x55, 4);
  EXPECT_FALSE(monitor.everyStatement());
  monitor.close();
  EXPECT_FALSE(monitor.everyStatement());
}

// --- statement hooks in the original conversation ---------------------

struct HookCase {
  const char* name;
  const char* commands;  // obeyed in the command loop ("" : none)
  bool leave;            // the monitor leaves the session afterwards
  bool everyWhenMainAlone;
  bool everyWhenOtherAlone;
  bool everyWhenSeveral;
  std::vector<std::int32_t> mainLines;
};

// Every change of file is announced, so markers may stay off only while
// the script runs and all of its code is the current file's.
TEST_F(MonitorTest, OriginalConversationNeedsEveryStatementUnlessAllCodeIsTheCurrentFiles) {
  const std::vector<HookCase> cases = {
      {"the first statement", "", false, true, true, true, {}},
      {"a run with breakpoints", "SETB 1A2B 7 3\nGO\n", false, false, true, true, {7, 3}},
      {"a run without breakpoints", "SETB 1A2B\nGO\n", false, false, true, true, {}},
      {"a step", "SETB 1A2B 7\nSTEP\n", false, true, true, true, {7}},
      {"a step over", "SETB 1A2B 7\nOVER\n", false, true, true, true, {7}},
      {"a session left", "SETB 1A2B 7\nGO\n", true, false, false, false, {7}},
  };
  for (const HookCase& c : cases) {
    SCOPED_TRACE(c.name);
    PeerSocket p;
    TableEngine e;
    ManualWatch w;
    Monitor mon(e, w);
    LineFrontEnd monLines(mon);
    monLines.reset(p.takeMonitorEnd());
    p.send("SETB 1A2B \n");
    ASSERT_EQ(mon.enterFile("/tmp/main.php", kKey), Outcome::Continue);
    if (*c.commands) {
      p.send(c.commands);
      mon.moveTo(StepStatus::Stopped);
      ASSERT_EQ(monLines.commandLoop(), Outcome::Continue);
    }
    if (c.leave) mon.leaveSession();
    EXPECT_EQ(mon.everyStatement("/tmp/main.php"), c.everyWhenMainAlone);
    EXPECT_EQ(mon.everyStatement("/tmp/inc.php"), c.everyWhenOtherAlone);
    EXPECT_EQ(mon.everyStatement(), c.everyWhenSeveral);
    EXPECT_EQ(mon.hookLines("/tmp/main.php"), c.mainLines);
    EXPECT_TRUE(mon.hookLines("/tmp/inc.php").empty());  // only the current file's
  }
}

TEST_F(MonitorTest, AnErrorInAnotherFileWhileRunningWatchesEveryStatementAgain) {
  loop("SETB 1A2B 7\nGO\n");
  EXPECT_FALSE(monitor.everyStatement("/tmp/main.php"));
  const std::uint64_t generation = monitor.hookGeneration();
  monitor.reportError(true, 128, "/tmp/part.php", 0x99, 2, "Unsupported declare");
  EXPECT_GT(monitor.hookGeneration(), generation);
  EXPECT_TRUE(monitor.everyStatement("/tmp/main.php")) << "the way back to main.php is announced";
}

TEST_F(MonitorTest, InTheFastPathTheSoleFileChangesNothing) {
  loop("FAST 1 -\nGO\n");
  EXPECT_FALSE(monitor.everyStatement("/tmp/inc.php"));
  EXPECT_FALSE(monitor.everyStatement());
}

// --- commands read in the engine's interrupt ------------------------------

TEST_F(FastPathTest, TheInterruptReadsEverythingThatCameWhileRunning) {
  peer.send("DASM\nSTEP\nBRKF 4 " + files.other + "\nSTOP\n");
  const int rearms = watch.rearms;
  EXPECT_EQ(monitor.interrupted(), Outcome::EndScript);
  EXPECT_EQ(monitor.hookLines(files.other), std::vector<std::int32_t>({4}));
  EXPECT_EQ(watch.rearms, rearms);  // ended: nothing more to watch for
}

TEST_F(FastPathTest, TheInterruptRearmsTheWatchOnceAllIsRead) {
  peer.send("BRKF 4 " + files.other + "\nSE");
  const int rearms = watch.rearms;
  EXPECT_EQ(monitor.interrupted(), Outcome::Continue);
  EXPECT_EQ(watch.rearms, rearms + 1);
  EXPECT_FALSE(watch.raised());
  peer.closeIde();
  EXPECT_EQ(monitor.interrupted(), Outcome::Continue);
  EXPECT_EQ(watch.rearms, rearms + 1);  // a closed connection raises no more
}

TEST_F(MonitorTest, TheInterruptLeavesCommandsOfAStepToTheCommandLoop) {
  EXPECT_EQ(loop("STEP\n"), Outcome::Continue);
  peer.send("STOP\n");
  EXPECT_EQ(monitor.interrupted(), Outcome::Continue);
  EXPECT_EQ(monitor.statement(4), Outcome::EndScript);  // the stop reads it
}

// --- evaluations: time limit and STOP ---------------------------------

TEST_F(MonitorTest, AnEvaluationPastItsLimitIsAnsweredAsTimedOut) {
  Node n{Value::Type::Scalar, "42", "", {}};
  engine.values["$n"] = &n;
  struct Case {
    std::chrono::milliseconds limit;
    const char* text;
  };
  for (const Case& c : {Case{Monitor::kDefaultEvaluationLimit, "Timed out after 5 s"},
                        Case{std::chrono::milliseconds(1500), "Timed out after 1.5 s"}}) {
    SCOPED_TRACE(c.text);
    monitor.setEvaluationLimit(c.limit);
    engine.whileEvaluating = [&] {
      EXPECT_TRUE(watch.evaluating);
      EXPECT_EQ(watch.limit, c.limit);
      watch.expired = true;
      EXPECT_TRUE(monitor.evaluationInterrupted());  // the adapter abandons it
    };
    EXPECT_EQ(loop("SETW $n\nGO\n"), Outcome::Continue);
    EXPECT_EQ(sent(), Lines({std::string("WTCH - $n ") + c.text, "ENDW", "REDY"}));
    EXPECT_FALSE(watch.evaluating);
  }
  engine.whileEvaluating = nullptr;
  EXPECT_EQ(loop("SETW $n\nGO\n"), Outcome::Continue);  // the next one is not timed out
  EXPECT_EQ(sent(), Lines({"WTCH - $n 42", "ENDW", "REDY"}));
}

TEST_F(MonitorTest, CommandsThatArriveDuringAnEvaluationWaitForTheLoop) {
  Node n{Value::Type::Scalar, "42", "", {}};
  engine.values["$n"] = &n;
  int interrupts = 0;
  engine.whileEvaluating = [&] {
    ++interrupts;
    peer.send("SETB 1A2B 5\nGO\n");
    EXPECT_FALSE(monitor.evaluationInterrupted());
  };
  EXPECT_EQ(loop("SETW $n\n"), Outcome::Continue);
  EXPECT_EQ(sent(), Lines({"WTCH - $n 42", "ENDW", "REDY"}));
  EXPECT_EQ(monitor.breakpoints(), std::vector<std::int32_t>({5}));
  EXPECT_EQ(monitor.status(), StepStatus::Running);
  EXPECT_EQ(interrupts, 1);
}

TEST_F(MonitorTest, StopThatCameWithTheCommandIsObeyedFirst) {
  // SETW and STOP in one packet: nothing is evaluated.
  engine.whileEvaluating = [] { ADD_FAILURE() << "evaluated"; };
  EXPECT_EQ(loop("SETW $n\nSTOP\n"), Outcome::EndScript);
  EXPECT_TRUE(sent().empty());
}

TEST_F(FastPathTest, CommandsThatCameWithGoAreReadAtOnce) {
  monitor.moveTo(StepStatus::Stopped);
  peer.send("GO\nBRKF 4 " + files.other + "\n");
  const int interrupts = watch.interrupts;
  EXPECT_EQ(protocol.commandLoop(), Outcome::Continue);
  EXPECT_EQ(watch.interrupts, interrupts + 1);  // no bytes will come to raise it
  EXPECT_EQ(monitor.interrupted(), Outcome::Continue);
  EXPECT_EQ(monitor.hookLines(files.other), std::vector<std::int32_t>({4}));
}

TEST(MonitorEvaluation, StopDuringAnEvaluationEndsTheScriptAtOnce) {
  for (const char* command : {"SETW $n\n", "SETV $n 1\n"}) {
    SCOPED_TRACE(command);
    TableEngine engine;
    ManualWatch watch;
    PeerSocket peer;
    Monitor monitor(engine, watch);
    LineFrontEnd protocol(monitor);
    protocol.reset(peer.takeMonitorEnd());
    engine.whileEvaluating = [&] {
      peer.send("SETB 1A2B 6\nSTOP\n");  // STOP behind other lines counts too
      EXPECT_TRUE(monitor.evaluationInterrupted());
    };
    peer.send(command);
    monitor.moveTo(StepStatus::Stopped);
    EXPECT_EQ(protocol.commandLoop(), Outcome::EndScript);
    protocol.connection().flush();
    EXPECT_TRUE(peer.lines().empty());
    EXPECT_FALSE(monitor.ideGone());  // the user ended it
  }
}

TEST(MonitorHello, CarriesServerAndVersions) {
  TableEngine engine;
  ManualWatch watch;
  PeerSocket peer;
  Monitor monitor(engine, watch);
  LineFrontEnd protocol(monitor);
  protocol.reset(peer.takeMonitorEnd());
  std::string server(400, 's');  // long server names travel whole
  protocol.sendHello(server, "8.2.37");
  EXPECT_EQ(peer.lines(), Lines({"HELO " + server + " 8.2.37 0.9.1"}));
  EXPECT_EQ(monitor.status(), StepStatus::Stepping);
}

// --- step decisions -----------------------------------------------------

// A step over from a stop, statement by statement at the depths the
// engine's frames give, and the first statement after a change of file.
class StepOverTest : public MonitorTest {
 protected:
  // A stop at `line` at call depth `depth`, which obeys `command`.
  void stopHere(std::int32_t depth, std::int32_t line, const std::string& command) {
    engine.depth = depth;
    peer.send(command + "\n");
    monitor.moveTo(StepStatus::Stepping);
    ASSERT_EQ(monitor.statement(line), Outcome::Continue);
    ASSERT_EQ(sent().front(), "STMT " + std::to_string(line));
  }

  // Whether a statement of the current file at `line` and call depth
  // `depth` stops, through the statement hook's two paths. A stop obeys
  // `command`; otherwise the command is dropped unread.
  bool stops(std::int32_t depth, std::int32_t line, const std::string& command = "GO") {
    engine.depth = depth;
    if (monitor.passes(line, depth)) return false;
    peer.send(command + "\n");
    EXPECT_EQ(monitor.onStatement("/tmp/main.php", kKey, false, line), Outcome::Continue);
    protocol.obey(LineFrontEnd::When::Running);
    for (const std::string& l : sent()) {
      if (l.rfind("STMT ", 0) == 0) return true;
    }
    return false;
  }
};

struct OverCase {
  const char* name;
  std::int32_t stopDepth;
  // The statements that run after the stop: call depth and line.
  std::vector<std::pair<std::int32_t, std::int32_t>> statements;
  std::int32_t stopsAt;  // the line the step over ends at
  const char* breakpoints = "";
};

TEST_F(StepOverTest, EndsAtTheFirstStatementNoDeeperThanTheStop) {
  const OverCase cases[] = {
      {"calls the statement makes are passed", 2, {{3, 20}, {4, 30}, {3, 21}, {2, 6}}, 6},
      // An autoloader, __toString, __get or __destruct that the engine calls
      // runs on a frame of its own above the statement's, as a called
      // function does; so does a generator body or a fiber it resumes.
      {"what the engine runs for the statement is passed", 1, {{2, 40}, {2, 41}, {3, 50}, {1, 3}}, 3},
      {"the function returns: the caller's next statement", 2, {{1, 9}}, 9},
      {"a generator yields or a fiber suspends: its resumer goes on", 4, {{2, 12}}, 12},
      {"an exception unwinds the calls: the catch", 3, {{4, 30}, {5, 31}, {1, 11}}, 11},
      {"a breakpoint inside a call", 1, {{2, 20}, {2, 21}, {1, 3}}, 21, "1A2B 21"},
  };
  for (const OverCase& c : cases) {
    SCOPED_TRACE(c.name);
    protocol.setBreakpoints(c.breakpoints);
    stopHere(c.stopDepth, 2, "OVER");
    std::int32_t stoppedAt = 0;
    for (const auto& [depth, line] : c.statements) {
      if (stops(depth, line)) {
        stoppedAt = line;
        break;
      }
    }
    EXPECT_EQ(stoppedAt, c.stopsAt);
  }
}

TEST_F(StepOverTest, TheFirstStatementOfAnotherFileIsTestedWithItsBreakpoints) {
  stopHere(0, 2, "GO");
  peer.send("SETB 77 5\nGO\n");
  EXPECT_EQ(monitor.onStatement("/tmp/inc.php", 0x77, true, 5), Outcome::Continue);
  const Lines lines = sent();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3), Lines({"FILE 77 /tmp/inc.php", "REDY", "STMT 5"}));

  // A file without a breakpoint on its first line runs on without a poll:
  // the STOP is read by the next statement's.
  peer.send("SETB 78 9\nSTOP\n");
  EXPECT_EQ(monitor.onStatement("/tmp/lib.php", 0x78, true, 5), Outcome::Continue);
  EXPECT_EQ(sent(), Lines({"FILE 78 /tmp/lib.php", "REDY"}));
  EXPECT_TRUE(monitor.isCurrentFile("/tmp/lib.php"));
  EXPECT_EQ(monitor.onStatement("/tmp/lib.php", 0x78, false, 6), Outcome::EndScript);
}

}  // namespace
}  // namespace vantrel
