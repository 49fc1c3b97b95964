#include "Protocol.h"

#include <gtest/gtest.h>

#include <vector>

using namespace proto;

TEST(Escaping, MonitorSendEscapesBackslashLineFeedAndNul) {
  EXPECT_EQ(escapeForSend("a\\b\nc\r\td"), "a\\\\b\\nc\r\td\n");
  EXPECT_EQ(escapeForSend(""), "\n");
  // A NUL cannot travel: it arrives as backslash-0, which both readers keep.
  const std::string anonymous("class@anonymous\0/tmp/a.php:3$0", 30);
  EXPECT_EQ(escapeForSend(anonymous), "class@anonymous\\0/tmp/a.php:3$0\n");
  std::string ide = escapeForSend(anonymous);
  ide.pop_back();
  unescapeInPlace(ide);
  EXPECT_EQ(ide, "class@anonymous\\0/tmp/a.php:3$0");
}

TEST(Escaping, RoundTripsThroughEitherReader) {
  const std::vector<std::string> texts = {
      "plain", "back\\slash", "two\nlines", "\\n literal", "end\\", "\\\\\n\n", ""};
  for (const auto& text : texts) {
    std::string wire = escapeForSend(text);
    ASSERT_EQ(wire.back(), '\n');
    wire.pop_back();
    EXPECT_EQ(wire.find('\n'), std::string::npos) << text;
    EXPECT_EQ(unescapeCommand(wire), text);
    std::string ide = wire;
    unescapeInPlace(ide);
    std::string expected = text;
    for (char& c : expected)
      if (c == '\n') c = '\r';
    EXPECT_EQ(ide, expected);
  }
}

TEST(Escaping, UnknownPairsAndTrailingBackslashAreKept) {
  EXPECT_EQ(unescapeCommand("\"a\\tb\" \\$x \\"), "\"a\\tb\" \\$x \\");
  std::string s = "x\\ty\\";
  unescapeInPlace(s);
  EXPECT_EQ(s, "x\\ty\\");
}

TEST(NextField, QuotesAndSpaces) {
  struct Case {
    std::string line;
    std::vector<std::string> fields;
  };
  const std::vector<Case> cases = {
      {"- $a \"hello world\"", {"-", "$a", "hello world"}},
      {"- $s \"\"", {"-", "$s", ""}},
      {"- $q \"", {"-", "$q", "\""}},
      {"a  b", {"a", "", "b"}},
      {"- $a Array (2 elements)", {"-", "$a", "Array", "(2", "elements)"}},
      {"x\"y z\"w v", {"x\"y z\"w", "v"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    std::size_t pos = 0;
    std::vector<std::string> got;
    while (pos < c.line.size()) got.push_back(nextField(c.line, pos));
    EXPECT_EQ(got, c.fields) << c.line;
  }
  std::size_t pos = 0;
  EXPECT_EQ(nextField("", pos), "");
  EXPECT_EQ(pos, 0u);
}

TEST(NextField, RestOfLineKeepsSpaces) {
  std::string line = "8d2a30 /tmp/my dir/a b.php";
  std::size_t pos = 0;
  EXPECT_EQ(nextField(line, pos), "8d2a30");
  EXPECT_EQ(restOfLine(line, pos), "/tmp/my dir/a b.php");
  EXPECT_EQ(restOfLine(line, 999), "");
}

TEST(Numbers, MalformedBecomeZero) {
  EXPECT_EQ(parseDecimal("42"), 42);
  EXPECT_EQ(parseDecimal("-7"), -7);
  EXPECT_EQ(parseDecimal("12x"), 0);
  EXPECT_EQ(parseDecimal(""), 0);
  EXPECT_EQ(parseDecimal("99999999999"), 0);
  EXPECT_EQ(parseHex("8d2a30"), 0x8d2a30u);
  EXPECT_EQ(parseHex("8D2A30"), 0x8d2a30u);
  EXPECT_EQ(parseHex("zz"), 0u);
  EXPECT_EQ(parseHex("ffffffff"), 0xffffffffu);
  EXPECT_EQ(parseHex("1ffffffff"), 0u);
}

TEST(LineSplitter, LinesAcrossPacketsAndManyInOne) {
  LineSplitter s;
  std::string line;
  s.append("HEL");
  EXPECT_FALSE(s.next(line));
  s.append("O a b c\nFILE 1 x\nRE");
  ASSERT_TRUE(s.next(line));
  EXPECT_EQ(line, "HELO a b c");
  ASSERT_TRUE(s.next(line));
  EXPECT_EQ(line, "FILE 1 x");
  EXPECT_FALSE(s.next(line));
  EXPECT_EQ(s.pending(), "RE");
  s.append("DY\n\n");
  ASSERT_TRUE(s.next(line));
  EXPECT_EQ(line, "REDY");
  ASSERT_TRUE(s.next(line));
  EXPECT_EQ(line, "");
  EXPECT_FALSE(s.next(line));
  EXPECT_EQ(s.pending(), "");
}

TEST(Verbs, RecognisedWithTheirSpace) {
  EXPECT_TRUE(startsWithVerb("SETB 1 2", kSetb));
  EXPECT_FALSE(startsWithVerb("SETB", kSetb));
  EXPECT_FALSE(startsWithVerb("SETBX 1", kSetb));
  EXPECT_TRUE(startsWith("REDY", kRedy));
}
