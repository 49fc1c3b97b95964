// The editor control itself: offsets, selection, markers across edits and
// text stores, line colours, search, keys, hints, printing, files.
#include "EditorAccessible.h"
#include "EditorPrinter.h"
#include "EditorTestSupport.h"

#include <QAccessible>
#include <QAction>
#include <QFile>
#include <QHelpEvent>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <random>
#include <tuple>
#include <vector>

namespace {

// ---- offsets ---------------------------------------------------------------------

// What the offsets of a raw text (any line breaks) must be.
struct TReference {
  explicit TReference(const QString& raw) {
    for (int r = 0; r <= raw.size(); ++r) {
      if (r > 0 && raw[r - 1] == u'\r' && r < raw.size() && raw[r] == u'\n') continue;
      RawIndex.append(r);
    }
    Text = raw;
    Text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    LineStarts.append(0);
    for (int c = 0; c < Text.size(); ++c)
      if (Text[c] == u'\n' || Text[c] == u'\r') LineStarts.append(c + 1);
  }
  int Bytes(const QString& raw, int c) const { return raw.left(RawIndex[c]).toUtf8().size(); }
  int LineOf(int c) const {
    int line = 0;
    while (line + 1 < LineStarts.size() && LineStarts[line + 1] <= c) ++line;
    return line;
  }
  QString Text;         // one character per line break
  QList<int> RawIndex;  // offset -> index in the raw text
  QList<int> LineStarts;
};

void ExpectOffsetsMatch(TSyntaxMemo& editor, const QString& raw, int step = 1) {
  const TReference ref(raw);
  ASSERT_EQ(editor.Document().CharLength(), ref.Text.size());
  ASSERT_EQ(editor.Document().LineCount(), ref.LineStarts.size());
  for (int line = 0; line < ref.LineStarts.size(); line += step)
    ASSERT_EQ(editor.Document().LineIndex(line), ref.LineStarts[line]) << "line " << line;
  EXPECT_EQ(editor.Document().LineIndex(ref.LineStarts.size()), ref.Text.size());
  for (int c = 0; c <= ref.Text.size(); c += step) {
    if (c > 0 && c < ref.Text.size() && ref.Text[c].isLowSurrogate()) continue;
    const int bytes = ref.Bytes(raw, c);
    ASSERT_EQ(editor.Document().ByteFromChar(c), bytes) << "offset " << c;
    ASSERT_EQ(editor.Document().CharFromByte(bytes), c) << "offset " << c;
    ASSERT_EQ(editor.Document().LineFromChar(c), ref.LineOf(c)) << "offset " << c;
  }
  EXPECT_EQ(editor.Document().TextRange(0, editor.Document().CharLength()), ref.Text);
}

class Offsets : public EditorTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(Offsets, CharactersLineBreaksAndBytes) {
  const QString raw = QString::fromUtf8(GetParam());
  Editor().setText(raw);
  ExpectOffsetsMatch(Editor(), raw);
  // Past the end: clamped.
  EXPECT_EQ(Editor().Document().ByteFromChar(Editor().Document().CharLength() + 5), Editor().length());
  EXPECT_EQ(Editor().Document().ByteFromChar(-3), 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, Offsets,
                         ::testing::Values("", "abc", "\r\n", "a\r\n", "aé\r\nb€x\r\n\r\nz",
                                           "mixed\nline\r\nends\rhere\r\n", "𝄞x\r\ny𝄞\r\n", "\n\n\r\r\n",
                                           "ünïcödé\nnext"));

TEST_F(EditorTest, OffsetsStayRightThroughRandomEdits) {
  std::mt19937 random(20240607);
  QString raw;
  for (int i = 0; i < 300; ++i) raw += QStringLiteral("line %1 é€%2").arg(i).arg(i % 3 == 0 ? "\n" : "\r\n");
  Editor().setText(raw);
  const QStringList pieces = {QStringLiteral("x"),
                              QStringLiteral("\r\n"),
                              QStringLiteral("\n"),
                              QStringLiteral("é"),
                              QStringLiteral("ab\r\ncd\r\n"),
                              QStringLiteral("𝄞"),
                              QString()};
  for (int round = 0; round < 150; ++round) {
    const int length = Editor().Document().CharLength();
    int a = int(random() % (length + 1));
    int b = qMin(length, a + int(random() % 40));
    const TReference before(Editor().text());
    // Never split a surrogate pair.
    if (a < length && before.Text[a].isLowSurrogate()) --a;
    if (b < length && before.Text[b].isLowSurrogate()) ++b;
    // Query far down first, so that the cache reaches past the edit.
    (void)Editor().Document().LineIndex(Editor().Document().LineCount() - 1);
    Editor().SetSel(a, b, false);
    Editor().ReplaceSelection(pieces[int(random() % pieces.size())]);
    ExpectOffsetsMatch(Editor(), Editor().text(), 7);
    if (HasFatalFailure()) return;
  }
}

// The keys that delete from the caret delete themselves (the library keeps
// hidden text); at every caret of these texts they delete what the
// library's own commands delete on an editor without styles.
TEST_F(EditorTest, KeysDeleteFromTheCaretAsTheLibraryDoes) {
  const char* texts[] = {"foo bar", "foo   bar", "$a->b(1, 2);", "  \tx  ",  "a.b..c",     "é x€y",
                         "x\r\ny",  "a\n\n  b",  "𝄞 z",          "a\u00A0b", "tab\t\tend "};
  const struct {
    int command;
    unsigned library;
  } commands[] = {{ecDeleteLeft, QsciScintillaBase::SCI_DELETEBACK},
                  {ecDeleteRight, QsciScintillaBase::SCI_CLEAR},
                  {ecDeleteWordLeft, QsciScintillaBase::SCI_DELWORDLEFT},
                  {ecDeleteWordRight, QsciScintillaBase::SCI_DELWORDRIGHT},
                  {ecDeleteLineEnd, QsciScintillaBase::SCI_DELLINERIGHT},
                  {ecDeleteLine, QsciScintillaBase::SCI_LINEDELETE}};
  QsciScintilla library;
  library.setUtf8(true);
  for (const char* text : texts) {
    const QByteArray bytes(text);
    for (const auto& c : commands) {
      for (long caret = 0; caret <= bytes.size(); ++caret) {
        library.SendScintilla(QsciScintillaBase::SCI_SETTEXT, bytes.constData());
        Editor().SendScintilla(QsciScintillaBase::SCI_SETTEXT, bytes.constData());
        if (library.SendScintilla(QsciScintillaBase::SCI_POSITIONBEFORE,
                                  library.SendScintilla(QsciScintillaBase::SCI_POSITIONAFTER, caret)) !=
            caret)
          continue;  // inside a character
        library.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, caret);
        Editor().SendScintilla(QsciScintillaBase::SCI_GOTOPOS, caret);
        library.SendScintilla(c.library);
        Editor().ExecuteCommand(c.command);
        EXPECT_EQ(Editor().text(), library.text()) << text << " command " << c.command << " at " << caret;
        EXPECT_EQ(Editor().SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS),
                  library.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS))
            << text << " command " << c.command << " at " << caret;
      }
    }
  }
}

TEST_F(EditorTest, CaretColumnCountsCharactersAndStaysOnItsLine) {
  // Columns count characters, whatever their bytes; a column beyond its
  // line puts the caret at the line's end, never on the next line.
  SetText(QStringLiteral("a\xe9\u20ac\U0001F600b\n\tx\r\n\n") + QString(40000, QLatin1Char('y')) +
          QStringLiteral("z\n"));
  const struct {
    int line, column;  // asked for, 1-based
    int caretColumn;   // then reported
    int offset;        // the caret's character offset
  } cases[] = {
      {1, 1, 1, 0},
      {1, 2, 2, 1},
      {1, 4, 4, 3},  // "\U0001F600" is one character, two offsets
      {1, 5, 5, 5},
      {1, 6, 6, 6},
      {1, 99, 6, 6},
      {2, 3, 3, 9},
      {2, 50, 3, 9},
      {3, 7, 1, 10},
      {4, 40001, 40001, 40011},
      {4, 40002, 40002, 40012},
      {4, 1 << 30, 40002, 40012},
  };
  for (const auto& c : cases) {
    Editor().SetCaretLine(c.line);
    Editor().SetCaretColumn(c.column);
    EXPECT_EQ(Editor().CaretLine(), c.line) << c.line << ":" << c.column;
    EXPECT_EQ(Editor().CaretColumn(), c.caretColumn) << c.line << ":" << c.column;
    EXPECT_EQ(Editor().CaretOffset(), c.offset) << c.line << ":" << c.column;
  }
  // A line change keeps the column where the new line has it.
  Editor().SetCaretLine(4);
  Editor().SetCaretColumn(7);
  Editor().SetCaretLine(1);
  EXPECT_EQ(Editor().CaretColumn(), 6);
}

TEST_F(EditorTest, SelectionInCharacterOffsets) {
  SetText(QStringLiteral("aé\r\nbc\r\ndef"));
  Editor().SetSel(6, 2, false);  // anchor after "bc", caret at the line break of line 0
  int anchor = -1, caret = -1;
  Editor().GetSel(&anchor, &caret);
  EXPECT_EQ(anchor, 6);
  EXPECT_EQ(caret, 2);
  EXPECT_EQ(Editor().SelStart(), 2);
  EXPECT_EQ(Editor().SelLength(), 4);
  EXPECT_EQ(Editor().SelText(), QStringLiteral("\nbc\n"));
  Editor().SetSelStart(4);
  EXPECT_EQ(Editor().SelLength(), 0);
  EXPECT_EQ(Editor().CaretOffset(), 4);
  Editor().SetSelLength(3);
  EXPECT_EQ(Editor().SelText(), QStringLiteral("c\nd"));
  // Inserted line breaks take the document's form.
  Editor().ReplaceSelection(QStringLiteral("1\n2"), false);
  EXPECT_EQ(Editor().text(), QStringLiteral("aé\r\nb1\r\n2ef"));
  EXPECT_EQ(Editor().CaretOffset(), 7);
  EXPECT_EQ(Editor().SelLength(), 0);
}

// ---- markers ------------------------------------------------------------------------

struct EditCase {
  const char* Name;
  std::function<void(TSyntaxMemo&)> Edit;
  const char* Lines;  // BreakpointLines afterwards, 1-based
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.Name; }

QString BreakpointLines(const TSyntaxMemo& e) {
  QStringList lines;
  for (const TBreakpoint& bp : e.Document().Breakpoints()) lines.append(QString::number(bp.Line + 1));
  return lines.join(u' ');
}

// Twelve lines "line1".."line12", breakpoints on lines 9 and 10.
class BreakpointEdits : public EditorTest,
                        public ::testing::WithParamInterface<std::tuple<EditCase, bool>> {};

TEST_P(BreakpointEdits, BreakpointsFollowTheirLines) {
  const auto& [c, crlf] = GetParam();
  QStringList lines;
  for (int i = 1; i <= 12; ++i) lines.append(QStringLiteral("line%1").arg(i));
  SetText(lines.join(crlf ? QStringLiteral("\r\n") : QStringLiteral("\n")));
  ASSERT_GE(Editor().Document().AddBreakpoint(8, true, 9), 0);
  ASSERT_GE(Editor().Document().AddBreakpoint(9, true, 10), 0);
  c.Edit(Editor());
  EXPECT_EQ(BreakpointLines(Editor()), QString::fromLatin1(c.Lines));
  // No breakpoint marker is left without its entry, and none twice.
  int markers = 0;
  for (int line = 0; line < Editor().Document().LineCount(); ++line)
    markers += (Editor().markersAtLine(line) >> TEditorDocument::mkBreakpoint) & 1;
  EXPECT_EQ(markers, Editor().Document().Breakpoints().size());
}

void ReplaceRange(TSyntaxMemo& e, int from, int to, const QString& text) {
  e.SetSel(from, to, false);
  e.ReplaceSelection(text);
}
int Start(TSyntaxMemo& e, int line1) { return e.Document().LineIndex(line1 - 1); }

const EditCase kEditCases[] = {
    {"three lines inserted at the top",
     [](TSyntaxMemo& e) { ReplaceRange(e, 0, 0, QStringLiteral("a\nb\nc\n")); }, "12 13"},
    {"three lines inserted at the start of the breakpoint's line",
     [](TSyntaxMemo& e) { ReplaceRange(e, Start(e, 10), Start(e, 10), QStringLiteral("a\nb\nc\n")); },
     "9 13"},
    {"a line break typed at the start of the line",
     [](TSyntaxMemo& e) {
       e.SetSelStart(Start(e, 10));
       e.ExecuteCommand(ecNewLine);
     },
     "9 11"},
    {"the line split in its middle",
     [](TSyntaxMemo& e) { ReplaceRange(e, Start(e, 10) + 2, Start(e, 10) + 2, QStringLiteral("\n")); },
     "9 10"},
    {"text inserted without a line break",
     [](TSyntaxMemo& e) { ReplaceRange(e, Start(e, 10), Start(e, 10), QStringLiteral("xx")); }, "9 10"},
    {"the whole line deleted", [](TSyntaxMemo& e) { ReplaceRange(e, Start(e, 10), Start(e, 11), QString()); },
     "9"},
    {"the line above deleted", [](TSyntaxMemo& e) { ReplaceRange(e, Start(e, 8), Start(e, 9), QString()); },
     "8 9"},
    {"the line deleted by the delete-line command",
     [](TSyntaxMemo& e) {
       e.SetSelStart(Start(e, 10) + 3);
       e.ExecuteCommand(ecDeleteLine);
     },
     "9"},
    {"the line joined to the one above by Backspace",
     [](TSyntaxMemo& e) {
       e.SetSelStart(Start(e, 10));
       e.ExecuteCommand(ecDeleteLeft);
     },
     "9"},
    {"the following line joined by Delete at the line's end",
     [](TSyntaxMemo& e) {
       e.SetSelStart(Start(e, 11) - 1);
       e.ExecuteCommand(ecDeleteRight);
     },
     "9 10"},
    {"only the line's text deleted",
     [](TSyntaxMemo& e) { ReplaceRange(e, Start(e, 10), Start(e, 11) - 1, QString()); }, "9 10"},
    {"from inside line 8 to inside line 11",
     [](TSyntaxMemo& e) { ReplaceRange(e, Start(e, 8) + 2, Start(e, 11) + 2, QString()); }, ""},
    {"two whole lines deleted", [](TSyntaxMemo& e) { ReplaceRange(e, Start(e, 9), Start(e, 11), QString()); },
     ""},
    {"everything from line 10 to the end",
     [](TSyntaxMemo& e) { ReplaceRange(e, Start(e, 10), e.Document().CharLength(), QString()); }, "9"},
    {"from the start of line 10 to inside line 11",
     [](TSyntaxMemo& e) { ReplaceRange(e, Start(e, 10), Start(e, 11) + 2, QString()); }, "9"},
    {"from the start of line 9 to inside line 9",
     [](TSyntaxMemo& e) { ReplaceRange(e, Start(e, 9), Start(e, 9) + 3, QString()); }, "9 10"},
    {"everything", [](TSyntaxMemo& e) { ReplaceRange(e, 0, e.Document().CharLength(), QString()); }, ""},
};

INSTANTIATE_TEST_SUITE_P(Edits, BreakpointEdits,
                         ::testing::Combine(::testing::ValuesIn(kEditCases), ::testing::Bool()));

// Every kind of edit says so through textChanged, whichever way the editor
// takes its notices (a deletion that joins lines of a file with
// breakpoints goes another way than the rest).
TEST_F(EditorTest, EveryEditEmitsTextChanged) {
  const struct {
    const char* what;
    std::function<void(TSyntaxMemo&)> edit;
  } edits[] = {
      {"typing", [](TSyntaxMemo& e) { e.ReplaceSelection(QStringLiteral("x")); }},
      {"a line break", [](TSyntaxMemo& e) { e.ExecuteCommand(ecNewLine); }},
      {"deleting within a line", [](TSyntaxMemo& e) { ReplaceRange(e, 1, 3, QString()); }},
      {"deleting across lines", [](TSyntaxMemo& e) { ReplaceRange(e, 1, Start(e, 3), QString()); }},
      {"replacing", [](TSyntaxMemo& e) { ReplaceRange(e, 0, 4, QStringLiteral("a\nb")); }},
      {"undo",
       [](TSyntaxMemo& e) {
         e.ReplaceSelection(QStringLiteral("x"));
         e.undo();
       }},
      {"the whole text", [](TSyntaxMemo& e) { e.setText(QStringLiteral("new")); }},
  };
  for (const bool withBreakpoint : {false, true}) {
    for (const auto& c : edits) {
      SetText(QStringLiteral("line1\nline2\nline3\nline4"));
      if (withBreakpoint) Editor().Document().AddBreakpoint(2, true, 3);
      QSignalSpy changed(&Editor(), &QsciScintilla::textChanged);
      c.edit(Editor());
      EXPECT_GE(changed.count(), 1) << c.what << (withBreakpoint ? " with a breakpoint" : "");
    }
  }
}

// The gutter's line numbers widen when the lines pass 999, once the event
// loop has run after the edit.
TEST_F(EditorTest, GutterWidensWithTheLineCount) {
  SetText(QString(998, QLatin1Char('\n')));
  QCoreApplication::processEvents();
  const int narrow = Editor().marginWidth(0);
  Editor().SetSelStart(0);
  Editor().ReplaceSelection(QStringLiteral("\n\n\n"));
  QCoreApplication::processEvents();
  EXPECT_GT(Editor().marginWidth(0), narrow);
  // And narrows again when they go.
  ReplaceRange(Editor(), 0, 3, QString());
  QCoreApplication::processEvents();
  EXPECT_EQ(Editor().marginWidth(0), narrow);
}

TEST_F(EditorTest, EmptyLineDeletedKeepsTheNextLinesBreakpoint) {
  SetText(QStringLiteral("a\n\nb\nc"));
  Editor().Document().AddBreakpoint(1, true, 2);
  Editor().Document().AddBreakpoint(2, true, 3);
  Editor().SetSelStart(2);
  Editor().ExecuteCommand(ecDeleteRight);  // removes the empty line's break
  EXPECT_EQ(BreakpointLines(Editor()), QStringLiteral("2"));
  EXPECT_EQ(Editor().Document().TextRange(0, 20), QStringLiteral("a\nb\nc"));
}

TEST_F(EditorTest, MarkersOfTheFirstLineMoveWithLinesInsertedBeforeIt) {
  SetText(QStringLiteral("first\nsecond"));
  Editor().Document().AddBreakpoint(0, true, 1);
  Editor().Document().SetExecutionLine(0);
  Editor().Document().ToggleBookmark(0);
  ReplaceRange(Editor(), 0, 0, QStringLiteral("a\nb\n"));
  EXPECT_EQ(BreakpointLines(Editor()), QStringLiteral("3"));
  EXPECT_EQ(Editor().Document().ExecutionLine(), 2);
  EXPECT_EQ(Editor().Document().BookmarkLines(), QList<int>({2}));
  EXPECT_EQ(Editor().markersAtLine(0), 0);
}

TEST_F(EditorTest, ExecutionMarkBookmarksAndColorsFollowTheirLines) {
  SetText(QStringLiteral("a\nb\nc\nd\ne\nf"));
  Editor().Document().SetExecutionLine(2);
  Editor().Document().ToggleBookmark(3);
  Editor().Document().SetLineColors(4, TSyntaxMemo::ColorFromValue(128),
                                    TSyntaxMemo::ColorFromValue(16777215));
  ReplaceRange(Editor(), 0, 0, QStringLiteral("new\n"));
  EXPECT_EQ(Editor().Document().ExecutionLine(), 3);
  EXPECT_EQ(Editor().Document().BookmarkLines(), QList<int>({4}));
  EXPECT_EQ(Editor().Document().LineBackColor(5), QColor(128, 0, 0));
  EXPECT_EQ(Editor().Document().LineForeColor(5), QColor(255, 255, 255));
  // Deleting the lines takes the marks with them.
  ReplaceRange(Editor(), Start(Editor(), 4), Start(Editor(), 7), QString());
  EXPECT_EQ(Editor().Document().ExecutionLine(), -1);
  EXPECT_TRUE(Editor().Document().BookmarkLines().isEmpty());
  for (int line = 0; line < Editor().Document().LineCount(); ++line)
    EXPECT_FALSE(Editor().Document().LineBackColor(line).isValid()) << line;
}

TEST_F(EditorTest, BreakpointListOperations) {
  SetText(QStringLiteral("a\nb\nc"));
  const int id = Editor().Document().AddBreakpoint(1, false, 42);
  EXPECT_GE(id, 0);
  EXPECT_EQ(Editor().Document().AddBreakpoint(1, true, 1), -1);  // one per line
  EXPECT_EQ(Editor().Document().AddBreakpoint(3, true, 1), -1);  // no such line
  EXPECT_EQ(Editor().Document().AddBreakpoint(-1, true, 1), -1);
  EXPECT_EQ(Editor().Document().FindBreakpoint(1), id);
  EXPECT_EQ(Editor().Document().FindBreakpoint(0), -1);
  ASSERT_EQ(Editor().Document().Breakpoints().size(), 1);
  EXPECT_FALSE(Editor().Document().Breakpoints()[0].Enabled);
  EXPECT_EQ(Editor().Document().Breakpoints()[0].Data, 42);
  EXPECT_EQ(Editor().markersAtLine(1), 1 << TEditorDocument::mkBreakpointDisabled);
  Editor().Document().SetBreakpointEnabled(id, true);
  EXPECT_EQ(Editor().markersAtLine(1), 1 << TEditorDocument::mkBreakpoint);
  EXPECT_EQ(Editor().Document().BreakpointLine(id), 1);
  EXPECT_TRUE(Editor().Document().RemoveBreakpoint(id));
  EXPECT_FALSE(Editor().Document().RemoveBreakpoint(id));
  EXPECT_EQ(Editor().markersAtLine(1), 0);
  Editor().Document().AddBreakpoint(0, true, 1);
  Editor().Document().AddBreakpoint(2, true, 3);
  Editor().Document().ClearBreakpoints();
  EXPECT_TRUE(Editor().Document().Breakpoints().isEmpty());
}

// ---- text stores ---------------------------------------------------------------------

TEST_F(EditorTest, StoresKeepTheirMarkersAndGlyph) {
  SetText(QStringLiteral("one\r\ntwo\r\nthree\r\nfour"));
  Editor().SetExecutionGlyph(14);
  const int bp = Editor().Document().AddBreakpoint(1, false, 7);
  Editor().Document().AddBreakpoint(3, true, 4);
  Editor().Document().SetExecutionLine(2);
  Editor().Document().ToggleBookmark(0);
  Editor().Document().SetLineColors(3, QColor(128, 0, 0), Qt::white);
  Editor().SetSel(5, 8, false);
  std::shared_ptr<TEditorDocument> first = Editor().TakeDocument();

  EXPECT_EQ(Editor().length(), 0);
  EXPECT_TRUE(Editor().Document().Breakpoints().isEmpty());
  EXPECT_EQ(Editor().Document().ExecutionLine(), -1);
  EXPECT_EQ(Editor().ExecutionGlyph(), TSyntaxMemo::kDefaultExecutionGlyph);
  Editor().setText(QStringLiteral("other\nfile"));
  Editor().Document().AddBreakpoint(0, true, 1);
  std::shared_ptr<TEditorDocument> second = Editor().TakeDocument();

  Editor().ShowDocument(first);
  EXPECT_EQ(Editor().text(), QStringLiteral("one\r\ntwo\r\nthree\r\nfour"));
  EXPECT_EQ(Editor().eolMode(), QsciScintilla::EolWindows);
  EXPECT_EQ(BreakpointLines(Editor()), QStringLiteral("2 4"));
  ASSERT_EQ(Editor().Document().Breakpoints().size(), 2);
  EXPECT_EQ(Editor().Document().Breakpoints()[0].Id, bp);
  EXPECT_FALSE(Editor().Document().Breakpoints()[0].Enabled);
  EXPECT_EQ(Editor().Document().Breakpoints()[0].Data, 7);
  EXPECT_EQ(Editor().Document().ExecutionLine(), 2);
  EXPECT_EQ(Editor().Document().BookmarkLines(), QList<int>({0}));
  EXPECT_EQ(Editor().ExecutionGlyph(), 14);
  EXPECT_EQ(Editor().Document().LineBackColor(3), QColor(128, 0, 0));
  // The offsets are those of this document again.
  EXPECT_EQ(Editor().Document().LineIndex(2), 8);
  EXPECT_EQ(Editor().TokenAt(9).Text, QStringLiteral("three"));

  Editor().TakeDocument();
  Editor().ShowDocument(second);
  EXPECT_EQ(BreakpointLines(Editor()), QStringLiteral("1"));
  EXPECT_EQ(Editor().ExecutionGlyph(), TSyntaxMemo::kDefaultExecutionGlyph);
}

// A document that no editor shows is read, marked and saved on its own,
// and leaves the shown one alone.
TEST_F(EditorTest, ParkedDocumentsAreMarkedAndSavedWithoutTheEditor) {
  SetText(QStringLiteral("one\r\ntwo\r\nthree|"));
  Editor().ReplaceSelection(QStringLiteral("!"));
  std::shared_ptr<TEditorDocument> parked = Editor().TakeDocument();
  Editor().setText(QStringLiteral("shown\ntext"));
  parked->SetExecutionLine(2);
  parked->SetFrameLine(1);
  const int id = parked->AddBreakpoint(0, true, 5);
  EXPECT_EQ(parked->ExecutionLine(), 2);
  EXPECT_EQ(parked->BreakpointLine(id), 0);
  EXPECT_EQ(parked->LineIndex(2), 8);
  EXPECT_EQ(parked->TextRange(0, parked->CharLength()), QStringLiteral("one\ntwo\nthree!"));
  EXPECT_EQ(parked->Find(QStringLiteral("two"), 0, false, true, false), 4);
  EXPECT_EQ(parked->EolMode(), QsciScintilla::EolWindows);
  EXPECT_TRUE(parked->IsModified());
  QTemporaryDir dir;
  parked->SaveToFile(dir.filePath(QStringLiteral("p.php")));
  EXPECT_FALSE(parked->IsModified());
  EXPECT_EQ(Editor().text(), QStringLiteral("shown\ntext"));
  EXPECT_EQ(Editor().Document().ExecutionLine(), -1);
  EXPECT_TRUE(Editor().Document().Breakpoints().isEmpty());
  Editor().ShowDocument(parked);
  EXPECT_EQ(Editor().text(), QStringLiteral("one\r\ntwo\r\nthree!"));
  EXPECT_EQ(Editor().Document().FrameLine(), 1);
  EXPECT_EQ(Editor().Document().FindBreakpoint(0), id);
}

// Every insertion and deletion reaches the document's listeners once, with
// its position and lengths in bytes.
TEST_F(EditorTest, DocumentReportsEachChangeOnce) {
  const struct {
    const char* what;
    std::function<void(TSyntaxMemo&)> edit;
    std::vector<std::tuple<long, long, long>> changes;  // position, removed, inserted
  } cases[] = {
      {"typed", [](TSyntaxMemo& e) { QTest::keyClick(&e, Qt::Key_X); }, {{2, 0, 1}}},
      {"replaced",
       [](TSyntaxMemo& e) { ReplaceRange(e, 1, 3, QStringLiteral("é")); },
       {{1, 2, 0}, {1, 0, 2}}},
      {"backspace", [](TSyntaxMemo& e) { e.ExecuteCommand(ecDeleteLeft); }, {{1, 1, 0}}},
      {"line joined", [](TSyntaxMemo& e) { ReplaceRange(e, 3, 5, QString()); }, {{3, 3, 0}}},
  };
  for (const bool withBreakpoint : {false, true}) {
    for (const auto& c : cases) {
      SetText(QStringLiteral("ab|c\r\nd\r\ne"));
      if (withBreakpoint) Editor().Document().AddBreakpoint(2, true, 0);
      std::vector<std::tuple<long, long, long>> seen;
      const int listener = Editor().Document().AddChangeListener([&](const TTextChange& change) {
        seen.emplace_back(change.Position, change.Removed, change.Inserted);
      });
      c.edit(Editor());
      Editor().Document().RemoveChangeListener(listener);
      EXPECT_EQ(seen, c.changes) << c.what << (withBreakpoint ? " with a breakpoint" : "");
    }
  }
}

TEST_F(EditorTest, StoreStyledByTheOtherParserIsRehighlighted) {
  SetText(QStringLiteral("<p>$a</p>"));
  EXPECT_EQ(Editor().TokenKindAt(3), kKindVariable);
  std::shared_ptr<TEditorDocument> store = Editor().TakeDocument();
  Editor().SetActiveParser(2);
  Editor().ShowDocument(store);
  EXPECT_EQ(Editor().TokenKindAt(3), lsHtmlText);
  std::shared_ptr<TEditorDocument> again = Editor().TakeDocument();
  Editor().SetActiveParser(0);
  Editor().ShowDocument(again);
  EXPECT_EQ(Editor().TokenKindAt(3), kKindNone);
}

// ---- files -------------------------------------------------------------------------------

TEST_F(EditorTest, FilesKeepTheirBytes) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("a.php"));
  const QByteArray bytes = "<?php\r\n$a = 'é';\r\n";
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  Editor().Document().LoadFromFile(path);
  EXPECT_EQ(Editor().eolMode(), QsciScintilla::EolWindows);
  EXPECT_FALSE(Editor().Document().IsModified());
  const QString copy = dir.filePath(QStringLiteral("b.php"));
  Editor().Document().SaveToFile(copy);
  QFile f(copy);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), bytes);
  f.close();

  Editor().SetSelStart(Editor().Document().CharLength());
  Editor().ReplaceSelection(QStringLiteral("x"));
  EXPECT_TRUE(Editor().Document().IsModified());
  std::shared_ptr<TEditorDocument> store = Editor().TakeDocument();
  EXPECT_TRUE(store->IsModified());
  store->SaveToFile(copy);
  EXPECT_FALSE(store->IsModified());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), bytes + "x");

  try {
    Editor().Document().LoadFromFile(dir.filePath(QStringLiteral("missing.php")));
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("File '%1' cannot be opened for reading")
                                               .arg(dir.filePath(QStringLiteral("missing.php"))));
  }
}

TEST_F(EditorTest, LargeFilesComeInByChunksWithTheirBytesAndLineEnds) {
  // A file is read into the editor a chunk at a time (4 MB): its first line
  // break decides the line ends even where a chunk ends between CR and LF,
  // every byte comes in, and the load leaves no undo step.
  constexpr qsizetype kChunk = 4 << 20;
  const struct {
    qsizetype at;  // where the first line break starts
    const char* lineBreak;
    QsciScintilla::EolMode mode;
  } cases[] = {
      {kChunk - 1, "\r\n", QsciScintilla::EolWindows}, {kChunk - 1, "\rx", QsciScintilla::EolMac},
      {kChunk, "\n", QsciScintilla::EolUnix},          {2 * kChunk + 3, "\r\n", QsciScintilla::EolWindows},
      {3 * kChunk, "", QsciScintilla::EolUnix},        {3 * kChunk - 1, "\r", QsciScintilla::EolMac},
  };
  QTemporaryDir dir;
  for (const auto& c : cases) {
    QByteArray bytes(c.at, 'a');
    bytes[7] = '\0';
    bytes += c.lineBreak;
    bytes += "$b = 'é';\n";
    const QString path = dir.filePath(QStringLiteral("large.php"));
    {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(bytes);
    }
    SetText(QStringLiteral("old text"));
    Editor().Document().AddBreakpoint(0, true, 1);
    int changes = 0;
    const auto connection = QObject::connect(&Editor(), &QsciScintilla::textChanged, [&] { ++changes; });
    Editor().Document().LoadFromFile(path);
    QObject::disconnect(connection);
    EXPECT_EQ(Editor().eolMode(), c.mode) << c.at << c.lineBreak;
    EXPECT_EQ(Editor().Document().Bytes(0, Editor().Document().ByteLength()), bytes) << c.at;
    EXPECT_FALSE(Editor().Document().IsModified());
    EXPECT_FALSE(Editor().SendScintilla(QsciScintillaBase::SCI_CANUNDO));
    EXPECT_TRUE(Editor().Document().Breakpoints().isEmpty());
    EXPECT_GE(changes, 1);
    EXPECT_EQ(Editor().Document().CharLength(),
              QString::fromUtf8(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).size());
  }
}

// ---- search -------------------------------------------------------------------------------

struct SearchCase {
  const char* Text;  // "[...]" marks the selection, "|" the caret
  const char* Find;
  bool Backward, MatchCase, WholeWord;
  int Found;
};

void PrintTo(const SearchCase& c, std::ostream* os) {
  *os << '"' << c.Text << "\" find \"" << c.Find << '"' << (c.Backward ? " backward" : "")
      << (c.MatchCase ? " case" : "") << (c.WholeWord ? " word" : "");
}

class Search : public EditorTest, public ::testing::WithParamInterface<SearchCase> {
 protected:
  void Prepare(const SearchCase& c) {
    QString text = QString::fromUtf8(c.Text);
    int open = text.indexOf(u'['), close = -1;
    if (open >= 0) {
      text.remove(open, 1);
      close = text.indexOf(u']');
      text.remove(close, 1);
      SetText(text);
      Editor().SetSel(open, close, false);
    } else {
      SetText(text);
    }
  }
};

TEST_P(Search, FindsAsSpecified) {
  const SearchCase& c = GetParam();
  Prepare(c);
  const QString find = QString::fromUtf8(c.Find);
  EXPECT_EQ(Editor().FindText(find, c.Backward, c.MatchCase, c.WholeWord), c.Found);
  const int selStart = Editor().SelStart();
  EXPECT_EQ(Editor().FindAndSelect(find, c.Backward, c.MatchCase, c.WholeWord), c.Found);
  if (c.Found >= 0) {
    EXPECT_EQ(Editor().SelStart(), c.Found);
    EXPECT_EQ(Editor().SelLength(), find.size());
  } else {
    EXPECT_EQ(Editor().SelStart(), selStart);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Search,
                         ::testing::Values(SearchCase{"|foo foo foo", "foo", false, false, false, 0},
                                           SearchCase{"[foo] foo foo", "foo", false, false, false, 4},
                                           SearchCase{"foo foo [foo]", "foo", false, false, false, -1},
                                           SearchCase{"f|oo foo foo", "foo", false, false, false, 4},
                                           SearchCase{"foo foo f|oo", "foo", false, false, false, -1},
                                           SearchCase{"|aaaa", "aa", false, false, false, 0},
                                           SearchCase{"a|aaa", "aa", false, false, false, 1},
                                           SearchCase{"aa|aa", "aa", false, false, false, 2},
                                           SearchCase{"aaa|a", "aa", false, false, false, -1},
                                           SearchCase{"|foo foo", "foo", true, false, false, -1},
                                           SearchCase{"foo foo|", "foo", true, false, false, 4},
                                           SearchCase{"foo fo|o", "foo", true, false, false, 0},
                                           SearchCase{"foo [foo]", "foo", true, false, false, 0},
                                           SearchCase{"aaa|a", "aa", true, false, false, 1},
                                           SearchCase{"|x Foo foo", "FOO", false, false, false, 2},
                                           SearchCase{"|x Foo foo", "foo", false, true, false, 6},
                                           SearchCase{"|x Foo foo", "FOO", false, true, false, -1},
                                           SearchCase{"|food foo", "foo", false, false, true, 5},
                                           SearchCase{"|food _foo foo2 foo", "foo", false, false, true, 15},
                                           SearchCase{"|ÄÖ äö", "äö", false, true, false, 3},
                                           SearchCase{"|ÄÖ äö", "äö", false, false, false, 0},
                                           SearchCase{"a\r\nb\r\n|x b", "b", false, false, false, 6},
                                           SearchCase{"a\r\nb\r\nx b|", "b", true, false, false, 6},
                                           SearchCase{"a\r\nb|", "a\nb", true, false, false, 0},
                                           SearchCase{"|x_y y", "y", false, false, true, 4},
                                           SearchCase{"|abc", "", false, false, false, -1}));

// The document is searched a chunk at a time: occurrences across the
// chunks' borders, with letters of several bytes and CRLF line breaks before
// them, are found as a search over the whole text finds them.
TEST_F(EditorTest, SearchAcrossChunkBordersMatchesASearchOfTheWholeText) {
  QString text;
  for (int i = 0; text.size() < 300000; ++i)
    text += i % 7 == 0 ? QStringLiteral("Straße ÄÖ foo_bar\r\n") : QStringLiteral("x foo %1 \r\n").arg(i);
  SetText(text);
  const QString whole = Editor().Document().TextRange(0, Editor().Document().CharLength());
  auto isWord = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
  auto expected = [&](const QString& needle, int start, bool backward, bool wholeWord) {
    const int n = int(needle.size());
    auto ok = [&](int i) {
      if (!wholeWord) return true;
      return !(i > 0 && isWord(whole[i - 1])) && !(i + n < whole.size() && isWord(whole[i + n]));
    };
    if (!backward) {
      for (int i = int(whole.indexOf(needle, start, Qt::CaseInsensitive)); i >= 0;
           i = int(whole.indexOf(needle, i + 1, Qt::CaseInsensitive)))
        if (ok(i)) return i;
      return -1;
    }
    for (int i = start - n; i >= 0; --i) {
      i = int(whole.lastIndexOf(needle, i, Qt::CaseInsensitive));
      if (i < 0) break;
      if (ok(i)) return i;
    }
    return -1;
  };
  const QString needles[] = {QStringLiteral("STRASSE"), QStringLiteral("straße äö"), QStringLiteral("foo"),
                             QStringLiteral("\nstraße"), QStringLiteral(" \nx foo")};
  int checked = 0;
  for (int start = 0; start < whole.size(); start += 3989) {
    for (const QString& needle : needles) {
      for (bool backward : {false, true}) {
        for (bool wholeWord : {false, true}) {
          Editor().SetSelStart(start);
          ASSERT_EQ(Editor().SelStart(), start);
          ASSERT_EQ(Editor().FindText(needle, backward, false, wholeWord),
                    expected(needle, start, backward, wholeWord))
              << needle << " from " << start << (backward ? " backward" : "") << (wholeWord ? " word" : "");
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 1000);
}

TEST_F(EditorTest, ReplaceAllKeepsMarkersOnTheirLinesThroughReplaceAndUndo) {
  QString text;
  for (int i = 0; i < 40; ++i) text += QStringLiteral("a x%1 x x\n").arg(i);
  SetText(text);
  const int bp = Editor().Document().AddBreakpoint(10, true, 0);
  Editor().Document().ToggleBookmark(25);
  Editor().Document().SetLineColors(30, QColor(Qt::red), QColor(Qt::white));
  EXPECT_EQ(Editor().ReplaceAll(QStringLiteral("x"), QStringLiteral("yy\n"), true, true), 80);
  // Every line of the old text became three; the markers stayed with theirs.
  EXPECT_EQ(Editor().Document().LineCount(), 40 * 3 + 1);
  EXPECT_EQ(Editor().Document().BreakpointLine(bp), 30);
  EXPECT_EQ(Editor().Document().BookmarkLines(), QList<int>{75});
  EXPECT_EQ(Editor().Document().LineBackColor(90), QColor(Qt::red));
  EXPECT_EQ(
      Editor().Document().TextRange(Editor().Document().LineIndex(30), Editor().Document().LineIndex(33)),
      QStringLiteral("a x10 yy\n yy\n\n"));
  Editor().undo();
  EXPECT_EQ(Editor().Document().TextRange(0, Editor().Document().CharLength()), text);
  EXPECT_EQ(Editor().Document().BreakpointLine(bp), 10);
  EXPECT_EQ(Editor().Document().BookmarkLines(), QList<int>{25});
  EXPECT_EQ(Editor().Document().LineBackColor(30), QColor(Qt::red));
  EXPECT_EQ(Editor().Document().LineForeColor(30), QColor(Qt::white));
  EXPECT_FALSE(Editor().SendScintilla(QsciScintillaBase::SCI_CANUNDO));
}

// The occurrences a search of the text read as UTF-16 finds, none
// overlapping, from the start: what ReplaceAll must replace.
QString ReplacedAsText(const QString& whole, const QString& needle, const QString& with, bool matchCase,
                       bool wholeWord) {
  auto isWord = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c.isMark() || c.isSurrogate(); };
  const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
  QString out;
  qsizetype from = 0;
  for (qsizetype i = whole.indexOf(needle, 0, cs); i >= 0; i = whole.indexOf(needle, i + 1, cs)) {
    if (i < from) continue;
    const qsizetype end = i + needle.size();
    if (wholeWord && ((i > 0 && isWord(whole[i - 1])) || (end < whole.size() && isWord(whole[end]))))
      continue;
    out += whole.mid(from, i - from) + with;
    from = end;
  }
  return out + whole.mid(from);
}

TEST_F(EditorTest, ReplaceAllReplacesWhatASearchOfTheTextFinds) {
  // The bytes are searched where they stand; a long s or a Kelvin sign, a
  // needle with letters outside ASCII and no match case, or a line break,
  // take the search of the text.
  const QString texts[] = {
      QStringLiteral("foo Foo FOO food _foo foo2 éfoo fooé foo\nfoo\r\nx"),
      QStringLiteral("Straße STRASSE straße ÄÖ äö Äö\näö"),
      QStringLiteral("mask MASK ma\u017Fk \u212Aey key KEY k\u00E9y"),
      QStringLiteral("a\U0001F600foo\U0001F600 foo \U0001F600 x"),
      QStringLiteral("aaaa aaa aa a"),
      QStringLiteral("line one\r\nline two\r\nline three\r\n"),
  };
  const struct {
    const char* find;
    const char* with;
    bool matchCase, wholeWord;
  } cases[] = {
      {"foo", "bar", true, false}, {"foo", "bar", false, false},      {"foo", "b", false, true},
      {"FOO", "", true, true},     {"äö", "ae", false, false},        {"straße", "x", false, true},
      {"mask", "M", false, false}, {"key", "Kk", false, true},        {"sk", "-", false, false},
      {"aa", "a", true, false},    {"a", "aa", false, true},          {"\U0001F600", "y", true, false},
      {"line", "L", false, true},  {"one\ntwo", "1 2", false, false}, {"e", "e\n", true, false},
      {"o", "0", true, false},     {"zzz", "q", false, false},
  };
  for (const QString& text : texts) {
    for (const auto& c : cases) {
      SetText(text);
      const int bp = Editor().Document().AddBreakpoint(0, true, 1);
      const QString whole = Editor().Document().TextRange(0, Editor().Document().CharLength());
      const QString find = QString::fromUtf8(c.find), with = QString::fromUtf8(c.with);
      const QString expected = ReplacedAsText(whole, find, with, c.matchCase, c.wholeWord);
      const std::string what = text.left(12).toStdString() + " / " + c.find;
      Editor().ReplaceAll(find, with, c.matchCase, c.wholeWord);
      ASSERT_EQ(Editor().Document().TextRange(0, Editor().Document().CharLength()), expected) << what;
      EXPECT_EQ(Editor().Document().BreakpointLine(bp), 0) << what;
      if (expected != whole) {
        Editor().undo();
        EXPECT_EQ(Editor().Document().TextRange(0, Editor().Document().CharLength()), whole) << what;
        EXPECT_FALSE(Editor().SendScintilla(QsciScintillaBase::SCI_CANUNDO)) << what << ": one undo step";
        Editor().redo();
        EXPECT_EQ(Editor().Document().TextRange(0, Editor().Document().CharLength()), expected) << what;
      }
    }
  }
}

TEST_F(EditorTest, ReplaceAllWithinLinesKeepsMarkersStylesAndStatesRight) {
  // Occurrences and replacement without line breaks are replaced one by one
  // without the library's notices: the markers stay, the highlighting of
  // the lines edited is done again, and the document reports the change.
  QString text = QStringLiteral("<?php\n");
  for (int i = 0; i < 300; ++i)
    text +=
        i % 50 == 10 ? QStringLiteral("$s = \"open x;\n") : QStringLiteral("$x%1 = x(\"x\"); // x\n").arg(i);
  SetText(text);
  Editor().resize(600, 400);
  Editor().show();
  QApplication::processEvents();
  const int bp = Editor().Document().AddBreakpoint(20, true, 21);
  Editor().Document().ToggleBookmark(40);
  Editor().Document().SetLineColors(60, QColor(Qt::red), QColor(Qt::white));
  const long length = Editor().SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
  Editor().SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, length);
  int changes = 0;
  QObject::connect(&Editor(), &QsciScintilla::textChanged, [&] { ++changes; });
  // "x" becomes a closing quote: strings open and close on other lines now.
  EXPECT_EQ(Editor().ReplaceAll(QStringLiteral("open"), QStringLiteral("shut\" . $x"), true, true), 6);
  EXPECT_GE(changes, 1);
  EXPECT_EQ(Editor().Document().BreakpointLine(bp), 20);
  EXPECT_EQ(Editor().Document().BookmarkLines(), QList<int>{40});
  EXPECT_EQ(Editor().Document().LineBackColor(60), QColor(Qt::red));
  for (int line : {11, 12, 61, 62, 299}) {
    const int at = Editor().Document().LineIndex(line);
    EXPECT_EQ(Editor().TokenKindAt(at), kKindVariable) << line;
  }
  Editor().undo();
  EXPECT_EQ(Editor().Document().TextRange(0, Editor().Document().CharLength()), text);
  EXPECT_EQ(Editor().TokenKindAt(Editor().Document().LineIndex(12)), 3 /* string */);
  EXPECT_EQ(Editor().Document().BreakpointLine(bp), 20);
}

TEST_F(EditorTest, AccessibleTextUsesTheEditorsOffsets) {
  SetText(QStringLiteral("ä\r\nbc|d\r\n"));
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&Editor());
  ASSERT_TRUE(iface);
  EXPECT_TRUE(dynamic_cast<TEditorAccessible*>(iface));
  QAccessibleTextInterface* text = iface->textInterface();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->characterCount(), 6);
  EXPECT_EQ(text->text(0, 6), QStringLiteral("ä\nbcd\n"));
  EXPECT_EQ(text->cursorPosition(), 4);
  text->setSelection(0, 2, 4);
  int start = -1, end = -1;
  text->selection(0, &start, &end);
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(2, 4));
  EXPECT_EQ(text->selectionCount(), 1);
  EXPECT_EQ(iface->role(), QAccessible::EditableText);
}

// ---- keys ---------------------------------------------------------------------------------------

class KeyTest : public EditorTest {
 protected:
  void SetUp() override {
    window_.setCentralWidget(editor_.release());
    editor_.reset(static_cast<TSyntaxMemo*>(window_.centralWidget()));
    window_.resize(500, 300);
    window_.show();
    window_.activateWindow();
    Editor().setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  }
  void TearDown() override { (void)editor_.release(); }  // the window owns it

  QMainWindow window_;
};

TEST_F(KeyTest, TypingAndEditorCommands) {
  QTest::keyClicks(&Editor(), QStringLiteral("ab c"));
  EXPECT_EQ(Editor().text(), QStringLiteral("ab c"));
  QTest::keyClick(&Editor(), Qt::Key_Left);
  QTest::keyClick(&Editor(), Qt::Key_Backspace);
  EXPECT_EQ(TextWithCaret(), QStringLiteral("ab|c"));
  QTest::keyClick(&Editor(), Qt::Key_Z, Qt::ControlModifier);  // command 41
  EXPECT_EQ(Editor().text(), QStringLiteral("ab c"));
  QTest::keyClick(&Editor(), Qt::Key_Return);
  QTest::keyClick(&Editor(), Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(&Editor(), Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(Editor().SelText(), QStringLiteral("ab "));
}

TEST_F(KeyTest, TwoKeySequences) {
  SetText(QStringLiteral("a\nb\nc"));
  Editor().SetSel(0, 3, false);
  QTest::keyClick(&Editor(), Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(Editor().text(), QStringLiteral("a\nb\nc"));  // waiting for the second key
  QTest::keyClick(&Editor(), Qt::Key_I, Qt::ControlModifier);
  EXPECT_EQ(Editor().text(), QStringLiteral(" a\n b\nc"));
  QTest::keyClick(&Editor(), Qt::Key_K, Qt::ControlModifier);
  QTest::keyClick(&Editor(), Qt::Key_U, Qt::ControlModifier);
  EXPECT_EQ(Editor().text(), QStringLiteral("a\nb\nc"));
  // A second key that completes nothing is an ordinary key again.
  Editor().SetSelStart(0);
  QTest::keyClick(&Editor(), Qt::Key_K, Qt::ControlModifier);
  QTest::keyClick(&Editor(), Qt::Key_X);
  EXPECT_EQ(Editor().text(), QStringLiteral("xa\nb\nc"));
}

TEST_F(KeyTest, ScintillasOwnBindingsAreGone) {
  SetText(QStringLiteral("|one\ntwo"));
  // Scintilla binds Ctrl+L (cut line), Ctrl+D (duplicate), Ctrl+T (swap
  // lines) and Ctrl+U (lower case); the key map does not.
  for (Qt::Key k : {Qt::Key_L, Qt::Key_D, Qt::Key_T, Qt::Key_U})
    QTest::keyClick(&Editor(), k, Qt::ControlModifier);
  EXPECT_EQ(Editor().text(), QStringLiteral("one\ntwo"));
}

TEST_F(KeyTest, UserCommandsAndWindowShortcutsFireOnce) {
  int triggered = 0;
  auto* action = new QAction(&window_);
  action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  window_.addAction(action);
  QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
  QSignalSpy commands(&Editor(), &TSyntaxMemo::UserCommand);

  // Not in the key map: the window's shortcut answers.
  QTest::keyClick(&Editor(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(triggered, 1);
  EXPECT_EQ(commands.count(), 0);

  // In the key map: the editor answers, once, with the command number.
  Editor().KeyMap().Bind(QKeySequence(Qt::CTRL | Qt::Key_N), 48);
  QTest::keyClick(&Editor(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(triggered, 1);
  ASSERT_EQ(commands.count(), 1);
  EXPECT_EQ(commands[0][0].toInt(), 48);
  EXPECT_EQ(Editor().text(), QString());
}

TEST_F(KeyTest, KeyEventsGoToTheHandlersFirst) {
  QList<int> seen;
  Editor().OnKeyDown = [&](QKeyEvent& e) {
    seen.append(e.key());
    return e.key() == Qt::Key_Down;
  };
  Editor().OnKeyPress = [](QChar c) { return c == u'x'; };
  SetText(QStringLiteral("|a\nb"));
  QTest::keyClick(&Editor(), Qt::Key_Down);  // consumed: the caret stays
  EXPECT_EQ(Editor().CaretOffset(), 0);
  QTest::keyClicks(&Editor(), QStringLiteral("xy"));  // x dropped
  EXPECT_EQ(Editor().text(), QStringLiteral("ya\nb"));
  EXPECT_EQ(seen, QList<int>({Qt::Key_Down, Qt::Key_X, Qt::Key_Y}));
  // Editor commands can be taken over.
  QList<int> commands;
  Editor().OnEditorCommand = [&](int c) {
    commands.append(c);
    return c == ecCopy;
  };
  QTest::keyClick(&Editor(), Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(&Editor(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(commands, QList<int>({ecCopy, ecUndo}));
  EXPECT_EQ(Editor().text(), QStringLiteral("a\nb"));
}

// ---- view ------------------------------------------------------------------------------------

TEST_F(EditorTest, SettingsOfTheMainEditor) {
  const int dpi = Editor().logicalDpiY();
  EXPECT_EQ(Editor().ActiveParser(), 1);
  EXPECT_EQ(Editor().tabWidth(), 2);
  EXPECT_EQ(Editor().indentationWidth(), 1);
  EXPECT_TRUE(Editor().autoIndent());
  EXPECT_EQ(Editor().edgeColumn(), 80);
  EXPECT_EQ(Editor().edgeMode(), QsciScintilla::EdgeLine);
  EXPECT_GE(Editor().marginWidth(0), 24);
  EXPECT_EQ(Editor().marginWidth(1), 16);
  EXPECT_NEAR(Editor().Parser(1)->font(lsVariable).pointSizeF() * dpi / 72.0, 13.0, 0.01);
  const QFontMetrics metrics(Editor().Parser(1)->font(lsVariable));
  EXPECT_EQ(metrics.horizontalAdvance(u'i'), metrics.horizontalAdvance(u'W'));
  EXPECT_EQ(Editor().SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZEFRACTIONAL,
                                   QsciScintillaBase::STYLE_LINENUMBER),
            long(11 * 72.0 / dpi * int(QsciScintillaBase::SC_FONT_SIZE_MULTIPLIER)));
  EXPECT_EQ(Editor().eolMode(), QsciScintilla::EolUnix);
}

TEST_F(EditorTest, ShowAllCharsTwiceIsOff) {
  Editor().SetShowAllChars(true);
  EXPECT_EQ(Editor().whitespaceVisibility(), QsciScintilla::WsVisible);
  EXPECT_TRUE(Editor().eolVisibility());
  EXPECT_TRUE(Editor().ShowAllChars());
  Editor().SetShowAllChars(false);
  EXPECT_EQ(Editor().whitespaceVisibility(), QsciScintilla::WsInvisible);
  EXPECT_FALSE(Editor().eolVisibility());
  EXPECT_FALSE(Editor().Settings().ShowAllChars);
}

TEST_F(EditorTest, LineColorsResetToDefault) {
  SetText(QStringLiteral("a\nbb\nccc"));
  Editor().Document().SetLineColors(1, TSyntaxMemo::ColorFromValue(128),
                                    TSyntaxMemo::ColorFromValue(16777215));
  Editor().Document().SetLineColors(2, QColor(0, 0, 255), QColor());
  EXPECT_EQ(Editor().Document().LineBackColor(1), QColor(128, 0, 0));
  EXPECT_EQ(Editor().Document().LineForeColor(1), QColor(255, 255, 255));
  EXPECT_EQ(Editor().Document().LineBackColor(2), QColor(0, 0, 255));
  EXPECT_FALSE(Editor().Document().LineForeColor(2).isValid());
  EXPECT_FALSE(Editor().Document().LineBackColor(0).isValid());
  Editor().Document().SetLineColors(1, TSyntaxMemo::ColorFromValue(-1), TSyntaxMemo::ColorFromValue(-1));
  EXPECT_FALSE(Editor().Document().LineBackColor(1).isValid());
  EXPECT_FALSE(Editor().Document().LineForeColor(1).isValid());
  EXPECT_EQ(Editor().Document().LineBackColor(2), QColor(0, 0, 255));
}

TEST_F(EditorTest, HintShownOnlyWhenEnabled) {
  Editor().resize(300, 200);
  Editor().show();
  QStringList shown;
  Editor().OnShowHint = [&](const QPoint&, const QString& text) { shown.append(text); };
  Editor().SetHintText(QStringLiteral("$a = 1"));
  QHelpEvent off(QEvent::ToolTip, QPoint(10, 10), Editor().viewport()->mapToGlobal(QPoint(10, 10)));
  QApplication::sendEvent(Editor().viewport(), &off);
  EXPECT_TRUE(shown.isEmpty());
  Editor().SetShowHint(true);
  QHelpEvent on(QEvent::ToolTip, QPoint(10, 10), Editor().viewport()->mapToGlobal(QPoint(10, 10)));
  QApplication::sendEvent(Editor().viewport(), &on);
  EXPECT_EQ(shown, QStringList({QStringLiteral("$a = 1")}));
  Editor().SetHintText(QString());
  QApplication::sendEvent(Editor().viewport(), &on);
  EXPECT_EQ(shown.size(), 1);
}

TEST_F(EditorTest, MouseMovesGiveTheCharacterUnderTheMouse) {
  SetText(QStringLiteral("echo $value;"));
  Editor().resize(300, 200);
  Editor().show();
  QApplication::processEvents();
  QList<int> kinds;
  Editor().OnMouseMove = [&](const QPoint& pos) {
    const int offset = Editor().CharFromPoint(pos);
    kinds.append(offset < 0 ? -1 : Editor().TokenKindAt(offset));
  };
  const QPoint onVariable =
      Editor().PosFromChar(7) + QPoint(2, Editor().LineHeight() / 2) - Editor().viewport()->pos();
  QMouseEvent move(QEvent::MouseMove, onVariable, Editor().viewport()->mapToGlobal(onVariable), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(Editor().viewport(), &move);
  const QPoint below(onVariable.x(), onVariable.y() + 5 * Editor().LineHeight());
  QMouseEvent away(QEvent::MouseMove, below, Editor().viewport()->mapToGlobal(below), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(Editor().viewport(), &away);
  EXPECT_EQ(kinds, QList<int>({kKindVariable, -1}));
  EXPECT_EQ(Editor().TokenAt(Editor().CharFromPoint(Editor().PosFromChar(7))).Text, QStringLiteral("$value"));
}

TEST_F(EditorTest, ChangesAndGutterClicksAreReported) {
  QString text;
  for (int i = 0; i < 100; ++i) text += QStringLiteral("line %1\n").arg(i);
  SetText(text);
  Editor().resize(400, 200);
  Editor().show();
  QApplication::processEvents();
  int kinds = 0;
  Editor().OnChange = [&](int k) { kinds |= k; };
  Editor().SetSelStart(3);
  QApplication::processEvents();
  EXPECT_TRUE(kinds & TSyntaxMemo::ckCaret);
  kinds = 0;
  Editor().ReplaceSelection(QStringLiteral("x"));
  QApplication::processEvents();
  EXPECT_TRUE(kinds & TSyntaxMemo::ckText);
  kinds = 0;
  Editor().setFirstVisibleLine(50);
  QApplication::processEvents();
  EXPECT_TRUE(kinds & TSyntaxMemo::ckTopLine);

  Editor().setFirstVisibleLine(0);
  QApplication::processEvents();
  QList<int> clicked;
  Editor().OnGutterClick = [&](int line) { clicked.append(line); };
  const int y = Editor().PosFromChar(Editor().Document().LineIndex(2)).y() + Editor().LineHeight() / 2 -
                Editor().viewport()->y();
  QTest::mouseClick(Editor().viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, y));
  EXPECT_EQ(clicked, QList<int>({2}));
}

TEST_F(EditorTest, PrintsWrappedPagesWithHeader) {
  QTemporaryDir dir;
  TEditorPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath(QStringLiteral("out.pdf")));
  EXPECT_FALSE(Editor().Print(printer));  // nothing to print

  QString text;
  for (int i = 0; i < 40; ++i) text += QStringLiteral("word ").repeated(120) + QStringLiteral("\r\n");
  SetText(text);
  Editor().SetDocumentName(QStringLiteral("/tmp/long.php"));
  ASSERT_TRUE(Editor().Print(printer));
  // Forty lines fit one page; wrapped to the page width they need several.
  EXPECT_GT(printer.PagesPrinted(), 2);
  EXPECT_EQ(printer.docName(), QStringLiteral("/tmp/long.php"));
  EXPECT_EQ(printer.HeaderTitle(), QStringLiteral("/tmp/long.php"));
  EXPECT_FALSE(printer.HeaderDate().isEmpty());
  EXPECT_EQ(printer.wrapMode(), QsciScintilla::WrapWord);
  EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("out.pdf"))).size(), 0);
  // Printing shows line numbers also when the gutter hides them; the
  // gutter is as it was afterwards.
  TEditorSettings s = Editor().Settings();
  s.ShowLineNumbers = false;
  Editor().ApplySettings(s);
  ASSERT_TRUE(Editor().Print(printer));
  EXPECT_EQ(Editor().marginWidth(0), 0);
}

}  // namespace
