// A line too long to lay out shows a span of its text around the caret:
// the span's bounds, the hidden and cut twins, and the real editor showing,
// following and editing such a line.
#include "EditorTestSupport.h"
#include "Lexers.h"
#include "LongLines.h"

#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTest>

#include <functional>

namespace {

using Sci = QsciScintillaBase;
constexpr int B = kShownBlockBytes;

TEST(LongLines, ShownSpan) {
  const struct {
    int length, caret;
    TShownSpan span;
  } cases[] = {
      {0, -1, {0, 0}},
      {kLongLineBytes, 3, {0, kLongLineBytes}},  // not long yet
      {kLongLineBytes + 1, -1, {0, 3 * B}},      // caret elsewhere: the first blocks
      {kLongLineBytes + 1, 0, {0, 3 * B}},
      {kLongLineBytes + 1, B - 1, {0, 3 * B}},
      {kLongLineBytes + 1, B, {0, 3 * B}},                                    // block 1: blocks 0 to 2
      {kLongLineBytes + 1, 2 * B, {B, 4 * B}},                                // block 2: blocks 1 to 3
      {kLongLineBytes + 1, kLongLineBytes + 1, {3 * B, kLongLineBytes + 1}},  // at the end
      {100 * B + 7, 50 * B + 5, {49 * B, 52 * B}},
      {100 * B + 7, 100 * B + 7, {99 * B, 100 * B + 7}},
      {100 * B + 7, 1 << 30, {99 * B, 100 * B + 7}},  // beyond the line: its end
  };
  for (const auto& c : cases) EXPECT_EQ(ShownSpan(c.length, c.caret), c.span) << c.length << " @" << c.caret;
}

TEST(LongLines, HideOutsideSpanTwinsEveryByteOfACharacter) {
  constexpr char h = kHiddenStyleOffset, c = char(kCutStyleOffset);
  // "é" is two bytes, "€" three; the span's ends move forward to the next
  // character start, and the cut character takes all its bytes.
  const struct {
    const char* text;
    TShownSpan span;
    std::vector<int> twins;  // per byte: 0 shown, 1 hidden, 2 cut
  } cases[] = {
      {"abcdef", {2, 4}, {1, 2, 0, 0, 2, 1}},
      {"abcdef", {0, 6}, {0, 0, 0, 0, 0, 0}},
      {"abcdef", {0, 2}, {0, 0, 2, 1, 1, 1}},
      {"abcdef", {4, 6}, {1, 1, 1, 2, 0, 0}},
      {"a\xC3\xA9"
       "bcd",
       {2, 4},
       {1, 2, 2, 0, 2, 1}},  // begin inside "é": after it
      {"ab\xE2\x82\xAC"
       "cd",
       {1, 3},
       {2, 0, 0, 0, 0, 2, 1}},  // end inside "€": after it
      {"ab\xE2\x82\xAC"
       "cd",
       {4, 6},
       {1, 1, 2, 2, 2, 0, 2}},  // cut "€" before the span
      {"abcdef", {6, 6}, {1, 1, 1, 1, 1, 2}},
  };
  for (const auto& k : cases) {
    const int length = int(strlen(k.text));
    ASSERT_EQ(int(k.twins.size()), length) << k.text;
    QByteArray styles(length, char(lsString));
    HideOutsideSpan(k.text, styles.data(), length, k.span);
    for (int i = 0; i < length; ++i) {
      const char want = char(lsString) + (k.twins[i] == 1 ? h : k.twins[i] == 2 ? c : char(0));
      EXPECT_EQ(styles[i], want) << k.text << " byte " << i;
      EXPECT_EQ(BaseStyle(uchar(styles[i])), lsString);
      EXPECT_EQ(TokenKindOfStyle(uchar(styles[i])), TokenKindOfStyle(lsString));
    }
  }
}

class LongLineEditor : public EditorTest {
 protected:
  // A line of about `bytes` bytes of PHP code, every piece with its own
  // token kinds, "é" among them, and short lines around it.
  void SetLongLine(int bytes) {
    QString line = QStringLiteral("$start = 1;");
    int i = 0;
    while (line.toUtf8().size() < bytes) line += QStringLiteral(" $v%1 = f(\"é%1\", %1); /* c */").arg(i++);
    line += QStringLiteral(" $last = 2;");
    SetText(QStringLiteral("<?php\n") + line + QStringLiteral("\n$after = 3;\n"));
    ShowWithVisibleLines(10, 600);
    Paint();
  }
  void Paint() {
    Editor().viewport()->repaint();
    QApplication::processEvents();
  }
  // Types each character as a key press with that text (QTest's key
  // clicks know ASCII only).
  void Type(const QString& text) {
    for (const QChar ch : text) {
      const int key = ch.unicode() < 0x80 ? QChar(ch).toUpper().unicode() : int(Qt::Key_A);
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(&Editor(), &press);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(&Editor(), &release);
    }
  }
  long LineStart() { return Editor().SendScintilla(Sci::SCI_POSITIONFROMLINE, 1L); }
  long LineEnd() { return Editor().SendScintilla(Sci::SCI_GETLINEENDPOSITION, 1L); }
  int StyleAt(long pos) { return int(Editor().SendScintilla(Sci::SCI_GETSTYLEAT, pos)) & 0xFF; }
  bool Shown(long pos) { return BaseStyle(StyleAt(pos)) == StyleAt(pos); }
  long X(long pos) { return Editor().SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0L, pos); }

  // Every byte's base style is what one scan of the whole text gives.
  void ExpectBaseStylesOfAFreshScan(const char* what) {
    const long length = Editor().SendScintilla(Sci::SCI_GETLENGTH);
    Editor().SendScintilla(Sci::SCI_COLOURISE, Editor().SendScintilla(Sci::SCI_GETENDSTYLED), length);
    QByteArray styled(2 * length + 2, '\0');
    Editor().SendScintilla(Sci::SCI_GETSTYLEDTEXT, 0L, length, styled.data());
    QByteArray text(length, '\0');
    for (qsizetype i = 0; i < length; ++i) text[i] = styled[2 * i];
    int state = LexInitialState(TKestrinLexer::StartInPhp);
    const QByteArray fresh = LexStyles(text, state);
    qsizetype first = 0;
    while (first < length && BaseStyle(uchar(styled[2 * first + 1])) == uchar(fresh[first])) ++first;
    EXPECT_EQ(first, qsizetype(length)) << what << ": styles differ from byte " << first << " on";
  }

  // The shown span of line 1 as its styles say: [first shown, last shown].
  std::pair<long, long> ShownBytes() {
    long first = LineStart(), last = LineEnd() - 1;
    while (first < LineEnd() && !Shown(first)) ++first;
    while (last > first && !Shown(last)) --last;
    return {first - LineStart(), last - LineStart()};
  }
};

TEST_F(LongLineEditor, ShowsTheFirstBlocksAndMeasuresNothingElse) {
  SetLongLine(300'000);
  ExpectBaseStylesOfAFreshScan("opened");
  const auto [first, last] = ShownBytes();
  EXPECT_EQ(first, 0);
  EXPECT_NEAR(last, 3 * B, 4);
  // The cut character after the span is drawn; all after it has no width.
  const long cut = LineStart() + last + 1;
  EXPECT_GE(StyleAt(cut), kCutStyleOffset);
  EXPECT_GT(X(cut + 1), X(cut));
  EXPECT_EQ(X(LineEnd()), X(cut + 1 + 4)) << "hidden text takes room";
  EXPECT_EQ(X(LineEnd()), X(LineEnd() - 100'000));
  // Short lines are shown whole.
  EXPECT_TRUE(Shown(Editor().SendScintilla(Sci::SCI_POSITIONFROMLINE, 2L)));
  // Tokens in the hidden text are whole and of their kind.
  const int far = Editor().Document().CharFromByte(int(LineEnd()) - 4);  // in "$last = 2;"
  EXPECT_EQ(Editor().TokenKindAt(far - 5), kKindVariable);
  EXPECT_EQ(Editor().TokenAt(far - 5).Text, QStringLiteral("$last"));
}

TEST_F(LongLineEditor, TheSpanFollowsTheCaretAndTheViewScrollsToIt) {
  SetLongLine(300'000);
  const int lineChars =
      Editor().Document().CharFromByte(int(LineEnd())) - Editor().Document().CharFromByte(int(LineStart()));
  for (const double where : {0.5, 0.99, 0.1, 1.0, 0.0}) {
    const long target = LineStart() + long((LineEnd() - LineStart()) * where);
    Editor().SetSelStart(Editor().Document().CharFromByte(int(target)));
    Paint();  // the caret is reported while painting
    QApplication::processEvents();
    Paint();
    const long caret = Editor().SendScintilla(Sci::SCI_GETCURRENTPOS);
    const auto [first, last] = ShownBytes();
    const long at = caret - LineStart();
    EXPECT_LE(first, std::max(0L, at - B)) << where;
    EXPECT_GE(last + 1, std::min(LineEnd() - LineStart(), at + B) - 4) << where;
    EXPECT_LE(last - first, 3 * B + 8) << where;
    // The caret is inside the viewport.
    const long x = X(caret);
    EXPECT_GE(x, 0) << where;
    EXPECT_LT(x, Editor().viewport()->width()) << where;
    ExpectBaseStylesOfAFreshScan("caret moved");
  }
  EXPECT_GT(lineChars, 10 * B);
  // End and Home from one end of the line to the other: the caret is in
  // view with the text before it.
  Editor().SetSelStart(Editor().Document().CharFromByte(int(LineStart())));
  Paint();
  for (const int command : {ecLineEnd, ecLineStart, ecLineEnd}) {
    Editor().ExecuteCommand(command);
    Paint();
    const long caret = Editor().SendScintilla(Sci::SCI_GETCURRENTPOS);
    const long textLeft = X(0) + Editor().SendScintilla(Sci::SCI_GETXOFFSET);
    EXPECT_GE(X(caret), textLeft) << command;
    EXPECT_LT(X(caret), Editor().viewport()->width()) << command;
    if (command == ecLineEnd) {
      EXPECT_GE(X(caret - 20), textLeft) << "the text before the caret is shown";
    }
  }
}

TEST_F(LongLineEditor, WrappedTheSpanFollowsTheCaretAndItsRowIsShown) {
  TEditorSettings settings = TEditorSettings::Defaults();
  settings.WordWrap = true;
  Editor().ApplySettings(settings);
  SetLongLine(300'000);
  for (const double where : {0.5, 0.99, 0.0, 1.0}) {
    const long target = LineStart() + long((LineEnd() - LineStart()) * where);
    Editor().SetSelStart(Editor().Document().CharFromByte(int(target)));
    Paint();
    QApplication::processEvents();
    Paint();
    const long caret = Editor().SendScintilla(Sci::SCI_GETCURRENTPOS);
    EXPECT_TRUE(Shown(caret > LineStart() ? caret - 1 : caret)) << where;
    EXPECT_EQ(Editor().SendScintilla(Sci::SCI_GETXOFFSET), 0) << where;
    const long y = Editor().SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0L, caret);
    EXPECT_GE(y, 0) << where;
    EXPECT_LT(y, Editor().viewport()->height()) << where;
  }
  ExpectBaseStylesOfAFreshScan("wrapped");
}

TEST_F(LongLineEditor, EditsOnALongLineStyleItAsAFreshScan) {
  SetLongLine(200'000);
  const struct {
    double where;
    const char* insert;
  } edits[] = {{0.7, "x"}, {0.7, "\""}, {0.2, "/*"}, {0.9, "*/"}, {0.5, "\n"}, {0.5, "é€"}};
  for (const auto& e : edits) {
    const long target = LineStart() + long((LineEnd() - LineStart()) * e.where);
    Editor().SetSelStart(Editor().Document().CharFromByte(int(target)));
    Editor().ReplaceSelection(QString::fromUtf8(e.insert));
    Paint();
    ExpectBaseStylesOfAFreshScan(e.insert);
    // The caret's surroundings are shown.
    const long caret = Editor().SendScintilla(Sci::SCI_GETCURRENTPOS);
    EXPECT_TRUE(Shown(caret > 0 ? caret - 1 : caret)) << e.insert;
  }
  // Breaking the line in two leaves two long lines; joining them again
  // and shortening it below the bound shows it whole.
  Editor().undo();
  Editor().undo();
  Paint();
  ExpectBaseStylesOfAFreshScan("undone");
  Editor().SetSel(Editor().Document().CharFromByte(int(LineStart()) + 100),
                  Editor().Document().CharFromByte(int(LineEnd()) - 100), false);
  Editor().ReplaceSelection(QString());
  Paint();
  ExpectBaseStylesOfAFreshScan("shortened");
  for (long p = LineStart(); p < LineEnd(); ++p) ASSERT_TRUE(Shown(p)) << p;
}

TEST_F(LongLineEditor, AKeyRestylesFromTheLastCheckpointBeforeIt) {
  SetLongLine(300'000);
  ExpectBaseStylesOfAFreshScan("opened");
  const auto& points = Editor().Document().LexCheckpoints().Points();
  const long length = LineEnd() - LineStart();
  EXPECT_GE(long(points.size()), length / kLexCheckpointBytes - 1);
  EXPECT_LE(long(points.size()), length / kLexCheckpointBytes + 1);
  // With the caret at the end, mark a byte in the middle with the style
  // that no parser gives: a key at the end that rescanned the line from its
  // start would overwrite it.
  Editor().SendScintilla(Sci::SCI_GOTOPOS, LineEnd() - 3);
  Paint();
  const long marked = LineStart() + length / 2;
  const int kept = StyleAt(marked);
  const long styledEnd = Editor().SendScintilla(Sci::SCI_GETENDSTYLED);
  Editor().SendScintilla(Sci::SCI_STARTSTYLING, marked);
  Editor().SendScintilla(Sci::SCI_SETSTYLING, 1L, long(lsDefault));
  Editor().SendScintilla(Sci::SCI_STARTSTYLING, styledEnd);
  Type(QStringLiteral("$x"));
  Paint();
  EXPECT_EQ(StyleAt(marked), int(lsDefault));
  EXPECT_EQ(Editor().TokenKindAt(Editor().CaretOffset() - 1), kKindVariable);
  Editor().SendScintilla(Sci::SCI_STARTSTYLING, marked);
  Editor().SendScintilla(Sci::SCI_SETSTYLING, 1L, long(kept));
  Editor().SendScintilla(Sci::SCI_STARTSTYLING, Editor().SendScintilla(Sci::SCI_GETENDSTYLED));
  ExpectBaseStylesOfAFreshScan("typed at the end");
}

TEST_F(LongLineEditor, EditsAtAndAcrossCheckpointsStyleAsAFreshScan) {
  // Keys and replacements next to checkpoints, an open string and comment
  // that turn the rest of the line and the lines after it, deletions that
  // take checkpoints, and the undo and redo of all of it.
  SetLongLine(200'000);
  const auto checkpoint = [&](int n) {
    const auto& points = Editor().Document().LexCheckpoints().Points();
    return points.at(std::min<size_t>(size_t(n), points.size() - 1)).Position;
  };
  const struct {
    std::function<long()> at;
    int remove;  // bytes after at
    const char* insert;
    bool typed;  // as keys, else as a replacement of the selection
  } edits[] = {
      {[&] { return checkpoint(3); }, 0, "x", true},
      {[&] { return checkpoint(3) - 1; }, 0, "(", true},
      {[&] { return checkpoint(5) + 1; }, 0, "'", true},
      {[&] { return LineStart() + 2; }, 0, "\"", false},
      {[&] { return checkpoint(8); }, 0, "\"", true},
      {[&] { return LineStart() + 20; }, 0, "/*", false},
      {[&] { return checkpoint(2) - 5; }, 3 * kLexCheckpointBytes, "", false},
      {[&] { return checkpoint(1); }, 0, "*/ <<<EOT\n", false},
      {[&] { return LineEnd() - 1; }, 0, "é€x", true},
  };
  int n = 0;
  for (const auto& e : edits) {
    const std::string what = "edit " + std::to_string(n++) + " \"" + e.insert + "\"";
    const long at = e.at();
    Editor().SendScintilla(Sci::SCI_SETSEL, at, at + e.remove);
    if (e.typed)
      Type(QString::fromUtf8(e.insert));
    else
      Editor().ReplaceSelection(QString::fromUtf8(e.insert));
    Paint();
    ExpectBaseStylesOfAFreshScan(what.c_str());
  }
  for (int i = 0; i < 4; ++i) Editor().undo();
  Paint();
  ExpectBaseStylesOfAFreshScan("undone");
  Editor().redo();
  Paint();
  ExpectBaseStylesOfAFreshScan("redone");
}

TEST_F(LongLineEditor, KeysOnALongLineTypeAndUndoAsOnAShortOne) {
  // Plain keys on a long line take a way of their own: the text, the caret
  // and the undo steps are those of the library's typing on a short line.
  const struct {
    const char* what;
    bool longLine;
  } cases[] = {{"short line", false}, {"long line", true}};
  for (const auto& c : cases) {
    if (c.longLine) {
      SetLongLine(100'000);
    } else {
      SetText(QStringLiteral("<?php\n$start = 1; $last = 2;\n$after = 3;\n"));
      Paint();
    }
    const QString before = Editor().Document().TextRange(0, Editor().Document().CharLength());
    Editor().SendScintilla(Sci::SCI_GOTOPOS, LineEnd() - 3);
    const int caret = Editor().CaretOffset();
    Type(QStringLiteral("ab é"));
    EXPECT_EQ(Editor().CaretOffset(), caret + 4) << c.what;
    EXPECT_EQ(Editor().Document().TextRange(caret, caret + 4), QStringLiteral("ab é")) << c.what;
    QTest::keyClick(&Editor(), Qt::Key_Left);
    Type(QStringLiteral("z"));
    EXPECT_EQ(Editor().Document().TextRange(caret, caret + 5), QStringLiteral("ab zé")) << c.what;
    Editor().undo();
    EXPECT_EQ(Editor().Document().TextRange(caret, caret + 4), QStringLiteral("ab é")) << c.what;
    Editor().undo();
    EXPECT_EQ(Editor().Document().TextRange(0, Editor().Document().CharLength()), before) << c.what;
    EXPECT_FALSE(Editor().isModified()) << c.what;
    Editor().redo();
    EXPECT_EQ(Editor().Document().TextRange(caret, caret + 4), QStringLiteral("ab é")) << c.what;
    // A key over a selection replaces it, in one undo step with the deletion.
    Editor().SendScintilla(Sci::SCI_SETSEL, LineStart() + 1, LineStart() + 3);
    Type(QStringLiteral("Q"));
    EXPECT_EQ(
        Editor().Document().TextRange(Editor().Document().LineIndex(1), Editor().Document().LineIndex(1) + 3),
        QStringLiteral("$Qa"))
        << c.what;
    Editor().undo();
    EXPECT_EQ(
        Editor().Document().TextRange(Editor().Document().LineIndex(1), Editor().Document().LineIndex(1) + 3),
        QStringLiteral("$st"))
        << c.what;
  }
}

TEST_F(LongLineEditor, HiddenTwinsStayHiddenAndCutTwinsGrey) {
  auto check = [&](const char* what) {
    for (int s = lsDefault + 1; s < lsStyleCount; ++s) {
      EXPECT_TRUE(Editor().SendScintilla(Sci::SCI_STYLEGETVISIBLE, long(s))) << what << s;
      EXPECT_FALSE(Editor().SendScintilla(Sci::SCI_STYLEGETVISIBLE, long(s + kHiddenStyleOffset)))
          << what << s;
      EXPECT_TRUE(Editor().SendScintilla(Sci::SCI_STYLEGETVISIBLE, long(s + kCutStyleOffset))) << what << s;
      EXPECT_EQ(Editor().SendScintilla(Sci::SCI_STYLEGETFORE, long(s + kCutStyleOffset)),
                Editor().SendScintilla(Sci::SCI_STYLEGETFORE, long(s)))
          << what << s;
      EXPECT_NE(Editor().SendScintilla(Sci::SCI_STYLEGETBACK, long(s + kCutStyleOffset)),
                Editor().SendScintilla(Sci::SCI_STYLEGETBACK, long(s)))
          << what << s;
    }
  };
  check("new");
  Editor().SetActiveParser(0);
  Editor().SetActiveParser(2);
  check("parser switched");
  TEditorSettings settings = TEditorSettings::Defaults();
  settings.Styles[lsVariable] = TStyleLook{QColor(1, 2, 3), QColor(4, 5, 6), true, false};
  Editor().ApplySettings(settings);
  check("settings applied");
  EXPECT_EQ(Editor().SendScintilla(Sci::SCI_STYLEGETFORE, long(lsVariable + kCutStyleOffset)),
            long(1 | (2 << 8) | (3 << 16)));
}

}  // namespace

namespace {

// The library refuses to delete text it does not draw; every command that
// replaces the selection deletes a selection reaching into hidden text all
// the same, as one undo step with what it types.
TEST_F(LongLineEditor, CommandsReplaceASelectionThatReachesIntoHiddenText) {
  SetLongLine(200'000);
  const QString original = Editor().text();
  const int from = Editor().Document().CharFromByte(int(LineStart()) + 20);
  const int to = Editor().Document().CharFromByte(int(LineEnd()) - 20);
  ASSERT_FALSE(Shown(LineEnd() - 100));
  const QString before = original.left(from), after = original.mid(to);
  const struct {
    const char* what;
    std::function<void(TSyntaxMemo&)> run;
    QString typed;
  } cases[] = {
      {"cut", [](TSyntaxMemo& e) { e.ExecuteCommand(ecCut); }, QString()},
      {"delete", [](TSyntaxMemo& e) { e.ExecuteCommand(ecDeleteRight); }, QString()},
      {"backspace", [](TSyntaxMemo& e) { e.ExecuteCommand(ecDeleteLeft); }, QString()},
      {"paste",
       [](TSyntaxMemo& e) {
         QApplication::clipboard()->setText(QStringLiteral("PP"));
         e.ExecuteCommand(ecPaste);
       },
       QStringLiteral("PP")},
      {"new line", [](TSyntaxMemo& e) { e.ExecuteCommand(ecNewLine); }, QStringLiteral("\n")},
      {"typed", [](TSyntaxMemo& e) { QTest::keyClick(&e, Qt::Key_Z); }, QStringLiteral("z")},
      {"replaced", [](TSyntaxMemo& e) { e.ReplaceSelection(QStringLiteral("r")); }, QStringLiteral("r")},
      // The library's own slots, as the main window's actions call them.
      {"cut slot", [](TSyntaxMemo& e) { e.cut(); }, QString()},
      {"paste slot",
       [](TSyntaxMemo& e) {
         QApplication::clipboard()->setText(QStringLiteral("QQ"));
         e.paste();
       },
       QStringLiteral("QQ")},
      {"removeSelectedText", [](TSyntaxMemo& e) { e.removeSelectedText(); }, QString()},
      {"replaceSelectedText", [](TSyntaxMemo& e) { e.replaceSelectedText(QStringLiteral("s")); },
       QStringLiteral("s")},
      {"input method commits",
       [](TSyntaxMemo& e) {
         QInputMethodEvent commit(QString(), {});
         commit.setCommitString(QStringLiteral("ü"));
         QApplication::sendEvent(&e, &commit);
       },
       QStringLiteral("ü")},
  };
  for (const auto& c : cases) {
    Editor().SetSel(from, to, false);
    const QString selected = Editor().SelText();
    c.run(Editor());
    EXPECT_EQ(Editor().text(), before + c.typed + after) << c.what;
    if (QLatin1String(c.what) == QLatin1String("cut")) {
      EXPECT_EQ(QApplication::clipboard()->text(), selected);
    }
    Editor().undo();
    EXPECT_EQ(Editor().text(), original) << c.what << ": one undo step";
    Paint();
  }
  // A composition over the selection: the selection goes when it starts,
  // the composed text stays when it is committed.
  Editor().SetSel(from, to, false);
  QInputMethodEvent compose(QStringLiteral("k"), {});
  QApplication::sendEvent(&Editor(), &compose);
  QInputMethodEvent commit(QString(), {});
  commit.setCommitString(QStringLiteral("か"));
  QApplication::sendEvent(&Editor(), &commit);
  EXPECT_EQ(Editor().text(), before + QStringLiteral("か") + after);
  Editor().undo();
  Editor().undo();
  EXPECT_EQ(Editor().text(), original);
  Paint();
  // Commands that delete from the caret reach into hidden text as well.
  const int lineEnd = Editor().Document().CharFromByte(int(LineEnd()));
  Editor().SetSelStart(from);
  Editor().ExecuteCommand(ecDeleteLineEnd);
  EXPECT_EQ(Editor().text(), before + original.mid(lineEnd));
  Editor().undo();
  EXPECT_EQ(Editor().text(), original);
  Editor().SetSelStart(from);
  Editor().ExecuteCommand(ecDeleteLine);
  EXPECT_EQ(Editor().Document().LineCount(), 3);
  EXPECT_FALSE(Editor().text().contains(QStringLiteral("$last")));
  Editor().undo();
  EXPECT_EQ(Editor().text(), original);
  // Without a selection, keys typed in a row still undo together.
  Editor().SetSelStart(from);
  QTest::keyClicks(&Editor(), QStringLiteral("abc"));
  Editor().undo();
  EXPECT_EQ(Editor().text(), original);
}

// A caret put next to hidden text (before the next paint moves the span to
// it) and a word longer than the span: the keys that delete from the caret
// delete what they would on a short line.
TEST_F(LongLineEditor, KeysDeleteHiddenTextNextToTheCaret) {
  const QString word(100'000, QLatin1Char('a'));
  const QString original = QStringLiteral("<?php\n$a = '") + word + QStringLiteral("';\n");
  SetText(original);
  ShowWithVisibleLines(10, 600);
  Paint();
  const int wordStart = 12, middle = wordStart + 50'000, wordEnd = wordStart + int(word.size());
  ASSERT_FALSE(Shown(Editor().Document().ByteFromChar(middle)));
  const struct {
    const char* what;
    int command;
    QString expected;
  } cases[] = {
      {"backspace", ecDeleteLeft, original.left(middle - 1) + original.mid(middle)},
      {"delete", ecDeleteRight, original.left(middle) + original.mid(middle + 1)},
      {"word left", ecDeleteWordLeft, original.left(wordStart) + original.mid(middle)},
      {"word right", ecDeleteWordRight, original.left(middle) + original.mid(wordEnd)},
  };
  for (const auto& c : cases) {
    Editor().SetSelStart(middle);
    Editor().ExecuteCommand(c.command);
    EXPECT_TRUE(Editor().text() == c.expected) << c.what << ": " << Editor().text().size() << " characters";
    Editor().undo();
    EXPECT_TRUE(Editor().text() == original) << c.what;
    Paint();
  }
}

}  // namespace

namespace {

// A large insertion comes in hidden until it is styled; the caret is in
// view once it is, with the text before it.
TEST_F(LongLineEditor, LargeInsertionsShowTheCaretOnceStyled) {
  SetLongLine(200'000);
  auto expectCaretInView = [&](const char* what) {
    Paint();
    QApplication::processEvents();
    Paint();
    const long caret = Editor().SendScintilla(Sci::SCI_GETCURRENTPOS);
    const long line = Editor().SendScintilla(Sci::SCI_LINEFROMPOSITION, caret);
    const long textLeft = X(0) + Editor().SendScintilla(Sci::SCI_GETXOFFSET);
    EXPECT_GE(X(caret), textLeft) << what;
    EXPECT_LT(X(caret), Editor().viewport()->width()) << what;
    if (caret - Editor().SendScintilla(Sci::SCI_POSITIONFROMLINE, line) > 20) {
      EXPECT_GE(X(caret - 20), textLeft) << what << ": the text before the caret";
    }
    ExpectBaseStylesOfAFreshScan(what);
  };
  Editor().SetSelStart(Editor().Document().CharFromByte(int(LineStart()) + 50));
  Paint();
  Editor().ExecuteCommand(ecSelLineEnd);
  expectCaretInView("selected to the line end");
  Editor().ExecuteCommand(ecDeleteRight);
  expectCaretInView("selection deleted");
  Editor().undo();
  expectCaretInView("undone");
  Editor().SetSel(Editor().Document().CharFromByte(int(LineStart()) + 20),
                  Editor().Document().CharFromByte(int(LineEnd()) - 20), false);
  Editor().ExecuteCommand(ecDeleteRight);
  expectCaretInView("deleted");
  Editor().undo();
  expectCaretInView("deletion undone");
  Editor().redo();
  expectCaretInView("deletion redone");
  // A paste of one long line at the end of a short one.
  QString pasted;
  for (int i = 0; pasted.size() < 150'000; ++i) pasted += QStringLiteral("$p%1 = 'x'; ").arg(i);
  QApplication::clipboard()->setText(pasted);
  Editor().SetSelStart(
      Editor().Document().CharFromByte(int(Editor().SendScintilla(Sci::SCI_GETLINEENDPOSITION, 2L))));
  Editor().ExecuteCommand(ecPaste);
  expectCaretInView("pasted");
  Editor().undo();
  expectCaretInView("paste undone");
  // A paste of many short lines whose last one is wider than the view.
  pasted.clear();
  for (int i = 0; i < 2000; ++i) pasted += QStringLiteral("$q%1 = f(%1);\n").arg(i);
  for (int i = 0; i < 200; ++i) pasted += QStringLiteral("$w%1 = 1; ").arg(i);
  QApplication::clipboard()->setText(pasted);
  Editor().SetSelStart(Editor().Document().CharLength());
  Editor().ExecuteCommand(ecPaste);
  expectCaretInView("many lines pasted");
}

}  // namespace
