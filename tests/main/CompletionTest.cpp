// Code completion and parameter hints in the main window: the list beside the
// caret, every key of the completion table typed into the real editor,
// accepting a name, the "(" trigger and when the hint goes away.
#include <QAction>
#include <QScrollBar>

#include "EditingAidsTestSupport.h"
#include "EditorFns.h"

namespace {

using CompletionTest = EditingAidsTest;

TEST_F(CompletionTest, ListIsAHiddenOwnerDrawnSiblingOfTheEditorReferringToTheDeclarations) {
  TfrmMain& w = Start();
  QListWidget* list = w.lstFunctions;
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isHidden());
  EXPECT_EQ(list->parentWidget(), w.memMain->parentWidget());
  EXPECT_EQ(list->size(), QSize(265, 77));
  EXPECT_EQ(list->frameShape(), QFrame::Box);
  EXPECT_EQ(list->frameShadow(), QFrame::Plain);
  EXPECT_EQ(list->focusPolicy(), Qt::NoFocus);
  EXPECT_NE(qobject_cast<TFunctionListDelegate*>(list->itemDelegate()), nullptr);
  ASSERT_EQ(list->count(), w.FunctionList->Count());
  ASSERT_EQ(list->count(), 13);
  for (int i = 0; i < list->count(); ++i) {
    EXPECT_EQ(list->item(i)->text(), "");
    EXPECT_EQ(TFunctionListDelegate::DeclOf(list->model()->index(i, 0)), w.FunctionList->Items(i));
  }
  EXPECT_EQ(list->visualItemRect(list->item(0)).height(), 16);
  EXPECT_EQ(SelectedRow(), -1);
}

TEST_F(CompletionTest, CtrlSpaceShowsTheListBesideTheCaretAtTheTypedPrefix) {
  TfrmMain& w = Edit("echo strl");
  Key(Qt::Key_Space, Qt::ControlModifier);
  ASSERT_TRUE(ListShown());
  EXPECT_TRUE(w.lstFunctions->isVisible());
  EXPECT_EQ(SelectedName(), "strlen");
  // Made the top visible item.
  EXPECT_EQ(w.lstFunctions->indexAt(QPoint(2, 2)).row(), SelectedRow());
  EXPECT_EQ(w.lstFunctions->pos(), w.memMain->pos() + PopupPosition(*w.memMain, 265, 77));
  // The focus stays in the editor; no space was typed.
  EXPECT_EQ(QApplication::focusWidget(), w.memMain);
  EXPECT_EQ(Text(), "echo strl");
}

TEST_F(CompletionTest, CtrlSpaceOnAVariableDoesNothing) {
  Edit("echo $name");
  Key(Qt::Key_Space, Qt::ControlModifier);
  EXPECT_FALSE(ListShown());
  Edit("echo $name;", 7);  // inside it
  Key(Qt::Key_Space, Qt::ControlModifier);
  EXPECT_FALSE(ListShown());
  EXPECT_EQ(Text(), "echo $name;");
}

// The navigation keys of the table: consumed (the editor's caret stays), the
// selection moved by the delta and held to the list.
TEST_F(CompletionTest, NavigationKeysMoveTheSelection) {
  const struct {
    const char* prefix;  // typed before Ctrl+Space ("" selects nothing)
    Qt::Key key;
    const char* expected;
  } cases[] = {
      {"strl", Qt::Key_Down, "strpos"},
      {"strl", Qt::Key_Up, "implode"},
      {"strl", Qt::Key_PageDown, "substr"},    // 7 + (77 - 2) div 16 = 11
      {"strl", Qt::Key_PageUp, "array_keys"},  // 7 - 4 = 3
      {"strpos", Qt::Key_PageDown, "trim"},    // 8 + 4 = 12, the last
      {"str_", Qt::Key_PageDown, "trim"},      // 10 + 4 is past the end
      {"acos", Qt::Key_PageUp, "abs"},         // 1 - 4 is before the start
      {"strl", Qt::Key_Home, "abs"},
      {"strl", Qt::Key_End, "trim"},
      {"abs", Qt::Key_Up, "abs"},
      {"trim", Qt::Key_Down, "trim"},
  };
  for (const auto& c : cases) {
    const QString text = QStringLiteral("echo ") + QLatin1String(c.prefix) + QStringLiteral("\nnext line");
    const int caret = 5 + int(qstrlen(c.prefix));
    Edit(text, caret);
    window->lstFunctions->setCurrentRow(-1);
    Key(Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(ListShown()) << c.prefix;
    Key(c.key);
    EXPECT_EQ(SelectedName(), QLatin1String(c.expected)) << c.prefix << " key " << c.key;
    EXPECT_TRUE(ListShown());
    EXPECT_EQ(Caret(), caret) << c.prefix << " key " << c.key;  // consumed
    EXPECT_EQ(Text(), text);
    Key(Qt::Key_Escape);
  }
}

TEST_F(CompletionTest, TypingNarrowsAndBackspaceWidensThenHides) {
  TfrmMain& w = Edit("echo s");
  Key(Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(SelectedName(), "strlen");
  Keys("u");
  EXPECT_EQ(Text(), "echo su");  // the key goes on to the editor
  EXPECT_EQ(SelectedName(), "substr");
  // Capitals select the same names.
  Key(Qt::Key_Backspace);
  EXPECT_EQ(Text(), "echo s");
  EXPECT_TRUE(ListShown());
  Keys("TR_");
  EXPECT_EQ(SelectedName(), "str_replace");
  // A prefix no name begins with closes the list: Return is the editor's.
  Keys("x");
  EXPECT_EQ(Text(), "echo sTR_x");
  EXPECT_FALSE(ListShown());
  Key(Qt::Key_Return);
  EXPECT_EQ(Text(), "echo sTR_x\n");
  EXPECT_EQ(w.FunctionList->Count(), 13);
}

TEST_F(CompletionTest, BackspaceToNothingHidesTheList) {
  TfrmMain& w = Edit("echo s");
  Key(Qt::Key_Space, Qt::ControlModifier);
  ASSERT_TRUE(ListShown());
  Key(Qt::Key_Backspace);
  EXPECT_FALSE(ListShown());
  EXPECT_EQ(Text(), "echo ");
  EXPECT_EQ(QApplication::focusWidget(), w.memMain);
}

TEST_F(CompletionTest, OtherKeysGoToTheEditorAndTheListStays) {
  TfrmMain& w = Edit("echo strl");
  Key(Qt::Key_Space, Qt::ControlModifier);
  const QPoint place = w.lstFunctions->pos();
  Key(Qt::Key_Left);
  EXPECT_EQ(Caret(), 8);
  Keys("=");
  EXPECT_EQ(Text(), "echo str=l");
  EXPECT_TRUE(ListShown());
  EXPECT_EQ(w.lstFunctions->pos(), place);
  EXPECT_EQ(SelectedName(), "strlen");
  // Esc hides it; the text stays.
  Key(Qt::Key_Escape);
  EXPECT_FALSE(ListShown());
  EXPECT_EQ(Text(), "echo str=l");
  // Shown again with nothing typed, it starts at its top, not at the name
  // chosen last.
  Edit("");
  Key(Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(SelectedName(), "abs");
}

// A name that no function begins with gets no list, whatever was chosen
// before: Return then breaks the line and replaces nothing.
TEST_F(CompletionTest, ANameNoFunctionBeginsWithGetsNoList) {
  TfrmMain& w = Edit("echo str_r");
  Key(Qt::Key_Space, Qt::ControlModifier);
  ASSERT_EQ(SelectedName(), "str_replace");
  Key(Qt::Key_Escape);
  Edit("function fn_40050() {}\nfn_4005");
  Key(Qt::Key_Space, Qt::ControlModifier);
  EXPECT_FALSE(ListShown());
  EXPECT_EQ(SelectedRow(), -1);
  Key(Qt::Key_Return);
  EXPECT_EQ(Text(), "function fn_40050() {}\nfn_4005\n");
  EXPECT_EQ(Hint(), "<hidden>");
  EXPECT_FALSE(w.SwallowNextChar);
}

TEST_F(CompletionTest, AcceptingReplacesTheTypedPartAndShowsTheParameterHint) {
  const struct {
    const char* how;
    Qt::Key key;
  } ways[] = {{"Enter", Qt::Key_Return}, {"Space", Qt::Key_Space}, {"double click", Qt::Key_unknown}};
  for (const auto& way : ways) {
    TfrmMain& w = Edit("echo strl");
    Key(Qt::Key_Space, Qt::ControlModifier);
    ASSERT_EQ(SelectedName(), "strlen") << way.how;
    if (way.key != Qt::Key_unknown) {
      Key(way.key);
    } else {
      QListWidgetItem* item = w.lstFunctions->currentItem();
      const QPoint at = w.lstFunctions->visualItemRect(item).center();
      // The first click of a double click, then its second.
      QTest::mouseClick(w.lstFunctions->viewport(), Qt::LeftButton, Qt::NoModifier, at);
      QTest::mouseDClick(w.lstFunctions->viewport(), Qt::LeftButton, Qt::NoModifier, at);
      Settle();
    }
    EXPECT_FALSE(ListShown()) << way.how;
    EXPECT_EQ(Text(), "echo strlen()") << way.how;
    EXPECT_EQ(Caret(), 12) << way.how;  // between the brackets
    EXPECT_EQ(w.memMain->SelLength(), 0);
    EXPECT_EQ(Hint(), "(string str)") << way.how;
    EXPECT_FALSE(w.SwallowNextChar) << way.how;
    EXPECT_EQ(QApplication::focusWidget(), w.memMain) << way.how;
    // The next character is typed.
    Keys("$");
    EXPECT_EQ(Text(), "echo strlen($)") << way.how;
    EXPECT_EQ(Hint(), "<hidden>") << way.how;  // the caret moved
  }
}

TEST_F(CompletionTest, TheHintIsPlacedBesideTheCaretOnScreen) {
  TfrmMain& w = Edit("echo substr(");
  w.RunAction(w.atnParamComplete);
  ASSERT_EQ(Hint(), "(string str, int start [, int length])");
  const QRect size = w.HintWindow->CalcHintRect(w.memMain->width(), "(string str, int start [, int length])");
  const QPoint at = w.memMain->mapToGlobal(PopupPosition(*w.memMain, size.size()));
  EXPECT_EQ(w.HintWindow->geometry(), size.translated(at));
}

TEST_F(CompletionTest, TypingAnOpeningBracketShowsTheHintOfTheCall) {
  const struct {
    const char* text;
    const char* hint;
  } cases[] = {
      {"echo substr", "(string str, int start [, int length])"},
      {"$x = STRLEN", "(string str)"},  // names compare without case
      {"echo substr($s, strlen", "(string str)"},
      {"echo foo", "<hidden>"},  // no declaration
      {"echo ", "<hidden>"},     // no name
  };
  for (const auto& c : cases) {
    Edit(QString::fromLatin1(c.text));
    Keys("(");
    EXPECT_EQ(Text(), QString::fromLatin1(c.text) + "(") << c.text;
    EXPECT_EQ(Hint(), QLatin1String(c.hint)) << c.text;
    Key(Qt::Key_Escape);
  }
}

TEST_F(CompletionTest, TheHintGoesOnEscAndOnEveryCaretMove) {
  TfrmMain& w = Edit("echo substr($s, 1)", 13);
  // Ctrl+Shift+Space: the call that holds the caret.
  Key(Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(Hint(), "(string str, int start [, int length])");
  // It has no time-out of its own and stays while nothing moves.
  QTest::qWait(50);
  Settle();
  EXPECT_EQ(Hint(), "(string str, int start [, int length])");
  Key(Qt::Key_Escape);
  EXPECT_EQ(Hint(), "<hidden>");

  for (Qt::Key move : {Qt::Key_Right, Qt::Key_Left, Qt::Key_End}) {
    w.RunAction(w.atnParamComplete);
    ASSERT_EQ(Hint(), "(string str, int start [, int length])");
    Key(move);
    EXPECT_EQ(Hint(), "<hidden>") << move;
    w.memMain->SetSelStart(13);
    Settle();
  }
  // A click into the text moves the caret too.
  w.RunAction(w.atnParamComplete);
  ASSERT_NE(Hint(), "<hidden>");
  QTest::mouseClick(w.memMain->viewport(), Qt::LeftButton, Qt::NoModifier,
                    w.memMain->PosFromChar(2) - w.memMain->viewport()->pos() + QPoint(1, 3));
  Settle();
  EXPECT_EQ(Hint(), "<hidden>");
}

TEST_F(CompletionTest, TheListOpensAboveTheCaretOnTheLastVisibleLines) {
  QString text;
  for (int i = 0; i < 200; ++i) text += QStringLiteral("echo count(%1);\n").arg(i);
  TfrmMain& w = Edit(text, 0);
  // The caret on the last line the view shows.
  const int lastVisible =
      w.memMain->firstVisibleLine() + w.memMain->viewport()->height() / w.memMain->LineHeight() - 1;
  w.memMain->SetSelStart(w.memMain->Document().LineIndex(lastVisible) + 7);  // after "co"
  Settle();
  Key(Qt::Key_Space, Qt::ControlModifier);
  ASSERT_TRUE(ListShown());
  const QPoint caret = w.memMain->pos() + w.memMain->PosFromChar(w.memMain->SelStart());
  EXPECT_EQ(w.lstFunctions->geometry().bottom() + 1, caret.y());
  // And on the first line, below it.
  Key(Qt::Key_Escape);
  w.memMain->SetSelStart(7);
  Settle();
  Key(Qt::Key_Space, Qt::ControlModifier);
  const QPoint first = w.memMain->pos() + w.memMain->PosFromChar(4);
  EXPECT_EQ(w.lstFunctions->y(), first.y() + w.memMain->LineHeight());
}

TEST_F(CompletionTest, AnEmptyFunctionListShowsNoList) {
  UseFunctions("");
  TfrmMain& w = Edit("echo s\nnext", 6);
  EXPECT_TRUE(dialogs.Log.isEmpty());
  Key(Qt::Key_Space, Qt::ControlModifier);
  EXPECT_FALSE(ListShown());  // nothing to offer
  EXPECT_EQ(w.lstFunctions->count(), 0);
  Key(Qt::Key_Return);
  EXPECT_EQ(Text(), "echo s\n\nnext");
  w.RunAction(w.atnParamComplete);
  EXPECT_EQ(Hint(), "<hidden>");
}

TEST_F(CompletionTest, WithoutAFileNeitherCommandShowsAnything) {
  TfrmMain& w = Start();
  w.RunAction(w.atnCodeComplete);
  w.RunAction(w.atnParamComplete);
  EXPECT_TRUE(w.lstFunctions->isHidden());
  EXPECT_FALSE(w.HintWindow->isVisible());
}

}  // namespace
