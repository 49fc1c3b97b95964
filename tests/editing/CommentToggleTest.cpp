// The comment toggle's edits over texts: lines with and without markers,
// indentation, blank lines, marker pairs, blocks; offsets after the edits.
#include <gtest/gtest.h>

#include "CommentToggle.h"

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// The text after the edits (sorted, made from the last).
QString Applied(QString text, const std::vector<TTextEdit>& edits) {
  for (auto e = edits.rbegin(); e != edits.rend(); ++e) text.replace(e->Offset, e->Remove, e->Insert);
  return text;
}

TEST(CommentToggle, LineComments) {
  const TCommentMarkers slashes{"//", ""};
  const TCommentMarkers html{"<!--", "-->"};
  struct Case {
    const char* Text;
    TCommentMarkers Markers;
    const char* Expected;
  };
  const Case cases[] = {
      {"$a = 1;", slashes, "// $a = 1;"},
      {"// $a = 1;", slashes, "$a = 1;"},
      {"//$a = 1;", slashes, "$a = 1;"},
      // At the least indentation of the lines with text; blank lines stay.
      {"  if ($a) {\n    b();\n\n  }", slashes, "  // if ($a) {\n  //   b();\n\n  // }"},
      {"  // if ($a) {\n  //   b();\n\n  // }", slashes, "  if ($a) {\n    b();\n\n  }"},
      // Mixed: all get a marker, the commented ones a second.
      {"a();\n// b();", slashes, "// a();\n// // b();"},
      {"\tx;", slashes, "\t// x;"},
      {"   \n  ", slashes, "   \n  "},
      {"<p>one</p>\n  <br>", html, "<!-- <p>one</p> -->\n<!--   <br> -->"},
      {"<!-- <p>one</p> -->\n  <!-- <br> -->", html, "<p>one</p>\n  <br>"},
      {"<!--<p>-->", html, "<p>"},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf8(c.Text);
    const std::vector<TTextEdit> edits = LineCommentEdits(text.split('\n'), 0, c.Markers);
    EXPECT_EQ(Applied(text, edits), QString::fromUtf8(c.Expected)) << c.Text;
    // Toggling twice gives back a text written with the blank.
    const QString once = Applied(text, edits);
    if (!text.contains("//$") && !text.contains("<!--<") && !text.contains("\n// b") &&
        !text.contains("\n  <!--")) {
      EXPECT_EQ(Applied(once, LineCommentEdits(once.split('\n'), 0, c.Markers)), text) << c.Text;
    }
  }
  // Offsets are the document's: the lines may start anywhere.
  const QString doc = "head\nx;\ny;";
  EXPECT_EQ(Applied(doc, LineCommentEdits({"x;", "y;"}, 5, slashes)), "head\n// x;\n// y;");
}

TEST(CommentToggle, BlockComments) {
  const TCommentMarkers block{"/*", "*/"};
  struct Case {
    const char* Text;
    const char* Expected;
  };
  const Case cases[] = {
      {"$a + $b", "/* $a + $b */"},
      {"/* $a + $b */", "$a + $b"},
      {"/*$a*/", "$a"},
      {"  /* x */  ", "  x  "},  // the blanks around stay
      {"/**/", ""},
      {"", "/*  */"},
      {"a */", "/* a */ */"},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf8(c.Text);
    EXPECT_EQ(Applied(text, BlockCommentEdits(text, 0, block)), QString::fromUtf8(c.Expected)) << c.Text;
  }
}

TEST(CommentToggle, OffsetsMoveWithTheTextAroundThem) {
  // "ab" -> "// ab": an insertion at an offset moves it along.
  const std::vector<TTextEdit> insert = {{0, 0, "// "}};
  EXPECT_EQ(OffsetAfterEdits(0, insert), 3);
  EXPECT_EQ(OffsetAfterEdits(2, insert), 5);
  // "// ab" -> "ab": inside the removed part goes to its start.
  const std::vector<TTextEdit> remove = {{0, 3, ""}};
  EXPECT_EQ(OffsetAfterEdits(1, remove), 0);
  EXPECT_EQ(OffsetAfterEdits(0, remove), 0);
  EXPECT_EQ(OffsetAfterEdits(4, remove), 1);
  const std::vector<TTextEdit> two = {{0, 0, "// "}, {3, 0, "// "}};
  EXPECT_EQ(OffsetAfterEdits(3, two), 9);
  EXPECT_EQ(OffsetAfterEdits(5, two), 11);
}

}  // namespace
