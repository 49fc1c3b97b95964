// The fast path's debugger lines (call stack, step out, run to cursor,
// conditions, frame variables): built on one side, read on the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Lines.h"
#include "Protocol.h"

using namespace proto;

namespace {

// A monitor line after its trip: escaped, then unescaped by the IDE.
MonitorLine received(const std::string& built) {
  std::string wire = escapeForSend(built);
  wire.pop_back();
  unescapeInPlace(wire);
  return readMonitorLine(wire);
}

// An IDE command after its trip into the monitor.
std::string arrived(const std::string& built) {
  std::string wire = escapeForSend(built);
  wire.pop_back();
  return unescapeCommand(wire);
}

}  // namespace

TEST(DebuggerLines, FramesReadBackWithTheirFunctionAndPath) {
  const struct {
    std::int32_t line;
    std::string function;
    std::string path;
  } cases[] = {
      {12, "Shop\\Cart::add", "/srv/app/lib.php"},
      {1, "{main}", "/srv/my app/index.php"},  // a space in the path
      {3, "{closure}", "/x.php"},
      {9, std::string("class@anonymous\0/a b.php:3$0::run", 33), "/a b.php"},
  };
  for (const auto& c : cases) {
    const MonitorLine m = received(frameLine(c.line, c.function, c.path));
    ASSERT_EQ(m.kind, MonitorLine::Kind::Frame) << c.function;
    EXPECT_EQ(m.line, c.line);
    EXPECT_EQ(m.path, c.path);
    // A NUL travels as backslash-0 and stays so for the IDE.
    if (c.function.find('\0') == std::string::npos) {
      EXPECT_EQ(m.function, c.function);
    } else {
      EXPECT_EQ(m.function.find("\\0"), 15u);
    }
  }
  EXPECT_EQ(frameLine(4, "f", "/a.php"), "FRAM 4 f /a.php");
}

TEST(DebuggerLines, MonitorLinesOfTheFastPath) {
  using K = MonitorLine::Kind;
  MonitorLine m = received(omitLine(9900));
  EXPECT_EQ(m.kind, K::Omitted);
  EXPECT_EQ(m.count, 9900u);
  m = received(conditionFailedLine(7, "does not compile: syntax error"));
  EXPECT_EQ(m.kind, K::ConditionFailed);
  EXPECT_EQ(m.line, 7);
  EXPECT_EQ(m.message, "does not compile: syntax error");
  m = received(frameVariablesLine(3));
  EXPECT_EQ(m.kind, K::FrameVariables);
  EXPECT_EQ(m.count, 3u);
  EXPECT_EQ(received(std::string(kEndf)).kind, K::EndFrame);
}

TEST(DebuggerLines, AFailedWatchReadsBackWithItsWholeMessage) {
  const struct {
    std::string expression;
    std::string message;
  } cases[] = {
      {"$x", "Warning: Undefined variable $x"},
      {"$a[\"k y\"]", "Warning: Undefined array key \"k y\""},  // quotes and spaces in both
      {"$a +\n$b", "Error: line one\nline two"},                // line feeds come back as CRs
      {"f()", ""},
  };
  for (const auto& c : cases) {
    const MonitorLine m = received(watchFailedLine(c.expression, c.message));
    ASSERT_EQ(m.kind, MonitorLine::Kind::WatchFailed) << c.expression;
    std::string expression = c.expression, message = c.message;
    std::replace(expression.begin(), expression.end(), '\n', '\r');
    std::replace(message.begin(), message.end(), '\n', '\r');
    EXPECT_EQ(m.expression, expression);
    EXPECT_EQ(m.message, message);
  }
  EXPECT_EQ(watchFailedLine("$a + 1", "Error: E"), "WTCF \"$a + 1\" Error: E");
}

TEST(DebuggerLines, CommandsOfTheFastPath) {
  using K = Command::Kind;
  const struct {
    std::string built;
    K kind;
    const char* argument;
  } cases[] = {
      {commandLine(kRetn), K::Retn, ""},
      {runToLine(12, "/srv/a b.php"), K::Runt, "12 /srv/a b.php"},
      {conditionLine(5, {}, "$i == 500"), K::Brkc, "5 - $i == 500"},
      {conditionLine(5, {3, false}, ""), K::Brkc, "5 3 "},
      {conditionLine(5, {4, true}, "$a\\b"), K::Brkc, "5 *4 $a\\b"},
      {frameVariablesLine(2), K::Frmv, "2"},
  };
  for (const auto& c : cases) {
    const std::string line = arrived(c.built);
    const Command cmd = readCommand(line);
    EXPECT_EQ(cmd.kind, c.kind) << c.built;
    EXPECT_EQ(cmd.argument, c.argument) << c.built;
  }
  EXPECT_EQ(readCommand("RETN x").kind, K::Other);
  EXPECT_EQ(readCommand("RUNT").kind, K::Other);
}

TEST(DebuggerLines, ArgumentsReadOrRefused) {
  RunTo r;
  EXPECT_TRUE(readRunTo("12 /a b/c.php", r));
  EXPECT_EQ(r.line, 12);
  EXPECT_EQ(r.path, "/a b/c.php");
  for (const char* bad : {"0 /a", "-3 /a", "x /a", "12", "12 ", "", "99999999999 /a"})
    EXPECT_FALSE(readRunTo(bad, r)) << bad;

  BreakpointCondition c;
  EXPECT_TRUE(readCondition("7 - $i == 500", c));
  EXPECT_EQ(c.line, 7);
  EXPECT_EQ(c.hits, (HitCount{0, false}));
  EXPECT_EQ(c.condition, "$i == 500");
  EXPECT_TRUE(readCondition("7 *10 ", c));
  EXPECT_EQ(c.hits, (HitCount{10, true}));
  EXPECT_EQ(c.condition, "");
  EXPECT_TRUE(readCondition("7 3", c));
  EXPECT_EQ(c.hits, (HitCount{3, false}));
  for (const char* bad : {"0 - x", "7 0 x", "7 *0", "7 * x", "7 -3 x", "7 x3 x", ""})
    EXPECT_FALSE(readCondition(bad, c)) << bad;

  std::size_t index = 99;
  EXPECT_TRUE(readFrameIndex("0", index));
  EXPECT_EQ(index, 0u);
  for (const char* bad : {"-1", "", "1x", "9999999999"}) EXPECT_FALSE(readFrameIndex(bad, index)) << bad;
}
