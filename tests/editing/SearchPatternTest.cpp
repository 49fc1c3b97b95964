// Search patterns: the expression a pattern becomes, its error text, the
// replacement's group references and the whole-match test.
#include <gtest/gtest.h>

#include "SearchPattern.h"

namespace {

TEST(SearchPattern, ExpandsGroupReferences) {
  const QRegularExpression expression(QStringLiteral(R"((?<word>\w+)=(\d+)(x)?)"));
  const QRegularExpressionMatch match = expression.match(QStringLiteral("width=42"));
  ASSERT_TRUE(match.hasMatch());
  struct Case {
    const char* Replacement;
    const char* Expected;
  };
  const Case cases[] = {
      {"\\2:\\1", "42:width"},      {"$2:$1", "42:width"},
      {"[\\0]", "[width=42]"},      {"[$0]", "[width=42]"},
      {"${1}0", "width0"},                                    // ${N} ends the number where $10 would not
      {"${word}!", "width!"},       {"${nosuch}|", "|"},      // an unknown name gives nothing
      {"<\\3><$3><\\9>", "<><><>"},                           // groups that did not take part or do not exist
      {"a\\nb\\tc", "a\nb\tc"},     {"\\\\1 $$1", "\\1 $1"},  // escaped backslash and dollar
      {"\\q $ ${", "\\q $ ${"},                               // what is no reference stays as it stands
      {"trailing\\", "trailing\\"}, {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExpandReplacement(QString::fromUtf8(c.Replacement), match), QString::fromUtf8(c.Expected))
        << c.Replacement;
}

TEST(SearchPattern, PlainReplacementIsTakenAsItStands) {
  const TSearchPattern plain{QStringLiteral("a"), false, false, false};
  const QRegularExpressionMatch match = PatternExpression(plain).match(QStringLiteral("a"));
  EXPECT_EQ(ReplacementFor(plain, QStringLiteral("$0\\1"), match), "$0\\1");
  TSearchPattern regex = plain;
  regex.Regex = true;
  EXPECT_EQ(ReplacementFor(regex, QStringLiteral("[$0]"), match), "[a]");
}

TEST(SearchPattern, MatchesAsTheOptionsSay) {
  struct Case {
    const char* Text;
    bool Regex, MatchCase, WholeWord;
    const char* Subject;
    int Start;  // -1: no match
    int Length;
  };
  const Case cases[] = {
      // Plain texts are literal, regular expression characters included.
      {"a.c", false, false, false, "abc a.c", 4, 3},
      {"(x)", false, true, false, "x (x)", 2, 3},
      {"a.c", true, false, false, "abc a.c", 0, 3},
      // Case.
      {"FOO", false, false, false, "a foo", 2, 3},
      {"FOO", false, true, false, "a foo", -1, 0},
      {"STRASSE", true, false, false, "strasse", 0, 7},
      {"ÄRGER", false, false, false, "ärger", 0, 5},
      // Whole words: letters of any script, digits, marks and "_" are word characters.
      {"foo", false, false, true, "foobar foo_x xfoo foo", 18, 3},
      {"foo", false, false, true, "éfoo foo", 5, 3},
      {"f.o", true, false, true, "xfoo foo", 5, 3},
      {"a|ab", true, false, true, "ab", 0, 2},  // the whole alternative is one word
      // Lines: ^ and $ at every line, "." not across a line break.
      {"^b", true, false, false, "a\nb", 2, 1},
      {"a$", true, false, false, "a\nb", 0, 1},
      {"a.b", true, false, false, "a\nb", -1, 0},
      {"a\\nb", true, false, false, "a\nb", 0, 3},
      // \w and \d know letters beyond ASCII.
      {"\\w+", true, false, false, "—été", 1, 3},
  };
  for (const Case& c : cases) {
    const TSearchPattern pattern{QString::fromUtf8(c.Text), c.Regex, c.MatchCase, c.WholeWord};
    const QRegularExpression expression = PatternExpression(pattern);
    ASSERT_TRUE(expression.isValid()) << c.Text;
    const QRegularExpressionMatch m = expression.match(QString::fromUtf8(c.Subject));
    EXPECT_EQ(m.hasMatch() ? int(m.capturedStart()) : -1, c.Start) << c.Text << " in " << c.Subject;
    if (m.hasMatch()) {
      EXPECT_EQ(int(m.capturedLength()), c.Length) << c.Text;
    }
  }
}

TEST(SearchPattern, ErrorsNameTheReasonAndThePositionInTheUsersText) {
  EXPECT_EQ(PatternError({QStringLiteral("a("), false, false, false}), "");  // plain: never an error
  EXPECT_EQ(PatternError({QStringLiteral("a(b)"), true, false, false}), "");
  for (const bool wholeWord : {false, true}) {
    const QString error = PatternError({QStringLiteral("ab(c"), true, false, wholeWord});
    EXPECT_TRUE(error.startsWith("Invalid regular expression: ")) << error.toStdString();
    EXPECT_TRUE(error.endsWith(" at position 5")) << error.toStdString();
  }
  EXPECT_TRUE(PatternError({QStringLiteral("[z-a]"), true, false, false}).startsWith("Invalid"));
}

TEST(SearchPattern, WholeMatchOfASelection) {
  struct Case {
    const char* Text;
    bool Regex, MatchCase;
    const char* Selection;
    bool Whole;
  };
  const Case cases[] = {
      {"fo+", true, false, "foo", true},   {"fo+", true, false, "FOO", true},
      {"fo+", true, true, "FOO", false},   {"fo+", true, false, "foox", false},
      {"fo+", true, false, "xfoo", false}, {"a|ab", true, false, "ab", true},
      {"foo", false, false, "FOO", true},  {"foo", false, true, "FOO", false},
      {"x*", true, false, "", false},  // nothing selected is never the current match
  };
  for (const Case& c : cases) {
    const TSearchPattern pattern{QString::fromUtf8(c.Text), c.Regex, c.MatchCase, false};
    EXPECT_EQ(IsWholeMatch(pattern, QString::fromUtf8(c.Selection)), c.Whole)
        << c.Text << " / " << c.Selection;
  }
}

}  // namespace
