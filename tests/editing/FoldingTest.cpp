// Folding: what each line does to the depth (a table over PHP and HTML
// lines), then the levels the editor shows for a file, kept while editing
// and across a switch of documents.
#include <QCoreApplication>

#include "EditorTestSupport.h"
#include "Folding.h"
#include "Lexers.h"

inline void PrintTo(const TLineFold& fold, std::ostream* os) {
  *os << "{" << fold.Min << ", " << fold.End << "}";
}

namespace {

using Sci = QsciScintillaBase;

// The line's fold from the scanner's own styles.
TLineFold FoldOf(const char* text, int stateBefore) {
  int state = stateBefore;
  const QByteArray bytes(text);
  const QByteArray styles = LexStyles(bytes, state);
  return FoldOfLine(bytes.constData(), styles.constData(), int(bytes.size()),
                    LexStateInFoldBlock(stateBefore), LexStateInFoldBlock(state));
}

TEST(Folding, WhatALineDoesToTheDepth) {
  const int php = LexInitialState(TKestrinLexer::StartInPhp);
  const int html = LexInitialState(TKestrinLexer::StartInHtml);
  int inComment = php;
  LexStyles("/* begin", inComment);
  struct Case {
    const char* Line;
    int State;
    TLineFold Expected;
  };
  const Case cases[] = {
      {"class Cart {", php, {0, 1}},
      {"}", php, {-1, -1}},
      {"} else {", php, {-1, 0}},
      {"function f() { return 1; }", php, {0, 0}},
      {"$x = \"{$a}\"; // { }", php, {0, 0}},  // braces in strings and comments count nothing
      {"$s = '{';", php, {0, 0}},
      {"/* a comment", php, {0, 1}},
      {"/* one line */", php, {0, 0}},
      {"   end */", inComment, {-1, -1}},
      {"   middle", inComment, {0, 0}},
      {"$t = <<<EOT", php, {0, 1}},
      {"<div class=\"a\">", html, {0, 1}},
      {"</div>", html, {-1, -1}},
      {"<p>text</p>", html, {0, 0}},
      {"<br><img src=\"x\"><input/>", html, {0, 0}},
      {"<div/>", html, {0, 0}},
      {"<!DOCTYPE html>", html, {0, 0}},
      {"<!-- a comment", html, {0, 1}},
      {"</ul></div>", html, {-2, -2}},
      {"<?php if ($a) { ?>", html, {0, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(FoldOf(c.Line, c.State), c.Expected) << c.Line;
}

TEST(Folding, LevelsAndHeaders) {
  EXPECT_EQ(FoldLevelOf(0, {0, 1}), Sci::SC_FOLDLEVELBASE | Sci::SC_FOLDLEVELHEADERFLAG);
  EXPECT_EQ(FoldLevelOf(2, {-1, 0}), (Sci::SC_FOLDLEVELBASE + 1) | Sci::SC_FOLDLEVELHEADERFLAG);
  EXPECT_EQ(FoldLevelOf(1, {-1, -1}), Sci::SC_FOLDLEVELBASE + 1);  // a closing line folds with its block
  EXPECT_EQ(FoldLevelOf(0, {-1, -1}), Sci::SC_FOLDLEVELBASE);      // a stray "}" stays at the base
  EXPECT_EQ(FoldDepthAfter(0, {-1, -1}), 0);
  EXPECT_EQ(FoldDepthAfter(kMaxFoldDepth, {0, 1}), kMaxFoldDepth);
}

class FoldingEditor : public EditorTest {
 protected:
  // "level" per line with text, "+" marking a header: "0+ 1 1 0".
  std::string Levels() {
    Editor().SendScintilla(Sci::SCI_COLOURISE, 0L, -1L);
    QStringList out;
    for (int line = 0; line < Editor().lines() && !Editor().text(line).isEmpty(); ++line) {
      const long level = Editor().SendScintilla(Sci::SCI_GETFOLDLEVEL, line);
      out << QString::number((level & Sci::SC_FOLDLEVELNUMBERMASK) - Sci::SC_FOLDLEVELBASE) +
                 (level & Sci::SC_FOLDLEVELHEADERFLAG ? "+" : "");
    }
    return out.join(' ').toStdString();
  }
  bool Visible(int line) { return Editor().SendScintilla(Sci::SCI_GETLINEVISIBLE, line) != 0; }
};

constexpr const char* kFile =
    "<?php\n"              // 0
    "/**\n"                // 1
    " * A cart.\n"         // 2
    " */\n"                // 3
    "class Cart {\n"       // 4
    "  function f() {\n"   // 5
    "    if ($a) {\n"      // 6
    "      b();\n"         // 7
    "    } else {\n"       // 8
    "      $t = <<<EOT\n"  // 9
    "  {not a brace}\n"    // 10
    "EOT;\n"               // 11
    "    }\n"              // 12
    "  }\n"                // 13
    "}\n"                  // 14
    "?>\n"                 // 15
    "<ul>\n"               // 16
    "  <li>x</li>\n"       // 17
    "</ul>\n";             // 18

TEST_F(FoldingEditor, AFileFoldsByItsBlocksCommentsHeredocsAndElements) {
  SetText(kFile);
  EXPECT_EQ(Levels(), "0 0+ 1 1 0+ 1+ 2+ 3 2+ 3+ 4 4 3 2 1 0 0+ 1 1");
}

TEST_F(FoldingEditor, LevelsFollowEditsAndFoldsStay) {
  SetText(kFile);
  Levels();
  // Fold the function; the lines inside it are hidden.
  Editor().SendScintilla(Sci::SCI_FOLDLINE, 5L, long(Sci::SC_FOLDACTION_CONTRACT));
  EXPECT_FALSE(Visible(7));
  EXPECT_TRUE(Visible(5));
  // Typing on a line before the fold keeps it folded.
  Editor().setCursorPosition(0, 5);
  Editor().replaceSelectedText(" // note");
  EXPECT_EQ(Levels(), "0 0+ 1 1 0+ 1+ 2+ 3 2+ 3+ 4 4 3 2 1 0 0+ 1 1");
  EXPECT_FALSE(Visible(7));
  // A brace added above shifts the levels of every line after it.
  Editor().setCursorPosition(0, 0);
  Editor().replaceSelectedText("{");
  EXPECT_EQ(Levels(), "0+ 1+ 2 2 1+ 2+ 3+ 4 3+ 4+ 5 5 4 3 2 1 1+ 2 2");
  Editor().undo();
  EXPECT_EQ(Levels(), "0 0+ 1 1 0+ 1+ 2+ 3 2+ 3+ 4 4 3 2 1 0 0+ 1 1");
  EXPECT_FALSE(Visible(7));
}

TEST_F(FoldingEditor, FoldsStayWithTheDocumentAcrossASwitch) {
  SetText(kFile);
  Levels();
  Editor().SendScintilla(Sci::SCI_FOLDLINE, 1L, long(Sci::SC_FOLDACTION_CONTRACT));
  Editor().SendScintilla(Sci::SCI_FOLDLINE, 16L, long(Sci::SC_FOLDACTION_CONTRACT));
  EXPECT_EQ(Editor().FoldedLines(), (QList<int>{1, 16}));
  std::shared_ptr<TEditorDocument> parked = Editor().TakeDocument();
  EXPECT_TRUE(Editor().FoldedLines().isEmpty());
  Editor().ShowDocument(parked);
  EXPECT_EQ(Editor().FoldedLines(), (QList<int>{1, 16}));
  EXPECT_FALSE(Visible(2));
  EXPECT_FALSE(Visible(17));
}

TEST_F(FoldingEditor, FoldAndUnfoldTheBlockAtTheCaret) {
  SetText(kFile);
  Editor().setCursorPosition(7, 3);  // inside the if block
  ASSERT_TRUE(Editor().FoldBlockAtCaret(true));
  EXPECT_EQ(Editor().FoldedLines(), QList<int>{6});
  EXPECT_EQ(Editor().CaretLine(), 7);            // line 6, 1-based
  ASSERT_TRUE(Editor().FoldBlockAtCaret(true));  // then the function around it
  EXPECT_EQ(Editor().FoldedLines(), (QList<int>{5, 6}));
  ASSERT_TRUE(Editor().FoldBlockAtCaret(false));
  EXPECT_EQ(Editor().FoldedLines(), QList<int>{6});
  Editor().FoldAllBlocks(false);
  EXPECT_TRUE(Editor().FoldedLines().isEmpty());
  Editor().FoldAllBlocks(true);
  EXPECT_EQ(Editor().FoldedLines(), (QList<int>{1, 4, 16}));  // the outermost blocks
  EXPECT_FALSE(Visible(2));
}

}  // namespace
