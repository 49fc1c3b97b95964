// Building and reading the protocol's lines: every line both sides build,
// read back the way the other side reads it.
#include "Lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Protocol.h"

using namespace proto;

namespace {

// The fields of `line` after its verb, as the IDE reads them.
std::vector<std::string> fieldsAfterVerb(const std::string& line) {
  std::vector<std::string> out;
  std::size_t pos = 5;
  while (pos < line.size()) out.push_back(nextField(line, pos));
  return out;
}

}  // namespace

TEST(BuildLines, MonitorLines) {
  const struct {
    std::string built;
    const char* expected;
  } cases[] = {
      {helloLine("localhost", "8.2.7", kMonitorVersion), "HELO localhost 8.2.7 0.9.1"},
      {fileLine(0x1a2b, "/tmp/a b.php"), "FILE 1a2b /tmp/a b.php"},
      {fileLine(0xFFFFFFFF, "/x"), "FILE ffffffff /x"},
      {stmtLine(12), "STMT 12"},
      {reportLine(kAuto, kNoParent, "$a", ""), "AUTO - $a "},
      {reportLine(kLocl, "$a", "$a[0]", "\"x y\""), "LOCL $a $a[0] \"x y\""},
      {errorLine(true, 4, 3, "syntax error, unexpected end of file"),
       "CERR 4 3 syntax error, unexpected end of file"},
      {errorLine(false, 2, 7, "Division by zero"), "RERR 2 7 \"Division by zero\""},
      {errorLine(false, 8, 1, ""), "RERR 8 1 \"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.built, c.expected);
}

TEST(BuildLines, IdeCommands) {
  EXPECT_EQ(commandLine(kGo), "GO");
  EXPECT_EQ(commandLine(kStep), "STEP");
  EXPECT_EQ(commandLine(kOver), "OVER");
  EXPECT_EQ(commandLine(kStop), "STOP");
  EXPECT_EQ(commandLine(kSetw, "$a * 2"), "SETW $a * 2");
  EXPECT_EQ(commandLine(kSetw, ""), "SETW ");
  EXPECT_EQ(commandLine(kSetv, "$a 5"), "SETV $a 5");
  EXPECT_EQ(setbLine(0x1a2b, "3 7\n9"), "SETB 1A2B 3 7 9");
  EXPECT_EQ(setbLine(0, ""), "SETB 0 ");
}

TEST(BuildLines, SetbKeepsWholeLineNumbersWithinTheMonitorsLimit) {
  std::string lines;
  for (int i = 0; lines.size() < 2000; ++i) lines += std::to_string(100000 + i) + ' ';
  const std::string line = setbLine(0xABC, lines);
  ASSERT_LE(line.size(), kMaxCommandLength);
  EXPECT_GT(line.size(), kMaxCommandLength - 8);
  EXPECT_TRUE(line.back() >= '0' && line.back() <= '9');
  EXPECT_EQ(lines.compare(0, line.size() - 9, line, 9), 0);  // a prefix of the list
  EXPECT_EQ(lines[line.size() - 9], ' ');                    // cut at a space
  // Nothing but the head fits: the head alone.
  EXPECT_EQ(setbLine(1, std::string(2000, '7')), "SETB 1 ");
}

TEST(AnswerField, TheIdeReadsEveryCarriableExpressionBackWhole) {
  const struct {
    const char* expression;
    const char* field;
    bool carried;
  } cases[] = {
      {"$n", "$n", true},                            // as it is
      {"strlen(\"a b\")", "strlen(\"a b\")", true},  // the space is inside quotes
      {"$sum * 10", "\"$sum * 10\"", true},          // quoted
      {"$n +", "\"$n +\"", true},
      {"trigger_error(\"x\", E_USER_ERROR)", "\"trigger_error(\"x\", E_USER_ERROR)\"", true},
      {"\"abc\"", "\"\"abc\"\"", true},  // quotes at both ends
      {"", "", true},
      {"$a . \"x y\"", "$a . \"x y\"", false},  // spaces inside and outside quotes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    const std::string field = answerField(c.expression);
    EXPECT_EQ(field, c.field);
    const std::string line = reportLine(kWtch, kNoParent, field, "1");
    const MonitorLine read = readMonitorLine(line);
    EXPECT_EQ(read.expression == c.expression, c.carried);
    if (c.carried) {
      EXPECT_EQ(read.value, "1");
    }
  }
}

TEST(ReadMonitorLine, EveryKindWithItsFields) {
  using K = MonitorLine::Kind;
  {
    const MonitorLine m = readMonitorLine("FILE 1a2b /tmp/a b.php");
    EXPECT_EQ(m.kind, K::File);
    EXPECT_EQ(m.key, 0x1a2bu);
    EXPECT_EQ(m.path, "/tmp/a b.php");
  }
  {
    const MonitorLine m = readMonitorLine("STMT 42");
    EXPECT_EQ(m.kind, K::Stmt);
    EXPECT_EQ(m.line, 42);
  }
  {
    const MonitorLine m = readMonitorLine("HELO web 8.2.7 0.9.1");
    EXPECT_EQ(m.kind, K::Hello);
    EXPECT_EQ(m.serverName, "web");
    EXPECT_EQ(m.phpVersion, "8.2.7");
    EXPECT_EQ(m.monitorVersion, "0.9.1");
  }
  const struct {
    const char* line;
    K kind;
  } reports[] = {{"LOCL $a $a[0] \"x y\"", K::Local},
                 {"THIS $a $a[0] \"x y\"", K::This},
                 {"AUTO $a $a[0] \"x y\"", K::Auto},
                 {"WTCH $a $a[0] \"x y\"", K::Watch}};
  for (const auto& r : reports) {
    const MonitorLine m = readMonitorLine(r.line);
    EXPECT_EQ(m.kind, r.kind) << r.line;
    EXPECT_EQ(m.parent, "$a");
    EXPECT_EQ(m.expression, "$a[0]");
    EXPECT_EQ(m.value, "x y");
  }
  {
    const MonitorLine m = readMonitorLine("CERR 4 3 syntax error, \"quoted\"");
    EXPECT_EQ(m.kind, K::CompileError);
    EXPECT_EQ(m.type, 4);
    EXPECT_EQ(m.line, 3);
    EXPECT_EQ(m.message, "syntax error, \"quoted\"");  // CERR keeps its quotes
  }
  {
    const MonitorLine m = readMonitorLine("RERR 2 7 \"Division by zero\"");
    EXPECT_EQ(m.kind, K::RunError);
    EXPECT_EQ(m.type, 2);
    EXPECT_EQ(m.line, 7);
    EXPECT_EQ(m.message, "Division by zero");
    EXPECT_EQ(readMonitorLine("RERR 2 7 \"").message, "\"");  // one quote stays
  }
  const struct {
    const char* line;
    K kind;
  } bare[] = {{"ENDA", K::EndAuto},  {"BEGA", K::BeginAuto}, {"REDY", K::Ready},
              {"ENDW", K::EndWatch}, {"REDYX", K::Ready},  // prefixes
              {"FILE", K::Other},    {"STMT", K::Other},     {"XYZW 1", K::Other},
              {"", K::Other},        {"file 1 /x", K::Other}};
  for (const auto& b : bare) EXPECT_EQ(readMonitorLine(b.line).kind, b.kind) << b.line;
}

TEST(ReadCommand, BareVerbsWholeArgumentVerbsWithTheirSpace) {
  using K = Command::Kind;
  const struct {
    const char* line;
    K kind;
    const char* argument;
  } cases[] = {
      {"GO", K::Go, ""},       {"STEP", K::Step, ""},
      {"OVER", K::Over, ""},   {"STOP", K::Stop, ""},
      {"DASM", K::Dasm, ""},   {"GO ", K::Other, ""},
      {"STEPS", K::Other, ""}, {"go", K::Other, ""},
      {"", K::Other, ""},      {"SETB 1A 3 4", K::Setb, "1A 3 4"},
      {"SETB", K::Other, ""},  {"SETW $a * 2", K::Setw, "$a * 2"},
      {"SETW ", K::Setw, ""},  {"SETV $a 5", K::Setv, "$a 5"},
      {"SETVX", K::Other, ""},
  };
  for (const auto& c : cases) {
    const Command cmd = readCommand(c.line);
    EXPECT_EQ(cmd.kind, c.kind) << c.line;
    EXPECT_EQ(cmd.argument, c.argument) << c.line;
  }
}

TEST(ReadBreakpoints, KeyAndLines) {
  BreakpointList b;
  readBreakpoints("1a2B 3 +4 -5 x 9", b);
  EXPECT_TRUE(b.hasKey);
  EXPECT_TRUE(b.keyFits);
  EXPECT_EQ(b.key, 0x1a2bu);
  EXPECT_EQ(b.lines, std::vector<std::int32_t>({3, 4, -5}));

  readBreakpoints("  1 2 3 4", b);
  EXPECT_EQ(b.lines, std::vector<std::int32_t>({2, 3, 4}));

  readBreakpoints("123456789 5", b);
  EXPECT_FALSE(b.keyFits);
  readBreakpoints("zz 5", b);
  EXPECT_FALSE(b.hasKey);
  EXPECT_EQ(b.lines, std::vector<std::int32_t>({5}));
  readBreakpoints("", b);
  EXPECT_FALSE(b.hasKey);
  EXPECT_TRUE(b.lines.empty());
}

TEST(Lines, WhatOneSideBuildsTheOtherReads) {
  // The IDE's commands through the monitor's reader, after the trip.
  const std::string setw = commandLine(kSetw, "strlen(\"a\\\\b\n\")");
  std::string wire = escapeForSend(setw);
  wire.pop_back();
  const std::string received = unescapeCommand(wire);
  const Command c = readCommand(received);
  EXPECT_EQ(c.kind, Command::Kind::Setw);
  EXPECT_EQ(c.argument, "strlen(\"a\\\\b\n\")");

  BreakpointList b;
  const std::string setb = setbLine(0xBEEF, "3\n8");
  const Command s = readCommand(setb);
  ASSERT_EQ(s.kind, Command::Kind::Setb);
  readBreakpoints(s.argument, b);
  EXPECT_EQ(b.key, 0xBEEFu);
  EXPECT_EQ(b.lines, std::vector<std::int32_t>({3, 8}));

  // The monitor's FILE line through the IDE's reader.
  const MonitorLine f = readMonitorLine(fileLine(0xBEEF, "/srv/a b/ü.php"));
  EXPECT_EQ(f.key, 0xBEEFu);
  EXPECT_EQ(f.path, "/srv/a b/ü.php");
  EXPECT_EQ(fieldsAfterVerb(stmtLine(-1)), std::vector<std::string>({"-1"}));
}

// --- the fast path ------------------------------------------------------

TEST(FastPath, OfferAndAnswerCarryTheirFieldsOrDashes) {
  const std::string challenge(64, 'a');
  EXPECT_EQ(fastOfferLine(""), "FAST 4 -");
  EXPECT_EQ(fastOfferLine(challenge), "FAST 4 " + challenge);
  EXPECT_EQ(fastAnswerLine(1, "", ""), "FAST 1 - -");
  EXPECT_EQ(fastAnswerLine(2, "c1", "p2"), "FAST 2 c1 p2");
  // Both sides speak the lower version: a peer of version 1 keeps it.
  EXPECT_EQ(agreedFastVersion(1), 1);
  EXPECT_EQ(agreedFastVersion(2), 2);
  EXPECT_EQ(agreedFastVersion(7), kFastVersion);

  // The IDE's offer through the monitor's reader; later versions may add
  // fields, which are ignored, and a version that is no number is no offer.
  const struct {
    const char* line;
    bool valid;
    std::int32_t version;
    const char* challenge;
  } offers[] = {
      {"FAST 1 -", true, 1, ""},
      {"FAST 1 abc", true, 1, "abc"},
      {"FAST 2 abc more fields", true, 2, "abc"},
      {"FAST 1", true, 1, ""},
      {"FAST x -", false, 0, ""},
      {"FAST 0 -", false, 0, ""},
      {"FAST -1 -", false, -1, ""},
      {"FAST ", false, 0, ""},
  };
  for (const auto& o : offers) {
    SCOPED_TRACE(o.line);
    const Command c = readCommand(o.line);
    ASSERT_EQ(c.kind, Command::Kind::Fast);
    const FastOffer f = readFastOffer(c.argument);
    EXPECT_EQ(f.valid, o.valid);
    EXPECT_EQ(f.version, o.version);
    EXPECT_EQ(f.challenge, o.challenge);
  }
  EXPECT_EQ(readCommand("FAST").kind, Command::Kind::Other);

  // The monitor's answer through the IDE's reader.
  MonitorLine m = readMonitorLine(fastAnswerLine(1, "", ""));
  EXPECT_EQ(m.kind, MonitorLine::Kind::Fast);
  EXPECT_EQ(m.fastVersion, 1);
  EXPECT_EQ(m.challenge, "");
  EXPECT_EQ(m.proof, "");
  m = readMonitorLine("FAST 1 c1 p2 extra");
  EXPECT_EQ(m.challenge, "c1");
  EXPECT_EQ(m.proof, "p2");
}

TEST(PagedValues, MemberPagesTravelBothWays) {
  EXPECT_EQ(memberPageLine(0, 3, "$a[\"x y\"]"), "MEMB 0 3 $a[\"x y\"]");
  EXPECT_EQ(endMembersLine(250), "ENDM 250");

  // The IDE's question through the monitor's reader.
  const struct {
    const char* line;
    bool valid;
    std::size_t frame, page;
    const char* expression;
  } questions[] = {
      {"MEMB 0 0 $this", true, 0, 0, "$this"}, {"MEMB 2 41 $a[\"k\"]->p q", true, 2, 41, "$a[\"k\"]->p q"},
      {"MEMB 0 0 ", false, 0, 0, ""},          {"MEMB 0 $a", false, 0, 0, ""},
      {"MEMB -1 0 $a", false, 0, 0, ""},       {"MEMB x 0 $a", false, 0, 0, ""},
  };
  for (const auto& q : questions) {
    SCOPED_TRACE(q.line);
    const Command c = readCommand(q.line);
    ASSERT_EQ(c.kind, Command::Kind::Memb);
    MemberPage p;
    ASSERT_EQ(readMemberPage(c.argument, p), q.valid);
    if (!q.valid) continue;
    EXPECT_EQ(p.frame, q.frame);
    EXPECT_EQ(p.page, q.page);
    EXPECT_EQ(p.expression, q.expression);
  }

  // The answer through the IDE's reader.
  MonitorLine m = readMonitorLine(memberPageLine(1, 2, "$a b"));
  EXPECT_EQ(m.kind, MonitorLine::Kind::MemberPage);
  EXPECT_EQ(m.frame, 1u);
  EXPECT_EQ(m.page, 2u);
  EXPECT_EQ(m.expression, "$a b");
  m = readMonitorLine(reportLine(kMemv, "$o", "$o->items", "Array (3 elements)"));
  EXPECT_EQ(m.kind, MonitorLine::Kind::Member);
  EXPECT_EQ(m.parent, "$o");
  EXPECT_EQ(m.expression, "$o->items");
  EXPECT_EQ(m.value, "Array");  // the field rule, as peers of version 1 read it
  EXPECT_EQ(m.valueText, "Array (3 elements)");
  m = readMonitorLine(endMembersLine(7));
  EXPECT_EQ(m.kind, MonitorLine::Kind::EndMembers);
  EXPECT_EQ(m.count, 7u);
  m = readMonitorLine(sameLinesLine(12));
  EXPECT_EQ(sameLinesLine(12), "SAME 12");
  EXPECT_EQ(m.kind, MonitorLine::Kind::Same);
  EXPECT_EQ(m.count, 12u);
}

TEST(PagedValues, ValueTextsTellTheirMembers) {
  const struct {
    const char* text;
    std::int64_t members;
  } cases[] = {
      {"Array (0 elements)", 0},
      {"Array (1 element)", 1},
      {"Array (100000 elements)", 100000},
      {"Object (Twig\\Environment)", -1},
      {"\"Array (3 elements)\"", 0},  // a string
      {"\"Object (x)\"", 0},
      {"false", 0},
      {"null", 0},
      {"42", 0},
      {"(not read: would run offsetGet)", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(memberCountOf(c.text), c.members);
  }
}

TEST(FastPath, BreakpointsByPathReadBack) {
  const struct {
    std::string line;
    bool read;
    std::vector<std::int32_t> lines;
    const char* path;
  } cases[] = {
      {brkfLine({3, 17, 4}, "/srv/a b/lib.php"), true, {3, 17, 4}, "/srv/a b/lib.php"},
      {brkfLine({}, "/srv/lib.php"), true, {}, "/srv/lib.php"},
      {"BRKF - /x", true, {}, "/x"},
      {"BRKF 5 /x ", true, {5}, "/x "},                              // the rest of the line, as it is
      {"BRKF 5,,x,0,-2,7,99999999999,8 /x", true, {5, 7, 8}, "/x"},  // only line numbers count
      {"BRKF 5", false, {}, ""},                                     // no path
      {"BRKF 5 ", false, {}, ""},
      {"BRKF  /x", true, {}, "/x"},  // an empty list
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const Command cmd = readCommand(c.line);
    ASSERT_EQ(cmd.kind, Command::Kind::Brkf);
    PathBreakpoints b;
    EXPECT_EQ(readPathBreakpoints(cmd.argument, b), c.read);
    EXPECT_EQ(b.lines, c.lines);
    EXPECT_EQ(b.path, c.path);
  }
  std::vector<std::int32_t> many;
  for (int i = 1; i <= 9000; ++i) many.push_back(i);
  const std::string big = brkfLine(many, "/p");
  EXPECT_GT(big.size(), kMaxCommandLength);
  EXPECT_LE(big.size(), kFastCommandLength);  // the fast path reads it whole
  PathBreakpoints b;
  ASSERT_TRUE(readPathBreakpoints(readCommand(big).argument, b));
  EXPECT_EQ(b.lines, many);
}

TEST(FastPath, AuthCarriesTheIdesProof) {
  EXPECT_EQ(authLine(std::string(64, 'f')), "AUTH " + std::string(64, 'f'));
  EXPECT_EQ(authLine(""), "AUTH -");
  const struct {
    const char* line;
    const char* proof;
  } cases[] = {{"AUTH ab12", "ab12"}, {"AUTH -", ""}, {"AUTH ab12 later fields", "ab12"}, {"AUTH ", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const Command cmd = readCommand(c.line);
    ASSERT_EQ(cmd.kind, Command::Kind::Auth);
    EXPECT_EQ(readAuthProof(cmd.argument), c.proof);
  }
  EXPECT_EQ(readCommand("AUTH").kind, Command::Kind::Other);
  EXPECT_EQ(readCommand("AUTHab12").kind, Command::Kind::Other);
}

TEST(FastPath, BrkfKeepsThePathWholeAndTheNumbersThatFit) {
  std::vector<std::int32_t> many;
  for (int i = 0; i < 20000; ++i) many.push_back(100000 + i);  // 140,000 bytes of numbers
  const std::string path = "/w/" + std::string(100, 'p') + ".php";
  const std::string line = brkfLine(many, path);
  ASSERT_LE(line.size(), kFastCommandLength);
  EXPECT_GT(line.size(), kFastCommandLength - 8);
  PathBreakpoints b;
  ASSERT_TRUE(readPathBreakpoints(readCommand(line).argument, b));
  EXPECT_EQ(b.path, path);
  // The numbers kept are the list's first ones, whole.
  ASSERT_GT(b.lines.size(), 9000u);
  EXPECT_TRUE(std::equal(b.lines.begin(), b.lines.end(), many.begin()));
  // Exactly at the limit: every number stays.
  const std::string fits = brkfLine({7}, std::string(kFastCommandLength - 7, 'x'));
  EXPECT_EQ(fits.size(), kFastCommandLength);
  EXPECT_EQ(fits.substr(0, 7), "BRKF 7 ");
  // A path that leaves no room keeps no numbers: none rather than a cut path.
  const std::string huge(kFastCommandLength, 'x');
  EXPECT_EQ(brkfLine({5}, huge), "BRKF - " + huge);
}

TEST(FastPath, SetbTakesTheFastPathsLimitWhenGiven) {
  std::string lines;
  for (int i = 1; i <= 400; ++i) lines += std::to_string(i) + ' ';
  lines.pop_back();
  EXPECT_LE(setbLine(0xA, lines).size(), kMaxCommandLength);
  EXPECT_EQ(setbLine(0xA, lines, kFastCommandLength), "SETB A " + lines);
}
