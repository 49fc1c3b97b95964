// The IDE's editor control: a QScintilla editor whose document (text, undo
// history, markers) can be handed out and back whole as a text store, with
// the two highlighting parsers, token kinds, breakpoints, execution mark,
// bookmarks, per-line colours, its own key map, search and printing.
//
// The document. The text, its undo history, line ends, markers, offsets,
// search and Replace All belong to the document shown (EditorDocument.h,
// whose offsets and lines this class's take and give); the editor keeps
// caret, selection, keys, paint, the parsers and their tokens. A switch of
// documents hands one out whole and shows another.
//
// Lines are 0-based here unless a name says otherwise (CaretLine and the
// others of the original interface are 1-based).
//
// Highlighting. The parser keeps each line's state at its end as the line's
// Scintilla line state; an edit clears the states of the lines it touched,
// and restyling after it stops where a line's state comes out as it was
// (TKestrinLexer::styleText), so its cost follows the edit and what is shown.
//
// Long lines (LongLines.h). A line of more than kLongLineBytes shows only
// the blocks of its text around the caret (its first ones while the caret is
// elsewhere); the rest keeps its text and token kinds but is styled with
// hidden twins that the library neither draws nor measures, so a line of
// megabytes costs what its shown span costs. The span follows the caret.
// Printing prints what is shown.
//
// Edit notices. The editor library answers each notice of an insertion or
// deletion with a count of the characters from the start of the text (its
// accessibility report), so every key at the end of a large file would cost
// the whole file. The editor therefore takes only the notices before an
// edit (EditorDocument.h, "Changes") and does there what the notices after
// it did: textChanged is emitted (the text changes right after it) and the
// gutter's width is measured again once the event loop runs; edits whose
// notice after is taken emit textChanged from the library.
//
// QsciScintilla's cursorPositionChanged signal and brace matching are off:
// both cost a walk of the caret's line at every caret move.
//
// Edits. Every command that deletes text, the library's own slots included,
// deletes through the document's one range deletion (Remove): the library
// keeps hidden text from being deleted.
//
// Key handling. Every key press goes first to OnKeyDown, then through the key
// map (one- and two-key sequences; QScintilla's own key bindings are all
// removed): commands 0..47 run here (OnEditorCommand may take them over),
// commands from 48 up are emitted as UserCommand. Keys the map does not bind
// type their text (after OnKeyPress may drop it) or are ignored. The editor
// claims (ShortcutOverride) exactly the keys its map binds and plain typing,
// so a window action with the same shortcut fires only when the editor does
// not have the focus.
#pragma once

#include "CommentToggle.h"
#include "EditorDocument.h"
#include "EditorSettings.h"
#include "KeyMap.h"
#include "Lexers.h"

#include <Qsci/qsciscintilla.h>

#include <QColor>
#include <QList>
#include <QPoint>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class TEditorPrinter;

// A token: the maximal run of characters of one token kind.
struct TToken {
  int Start = 0;  // character offset
  QString Text;   // at most TSyntaxMemo::kMaxTokenLength characters of it
};

class TSyntaxMemo : public QsciScintilla {
  Q_OBJECT

 public:
  static constexpr int kMaxTokenLength = 4096;
  static constexpr int kDefaultExecutionGlyph = TEditorDocument::kDefaultExecutionGlyph;

  // What OnChange reports (or-ed).
  enum ChangeKind { ckCaret = 1, ckText = 2, ckTopLine = 4 };

  explicit TSyntaxMemo(QWidget* parent = nullptr);
  ~TSyntaxMemo() override;

  // ---- the document ----------------------------------------------------
  TEditorDocument& Document() const { return *document_; }
  // Hands the shown document out and shows a fresh empty one.
  std::shared_ptr<TEditorDocument> TakeDocument();
  // Shows a document instead of the one shown (nothing is copied); one
  // styled by the other parser is re-highlighted lazily.
  void ShowDocument(std::shared_ptr<TEditorDocument> document);

  // Batched update: no repaint between Begin and End. Highlighting is lazy
  // (only what is painted or asked for is styled), so nothing is highlighted
  // in between either.
  void BeginUpdate();
  void EndUpdate();

  // Caret and first visible line, 1-based.
  int CaretLine() const;
  int CaretColumn() const;
  int TopLine() const;
  void SetCaretLine(int line);
  void SetCaretColumn(int column);
  void SetTopLine(int line);

  // The name shown in printed page headers and used as the print job title.
  void SetDocumentName(const QString& name) { documentName_ = name; }
  QString DocumentName() const { return documentName_; }

  // ---- settings, key map, profile ----------------------------------------
  const TEditorSettings& Settings() const { return settings_; }
  void ApplySettings(const TEditorSettings& settings);
  TKeyMap& KeyMap() { return settings_.Keys; }
  const TKeyMap& KeyMap() const { return settings_.Keys; }
  // The editor profile (format in EditorSettings.h). Load throws
  // std::runtime_error and leaves the editor unchanged on any error.
  void SaveSettings(QIODevice& device) const;
  void LoadSettings(QIODevice& device);

  void SetShowAllChars(bool on);
  bool ShowAllChars() const { return settings_.ShowAllChars; }

  // ---- parsers ------------------------------------------------------------
  // 1 = parsePHP, 2 = parseHTML, 0 (or any other number) = none: no
  // highlighting, every kind 0.
  void SetActiveParser(int parser);
  int ActiveParser() const { return activeParser_; }
  TKestrinLexer* Parser(int parser) const;

  // ---- folding ---------------------------------------------------------------
  // PHP blocks, comments, heredocs and HTML elements fold (Folding.h) in the
  // gutter's fold margin. The folded blocks' first lines; a document keeps
  // them while it is not shown and folds them again when it is.
  QList<int> FoldedLines() const;
  // Folds the outermost blocks, or unfolds every block.
  void FoldAllBlocks(bool contract);
  // Folds the innermost open block that holds the caret (the caret goes to
  // its first line), or unfolds the folded block at the caret's line or the
  // innermost one around it; false when there is none.
  bool FoldBlockAtCaret(bool contract);

  // ---- geometry ------------------------------------------------------------
  // Top-left pixel of the character at offset (the top of its line), in the
  // widget's coordinates (EM_POSFROMCHAR).
  QPoint PosFromChar(int offset) const;
  // The character under a point in widget coordinates, or -1.
  int CharFromPoint(const QPoint& point) const;
  int LineHeight() const;

  // ---- selection ------------------------------------------------------------
  int SelStart() const;
  int SelLength() const;
  void SetSelStart(int offset);   // collapses to a caret at offset
  void SetSelLength(int length);  // anchor at SelStart, caret length after it
  int CaretOffset() const;
  void GetSel(int* anchor, int* caret) const;  // EM_GETSEL
  // With track the caret is scrolled into view; without, nothing scrolls.
  void SetSel(int anchor, int caret, bool track);
  // The selected text, line breaks as "\n".
  QString SelText() const;
  // Replaces the selection (caret after the text, nothing selected).
  void ReplaceSelection(const QString& text, bool repaint = true);

  // ---- tokens ---------------------------------------------------------------
  // Kind of the character at offset; 0 when there is none or no parser.
  int TokenKindAt(int offset) const;
  // The token holding offset; {offset, ""} when there is no character there.
  TToken TokenAt(int offset) const;

  // ---- execution mark ---------------------------------------------------------
  // Gutter glyph of the execution mark of the shown document (default 12):
  //  0 circle  1 rounded box  2 small box  3 full box  4 left bar  5 minus
  //  6 plus  7 down triangle  8 dots  9 bookmark  10 underline
  //  11 circled plus  12 short arrow  13 arrows  14 triangle  15 boxed plus
  // Any other number shows glyph 12.
  void SetExecutionGlyph(int glyph);
  int ExecutionGlyph() const { return document_->ExecutionGlyph(); }

  // ---- bookmarks ------------------------------------------------------------
  void GotoNextBookmark();
  void GotoPreviousBookmark();

  // ---- colours ---------------------------------------------------------------
  // A Windows colour value (0x00bbggrr); -1 gives an invalid colour.
  static QColor ColorFromValue(int value);

  // ---- hint --------------------------------------------------------------------
  // Shown as a tooltip (or through OnShowHint) when ShowHint is on and the
  // mouse rests over the text.
  void SetHintText(const QString& text) { hintText_ = text; }
  QString HintText() const { return hintText_; }
  void SetShowHint(bool on) { showHint_ = on; }
  bool ShowHint() const { return showHint_; }
  void CancelHint();

  // ---- search -------------------------------------------------------------------
  // The document's Find from the caret, or from the selection's end
  // (forward) or start (backward).
  int FindText(const QString& text, bool backward, bool matchCase, bool wholeWord) const;
  // The same, then selects the occurrence and scrolls it into view.
  int FindAndSelect(const QString& text, bool backward, bool matchCase, bool wholeWord);
  // Scrolls the selection into view, drawn (also in a long line's hidden
  // text, see "Long lines").
  void ShowSelection();
  // The document's ReplaceAll (ReplacePattern within a range) without a
  // repaint between; returns the number replaced, and the caret then stands
  // after the last one.
  int ReplaceAll(const QString& text, const QString& replacement, bool matchCase, bool wholeWord);
  int ReplacePattern(const TSearchPattern& pattern, const QString& replacement,
                     std::optional<TCharRange> within = std::nullopt,
                     const std::function<bool(int offset, int length)>& accept = {});

  // ---- editing ------------------------------------------------------------------
  // The library's own slots, as every command that deletes or replaces text,
  // delete through DeleteRange: the library keeps text it does not draw
  // (a long line's hidden text, see "Long lines") from being deleted. A
  // rectangular selection is left to the library.
  void cut() override;
  void paste() override;
  void removeSelectedText() override;
  void replaceSelectedText(const QString& text) override;

  // Makes the edits (character offsets, sorted, none overlapping) as one
  // undo step; anchor and caret move with the text around them.
  void ApplyEdits(const std::vector<TTextEdit>& edits);
  // The character at offset is HTML (text, a tag, a comment), not PHP.
  bool InHtmlAt(int offset) const;

  // ---- commands -------------------------------------------------------------------
  // Runs a command number: 0..47 the editor's own (OnEditorCommand first),
  // 48 and up emits UserCommand.
  void ExecuteCommand(int command);
  void BlockIndent();
  void BlockUnindent();

  // ---- printing -------------------------------------------------------------------
  // Prints the whole text: long lines wrapped, line numbers, document name
  // and date in the header, page numbers, black on white; the document name
  // is the job title. False when there is nothing to print or printing failed.
  bool Print(TEditorPrinter& printer);

  // ---- events (unassigned ones are skipped) -----------------------------------------
  std::function<bool(QKeyEvent& event)> OnKeyDown;     // true: consumed
  std::function<bool(QChar ch)> OnKeyPress;            // true: drop the character
  std::function<void(int kinds)> OnChange;             // ChangeKind bits
  std::function<void(int line)> OnGutterClick;         // 0-based line
  std::function<void(const QPoint& pos)> OnMouseMove;  // widget coordinates
  std::function<void(const QPoint& globalPos, const QString& text)> OnShowHint;
  std::function<bool(int command)> OnEditorCommand;  // true: handled there

 signals:
  void UserCommand(int command);

 protected:
  bool event(QEvent* e) override;
  bool viewportEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  // A move of the editor's own selection by drag and drop, and text an input
  // method commits or starts over a selection, replace it as typing does.
  void dropEvent(QDropEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;

 private:
  // Puts the caret on a 0-based line at a 1-based column (in characters),
  // at most at the line's end.
  void GotoLineColumn(int line, int column);

  void ApplyViewSettings();
  void ApplyLexerLook(TKestrinLexer* lexer);
  TStyleLook TextLook() const;
  void HideHiddenTwins();
  bool DeleteSelectedText();
  void DeleteRange(long from, long to, bool chooseCaretX = true);
  void DeleteFromCaret(int command);
  long WordStart(long pos, int direction) const;
  bool IsSpaceClass(long pos) const;
  void ReplacingSelection(const std::function<void(bool deleted)>& command);
  bool TypedOnLongLine(const QString& text);
  void FollowCaretOnLongLine();
  bool CaretInView() const;
  void KeepCaretInView();
  void DefineMarkers();
  void UpdateGutterWidth();
  void EnsureStyled(int bytePos) const;
  int KindAtByte(int bytePos) const;
  void RunEditorCommand(int command);
  void DocumentChanging(const TTextChange& change);
  void ScheduleGutterWidth();

  QKeyCombination KeyOf(const QKeyEvent& e) const;
  bool Claims(const QKeyEvent& e) const;

  std::shared_ptr<TEditorDocument> document_;
  int changeListener_ = 0;  // this editor's, on document_
  QString documentName_;
  TEditorSettings settings_;
  std::unique_ptr<TKestrinLexer> parsers_[2];
  int activeParser_ = 0;
  QString hintText_;
  bool showHint_ = false;
  bool hasPendingKey_ = false;
  QKeyCombination pendingKey_;
  bool gutterWidthDue_ = false;  // an edit may have changed the line count
  // A large insertion came in hidden (FollowCaretOnLongLine), so the library
  // scrolled to the caret by widths that styling changes.
  bool insertedHidden_ = false;
};
