// Token kinds and tokens as the two parsers give them, read through the real
// editor (styling on demand, line states across lines, edits).
#include "EditorTestSupport.h"
#include "Lexers.h"

namespace {

struct TokenCase {
  int Parser;
  const char* Text;
  int Offset;
  int Kind;
  const char* Token;
  int Start;
};

void PrintTo(const TokenCase& c, std::ostream* os) {
  *os << "parser " << c.Parser << " \"" << c.Text << "\" @" << c.Offset;
}

class TokenKinds : public EditorTest, public ::testing::WithParamInterface<TokenCase> {};

TEST_P(TokenKinds, KindAndToken) {
  const TokenCase& c = GetParam();
  Editor().SetActiveParser(c.Parser);
  SetText(QString::fromUtf8(c.Text));
  EXPECT_EQ(Editor().TokenKindAt(c.Offset), c.Kind);
  const TToken token = Editor().TokenAt(c.Offset);
  EXPECT_EQ(token.Text, QString::fromUtf8(c.Token));
  EXPECT_EQ(token.Start, c.Start);
}

constexpr int kIdent = 1, kKeyword = 2, kString = 3, kChar = 4, kNumber = 5, kComment = 6, kOperator = 7,
              kHtmlText = 8, kTag = 9, kOpen = 12, kClose = 13, kComma = 14, kSemi = 15, kOpen2 = 16,
              kClose2 = 17, kHtmlTag = 20, kAttr = 21, kValue = 22, kEntity = 23, kHtmlComment = 24;

INSTANTIATE_TEST_SUITE_P(
    Php, TokenKinds,
    ::testing::Values(
        // "$name" is one variable token; blanks are kind 11.
        TokenCase{1, "$name = strlen($str);", 0, kKindVariable, "$name", 0},
        TokenCase{1, "$name = strlen($str);", 3, kKindVariable, "$name", 0},
        TokenCase{1, "$name = strlen($str);", 5, kKindBetweenWords, " ", 5},
        TokenCase{1, "$name = strlen($str);", 6, kOperator, "=", 6},
        TokenCase{1, "$name = strlen($str);", 8, kIdent, "strlen", 8},
        TokenCase{1, "$name = strlen($str);", 14, kOpen, "(", 14},
        TokenCase{1, "$name = strlen($str);", 15, kKindVariable, "$str", 15},
        TokenCase{1, "$name = strlen($str);", 19, kClose, ")", 19},
        TokenCase{1, "$name = strlen($str);", 20, kSemi, ";", 20},
        // Brackets side by side stay tokens of their own.
        TokenCase{1, "f((a))", 1, kOpen, "(", 1}, TokenCase{1, "f((a))", 2, kOpen2, "(", 2},
        TokenCase{1, "f((a))", 4, kClose, ")", 4}, TokenCase{1, "f((a))", 5, kClose2, ")", 5},
        TokenCase{1, "f(a,,b)", 4, kComma + 4, ",", 4}, TokenCase{1, "for(;;)", 4, kSemi, ";", 4},
        TokenCase{1, "for(;;)", 5, kSemi + 4, ";", 5},
        // A quoted string is one token with its quotes.
        TokenCase{1, "echo \"a b (c); $x\";", 9, kString, "\"a b (c); $x\"", 5},
        TokenCase{1, "echo 'it\\'s';", 7, kChar, "'it\\'s'", 5},
        TokenCase{1, "x(\"\")", 2, kString, "\"\"", 2}, TokenCase{1, "echo `ls`;", 6, kString, "`ls`", 5},
        TokenCase{1, "function f() {}", 3, kKeyword, "function", 0},
        TokenCase{1, "ECHO 1;", 0, kKeyword, "ECHO", 0},
        TokenCase{1, "$a = 0x1F + 1.5e-3;", 6, kNumber, "0x1F", 5},
        TokenCase{1, "$a = 0x1F + 1.5e-3;", 14, kNumber, "1.5e-3", 12},
        TokenCase{1, "$a->b", 2, kOperator, "->", 2},
        TokenCase{1, "a // c (d);\nb", 5, kComment, "// c (d);", 2},
        TokenCase{1, "a # c\nb", 6, kIdent, "b", 6},
        TokenCase{1, "a /* x\ny */ b", 8, kComment, "/* x\ny */", 2},
        TokenCase{1, "f(\n  $x)", 2, kKindBetweenWords, "\n  ", 2},
        TokenCase{1, "$s = <<<EOT\nsome (text);\nEOT;\n$b", 15, kString, "<<<EOT\nsome (text);\nEOT", 5},
        TokenCase{1, "$s = <<<EOT\nsome (text);\nEOT;\n$b", 28, kSemi, ";", 28},
        TokenCase{1, "$s = <<<EOT\nsome (text);\nEOT;\n$b", 30, kKindVariable, "$b", 30},
        TokenCase{1, "$s = <<<'N'\nx\nN;", 13, kChar, "<<<'N'\nx\nN", 5},
        // PHP tags; after "?>" the PHP parser reads HTML.
        TokenCase{1, "<?php $a; ?><b>x</b>", 2, kTag, "<?php", 0},
        TokenCase{1, "<?php $a; ?><b>x</b>", 6, kKindVariable, "$a", 6},
        TokenCase{1, "<?php $a; ?><b>x</b>", 13, kHtmlTag, "<b>", 12},
        TokenCase{1, "<?php $a; ?><b>x</b>", 15, kHtmlText, "x", 15},
        TokenCase{1, "a // x ?> <i>", 11, kHtmlTag, "<i>", 10},
        // "{$...}" in a double-quoted string holds an expression with strings of its own.
        TokenCase{1, "echo \"{$a[\"x\"]} y\";", 11, kString, "\"{$a[\"x\"]} y\"", 5},
        TokenCase{1, "echo \"{$a[\"x\"]} y\";", 18, kSemi, ";", 18},
        TokenCase{1, "$s = \"{$a[\"it's\"]}\"; $b = 1;", 21, kKindVariable, "$b", 21},
        TokenCase{1, "$s = \"{$a['k']}\"; $b", 18, kKindVariable, "$b", 18},
        TokenCase{1, "$s = \"${a[\"it's\"]}\"; $b", 21, kKindVariable, "$b", 21},
        // An unclosed "{$" is plain text of the string.
        TokenCase{1, "$s = \"{$a\"; $b", 12, kKindVariable, "$b", 12},
        // Non-ASCII names belong to the word.
        TokenCase{1, "$größe = 1;", 2, kKindVariable, "$größe", 0}, TokenCase{1, "", 0, kKindNone, "", 0}));

INSTANTIATE_TEST_SUITE_P(
    Html, TokenKinds,
    ::testing::Values(TokenCase{2, "<a href=\"x y\">$v &amp; w</a>", 1, kHtmlTag, "<a", 0},
                      TokenCase{2, "<a href=\"x y\">$v &amp; w</a>", 4, kAttr, "href", 3},
                      TokenCase{2, "<a href=\"x y\">$v &amp; w</a>", 10, kValue, "\"x y\"", 8},
                      TokenCase{2, "<a href=\"x y\">$v &amp; w</a>", 13, kHtmlTag, ">", 13},
                      TokenCase{2, "<a href=\"x y\">$v &amp; w</a>", 14, kHtmlText, "$v", 14},
                      TokenCase{2, "<a href=\"x y\">$v &amp; w</a>", 18, kEntity, "&amp;", 17},
                      TokenCase{2, "<a href=\"x y\">$v &amp; w</a>", 25, kHtmlTag, "</a>", 24},
                      TokenCase{2, "<p class=big/>", 10, kValue, "big/", 9},
                      TokenCase{2, "x <!-- a <b> \n c --> y", 8, kHtmlComment, "<!-- a <b> \n c -->", 2},
                      TokenCase{2, "<p><?php echo $v; ?></p>", 14, kKindVariable, "$v", 14},
                      TokenCase{2, "<p><?php echo $v; ?></p>", 18, kTag, "?>", 18},
                      TokenCase{2, "<p><?php echo $v; ?></p>", 21, kHtmlTag, "</p>", 20},
                      TokenCase{2, "<p><?= $v ?></p>", 7, kKindVariable, "$v", 7},
                      // PHP inside an attribute value or an HTML comment is PHP; the value or
                      // comment goes on after "?>".
                      TokenCase{2, "<input value=\"<?php echo $v; ?>\">", 25, kKindVariable, "$v", 25},
                      TokenCase{2, "<input value=\"<?php echo $v; ?>\">", 13, kValue, "\"", 13},
                      TokenCase{2, "<input value=\"<?php echo $v; ?>\">", 31, kValue, "\"", 31},
                      TokenCase{2, "<input value=\"<?php echo $v; ?>\">", 32, kHtmlTag, ">", 32},
                      TokenCase{2, "<a href=\"<?php echo \"a.php\"; ?>\">t</a>", 22, kString, "\"a.php\"",
                                20},
                      TokenCase{2, "<a href=\"<?php echo \"a.php\"; ?>\">t</a>", 33, kHtmlText, "t", 33},
                      TokenCase{2, "<a href=\"<?php echo \"a.php\"; ?>\">t</a>", 35, kHtmlTag, "</a>", 34},
                      TokenCase{2, "<a title='<?= $t ?>'>", 14, kKindVariable, "$t", 14},
                      TokenCase{2, "<!-- <?php $a ?> -->x", 11, kKindVariable, "$a", 11},
                      TokenCase{2, "<!-- <?php $a ?> -->x", 17, kHtmlComment, " -->", 16},
                      TokenCase{2, "<!-- <?php $a ?> -->x", 20, kHtmlText, "x", 20},
                      TokenCase{2, "<a href=x<?= $u ?>>", 13, kKindVariable, "$u", 13},
                      TokenCase{2, "<a href=x<?= $u ?>>", 8, kValue, "x", 8},
                      TokenCase{2, "<p data<?= $u ?>>", 11, kKindVariable, "$u", 11}));

TEST(TokenKindTable, KindsOfStyles) {
  EXPECT_EQ(TokenKindOfStyle(lsVariable), kKindVariable);
  EXPECT_EQ(TokenKindOfStyle(lsWhitespace), kKindBetweenWords);
  EXPECT_EQ(TokenKindOfStyle(lsDefault), kKindNone);
  EXPECT_EQ(TokenKindOfStyle(-1), kKindNone);
  EXPECT_EQ(TokenKindOfStyle(lsStyleCount), kKindNone);
  EXPECT_EQ(TokenKindOfStyle(255), kKindNone);
  // Twins of the punctuation styles have kinds of their own.
  EXPECT_NE(TokenKindOfStyle(lsOpenParen), TokenKindOfStyle(lsOpenParen2));
  for (int s = 1; s < lsStyleCount; ++s) EXPECT_EQ(StyleOfName(StyleName(s)), s);
  EXPECT_EQ(StyleOfName(QStringLiteral("Nonsense")), -1);
}

using ParserTest = EditorTest;

TEST_F(ParserTest, SwitchingParsersRehighlights) {
  SetText(QStringLiteral("<p>$a</p>"));
  EXPECT_EQ(Editor().ActiveParser(), 1);
  EXPECT_EQ(Editor().TokenKindAt(3), kKindVariable);
  Editor().SetActiveParser(2);
  EXPECT_EQ(Editor().ActiveParser(), 2);
  EXPECT_EQ(Editor().TokenKindAt(3), kHtmlText);
  Editor().SetActiveParser(1);
  EXPECT_EQ(Editor().TokenKindAt(3), kKindVariable);
  Editor().SetActiveParser(0);
  EXPECT_EQ(Editor().TokenKindAt(3), kKindNone);
  EXPECT_EQ(Editor().Parser(0), nullptr);
  EXPECT_EQ(QString::fromLatin1(Editor().Parser(2)->language()), QStringLiteral("HTML"));
}

TEST_F(ParserTest, EditsRestyleFollowingLines) {
  QString text;
  for (int i = 0; i < 400; ++i) text += QStringLiteral("$v%1 = f(%1);\n").arg(i);
  SetText(text);
  const int late = Editor().Document().LineIndex(350);
  EXPECT_EQ(Editor().TokenKindAt(late), kKindVariable);
  // An unclosed comment at the top swallows everything after it.
  Editor().SetSelStart(0);
  Editor().ReplaceSelection(QStringLiteral("/*"));
  EXPECT_EQ(Editor().TokenKindAt(Editor().Document().LineIndex(350)), kComment);
  EXPECT_EQ(Editor().TokenAt(Editor().Document().LineIndex(200)).Start, 0);
  // Closing it on line 100 gives the lines after it back.
  Editor().SetSelStart(Editor().Document().LineIndex(100));
  Editor().ReplaceSelection(QStringLiteral("*/"));
  EXPECT_EQ(Editor().TokenKindAt(Editor().Document().LineIndex(350)), kKindVariable);
  EXPECT_EQ(Editor().TokenKindAt(Editor().Document().LineIndex(50)), kComment);
  // Undo twice: plain code again everywhere.
  Editor().undo();
  Editor().undo();
  EXPECT_EQ(Editor().TokenKindAt(Editor().Document().LineIndex(50)), kKindVariable);
}

TEST_F(ParserTest, HeredocBodyEditedInTheMiddle) {
  QString text = QStringLiteral("$s = <<<END\n");
  for (int i = 0; i < 50; ++i) text += QStringLiteral("text %1 (x);\n").arg(i);
  text += QStringLiteral("END;\n$after = 1;\n");
  SetText(text);
  const int afterLine = 52;
  EXPECT_EQ(Editor().TokenKindAt(Editor().Document().LineIndex(afterLine)), kKindVariable);
  // Typing inside the body restyles from the opening line, which knows the label.
  Editor().SetSelStart(Editor().Document().LineIndex(30));
  Editor().ReplaceSelection(QStringLiteral("more "));
  EXPECT_EQ(Editor().TokenKindAt(Editor().Document().LineIndex(30)), kString);
  EXPECT_EQ(Editor().TokenKindAt(Editor().Document().LineIndex(afterLine)), kKindVariable);
  // Renaming the closing label leaves the heredoc open to the end.
  Editor().SetSel(Editor().Document().LineIndex(51), Editor().Document().LineIndex(51) + 3, false);
  Editor().ReplaceSelection(QStringLiteral("ENX"));
  EXPECT_EQ(Editor().TokenKindAt(Editor().Document().LineIndex(afterLine)), kString);
}

// The styles the editor holds for its whole text, styled on demand, against
// one scan of the same text from its start.
void ExpectStylesOfAFreshScan(TSyntaxMemo& editor, const char* what) {
  const long length = editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
  editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, length);
  QByteArray styled(2 * length + 2, '\0');
  editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEDTEXT, 0L, length, styled.data());
  QByteArray text(length, '\0'), held(length, '\0');
  for (qsizetype i = 0; i < length; ++i) {
    text[i] = styled[qsizetype(2 * i)];
    held[i] = styled[qsizetype(2 * i + 1)];
  }
  int state = LexInitialState(TKestrinLexer::StartInPhp);
  const QByteArray fresh = LexStyles(text, state);
  qsizetype first = 0;
  while (first < length && held[first] == fresh[first]) ++first;
  EXPECT_EQ(first, qsizetype(length)) << what << ": styles differ from byte " << first << " on";
}

TEST_F(ParserTest, RestylingAfterEditsMatchesAFreshScan) {
  // Edits that open and close comments, strings and heredocs far above text
  // that was styled before, and edits inside a styled body: what the editor
  // holds afterwards is what one scan of the new text gives.
  QString text = QStringLiteral("<?php\n");
  for (int i = 0; i < 3000; ++i) {
    text += i % 500 == 250 ? QStringLiteral("$h = <<<EOT\nbody %1 $x\nEOT;\n").arg(i)
                           : QStringLiteral("$v%1 = f(\"s\", %1); // c\n").arg(i);
  }
  SetText(text);
  ExpectStylesOfAFreshScan(Editor(), "loaded");
  const struct {
    int line;
    const char* insert;
  } edits[] = {{10, "/*"},     {2000, "*/"}, {5, "\""},    {2900, "\";"},      {1, "$q = <<<A\n"},
               {2500, "A;\n"}, {251, "x"},   {252, "EOX"}, {1200, "<<<'N'\n"}, {10, "?>"}};
  for (const auto& e : edits) {
    // Let the editor style the line it shows, as painting would.
    const int at = Editor().Document().LineIndex(e.line);
    Editor().SetSelStart(at);
    Editor().ReplaceSelection(QString::fromUtf8(e.insert));
    (void)Editor().TokenKindAt(at);
    ExpectStylesOfAFreshScan(Editor(), e.insert);
  }
  Editor().undo();
  Editor().undo();
  ExpectStylesOfAFreshScan(Editor(), "after undo");
}

TEST_F(ParserTest, RestylingAfterDeletionsMatchesAFreshScan) {
  // Deletions within a line and across lines, with and without breakpoints
  // in the file (a deletion that joins lines of a file with breakpoints
  // takes another way), then undo and redo of them.
  for (const bool withBreakpoints : {false, true}) {
    const char* what = withBreakpoints ? "with breakpoints" : "without breakpoints";
    QString text = QStringLiteral("<?php\n/* open\n");
    for (int i = 0; i < 2000; ++i) {
      text += i % 400 == 200 ? QStringLiteral("*/ $h = <<<EOT\nbody %1 $x\nEOT;\n/*\n").arg(i)
                             : QStringLiteral("$v%1 = f(\"s\", %1); // c\n").arg(i);
    }
    SetText(text);
    if (withBreakpoints) Editor().Document().AddBreakpoint(1500, true, 1501);
    ExpectStylesOfAFreshScan(Editor(), what);
    // {line, column, characters to delete}
    const struct {
      int line, column, count;
    } deletions[] = {{1, 0, 2},   {203, 0, 3},  {100, 4, 40}, {10, 0, 60},
                     {700, 2, 1}, {1400, 0, 5}, {5, 0, 200},  {1, 3, 400}};
    for (const auto& d : deletions) {
      const int at = Editor().Document().LineIndex(d.line) + d.column;
      Editor().SetSel(at, at + d.count, false);
      Editor().ReplaceSelection(QString());
      (void)Editor().TokenKindAt(at);
      ExpectStylesOfAFreshScan(Editor(), what);
    }
    for (int i = 0; i < 3; ++i) Editor().undo();
    ExpectStylesOfAFreshScan(Editor(), what);
    Editor().redo();
    ExpectStylesOfAFreshScan(Editor(), what);
  }
}

TEST_F(ParserTest, TypingInsideALargeOpenHeredocStylesOnlyAroundTheEdit) {
  // The state in the body names the label, so a key typed deep inside an
  // unterminated heredoc does not restyle it from its opening line.
  QString text = QStringLiteral("$s = <<<LABEL\n");
  for (int i = 0; i < 20000; ++i) text += QStringLiteral("line %1 of the body\n").arg(i);
  SetText(text);
  using Sci = QsciScintillaBase;
  const int deep = Editor().Document().LineIndex(19990);
  EXPECT_EQ(Editor().TokenKindAt(deep), kString);
  // Mark line 5 of the body with the style that no parser gives: styling
  // from the opening line would overwrite it.
  const long marked = Editor().SendScintilla(Sci::SCI_POSITIONFROMLINE, 5L);
  const long styledEnd = Editor().SendScintilla(Sci::SCI_GETENDSTYLED);
  Editor().SendScintilla(Sci::SCI_STARTSTYLING, marked);
  Editor().SendScintilla(Sci::SCI_SETSTYLING, 4L, long(lsDefault));
  Editor().SendScintilla(Sci::SCI_STARTSTYLING, styledEnd);
  Editor().SetSelStart(deep);
  Editor().ReplaceSelection(QStringLiteral("x"));
  EXPECT_EQ(Editor().TokenKindAt(deep), kString);
  EXPECT_EQ(Editor().SendScintilla(Sci::SCI_GETSTYLEAT, marked), long(lsDefault));
  // Closing the heredoc at the end gives code after it.
  Editor().SetSelStart(Editor().Document().CharLength());
  Editor().ReplaceSelection(QStringLiteral("LABEL;\n$after = 1;\n"));
  EXPECT_EQ(Editor().TokenKindAt(Editor().Document().LineIndex(20002)), kKindVariable);
}

TEST(LexStyles, EndlessInterpolationOnOneLongLine) {
  // Every "{$" opens an expression that never closes and holds the next
  // string: scanned with bounded work and without deep recursion.
  QByteArray text = "$s = \"";
  for (int i = 0; i < 100001; ++i) text += "{$\"";
  text += "\n$b";
  int state = LexInitialState(TKestrinLexer::StartInPhp);
  const QByteArray styles = LexStyles(text, state);
  ASSERT_EQ(styles.size(), text.size());
  EXPECT_EQ(styles[6], char(lsString));
  EXPECT_EQ(styles[styles.size() - 1], char(lsVariable));
}

TEST(LexStyles, OpenConstructsOverALargeTextScanLineByLine) {
  // An unclosed comment or value at the top of a large text: each line is
  // searched for its end only within itself; searching the rest of the text
  // from every line is quadratic and runs for minutes here.
  const struct {
    const char* head;
    char style;
  } cases[] = {{"/*", char(lsComment)},
               {"?><!--", char(lsHtmlComment)},
               {"?><a href=\"", char(lsHtmlValue)},
               {"?><a href='", char(lsHtmlValue)}};
  for (const auto& c : cases) {
    QByteArray text = c.head;
    for (int i = 0; i < 100000; ++i) text += "some text here\n";
    int state = LexInitialState(TKestrinLexer::StartInPhp);
    const QByteArray styles = LexStyles(text, state);
    ASSERT_EQ(styles.size(), text.size()) << c.head;
    EXPECT_EQ(styles[styles.size() - 3], c.style) << c.head;
  }
}

TEST(LexStyles, LineStatesCarryOpenConstructs) {
  int state = LexInitialState(TKestrinLexer::StartInPhp);
  QList<int> lines;
  const QByteArray styles = LexStyles("a \"b\nc\" d\r\ne", state, &lines);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(styles[4], char(lsString));  // the break inside the string
  EXPECT_EQ(styles[7], char(lsWhitespace));
  EXPECT_EQ(styles[9], char(lsWhitespace));   // the CR of CRLF
  EXPECT_EQ(styles[10], char(lsWhitespace));  // and its LF
  EXPECT_EQ(styles[11], char(lsIdentifier));
  EXPECT_NE(lines[0], lines[1]);  // in a string, then not
  EXPECT_FALSE(LexStateInHeredoc(state));
  int html = LexInitialState(TKestrinLexer::StartInHtml);
  EXPECT_EQ(LexStyles("$a", html)[0], char(lsHtmlText));
}

TEST(LexStyles, CheckpointsCutNoStyleAndAScanGoesOnFromEachAsFromTheStart) {
  // Long comments, strings, values and blanks are cut where a checkpoint
  // falls due; neither the cuts nor a scan that starts at a checkpoint may
  // change a style.
  const auto times = [](const char* piece, int n) {
    QByteArray r;
    for (int i = 0; i < n; ++i) r += piece;
    return r;
  };
  const struct {
    TKestrinLexer::StartMode mode;
    QByteArray text;
  } cases[] = {
      {TKestrinLexer::StartInPhp, "$a = '" + times("x\\'y", 80) + "'; $b = 1;"},
      {TKestrinLexer::StartInPhp, "$s = \"" + times("ab\\\"c{$x[\"k\"]} ${y} ", 30) + "\"; f((1));"},
      {TKestrinLexer::StartInPhp, "$s = `" + times("cmd \\` x", 40) + "`;"},
      {TKestrinLexer::StartInPhp, "/* " + times("comment * / text *", 30) + "*/ $x;"},
      {TKestrinLexer::StartInPhp, "// " + times("line comment ? x", 30) + "?> <b>html</b>"},
      {TKestrinLexer::StartInPhp, "# " + times("hash comment #", 30) + "\n$y; #" + times("more", 50)},
      {TKestrinLexer::StartInPhp, "$h = <<<EOT\n" + times("body {$x} line EOT ", 30) + "\nEOT;\n$z = 1;"},
      {TKestrinLexer::StartInPhp, "$n = <<<'N'\n" + times("now doc N ", 40) + "\nN;\n$z;"},
      {TKestrinLexer::StartInPhp, "f(" + times("(", 90) + times(";", 90) + times(",", 90) + times(")", 90)},
      {TKestrinLexer::StartInPhp, "$a" + times(" ", 300) + "$b" + times("\t ", 100) + "=1;"},
      {TKestrinLexer::StartInPhp, times("<?php echo 'a', $b; ?><p class=\"c\">text &amp; more</p>", 20)},
      {TKestrinLexer::StartInHtml, "<p>" + times("<!-- comment <? -- > -", 30) + "--> <b>x</b>"},
      {TKestrinLexer::StartInHtml, "<!--" + times("- -> <?php $v; ?> --", 30) + "-->"},
      {TKestrinLexer::StartInHtml,
       "<a href=\"" + times("v<?= $u ?>/", 40) + "\" title='" + times("t'", 1) + times("w", 300) + "'>x</a>"},
      {TKestrinLexer::StartInHtml, times("word ", 100) + times("<i>x</i>", 40)},
  };
  for (const auto& c : cases) {
    int plainState = LexInitialState(c.mode);
    QList<int> plainLines;
    const QByteArray plain = LexStyles(c.text, plainState, &plainLines);
    for (const int every : {1, 7, 64}) {
      const std::string what = c.text.left(30).toStdString() + " every " + std::to_string(every);
      std::vector<TLexCheckpoint> checkpoints;
      TLexOptions options;
      options.CheckpointEvery = every;
      options.Checkpoints = &checkpoints;
      int state = LexInitialState(c.mode);
      QList<int> lines;
      EXPECT_EQ(LexStyles(c.text, state, &lines, options), plain) << what;
      EXPECT_EQ(lines, plainLines) << what;
      EXPECT_EQ(state, plainState) << what;
      ASSERT_FALSE(checkpoints.empty()) << what;
      for (const TLexCheckpoint& p : checkpoints) {
        // The scan from a checkpoint runs to the end of its line.
        qsizetype end = qsizetype(p.Position);
        while (end < c.text.size() && c.text[end] != '\n') ++end;
        TLexOptions from;
        from.StyleBefore = p.StyleBefore;
        from.StartsMidLine = true;
        int fromState = p.State;
        const QByteArray tail = LexStyles(c.text.mid(qsizetype(p.Position), end - qsizetype(p.Position)),
                                          fromState, nullptr, from);
        ASSERT_EQ(tail, plain.mid(qsizetype(p.Position), end - qsizetype(p.Position)))
            << what << " from " << p.Position;
        EXPECT_EQ(p.StyleBefore, uchar(plain[qsizetype(p.Position) - 1])) << what;
      }
    }
  }
}

TEST(LexCheckpoints, EditsKeepThoseBeforeAndMoveThoseAfter) {
  const auto at = [](std::initializer_list<long> positions) {
    std::vector<TLexCheckpoint> v;
    for (const long p : positions) v.push_back({p, int(p), 0});
    return v;
  };
  const auto positions = [](const TLexCheckpoints& c) {
    std::vector<long> v;
    for (const TLexCheckpoint& p : c.Points()) v.push_back(p.Position);
    return v;
  };
  const struct {
    long position, removed, inserted;
    std::vector<long> after;
  } cases[] = {
      {50, 0, 5, {10, 20, 30, 40}},   // behind all of them
      {0, 0, 5, {15, 25, 35, 45}},    // before all of them
      {20, 0, 3, {10, 20, 33, 43}},   // at one: it stays, its text did not change
      {15, 10, 0, {10, 20, 30}},      // a deletion takes 20; 30 and 40 move back
      {10, 30, 0, {10}},              // takes all after 10
      {12, 3, 8, {10, 25, 35, 45}},   // a replacement
      {100, 5, 0, {10, 20, 30, 40}},  // beyond the text of all of them
  };
  for (const auto& c : cases) {
    TLexCheckpoints checkpoints;
    checkpoints.Replace(0, 1000, at({10, 20, 30, 40}));
    checkpoints.Edited(c.position, c.removed, c.inserted);
    EXPECT_EQ(positions(checkpoints), c.after) << c.position << " -" << c.removed << " +" << c.inserted;
  }
  TLexCheckpoints checkpoints;
  checkpoints.Replace(0, 1000, at({10, 20, 30, 40}));
  ASSERT_NE(checkpoints.LastIn(10, 35), nullptr);
  EXPECT_EQ(checkpoints.LastIn(10, 35)->Position, 30);
  EXPECT_EQ(checkpoints.LastIn(10, 30)->Position, 30);
  EXPECT_EQ(checkpoints.LastIn(10, 19), nullptr);  // (10, 19] holds none
  ASSERT_NE(checkpoints.LastIn(0, 10), nullptr);
  EXPECT_EQ(checkpoints.LastIn(0, 10)->Position, 10);
}

}  // namespace
