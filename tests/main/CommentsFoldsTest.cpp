// Toggle comment and folding through the main window's actions and keys,
// on PHP with an HTML part: one undo step each, HTML markers in HTML, a
// folded block unfolded by a find that lands in it.
#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include "EditingAidsTestSupport.h"
#include "FindDlg.h"

namespace {

class CommentsFoldsTest : public EditingAidsTest {
 protected:
  bool Visible(int line) const {
    return window->memMain->SendScintilla(QsciScintillaBase::SCI_GETLINEVISIBLE, line) != 0;
  }
};

constexpr const char* kPage =
    "<?php\n"
    "function total($items) {\n"
    "  $sum = 0;\n"
    "  foreach ($items as $i) {\n"
    "    $sum += $i;\n"
    "  }\n"
    "  return $sum;\n"
    "}\n"
    "?>\n"
    "<div>\n"
    "  <p>Total</p>\n"
    "</div>\n";

TEST_F(CommentsFoldsTest, ToggleCommentOnLinesInPhpAndHtml) {
  TfrmMain& w = Edit(kPage, 0);
  // Lines 3 to 5 (1-based), the selection ending inside line 5.
  const int from = w.memMain->Document().LineIndex(2);
  const int to = w.memMain->Document().LineIndex(4) + 3;
  w.memMain->SetSel(from, to, true);
  w.RunAction(w.atnToggleComment);
  EXPECT_EQ(w.memMain->text(2), "  // $sum = 0;\n");
  EXPECT_EQ(w.memMain->text(3), "  // foreach ($items as $i) {\n");
  EXPECT_EQ(w.memMain->text(4), "  //   $sum += $i;\n");
  EXPECT_EQ(w.memMain->text(5), "  }\n");
  // Again, by its key typed in the editor: the comments go.
  Key(Qt::Key_Slash, Qt::ControlModifier);
  EXPECT_EQ(Text(), kPage);
  // One step back gives the commented lines, one more the text.
  w.memMain->undo();
  EXPECT_EQ(w.memMain->text(3), "  // foreach ($items as $i) {\n");
  w.memMain->undo();
  EXPECT_EQ(Text(), kPage);

  // In the HTML part, HTML's markers.
  w.memMain->SetSel(w.memMain->Document().LineIndex(10) + 4, w.memMain->Document().LineIndex(10) + 4, true);
  w.RunAction(w.atnToggleComment);
  EXPECT_EQ(w.memMain->text(10), "  <!-- <p>Total</p> -->\n");
}

TEST_F(CommentsFoldsTest, ToggleBlockComment) {
  TfrmMain& w = Edit("<?php\n$a = f($b + $c);\n", 0);
  const int start = w.memMain->Document().LineIndex(1) + 7;  // "$b + $c"
  w.memMain->SetSel(start, start + 7, true);
  w.RunAction(w.atnToggleBlockComment);
  EXPECT_EQ(w.memMain->text(1), "$a = f(/* $b + $c */);\n");
  // The commented text stays selected with its markers: toggled back.
  EXPECT_EQ(w.memMain->SelText(), "/* $b + $c */");
  w.RunAction(w.atnToggleBlockComment);
  EXPECT_EQ(w.memMain->text(1), "$a = f($b + $c);\n");
  // Nothing selected: the markers with the caret between them.
  w.memMain->SetSel(start, start, true);
  w.RunAction(w.atnToggleBlockComment);
  Keys("x");
  EXPECT_EQ(w.memMain->text(1), "$a = f(/* x */$b + $c);\n");
}

TEST_F(CommentsFoldsTest, FoldAndUnfoldThroughTheActionsAndAFindUnfolds) {
  TfrmMain& w = Edit(kPage, 0);
  w.memMain->setCursorPosition(4, 2);  // inside the foreach
  w.RunAction(w.atnFoldBlock);
  EXPECT_FALSE(Visible(4));
  EXPECT_TRUE(Visible(3));
  EXPECT_EQ(w.memMain->CaretLine(), 4);
  w.RunAction(w.atnFoldBlock);  // the function around it
  EXPECT_FALSE(Visible(2));
  w.RunAction(w.atnUnfoldAll);
  EXPECT_TRUE(Visible(4));
  w.RunAction(w.atnFoldAll);
  EXPECT_FALSE(Visible(2));
  EXPECT_FALSE(Visible(10));

  // A find that lands in a folded block shows it.
  if (!w.FindDialog) w.FindDialog = new TFindDialog(&w);
  w.memMain->SetSelStart(0);
  QTimer::singleShot(0, &w, [&] {
    w.FindDialog->cbxFind->setEditText("+=");
    w.FindDialog->btnOK->click();
  });
  w.RunAction(w.atnFind);
  EXPECT_TRUE(Visible(4));
  EXPECT_EQ(w.memMain->SelText(), "+=");
  // The fold stays with the file through a switch of tabs.
  w.RunAction(w.atnUnfoldAll);
  w.memMain->setCursorPosition(10, 2);
  w.RunAction(w.atnFoldBlock);
  ASSERT_FALSE(Visible(10));
  w.RunAction(w.atnNew);
  w.SelectTab(0);
  EXPECT_FALSE(Visible(10));
  EXPECT_TRUE(Visible(4));
}

}  // namespace
