// The editor text helpers on the real editor with the PHP parser.
#include "EditorFns.h"
#include "EditorTestSupport.h"

#include <QAction>
#include <QLoggingCategory>

#include <mutex>

namespace {

// ---- WordAtCaret, SelectWordAtCaret, TokenKindAtCaret ------------------------------

struct WordCase {
  const char* Text;  // "|" is the caret
  int Start;
  const char* Word;
  int Kind;  // TokenKindAtCaret
};

void PrintTo(const WordCase& c, std::ostream* os) { *os << '"' << c.Text << '"'; }

class WordAtCaretCases : public EditorTest, public ::testing::WithParamInterface<WordCase> {};

TEST_P(WordAtCaretCases, TokenAtOrJustBeforeTheCaret) {
  SetText(QString::fromUtf8(GetParam().Text));
  const TToken word = WordAtCaret(Editor());
  EXPECT_EQ(word.Start, GetParam().Start);
  EXPECT_EQ(word.Text, QString::fromUtf8(GetParam().Word));
  EXPECT_EQ(TokenKindAtCaret(Editor()), GetParam().Kind);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WordAtCaretCases,
    ::testing::Values(WordCase{"strlen| ($x)", 0, "strlen", 1},  // on a blank after the word
                      WordCase{"x = strlen|", 4, "strlen", 1},   // at the end of the text
                      WordCase{"str|len($x)", 0, "strlen", 1},   // inside the word
                      WordCase{"|strlen", 0, "strlen", 1}, WordCase{"f($na|me)", 2, "$name", kKindVariable},
                      WordCase{"$name| = 1", 0, "$name", kKindVariable},
                      WordCase{"a  |  b", 1, "    ", kKindBetweenWords},  // among blanks
                      WordCase{"foo|;", 3, ";", 15},                      // the caret's own token is no blank
                      WordCase{"|", 0, "", kKindNone}, WordCase{"| x", 0, "", kKindNone}));

TEST_F(EditorTest, SelectWordAtCaretOnlyWithoutSelection) {
  SetText(QStringLiteral("echo str|len($a);"));
  SelectWordAtCaret(Editor());
  EXPECT_EQ(Editor().SelStart(), 5);
  EXPECT_EQ(Editor().SelText(), QStringLiteral("strlen"));
  Editor().SetSel(0, 2, false);
  SelectWordAtCaret(Editor());
  EXPECT_EQ(Editor().SelText(), QStringLiteral("ec"));
  SetText(QStringLiteral("|"));
  SelectWordAtCaret(Editor());
  EXPECT_EQ(Editor().SelLength(), 0);
  // The caret on a blank (kind 11) just after a word: the word.
  SetText(QStringLiteral("$total| = 1;"));
  SelectWordAtCaret(Editor());
  EXPECT_EQ(Editor().SelText(), QStringLiteral("$total"));
}

// ---- FindFunction ---------------------------------------------------------------------

struct FindCase {
  const char* Text;
  bool ForParams;
  const char* Result;
};

void PrintTo(const FindCase& c, std::ostream* os) {
  *os << '"' << c.Text << '"' << (c.ForParams ? " params" : "");
}

class FindFunctionCases : public EditorTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindFunctionCases, ScansBackOverTokens) {
  SetText(QString::fromUtf8(GetParam().Text));
  EXPECT_EQ(FindFunction(Editor(), GetParam().ForParams), QString::fromUtf8(GetParam().Result));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindFunctionCases,
    ::testing::Values(
        FindCase{"|foo(", true, ""},                                      // caret at 0
        FindCase{"f|oo(", true, ""},                                      // caret at 1: no token examined
        FindCase{"f|oo(", false, ""}, FindCase{"echo |", false, "echo"},  // the blank is skipped
        FindCase{"echo;|", false, ""},                                    // a ";" of its own ends the scan
        FindCase{"$a = str|", false, "str"}, FindCase{"foo(bar(1), |", true, "foo"},
        FindCase{"foo(|", true, "foo"}, FindCase{"x = foo(|", true, "foo"},
        FindCase{"substr($s, strlen(|", true, "strlen"}, FindCase{"substr($s, strlen($t), |", true, "substr"},
        FindCase{"$r = f(a(b(1)), |", true, "f"},  // "))" are two tokens
        FindCase{"$r = f(\n  $x,\n  |", true, "f"},
        FindCase{"f(a, |", true, ""},  // the token at offset 0 is never looked at
        FindCase{"if (a) { b(1); |", true, ""}, FindCase{"a; foo(|", true, "foo"}, FindCase{"(|", true, ""}));

// Collects the trace lines of FindFunction.
QStringList* g_trace = nullptr;
QtMessageHandler g_previous = nullptr;
void CollectTrace(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (g_trace && context.category &&
      QLatin1String(context.category) == QLatin1String("kestrin.editor.findfunction"))
    g_trace->append(message);
  else if (g_previous)
    g_previous(type, context, message);
}

TEST_F(EditorTest, FindFunctionTracesEveryToken) {
  EXPECT_FALSE(lcFindFunction().isDebugEnabled());  // off by default
  QStringList trace;
  g_trace = &trace;
  g_previous = qInstallMessageHandler(CollectTrace);
  QLoggingCategory::setFilterRules(QStringLiteral("kestrin.editor.findfunction.debug=true"));
  SetText(QStringLiteral("foo(bar(1), |"));
  EXPECT_EQ(FindFunction(Editor(), true), QStringLiteral("foo"));
  QLoggingCategory::setFilterRules(QString());
  qInstallMessageHandler(g_previous);
  g_trace = nullptr;
  EXPECT_EQ(trace, QStringList({QStringLiteral("FindFunction: [ ] at 0 parens."),
                                QStringLiteral("FindFunction: [,] at 0 parens."),
                                QStringLiteral("FindFunction: [)] at 0 parens."),
                                QStringLiteral("FindFunction: [1] at 1 parens."),
                                QStringLiteral("FindFunction: [(] at 1 parens."),
                                QStringLiteral("FindFunction: [bar] at 0 parens."),
                                QStringLiteral("FindFunction: [(] at 0 parens."),
                                QStringLiteral("FindFunction: [foo] at -1 parens.")}));
}

// ---- GotoPosition ------------------------------------------------------------------------

class GotoPositionTest : public EditorTest {
 protected:
  void SetUp() override {
    QStringList lines;
    for (int i = 1; i <= 200; ++i) lines.append(QStringLiteral("line %1").arg(i));
    SetText(lines.join(QStringLiteral("\r\n")));
    ShowWithVisibleLines(20);
  }
};

TEST_F(GotoPositionTest, ClampsAtTheTop) {
  Editor().setFirstVisibleLine(50);
  GotoPosition(Editor(), Editor().Document().LineIndex(2), 0);
  EXPECT_EQ(Editor().firstVisibleLine(), 0);
  EXPECT_EQ(Editor().CaretOffset(), Editor().Document().LineIndex(2));
  EXPECT_EQ(Editor().SelLength(), 0);
}

TEST_F(GotoPositionTest, BringsTheLineToTheMiddle) {
  const int offset = Editor().Document().LineIndex(99) + 2;
  GotoPosition(Editor(), offset, 4);
  EXPECT_EQ(Editor().firstVisibleLine(), 89);
  int anchor = 0, caret = 0;
  Editor().GetSel(&anchor, &caret);
  EXPECT_EQ(anchor, offset);
  EXPECT_EQ(caret, offset + 4);
  EXPECT_EQ(Editor().SelText(), QStringLiteral("ne 1"));
}

TEST_F(GotoPositionTest, ClampsAtTheBottom) {
  GotoPosition(Editor(), Editor().Document().LineIndex(199), 0);
  EXPECT_EQ(Editor().firstVisibleLine(), 200 - 20);
  GotoPosition(Editor(), Editor().Document().CharLength() + 50, 0);  // past the end
  EXPECT_EQ(Editor().CaretOffset(), Editor().Document().CharLength());
}

// ---- breakpoints -----------------------------------------------------------------------------

TEST_F(EditorTest, ToggleBreakpointTwiceLeavesNone) {
  SetText(QStringLiteral("a\nb\nc\n"));
  ToggleBreakpoint(Editor(), 2);
  ASSERT_EQ(Editor().Document().Breakpoints().size(), 1);
  EXPECT_EQ(Editor().Document().Breakpoints()[0].Line, 1);
  EXPECT_TRUE(Editor().Document().Breakpoints()[0].Enabled);
  EXPECT_EQ(Editor().Document().Breakpoints()[0].Data, 2);
  ToggleBreakpoint(Editor(), 2);
  EXPECT_TRUE(Editor().Document().Breakpoints().isEmpty());
  ToggleBreakpoint(Editor(), 0);   // no line 0
  ToggleBreakpoint(Editor(), 99);  // past the end
  EXPECT_TRUE(Editor().Document().Breakpoints().isEmpty());
}

TEST_F(EditorTest, BreakpointLinesText) {
  QStringList lines;
  for (int i = 1; i <= 25; ++i) lines.append(QStringLiteral("$a%1 = %1;").arg(i));
  SetText(lines.join(u'\n'));
  EXPECT_EQ(BreakpointLinesText(Editor()), QString());
  ToggleBreakpoint(Editor(), 7);
  EXPECT_EQ(BreakpointLinesText(Editor()), QStringLiteral("7"));
  ToggleBreakpoint(Editor(), 7);
  ToggleBreakpoint(Editor(), 20);
  ToggleBreakpoint(Editor(), 1);
  EXPECT_EQ(BreakpointLinesText(Editor()), QStringLiteral("20 1"));  // the list's own order

  // Lines where they stand now: three lines inserted above, line 1's deleted.
  Editor().SetSelStart(Editor().Document().LineIndex(5));
  Editor().ReplaceSelection(QStringLiteral("x\ny\nz\n"));
  EXPECT_EQ(BreakpointLinesText(Editor()), QStringLiteral("23 1"));
  Editor().SetSel(0, Editor().Document().LineIndex(1), false);
  Editor().ReplaceSelection(QString());
  EXPECT_EQ(BreakpointLinesText(Editor()), QStringLiteral("22"));
}

TEST_F(EditorTest, BreakpointOnLineTenMovesToThirteen) {
  QStringList lines;
  for (int i = 1; i <= 12; ++i) lines.append(QStringLiteral("line%1").arg(i));
  SetText(lines.join(u'\n'));
  ToggleBreakpoint(Editor(), 10);
  Editor().SetSelStart(Editor().Document().LineIndex(2));
  InsertTemplate(Editor(), QStringLiteral("a\nb\nc\n"));
  EXPECT_EQ(BreakpointLinesText(Editor()), QStringLiteral("13"));
  // Deleting the line that holds it removes it.
  Editor().SetSel(Editor().Document().LineIndex(12), Editor().Document().LineIndex(13), false);
  Editor().ReplaceSelection(QString());
  EXPECT_EQ(BreakpointLinesText(Editor()), QString());
  EXPECT_TRUE(Editor().Document().Breakpoints().isEmpty());
}

// ---- InsertTemplate, ReplaceWordBeforeCaret ----------------------------------------------

struct TemplateCase {
  const char* Text;  // "|" caret, or "[...]" selection
  const char* Template;
  const char* After;  // text with "|" at the caret afterwards
};

void PrintTo(const TemplateCase& c, std::ostream* os) {
  *os << '"' << c.Text << "\" + \"" << c.Template << '"';
}

class TemplateTest : public EditorTest {
 protected:
  void Prepare(const char* text) {
    QString t = QString::fromUtf8(text);
    const int open = t.indexOf(u'[');
    if (open < 0) {
      SetText(t);
      return;
    }
    t.remove(open, 1);
    const int close = t.indexOf(u']');
    t.remove(close, 1);
    SetText(t);
    Editor().SetSel(open, close, false);
  }
};

class InsertTemplateCases : public TemplateTest, public ::testing::WithParamInterface<TemplateCase> {};

TEST_P(InsertTemplateCases, CaretAtTheMarker) {
  Prepare(GetParam().Text);
  InsertTemplate(Editor(), QString::fromUtf8(GetParam().Template));
  EXPECT_EQ(TextWithCaret(), QString::fromUtf8(GetParam().After));
  EXPECT_EQ(Editor().SelLength(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InsertTemplateCases,
    ::testing::Values(TemplateCase{"ab|cd", "</|>", "ab</|>cd"}, TemplateCase{"ab|cd", "<|>", "ab<|>cd"},
                      TemplateCase{"ab|cd", "&nbsp;", "ab&nbsp;|cd"},
                      TemplateCase{"ab|cd", "a|b|c", "aba|b|ccd"}, TemplateCase{"ab|cd", "|x", "ab|xcd"},
                      TemplateCase{"ab|cd", "x|", "abx|cd"}, TemplateCase{"ab|cd", "\\\"", "ab\\\"|cd"},
                      TemplateCase{"x[sel]y", "<|>", "x<|>y"}, TemplateCase{"x[sel]y", "&nbsp;", "x&nbsp;|y"},
                      TemplateCase{"[]|", "", "|"}, TemplateCase{"é\r\n|z", "a\nb|c", "é\na\nb|cz"},
                      TemplateCase{"é\r\n|z", "a\r\nb|c", "é\na\nb|cz"}));

TEST_F(TemplateTest, TemplateLineBreaksFollowTheDocument) {
  Prepare("a\r\n|b");
  InsertTemplate(Editor(), QStringLiteral("x\ny|"));
  EXPECT_EQ(Editor().text(), QStringLiteral("a\r\nx\r\nyb"));
  EXPECT_EQ(TextWithCaret(), QStringLiteral("a\nx\ny|b"));
}

class ReplaceWordCases : public TemplateTest, public ::testing::WithParamInterface<TemplateCase> {};

TEST_P(ReplaceWordCases, TheWholeTokenBeforeTheCaretGoes) {
  Prepare(GetParam().Text);
  ReplaceWordBeforeCaret(Editor(), QString::fromUtf8(GetParam().Template));
  EXPECT_EQ(TextWithCaret(), QString::fromUtf8(GetParam().After));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceWordCases,
    ::testing::Values(TemplateCase{"$x = strl|", "strlen(|)", "$x = strlen(|)"},
                      TemplateCase{"$x = str|l;", "strlen(|)", "$x = strlen(|);"},  // also after the caret
                      TemplateCase{"|abc", "x|", "x|abc"},            // offset 0: inserted at the caret
                      TemplateCase{"echo |", "print", "echoprint|"},  // the blank is the token
                      TemplateCase{"f(|", "(|)", "f(|)"}));

// ---- PopupPosition ------------------------------------------------------------------------------

class PopupPositionTest : public EditorTest {
 protected:
  void SetUp() override {
    parent_.resize(700, 500);
    editor_->setParent(&parent_);
    editor_->setGeometry(30, 40, 400, 300);
    QStringList lines;
    for (int i = 0; i < 100; ++i) lines.append(QStringLiteral("line %1").arg(i));
    SetText(lines.join(u'\n'));
    parent_.show();
    QApplication::processEvents();
  }
  void TearDown() override { (void)editor_.release(); }  // the parent owns it
  QWidget parent_;
};

TEST_F(PopupPositionTest, BelowTheCaretLine) {
  Editor().SetSelStart(Editor().Document().LineIndex(2) + 3);
  const QPoint cp = Editor().PosFromChar(Editor().CaretOffset());
  const QPoint np = Editor().PosFromChar(Editor().Document().LineIndex(3));
  EXPECT_EQ(np.y(), cp.y() + Editor().LineHeight());
  EXPECT_EQ(PopupPosition(Editor(), 100, 50), QPoint(cp.x(), np.y()));
}

TEST_F(PopupPositionTest, AboveWhenThereIsNoRoomBelow) {
  Editor().setFirstVisibleLine(0);
  const int visible = Editor().viewport()->height() / Editor().LineHeight();
  Editor().SetSel(Editor().Document().LineIndex(visible - 2), Editor().Document().LineIndex(visible - 2),
                  false);
  const QPoint cp = Editor().PosFromChar(Editor().CaretOffset());
  EXPECT_EQ(PopupPosition(Editor(), 100, 77).y(), cp.y() - 77);
  // Taller than the room above the caret line plus the editor's top: below.
  EXPECT_EQ(PopupPosition(Editor(), 100, cp.y() + 40).y(), cp.y() + Editor().LineHeight());
}

TEST_F(PopupPositionTest, ShiftedLeftAtTheRightEdge) {
  Editor().SetSelStart(Editor().Document().LineIndex(1) + 4);
  const QPoint cp = Editor().PosFromChar(Editor().CaretOffset());
  EXPECT_EQ(PopupPosition(Editor(), 400 - cp.x() - 1, 20).x(), cp.x());
  EXPECT_EQ(PopupPosition(Editor(), 400 - cp.x(), 20).x(), cp.x());  // right edge meets edge
  EXPECT_EQ(PopupPosition(Editor(), 420, 20).x(), 400 - 420);        // fits with the left margin
  EXPECT_EQ(PopupPosition(Editor(), 431, 20).x(), -30);              // starts at the parent's edge
}

TEST_F(PopupPositionTest, OnTheLastLineBelowIt) {
  SetText(QStringLiteral("a\nb\nlast|"));
  const QPoint cp = Editor().PosFromChar(Editor().CaretOffset());
  const QPoint p = PopupPosition(Editor(), 50, 10);
  EXPECT_EQ(p.y(), cp.y() + Editor().LineHeight());
}

// ---- RegisterEditorCommands, SyncActionShortCuts -------------------------------------------------

class ActionsTest : public EditorTest {
 protected:
  QAction* Add(const char* hint, const QKeySequence& shortcut, int tag = 0) {
    auto* a = new QAction(&owner_);
    a->setStatusTip(QString::fromUtf8(hint));
    a->setShortcut(shortcut);
    if (tag) SetActionTag(a, tag);
    actions_.append(a);
    return a;
  }
  QObject owner_;
  QList<QAction*> actions_;
};

TEST_F(ActionsTest, RegisterTwiceThenSync) {
  QAction* newFile = Add("Create a new file", QKeySequence(Qt::CTRL | Qt::Key_N));
  QAction* about = Add("Display the \"about\" box", QKeySequence());
  QAction* cut = Add("Cut", QKeySequence(Qt::CTRL | Qt::Key_X), ecCut);
  QAction* selectAll = Add("Select all text in buffer", QKeySequence(Qt::CTRL | Qt::Key_A));
  QAction* twoKeys = Add("Two keys", QKeySequence(Qt::CTRL | Qt::Key_M, QKeyCombination(Qt::Key_1)));
  QAction* run = Add("Launch debugger", QKeySequence(Qt::Key_F9));

  RegisterEditorCommands(Editor(), actions_);
  const TKeyMap& keys = Editor().KeyMap();
  EXPECT_EQ(ActionTag(newFile), 48);
  EXPECT_EQ(ActionTag(about), 49);
  EXPECT_EQ(ActionTag(cut), ecCut);
  EXPECT_EQ(ActionTag(selectAll), 51);
  EXPECT_EQ(ActionTag(run), 53);
  EXPECT_EQ(keys.Description(48), QStringLiteral("Create a new file"));
  EXPECT_EQ(keys.Description(49), QStringLiteral("Display the \"about\" box"));
  EXPECT_EQ(keys.Description(ecCut), QStringLiteral("Cut"));
  EXPECT_EQ(keys.CommandFor(QKeySequence(Qt::CTRL | Qt::Key_N)), 48);
  EXPECT_EQ(keys.CommandFor(QKeySequence(Qt::Key_F9)), 53);
  EXPECT_EQ(keys.CommandFor(QKeySequence(Qt::CTRL | Qt::Key_M, QKeyCombination(Qt::Key_1))), 52);
  EXPECT_EQ(keys.CommandFor(QKeySequence(Qt::CTRL | Qt::Key_A)), ecSelectAll);  // the editor keeps it
  EXPECT_TRUE(cut->shortcut().isEmpty());
  EXPECT_TRUE(selectAll->shortcut().isEmpty());
  EXPECT_EQ(newFile->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));

  // Second run: every Tag is set, so descriptions are renewed and shortcuts
  // cleared, nothing is bound again.
  newFile->setStatusTip(QStringLiteral("Create a new untitled file"));
  const size_t bindings = keys.Bindings().size();
  RegisterEditorCommands(Editor(), actions_);
  EXPECT_EQ(ActionTag(newFile), 48);
  EXPECT_EQ(keys.Description(48), QStringLiteral("Create a new untitled file"));
  EXPECT_EQ(keys.Bindings().size(), bindings);
  for (QAction* a : actions_) EXPECT_TRUE(a->shortcut().isEmpty());

  SyncActionShortCuts(Editor(), actions_);
  EXPECT_EQ(newFile->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
  EXPECT_EQ(cut->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
  EXPECT_EQ(run->shortcut(), QKeySequence(Qt::Key_F9));
  EXPECT_TRUE(about->shortcut().isEmpty());
  EXPECT_TRUE(selectAll->shortcut().isEmpty());  // its command has no key
  EXPECT_TRUE(twoKeys->shortcut().isEmpty());    // a two-key sequence is not shown
}

TEST_F(ActionsTest, SyncShowsRebindings) {
  QAction* newFile = Add("Create a new file", QKeySequence(Qt::CTRL | Qt::Key_N));
  QAction* undo = Add("Undo last action", QKeySequence(Qt::CTRL | Qt::Key_Z), ecUndo);
  RegisterEditorCommands(Editor(), actions_);
  Editor().KeyMap().UnbindCommand(48);
  Editor().KeyMap().Bind(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N), 48);
  Editor().KeyMap().UnbindCommand(ecUndo);
  Editor().KeyMap().Bind(QKeySequence(Qt::ALT | Qt::Key_Backspace), ecUndo);
  SyncActionShortCuts(Editor(), actions_);
  EXPECT_EQ(newFile->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N));
  EXPECT_EQ(undo->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Backspace));
}

TEST_F(ActionsTest, UntaggedPresetsAreNumberedByPosition) {
  // Before the five preset numbers are given (a profile loaded at start-up),
  // Cut at position 9 is numbered like any other action.
  for (int i = 0; i < 9; ++i) Add("filler", QKeySequence());
  QAction* cut = Add("Cut", QKeySequence(Qt::CTRL | Qt::Key_X));
  RegisterEditorCommands(Editor(), actions_);
  EXPECT_EQ(ActionTag(cut), 57);
  EXPECT_TRUE(cut->shortcut().isEmpty());  // Ctrl+X is the editor's
}

TEST_F(ActionsTest, AmbiguousShortcutStopsRegistration) {
  QAction* first = Add("First", QKeySequence(Qt::Key_F3));
  QAction* clash = Add("Clash", QKeySequence(Qt::CTRL | Qt::Key_K));  // Ctrl+K starts sequences
  QAction* after = Add("After", QKeySequence(Qt::Key_F4));
  try {
    RegisterEditorCommands(Editor(), actions_);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()),
              QStringLiteral("Duplicate key sequence definition for 'Indent block' and 'Clash' (Ctrl+K)"));
  }
  EXPECT_EQ(ActionTag(first), 48);
  EXPECT_EQ(ActionTag(clash), 49);
  EXPECT_EQ(ActionTag(after), 0);
  EXPECT_EQ(Editor().KeyMap().CommandFor(QKeySequence(Qt::Key_F4)), -1);
}

}  // namespace
