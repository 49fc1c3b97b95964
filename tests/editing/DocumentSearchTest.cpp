// The document's pattern search and replace: regular expressions read a
// chunk at a time, the search scope that follows edits, groups in the
// replacement, one undo step.
#include "EditorTestSupport.h"

namespace {

using Range = std::optional<TCharRange>;

TSearchPattern Regex(const char* text, bool matchCase = false, bool wholeWord = false) {
  return {QString::fromUtf8(text), true, matchCase, wholeWord};
}

class DocumentSearch : public EditorTest {
 protected:
  TEditorDocument& Doc() { return Editor().Document(); }
  std::pair<int, int> Find(const TSearchPattern& pattern, int start, bool backward, Range within = {}) {
    const TFoundText found = Doc().FindPattern(pattern, start, backward, within);
    return {found.Offset, found.Length};
  }
  QString Text() { return Doc().TextRange(0, Doc().CharLength()); }
};

using Hit = std::pair<int, int>;

TEST_F(DocumentSearch, RegularExpressionsForwardAndBackward) {
  SetText("int $a = 1;\nint $bb = 22;\n$a = $bb;\n");
  struct Case {
    const char* Pattern;
    int Start;
    bool Backward;
    Hit Expected;
  };
  const Case cases[] = {
      {"\\$\\w+", 0, false, {4, 2}},  {"\\$\\w+", 5, false, {16, 3}},  // begins at or after the start
      {"\\$\\w+", 4, false, {4, 2}},  {"\\d+", 0, false, {9, 1}},     {"^\\$", 0, false, {26, 1}},
      {"\\$\\w+", 36, true, {31, 3}},                                 // ends at or before the start
      {"\\$\\w+", 33, true, {26, 2}},                                 // $bb ends after 33: the one before it
      {"\\$\\w+", 6, true, {4, 2}},   {"\\$\\w+", 5, true, {-1, 0}},  // $a ends at 6
      {"b+", 19, true, {17, 2}},                                      // the whole occurrence, not its tail
      {";$", 40, true, {34, 1}},      {"\\d+;$", 0, false, {9, 2}},   {"=\\s*\\d", 0, false, {7, 3}},
      {"nothing", 0, false, {-1, 0}}, {"nothing", 36, true, {-1, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Find(Regex(c.Pattern), c.Start, c.Backward), c.Expected)
        << c.Pattern << " from " << c.Start << (c.Backward ? " backward" : "");
}

TEST_F(DocumentSearch, EmptyMatchesArePassedOverAndOverlapsFoundBackward) {
  SetText("aax\naaa");
  EXPECT_EQ(Find(Regex("x*"), 0, false), Hit(2, 1));
  EXPECT_EQ(Find(Regex("^"), 0, false), Hit(-1, 0));
  // Backward: of the occurrences found going forward (none overlapping),
  // the last that ends at or before the start.
  EXPECT_EQ(Find(Regex("aa"), 7, true), Hit(4, 2));
  EXPECT_EQ(Find(Regex("aa"), 6, true), Hit(4, 2));
  EXPECT_EQ(Find(Regex("aa"), 5, true), Hit(0, 2));
}

TEST_F(DocumentSearch, MatchesReachAcrossChunksAndLineBreaksAsOneCharacter) {
  // Far more text than one chunk between the start, the match's start and
  // its end; CRLF line ends count one character each.
  QString text;
  for (int i = 0; i < 300; ++i) text += QString(60, QLatin1Char('x')) + QStringLiteral("\r\n");
  const int begin = int(text.size()) - 300;  // in characters once CRLF counts one
  text += QStringLiteral("BEGIN\r\n");
  for (int i = 0; i < 300; ++i) text += QString(60, QLatin1Char('y')) + QStringLiteral("\r\n");
  text += QStringLiteral("END\r\ntail");
  SetText(text);
  const int length = Doc().CharLength();
  ASSERT_EQ(length, int(text.size()) - 602);
  const int matchLength = 6 + 300 * 61 + 3;
  EXPECT_EQ(Find(Regex("BEGIN\\n[\\s\\S]*?END"), 0, false), Hit(begin, matchLength));
  EXPECT_EQ(Find(Regex("BEGIN[y\\n]*END"), 0, false), Hit(begin, matchLength));
  EXPECT_EQ(Find(Regex("BEGIN[\\s\\S]*END"), length, true), Hit(begin, matchLength));
  // Greedy to the end of a chunk and on past it.
  EXPECT_EQ(Find(Regex("y[y\\n]*"), 0, false), Hit(begin + 6, 300 * 61));
  // Backward from the end, a match a long way back.
  EXPECT_EQ(Find(Regex("BEGIN"), length, true), Hit(begin, 5));
  EXPECT_EQ(Find(Regex("^x+$"), length, true), Hit(begin - 61, 60));
}

TEST_F(DocumentSearch, ScopeKeepsTheSearchInsideAndFollowsEdits) {
  SetText("foo foo foo foo");
  EXPECT_EQ(Doc().SearchScope(), std::nullopt);
  Doc().SetSearchScope({4, 11});
  ASSERT_EQ(Doc().SearchScope(), Range(TCharRange{4, 11}));
  const Range scope = Doc().SearchScope();
  for (const bool regex : {false, true}) {
    const TSearchPattern foo{QStringLiteral("foo"), regex, false, false};
    EXPECT_EQ(Find(foo, 0, false, scope), Hit(4, 3)) << regex;  // a start before it: its start
    EXPECT_EQ(Find(foo, 5, false, scope), Hit(8, 3)) << regex;
    EXPECT_EQ(Find(foo, 9, false, scope), Hit(-1, 0)) << regex;  // the last foo is outside
    EXPECT_EQ(Find(foo, 15, true, scope), Hit(8, 3)) << regex;
    EXPECT_EQ(Find(foo, 7, true, scope), Hit(4, 3)) << regex;
    EXPECT_EQ(Find(foo, 6, true, scope), Hit(-1, 0)) << regex;
    // An occurrence that leaves the scope is outside it.
    EXPECT_EQ(Find(foo, 0, false, TCharRange{4, 10}), Hit(4, 3)) << regex;
    EXPECT_EQ(Find(foo, 5, false, TCharRange{4, 10}), Hit(-1, 0)) << regex;
  }
  // Text typed before the scope moves it; text typed inside it widens it.
  Editor().SetSelStart(0);
  Editor().ReplaceSelection(QStringLiteral("ab"));
  EXPECT_EQ(Doc().SearchScope(), Range(TCharRange{6, 13}));
  Editor().SetSelStart(8);
  Editor().ReplaceSelection(QStringLiteral("zz"));
  EXPECT_EQ(Doc().SearchScope(), Range(TCharRange{6, 15}));
  Doc().ClearSearchScope();
  EXPECT_EQ(Doc().SearchScope(), std::nullopt);
  Doc().SetSearchScope({3, 3});  // an empty scope is none
  EXPECT_EQ(Doc().SearchScope(), std::nullopt);
}

TEST_F(DocumentSearch, ReplacePatternWithGroupsInOneUndoStep) {
  struct Case {
    const char* Text;
    TSearchPattern Pattern;
    const char* Replacement;
    Range Within;
    const char* Expected;
    int Count;
  };
  const Case cases[] = {
      {"$a = 1; $bb = 22;", Regex("\\$(\\w+) = (\\d+)"), "$2 => '\\1'", {}, "1 => 'a'; 22 => 'bb';", 2},
      {"one\ntwo\nthree", Regex("^"), "// ", {}, "// one\n// two\n// three", 3},
      {"one\ntwo\nthree", Regex("^"), "// ", TCharRange{4, 8}, "one\n// two\nthree", 1},
      {"one\ntwo\nthree", Regex("$"), ";", {}, "one;\ntwo;\nthree;", 3},
      {"a-b-c", Regex("-"), "\\n", {}, "a\nb\nc", 2},
      {"a1 b2 c3", Regex("(\\w)(\\d)"), "${2}${1}", TCharRange{3, 8}, "a1 2b 3c", 2},
      {"foo Foo FOO", {QStringLiteral("foo"), false, true, false}, "x", {}, "x Foo FOO", 1},
      {"foo Foo FOO", {QStringLiteral("foo"), false, false, false}, "$1", TCharRange{1, 11}, "foo $1 $1", 2},
      {"a.b a.b", {QStringLiteral("a.b"), false, false, false}, "c", TCharRange{0, 5}, "c a.b", 1},
      {"ab", Regex("x"), "y", {}, "ab", 0},
  };
  for (const Case& c : cases) {
    SetText(QString::fromUtf8(c.Text));
    const int count = Editor().ReplacePattern(c.Pattern, QString::fromUtf8(c.Replacement), c.Within);
    EXPECT_EQ(count, c.Count) << c.Text << " / " << c.Pattern.Text;
    EXPECT_EQ(Text(), QString::fromUtf8(c.Expected)) << c.Text << " / " << c.Pattern.Text;
    if (count > 0) {
      Editor().undo();
      EXPECT_EQ(Text(), QString::fromUtf8(c.Text)) << "one undo step: " << c.Pattern.Text;
    }
  }
}

TEST_F(DocumentSearch, ReplacePatternKeepsBreakpointsAndLineEnds) {
  SetText("$x = 1;\r\n$y = 2;\r\n$x = 3;\r\n");
  const int id = Doc().AddBreakpoint(2, true, 0);
  EXPECT_EQ(Editor().ReplacePattern(Regex("\\$x"), QStringLiteral("$z\\n")), 2);
  // The replacement's line break is the document's own.
  EXPECT_EQ(Doc().Bytes(0, Doc().ByteLength()), "$z\r\n = 1;\r\n$y = 2;\r\n$z\r\n = 3;\r\n");
  EXPECT_EQ(Doc().BreakpointLine(id), 4);
}

}  // namespace
