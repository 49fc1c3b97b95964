// The editor's two highlighting parsers and the one table that turns their
// style numbers into token kinds.
//
// Both parsers share one scanner and one set of styles. They differ only in
// where a text starts:
//   parser 1, TPhpLexer:  in PHP code (a bare snippet such as "foo($a);" is
//                         PHP); "?>" leaves to HTML, "<?php" comes back;
//   parser 2, THtmlLexer: in HTML text; "<?php", "<?=" or "<?" enter PHP.
//
// PHP code: "$name" is one variable token; a word is a keyword or an
// identifier; a quoted string ("...", '...', `...`, heredoc, nowdoc) is one
// token including its quotes; comments are one token each; every "(", ")",
// "," and ";" is a token of its own, also when several stand side by side;
// other symbols run together as operators; blanks (space and every character
// below it) form whitespace tokens.
// HTML: tag names with their "<", "</", ">" and "/>", attribute names,
// attribute values (a quoted value is one token with its quotes), entities,
// comments, words of text and whitespace.
#pragma once

#include "LexCheckpoints.h"

#include <Qsci/qscilexercustom.h>

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>
#include <vector>

// Style numbers of both parsers. Styles 32..39 are Scintilla's own and unused.
enum TLexStyle : int {
  lsDefault = 0,  // never given to a character: text that was not highlighted
  lsIdentifier = 1,
  lsKeyword = 2,
  lsString = 3,      // "...", `...`, heredoc
  lsCharString = 4,  // '...', nowdoc
  lsNumber = 5,
  lsComment = 6,
  lsOperator = 7,
  lsHtmlText = 8,
  lsPhpTag = 9,  // <?php <?= <? ?>
  lsVariable = 10,
  lsWhitespace = 11,
  lsOpenParen = 12,
  lsCloseParen = 13,
  lsComma = 14,
  lsSemicolon = 15,
  // The same four again: a second one of a kind right after the first gets
  // the other style, so neighbouring brackets stay separate tokens.
  lsOpenParen2 = 16,
  lsCloseParen2 = 17,
  lsComma2 = 18,
  lsSemicolon2 = 19,
  lsHtmlTag = 20,
  lsHtmlAttribute = 21,
  lsHtmlValue = 22,
  lsHtmlEntity = 23,
  lsHtmlComment = 24,
  lsStyleCount = 25
};

// Token kinds the IDE tests.
constexpr int kKindNone = 0;
constexpr int kKindVariable = 10;
constexpr int kKindBetweenWords = 11;

// The style -> token kind table: the only place that knows it. Kind 0 for
// style 0 and for every style number that no parser gives.
int TokenKindOfStyle(int style);

// Name of a style as written in editor profiles ("Variable", ...); empty for
// numbers that are no style. StyleOfName gives -1 for unknown names.
QString StyleName(int style);
int StyleOfName(const QString& name);

// Default look of a style.
struct TStyleLook {
  QColor Fore;
  QColor Back;
  bool Bold = false;
  bool Italic = false;
  friend bool operator==(const TStyleLook&, const TStyleLook&) = default;
};
TStyleLook DefaultStyleLook(int style);
// The look of `style` where its base style (LongLines.h) looks like `look`:
// the same, but a cut twin stands on a grey ground.
TStyleLook TwinLook(int style, TStyleLook look);

// The system's fixed-width font (the first fixed-pitch family where the
// platform's own is not).
QFont SystemFixedFont();

class TKestrinLexer : public QsciLexerCustom {
  Q_OBJECT

 public:
  enum StartMode { StartInPhp, StartInHtml };

  TKestrinLexer(StartMode mode, QObject* parent);

  const char* language() const override;
  QString description(int style) const override;
  void styleText(int start, int end) override;
  QColor defaultColor(int style) const override;
  QColor defaultPaper(int style) const override;
  QFont defaultFont(int style) const override;

  StartMode Mode() const { return mode_; }

  // Where the document shown keeps its checkpoints; without, long lines are
  // styled from their start.
  void SetCheckpoints(std::function<TLexCheckpoints*()> checkpoints) {
    checkpoints_ = std::move(checkpoints);
  }
  // A long line's twins moved to the span around the caret.
  void ShowSpanAroundCaret(int line);

 private:
  StartMode mode_;
  std::function<TLexCheckpoints*()> checkpoints_;
};

// Parser 1 `parsePHP`.
class TPhpLexer : public TKestrinLexer {
  Q_OBJECT
 public:
  explicit TPhpLexer(QObject* parent = nullptr) : TKestrinLexer(StartInPhp, parent) {}
};

// Parser 2 `parseHTML`.
class THtmlLexer : public TKestrinLexer {
  Q_OBJECT
 public:
  explicit THtmlLexer(QObject* parent = nullptr) : TKestrinLexer(StartInHtml, parent) {}
};

// The scanner itself, without an editor: styles for every byte of a UTF-8
// text (used by the lexers line by line and by tests directly).
// `state` is the state at the start of `text` (as StateAtStart gives it) and
// is updated to the state at its end; `lineStates`, when given, receives the
// state at the end of every line (one entry per line break, plus one for a
// last line without a break).
int LexInitialState(TKestrinLexer::StartMode mode);
bool LexStateInHeredoc(int state);
// In a heredoc whose label the state cannot name (a very long label): the
// body is styled from the heredoc's opening line.
bool LexStateNeedsOpeningLine(int state);
// Inside a comment, heredoc or nowdoc that may run over lines (Folding.h).
bool LexStateInFoldBlock(int state);
// The fold depth kept with a line's state, and a state with another depth.
int LexFoldDepth(int state);
int LexWithFoldDepth(int state, int depth);

// A scan that starts at a checkpoint inside a line, or keeps checkpoints.
struct TLexOptions {
  int StyleBefore = 0;         // the style of the byte before the text
  bool StartsMidLine = false;  // the text's first line starts before it
  // Where a line has gone on for this many bytes since its start or the
  // last checkpoint, the next place between two steps of the scan becomes a
  // checkpoint (positions within the text), except in a heredoc whose label
  // the state cannot name. 0: none.
  int CheckpointEvery = 0;
  std::vector<TLexCheckpoint>* Checkpoints = nullptr;
};
// Scanning on from a checkpoint (its state, StyleBefore, StartsMidLine)
// gives the styles a scan from the line's start gives.
QByteArray LexStyles(const QByteArray& text, int& state, QList<int>* lineStates = nullptr,
                     const TLexOptions& options = {});
