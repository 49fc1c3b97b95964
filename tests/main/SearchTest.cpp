// Find, replace, search again and go to line in the main window, with the
// real search dialogs and editor; questions answered by the scripted dialogs.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <QLabel>

#include "EditingAidsTestSupport.h"
#include "FindDlg.h"
#include "LongLines.h"
#include "ReplDlg.h"

namespace {

class SearchTest : public EditingAidsTest {
 protected:
  // The dialogs as the process start makes them.
  TfrmMain& EditWithDialogs(const QString& text, int caret = 0) {
    TfrmMain& w = Edit(text, caret);
    if (!w.FindDialog) w.FindDialog = new TFindDialog(&w);
    if (!w.ReplaceDialog) w.ReplaceDialog = new TReplaceDialog(&w);
    return w;
  }
  void SetFind(TSearchDialogBase* dialog, const QString& text, bool backward = false,
               bool matchCase = false) {
    dialog->cbxFind->setEditText(text);
    (backward ? dialog->rbBackward : dialog->rbForward)->setChecked(true);
    dialog->chkCaseSensitive->setChecked(matchCase);
  }
  // The selection as (start, length).
  std::pair<int, int> Sel() const { return {window->memMain->SelStart(), window->memMain->SelLength()}; }
  void Again() {
    window->RunAction(window->atnFindAgain);
    Settle();
  }
  using Sel_t = std::pair<int, int>;
};

TEST_F(SearchTest, FindThroughTheDialogThenSearchAgainOffersToWrapAround) {
  TfrmMain& w = EditWithDialogs("foo foo foo");
  // The dialog is modal: it is filled in and confirmed while it runs.
  QTimer::singleShot(0, &w, [&] {
    ASSERT_TRUE(w.FindDialog->isVisible());
    w.FindDialog->cbxFind->setEditText("foo");
    w.FindDialog->btnOK->click();
  });
  w.RunAction(w.atnFind);
  EXPECT_EQ(Sel(), Sel_t(0, 3));
  EXPECT_FALSE(w.LastSearchWasReplace);
  EXPECT_TRUE(w.atnFindAgain->isEnabled());
  Again();
  EXPECT_EQ(Sel(), Sel_t(4, 3));
  Again();
  EXPECT_EQ(Sel(), Sel_t(8, 3));
  EXPECT_TRUE(dialogs.Log.isEmpty());
  // After the last one: not found, and on from the beginning if the user
  // wants it. No leaves a caret just after the third occurrence's first
  // character; Yes selects the first.
  dialogs.Answers = {TMsgButton::No, TMsgButton::Yes};
  Again();
  EXPECT_EQ(dialogs.Texts("Confirm"),
            QStringList{"Search string 'foo' not found.\rContinue from the beginning?"});
  EXPECT_EQ(dialogs.Log.back().Buttons, TMsgButton::Yes | TMsgButton::No);
  EXPECT_TRUE(dialogs.Texts("Information").isEmpty());
  EXPECT_EQ(Sel(), Sel_t(9, 0));
  Again();
  EXPECT_EQ(dialogs.Texts("Confirm").size(), 2);
  EXPECT_EQ(Sel(), Sel_t(0, 3));
  // A text without any is not found at once.
  SetFind(w.FindDialog, "bar");
  Again();
  EXPECT_EQ(dialogs.Texts("Information"), QStringList{"Search string 'bar' not found"});
  EXPECT_EQ(dialogs.Texts("Confirm").size(), 2);
  EXPECT_EQ(dialogs.Unanswered, 0);
}

// Find and Replace open with the selected text as the search text when the
// selection lies within one line; the search then finds the next one.
TEST_F(SearchTest, FindAndReplaceTakeTheSelectedText) {
  const QString longWord(1001, QLatin1Char('w'));
  const QString text = QStringLiteral("alpha beta\nbeta gamma\n") + longWord + QStringLiteral("\nbeta\n");
  const struct {
    const char* what;
    int start, length;     // the selection
    const char* expected;  // the dialog's search text ("last": the one before)
  } cases[] = {
      {"a word", 6, 4, "beta"},
      {"part of a word", 1, 3, "lph"},
      {"no selection", 3, 0, "last"},
      {"over a line end", 6, 8, "last"},
      {"a very long one", 22, 1001, "last"},
  };
  for (bool replace : {false, true}) {
    for (const auto& c : cases) {
      const std::string label = std::string(replace ? "Replace, " : "Find, ") + c.what;
      TfrmMain& w = EditWithDialogs(text);
      TSearchDialogBase* dialog = replace ? static_cast<TSearchDialogBase*>(w.ReplaceDialog)
                                          : static_cast<TSearchDialogBase*>(w.FindDialog);
      dialog->cbxFind->setEditText(QStringLiteral("last"));
      w.memMain->SetSel(c.start, c.start + c.length, true);
      QString shown;
      QTimer::singleShot(0, &w, [&] {
        shown = dialog->cbxFind->currentText();
        dialog->btnCancel->click();
      });
      w.RunAction(replace ? w.atnReplace : w.atnFind);
      EXPECT_EQ(shown, QString::fromLatin1(c.expected)) << label;
      window.reset();
    }
  }
}

// A selected word is found again further on.
TEST_F(SearchTest, FindWithASelectedWordGoesToItsNextOccurrence) {
  TfrmMain& w = EditWithDialogs("one two one two");
  w.memMain->SetSel(4, 7, true);
  QTimer::singleShot(0, &w, [&] { w.FindDialog->btnOK->click(); });
  w.RunAction(w.atnFind);
  EXPECT_EQ(Sel(), Sel_t(12, 3));
}

TEST_F(SearchTest, CancelledDialogSearchesNothing) {
  TfrmMain& w = EditWithDialogs("foo foo");
  QTimer::singleShot(0, &w, [&] {
    w.FindDialog->cbxFind->setEditText("foo");
    w.FindDialog->btnCancel->click();
  });
  w.RunAction(w.atnFind);
  EXPECT_EQ(Sel(), Sel_t(0, 0));
  EXPECT_TRUE(dialogs.Log.isEmpty());
}

TEST_F(SearchTest, OverlappingOccurrencesAreFoundOneCharacterOnEachTime) {
  TfrmMain& w = EditWithDialogs("aaaa");
  SetFind(w.FindDialog, "aa");
  for (int expected : {0, 1, 2}) {
    Again();
    EXPECT_EQ(Sel(), Sel_t(expected, 2));
  }
  Again();
  EXPECT_EQ(dialogs.Texts("Confirm"),
            QStringList{"Search string 'aa' not found.\rContinue from the beginning?"});
  EXPECT_EQ(Sel(), Sel_t(3, 0));
}

TEST_F(SearchTest, CaseAndTheCurrentMatch) {
  TfrmMain& w = EditWithDialogs("Foo foo FOO", 0);
  SetFind(w.FindDialog, "FOO");
  // A selected Foo counts as the current match: the search moves past it.
  w.memMain->SetSel(0, 3, true);
  Again();
  EXPECT_EQ(Sel(), Sel_t(4, 3));
  // With case: only FOO itself, and a selected foo is no match to step off.
  SetFind(w.FindDialog, "FOO", false, true);
  w.memMain->SetSel(4, 7, true);
  Again();
  EXPECT_EQ(Sel(), Sel_t(8, 3));
  SetFind(w.FindDialog, "foo", false, true);
  w.memMain->SetSel(0, 3, true);
  Again();
  EXPECT_EQ(Sel(), Sel_t(4, 3));
}

TEST_F(SearchTest, WholeWordsOnly) {
  TfrmMain& w = EditWithDialogs("foobar foo_x foo");
  SetFind(w.FindDialog, "foo");
  w.FindDialog->chkWholeWord->setChecked(true);
  Again();
  EXPECT_EQ(Sel(), Sel_t(13, 3));
}

TEST_F(SearchTest, BackwardSearches) {
  TfrmMain& w = EditWithDialogs("foo foo foo", 0);
  SetFind(w.FindDialog, "foo", true);
  // At the start of the text: not found at once, and on from the end if
  // the user wants it.
  Again();
  EXPECT_EQ(dialogs.Texts("Confirm"), QStringList{"Search string 'foo' not found.\rContinue from the end?"});
  EXPECT_EQ(Sel(), Sel_t(0, 0));
  // From the end, towards the start.
  w.memMain->SetSelStart(11);
  Again();
  EXPECT_EQ(Sel(), Sel_t(8, 3));
  Again();
  EXPECT_EQ(Sel(), Sel_t(4, 3));
  Again();
  EXPECT_EQ(Sel(), Sel_t(0, 3));
}

TEST_F(SearchTest, FindOnALongLineShowsTheMatchSelected) {
  // Occurrences deep inside a line of 300 KB: each is shown selected, the
  // view scrolled sideways to it, and the status panel gives its column.
  QString line = QStringLiteral("$start = 1;");
  while (line.size() < 300'000) line += QStringLiteral(" $v = f(\"s\", 1); /* c */");
  const int first = int(line.size()) / 2, second = int(line.size()) - 40;
  line.replace(first, 6, QStringLiteral("needle"));
  line.replace(second, 6, QStringLiteral("needle"));
  TfrmMain& w = EditWithDialogs(QStringLiteral("<?php\n") + line + QStringLiteral("\n$after = 1;\n"), 0);
  w.resize(900, 600);
  QApplication::processEvents();
  SetFind(w.FindDialog, "needle");
  using Sci = QsciScintillaBase;
  for (const int at : {first, second}) {
    Again();
    QApplication::processEvents();
    w.memMain->viewport()->repaint();
    const int offset = 6 + at;
    ASSERT_EQ(Sel(), Sel_t(offset, 6)) << at;
    const long pos = w.memMain->Document().ByteFromChar(offset);
    for (long p = pos; p < pos + 6; ++p) {
      const int style = int(w.memMain->SendScintilla(Sci::SCI_GETSTYLEAT, p)) & 0xFF;
      ASSERT_EQ(BaseStyle(style), style) << "hidden at " << p - pos << " of the match at " << at;
    }
    const long x = w.memMain->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0L, pos);
    const long xEnd = w.memMain->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0L, pos + 6);
    EXPECT_GE(x, 0) << at;
    EXPECT_GT(xEnd, x) << at;
    EXPECT_LE(xEnd, w.memMain->viewport()->width()) << at;
    // The caret stands at the occurrence's end.
    EXPECT_EQ(w.PanelText(0), QString::asprintf("%4d:%4d", 2, at + 7)) << at;
  }
}

TEST_F(SearchTest, SearchAgainBeforeAnyFindUsesTheEmptyFindText) {
  TfrmMain& w = EditWithDialogs("abc", 1);
  Again();
  EXPECT_EQ(dialogs.Texts("Information"), QStringList{"Search string '' not found"});
  EXPECT_EQ(Sel(), Sel_t(1, 0));  // the caret stays where it was
  EXPECT_FALSE(w.LastSearchWasReplace);
}

TEST_F(SearchTest, ReplaceWithPromptAnsweredNoThenYes) {
  TfrmMain& w = EditWithDialogs("foo foo foo");
  QTimer::singleShot(0, &w, [&] {
    w.ReplaceDialog->cbxFind->setEditText("foo");
    w.ReplaceDialog->cbxReplaceText->setEditText("bar");
    w.ReplaceDialog->chkPrompt->setChecked(true);
    w.ReplaceDialog->btnOK->click();
  });
  dialogs.Answers = {TMsgButton::No, TMsgButton::Yes, TMsgButton::Cancel};
  w.RunAction(w.atnReplace);
  ASSERT_EQ(dialogs.Log.size(), 1);
  EXPECT_EQ(dialogs.Log[0].Kind, "Confirm");
  EXPECT_EQ(dialogs.Log[0].Text, "Replace this occurance of 'foo' with 'bar'?");
  EXPECT_EQ(dialogs.Log[0].Buttons, TMsgButton::Yes | TMsgButton::No | TMsgButton::Cancel);
  // No: the occurrence stays selected.
  EXPECT_EQ(Text(), "foo foo foo");
  EXPECT_EQ(Sel(), Sel_t(0, 3));
  EXPECT_TRUE(w.LastSearchWasReplace);
  // Search again repeats the replace: the next one, asked again; Yes.
  Again();
  EXPECT_EQ(dialogs.Texts("Confirm").size(), 2);
  EXPECT_EQ(Text(), "foo bar foo");
  EXPECT_EQ(Sel(), Sel_t(7, 0));  // after the inserted text
  // Cancel leaves it selected, like No.
  Again();
  EXPECT_EQ(Text(), "foo bar foo");
  EXPECT_EQ(Sel(), Sel_t(8, 3));
  EXPECT_EQ(dialogs.Unanswered, 0);
}

TEST_F(SearchTest, ReplaceAllIsOneUndoStepAndCountsInTheStatusBar) {
  TfrmMain& w = EditWithDialogs("a foo\nfoo; xfoo Foo", 3);
  auto replaceAll = [&](const char* find, const char* with, bool wholeWord) {
    QTimer::singleShot(0, &w, [&w, find, with, wholeWord] {
      w.ReplaceDialog->cbxFind->setEditText(find);
      w.ReplaceDialog->cbxReplaceText->setEditText(with);
      w.ReplaceDialog->chkWholeWord->setChecked(wholeWord);
      w.ReplaceDialog->btnReplaceAll->click();
    });
    w.RunAction(w.atnReplace);
  };
  // From the start of the text whatever the caret, letters of either case,
  // whole words only, the inserted text not searched again.
  replaceAll("foo", "foo foo", true);
  EXPECT_EQ(Text(), "a foo foo\nfoo foo; xfoo foo foo");
  EXPECT_EQ(w.PanelText(3), "Replaced 3 occurrences");
  EXPECT_TRUE(dialogs.Log.isEmpty());
  // One step back gives the old text.
  w.memMain->undo();
  EXPECT_EQ(Text(), "a foo\nfoo; xfoo Foo");
  replaceAll("xfoo", "y", false);
  EXPECT_EQ(w.PanelText(3), "Replaced 1 occurrence");
  replaceAll("zzz", "y", false);
  EXPECT_EQ(dialogs.Texts("Information"), QStringList{"Search string 'zzz' not found"});
  EXPECT_EQ(Text(), "a foo\nfoo; y Foo");
}

TEST_F(SearchTest, ReplaceWithoutPromptNeverSearchesTheInsertedText) {
  TfrmMain& w = EditWithDialogs("a-a-a");
  SetFind(w.ReplaceDialog, "a");
  w.ReplaceDialog->cbxReplaceText->setEditText("ab");
  w.LastSearchWasReplace = true;
  const char* expected[] = {"ab-a-a", "ab-ab-a", "ab-ab-ab"};
  for (const char* text : expected) {
    Again();
    EXPECT_EQ(Text(), text);
  }
  EXPECT_TRUE(dialogs.Log.isEmpty());
  Again();
  EXPECT_EQ(dialogs.Texts("Information"), QStringList{"Search string 'a' not found"});
  EXPECT_EQ(Text(), "ab-ab-ab");
  // Each run replaced the next a after the caret; ab stays ab.
  SetFind(w.ReplaceDialog, "a");
  w.ReplaceDialog->cbxReplaceText->setEditText("aa");
  w.memMain->setText("aaa");
  w.memMain->SetSelStart(0);
  for (const char* text : {"aaaa", "aaaaa", "aaaaaa"}) {
    Again();
    EXPECT_EQ(Text(), text);
  }
}

TEST_F(SearchTest, FindAndReplaceDialogsKeepTheirOwnTexts) {
  TfrmMain& w = EditWithDialogs("one two");
  SetFind(w.FindDialog, "one");
  SetFind(w.ReplaceDialog, "two");
  w.ReplaceDialog->cbxReplaceText->setEditText("2");
  w.RunAction(w.atnFindAgain);
  EXPECT_EQ(Sel(), Sel_t(0, 3));  // find: "one"
  w.memMain->SetSelStart(0);
  w.LastSearchWasReplace = true;
  w.RunAction(w.atnFindAgain);
  EXPECT_EQ(Text(), "one 2");
}

TEST_F(SearchTest, CaretPanelShowsALineOfSixDigitsWhole) {
  TfrmMain& w = EditWithDialogs(QString(320000, QLatin1Char('\n')));
  w.memMain->SetCaretLine(312446);
  Settle();
  ASSERT_EQ(w.PanelText(0), "312446:   1");
  auto* panel = static_cast<QLabel*>(w.StatusPanel(0));
  EXPECT_LE(panel->fontMetrics().horizontalAdvance(w.PanelText(0)), panel->contentsRect().width());
  EXPECT_GE(panel->width(), 65);
}

TEST_F(SearchTest, GotoLine) {
  QString text;
  for (int i = 1; i <= 8; ++i) text += QStringLiteral("line %1\n").arg(i);
  text += "last";
  TfrmMain& w = EditWithDialogs(text, 3);
  const int fifth = w.memMain->Document().LineIndex(4);
  const struct {
    std::optional<QString> answer;  // nullopt: cancelled
    int caret;
  } cases[] = {
      {QStringLiteral("0"), 3},
      {QStringLiteral("-3"), 3},
      {QStringLiteral("abc"), 3},
      {QStringLiteral(""), 3},
      {std::nullopt, 3},
      {QStringLiteral("1"), 0},
      {QStringLiteral("5"), fifth},
      {QStringLiteral("99"), int(text.size())},  // past the end: the end of the text
  };
  for (const auto& c : cases) {
    w.memMain->SetSelStart(3);
    Settle();
    dialogs.InputAnswers = {c.answer};
    w.RunAction(w.atnGotoLine);
    Settle();
    EXPECT_EQ(Sel(), Sel_t(c.caret, 0)) << c.answer.value_or("<cancel>").toStdString();
  }
  EXPECT_EQ(dialogs.Texts("Input").size(), int(std::size(cases)));
  EXPECT_EQ(dialogs.Texts("Input").value(0), "Goto line|Line number:");
  EXPECT_TRUE(dialogs.Texts("Information").isEmpty());
  // Line 5 is what the status bar then shows.
  dialogs.InputAnswers = {QStringLiteral("5")};
  w.RunAction(w.atnGotoLine);
  Settle();
  EXPECT_EQ(w.PanelText(0), "   5:   1");
}

TEST_F(SearchTest, GotoLineBringsTheLineToTheMiddleOfTheView) {
  QString text;
  for (int i = 1; i <= 300; ++i) text += QStringLiteral("line %1\n").arg(i);
  TfrmMain& w = EditWithDialogs(text, 0);
  dialogs.InputAnswers = {QStringLiteral("200")};
  w.RunAction(w.atnGotoLine);
  Settle();
  const int visible = w.memMain->viewport()->height() / w.memMain->LineHeight();
  EXPECT_EQ(w.memMain->firstVisibleLine(), 199 - visible / 2);
}

// After a jump (go to line, find) the status panel shows the new caret at
// once, and Up and Down go on from the new column.
TEST_F(SearchTest, JumpsUpdateTheCaretPanelAndTheColumnForUpAndDown) {
  QString text;
  for (int i = 1; i <= 8; ++i) text += QStringLiteral("line %1 of eight\n").arg(i);
  TfrmMain& w = EditWithDialogs(text, 0);
  w.memMain->setCursorPosition(6, 6);  // 7:7, the column Down would keep
  Settle();
  ASSERT_EQ(w.PanelText(0), "   7:   7");
  dialogs.InputAnswers = {QStringLiteral("3")};
  w.RunAction(w.atnGotoLine);
  QCoreApplication::processEvents();
  EXPECT_EQ(w.PanelText(0), "   3:   1");
  QTest::keyClick(w.memMain, Qt::Key_Down);
  Settle();
  EXPECT_EQ(w.PanelText(0), "   4:   1");

  QTimer::singleShot(0, &w, [&] {
    w.FindDialog->cbxFind->setEditText("eight");
    w.FindDialog->btnOK->click();
  });
  w.RunAction(w.atnFind);
  QCoreApplication::processEvents();
  EXPECT_EQ(w.PanelText(0), "   4:  16");  // the caret at the end of the match
  QTest::keyClick(w.memMain, Qt::Key_Up);
  Settle();
  EXPECT_EQ(w.PanelText(0), "   3:  16");
}

// ---- Regular expressions, Scope and Origin --------------------------------------

TEST_F(SearchTest, RegularExpressionsFindAndReplaceWithGroups) {
  TfrmMain& w = EditWithDialogs("$a = 1;\n$bb = 22;\n$c = x;\n");
  SetFind(w.FindDialog, R"(\$(\w+) = (\d+))");
  w.FindDialog->chkRegularExpressions->setChecked(true);
  Again();
  EXPECT_EQ(Sel(), Sel_t(0, 6));
  Again();
  EXPECT_EQ(Sel(), Sel_t(8, 8));
  Again();  // $c = x is no match: going on from the beginning is offered
  EXPECT_EQ(dialogs.Texts("Confirm"),
            QStringList{"Search string '\\$(\\w+) = (\\d+)' not found.\rContinue from the beginning?"});
  dialogs.Log.clear();

  // One at a time, the prompt naming the occurrence and its replacement.
  w.memMain->SetSelStart(0);
  SetFind(w.ReplaceDialog, R"(\$(\w+) = (\d+))");
  w.ReplaceDialog->chkRegularExpressions->setChecked(true);
  w.ReplaceDialog->cbxReplaceText->setEditText(R"(\$\1 = \2 * ${2})");
  w.ReplaceDialog->chkPrompt->setChecked(true);
  w.LastSearchWasReplace = true;
  dialogs.Answers = {TMsgButton::Yes};
  Again();
  EXPECT_EQ(dialogs.Texts("Confirm"), QStringList{"Replace this occurance of '$a = 1' with '\\$a = 1 * 1'?"});
  EXPECT_EQ(Text(), "\\$a = 1 * 1;\n$bb = 22;\n$c = x;\n");

  // All at once: the groups of each, one undo step.
  QTimer::singleShot(0, &w, [&] {
    w.ReplaceDialog->cbxReplaceText->setEditText("${2} => '$1'");
    w.ReplaceDialog->chkPrompt->setChecked(false);
    w.ReplaceDialog->btnReplaceAll->click();
  });
  w.RunAction(w.atnReplace);
  EXPECT_EQ(Text(), "\\1 => 'a' * 1;\n22 => 'bb';\n$c = x;\n");
  EXPECT_EQ(w.PanelText(3), "Replaced 2 occurrences");
  w.memMain->undo();
  EXPECT_EQ(Text(), "\\$a = 1 * 1;\n$bb = 22;\n$c = x;\n");
}

TEST_F(SearchTest, AnInvalidRegularExpressionIsSaidAndNothingMoves) {
  TfrmMain& w = EditWithDialogs("a(b", 1);
  for (QAction* action : {w.atnFind, w.atnReplace}) {
    TSearchDialogBase* dialog = action == w.atnFind ? static_cast<TSearchDialogBase*>(w.FindDialog)
                                                    : static_cast<TSearchDialogBase*>(w.ReplaceDialog);
    QTimer::singleShot(0, &w, [dialog] {
      dialog->cbxFind->setEditText("(b");
      dialog->chkRegularExpressions->setChecked(true);
      dialog->btnOK->click();
    });
    action->trigger();  // as the menu runs it: the error is shown
    EXPECT_EQ(Sel(), Sel_t(1, 0));
    EXPECT_EQ(Text(), "a(b");
  }
  const QStringList errors = dialogs.Texts("Error");
  ASSERT_EQ(errors.size(), 2);
  for (const QString& error : errors)
    EXPECT_TRUE(error.startsWith("Invalid regular expression: ")) << error.toStdString();
  EXPECT_TRUE(errors[0].endsWith(" at position 3")) << errors[0].toStdString();
}

TEST_F(SearchTest, SelectedTextScopeKeepsFindAndReplaceInTheSelection) {
  //                              0         1         2
  //                              0123456789012345678901234
  TfrmMain& w = EditWithDialogs("foo\nfoo foo\nfoo foo\nfoo");
  // The selection: the second and third lines.
  w.memMain->SetSel(4, 20, true);
  QTimer::singleShot(0, &w, [&] {
    w.FindDialog->cbxFind->setEditText("foo");
    w.FindDialog->rbSelectedText->setChecked(true);
    w.FindDialog->rbEntireScope->setChecked(true);
    w.FindDialog->btnOK->click();
  });
  w.RunAction(w.atnFind);
  EXPECT_EQ(Sel(), Sel_t(4, 3));
  for (int expected : {8, 12, 16}) {
    Again();
    EXPECT_EQ(Sel(), Sel_t(expected, 3));
  }
  Again();  // the last foo is outside the scope: the scope's first is offered
  EXPECT_EQ(dialogs.Texts("Confirm"),
            QStringList{"Search string 'foo' not found.\rContinue from the beginning?"});
  // Backward from the scope's end, Origin Entire scope.
  w.memMain->SetSel(4, 20, true);
  QTimer::singleShot(0, &w, [&] {
    w.FindDialog->rbBackward->setChecked(true);
    w.FindDialog->btnOK->click();
  });
  w.RunAction(w.atnFind);
  EXPECT_EQ(Sel(), Sel_t(16, 3));

  // Replace All in the selection only, a regular expression's empty
  // matches included.
  w.memMain->SetSel(4, 20, true);
  QTimer::singleShot(0, &w, [&] {
    w.ReplaceDialog->cbxFind->setEditText("^");
    w.ReplaceDialog->cbxReplaceText->setEditText("// ");
    w.ReplaceDialog->chkRegularExpressions->setChecked(true);
    w.ReplaceDialog->rbSelectedText->setChecked(true);
    w.ReplaceDialog->btnReplaceAll->click();
  });
  w.RunAction(w.atnReplace);
  EXPECT_EQ(Text(), "foo\n// foo foo\n// foo foo\nfoo");
  EXPECT_EQ(w.PanelText(3), "Replaced 2 occurrences");

  // With Global the scope is the whole text again.
  QTimer::singleShot(0, &w, [&] {
    w.ReplaceDialog->cbxFind->setEditText("foo");
    w.ReplaceDialog->cbxReplaceText->setEditText("x");
    w.ReplaceDialog->chkRegularExpressions->setChecked(false);
    w.ReplaceDialog->rbGlobal->setChecked(true);
    w.ReplaceDialog->btnReplaceAll->click();
  });
  w.RunAction(w.atnReplace);
  EXPECT_EQ(Text(), "x\n// x x\n// x x\nx");
}

TEST_F(SearchTest, OriginEntireScopeStartsTheFirstSearchAtTheStartOrTheEnd) {
  TfrmMain& w = EditWithDialogs("foo foo foo", 5);
  struct Case {
    bool Entire, Backward;
    Sel_t First, Again;
  };
  const Case cases[] = {
      {false, false, {8, 3}, {-1, -1}},  // from the caret: the third, then none
      {true, false, {0, 3}, {4, 3}},     // from the start, then on from there
      {false, true, {0, 3}, {-1, -1}},
      {true, true, {8, 3}, {4, 3}},
  };
  for (const Case& c : cases) {
    w.memMain->SetSelStart(5);
    dialogs.Log.clear();
    QTimer::singleShot(0, &w, [&] {
      w.FindDialog->cbxFind->setEditText("foo");
      (c.Entire ? w.FindDialog->rbEntireScope : w.FindDialog->rbFromCursor)->setChecked(true);
      (c.Backward ? w.FindDialog->rbBackward : w.FindDialog->rbForward)->setChecked(true);
      w.FindDialog->btnOK->click();
    });
    w.RunAction(w.atnFind);
    EXPECT_EQ(Sel(), c.First) << c.Entire << c.Backward;
    Again();
    if (c.Again.first < 0) {
      // Not found, or going on from the other end offered (and declined).
      EXPECT_EQ(dialogs.Texts("Information").size() + dialogs.Texts("Confirm").size(), 1)
          << c.Entire << c.Backward;
    } else {
      EXPECT_EQ(Sel(), c.Again) << c.Entire << c.Backward;
    }
  }
}

}  // namespace
