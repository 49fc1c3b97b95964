// The IDE's editor control: a QScintilla editor whose document (text, undo
// history, markers) can be handed out and back whole as a text store, with
// the two highlighting parsers, token kinds, breakpoints, execution mark,
// bookmarks, per-line colours, its own key map, search and printing.
//
// Offsets. Every offset this class takes or gives is a 0-based character
// offset in which a line break counts one character, whatever its bytes
// ("\n", "\r\n" or "\r"), and a character is a UTF-16 code unit (the unit of
// QString, so offsets and QString lengths agree). Scintilla's own positions
// are bytes of UTF-8; CharFromByte and ByteFromChar convert. Conversions use
// Scintilla's UTF-16 line index plus a cache of the number of CRLF line ends
// before each line, kept valid up to the first line an edit touched, so a
// conversion costs a few Scintilla calls and the length of one line; only
// lines between the last edit and the offset asked for are counted again.
// Texts given out (tokens, ranges) write every line
// break as one "\n"; texts taken in may use any line breaks and are inserted
// with the document's own.
//
// Lines are 0-based here unless a name says otherwise (CaretLine and the
// others of the original interface are 1-based).
//
// Markers. Breakpoints (marker 1 enabled, 2 disabled), the execution point
// (3), bookmarks (4), the call stack frame shown (5) and the line backgrounds (8..15) are Scintilla markers,
// line text colours an indicator (9); all travel with the document. Markers
// follow the line they were put on: text inserted at the very start of their
// line pushes them down with it, and a marker whose line is deleted
// disappears (Scintilla would merge it into the line above). A line is
// deleted when a deletion takes its first character and goes on past its
// end, or takes the line break before it so that its text joins the line
// above; emptying a line's text does not delete the line.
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
// edit and does there what the notices after it did: the offsets from the
// edit on are dropped, the states of the edit's line and the next are
// cleared (lines an insertion makes copy them, so they come out cleared
// too), textChanged is emitted (the text changes right after it) and the
// gutter's width is measured again once the event loop runs. Only a
// deletion that joins lines while the file has breakpoints asks for its
// notice after the edit, once: breakpoints whose lines came together are
// merged there, as the breakpoints say at once. So does an insertion of
// more than kLongLineBytes, which comes in hidden until it is styled (see
// "Long lines"). While an assistive
// technology listens (QAccessible::isActive), every edit asks for its
// notice after, so that the library reports the text it changed.
//
// Search and Replace All read the text where it stands, a chunk at a time,
// so finding the next occurrence costs the distance to it.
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

#include "EditorSettings.h"
#include "FileIO.h"
#include "KeyMap.h"
#include "Lexers.h"

#include <Qsci/qscidocument.h>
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

// Side data of one breakpoint marker (Scintilla keeps only the marker).
struct TBreakpointData {
  int Id = -1;      // the breakpoint's identity
  int Handle = -1;  // its Scintilla marker (changes when the marker is re-made)
  bool Enabled = true;
  int Data = 0;
  friend bool operator==(const TBreakpointData&, const TBreakpointData&) = default;
};

// A text store: everything that belongs to one document. The document
// carries text, undo history and markers; the line-end mode is a property of
// the view in QScintilla, so the store carries it beside the document, and
// likewise what Scintilla keeps nowhere: the breakpoints' side data, the
// execution mark's glyph and the parser whose styles the document holds.
struct TTextStore {
  QsciDocument Document;
  QsciScintilla::EolMode EolMode = QsciScintilla::EolUnix;
  QVector<TBreakpointData> Breakpoints;
  int ExecutionGlyph = 12;
  int Parser = 0;

  TTextStore() = default;
  TTextStore(const TTextStore&) = default;
  TTextStore(TTextStore&&) = default;
  TTextStore& operator=(const TTextStore&) = default;
  TTextStore& operator=(TTextStore&&) = default;
  // QScintilla frees a document that no editor shows through any live
  // editor, and crashes when there is none: keep one alive for it.
  ~TTextStore();
};

// A token: the maximal run of characters of one token kind.
struct TToken {
  int Start = 0;  // character offset
  QString Text;   // at most TSyntaxMemo::kMaxTokenLength characters of it
};

struct TBreakpoint {
  int Id = -1;    // stays the same while the breakpoint lives
  int Line = -1;  // current 0-based line
  bool Enabled = true;
  int Data = 0;
};

class TSyntaxMemo : public QsciScintilla {
  Q_OBJECT

 public:
  enum Marker {
    mkBreakpoint = 1,
    mkBreakpointDisabled = 2,
    mkExecution = 3,
    mkBookmark = 4,
    mkFrame = 5,
    mkLineBackFirst = 8,  // 8 marker numbers, one per background colour in use
    mkLineBackCount = 8
  };
  static constexpr int kLineForeIndicator = 9;
  static constexpr int kMaxTokenLength = 4096;
  static constexpr int kDefaultExecutionGlyph = 12;

  // What OnChange reports (or-ed).
  enum ChangeKind { ckCaret = 1, ckText = 2, ckTopLine = 4 };

  explicit TSyntaxMemo(QWidget* parent = nullptr);
  ~TSyntaxMemo() override;

  // ---- text stores -----------------------------------------------------
  // Hands the current store out and leaves a fresh empty one in the editor
  // (breakpoints, glyph and parser go with the store).
  TTextStore TakeStore();
  // Drops the editor's current store and shows `store` instead. Nothing is
  // copied; a store styled by the other parser is re-highlighted lazily.
  void PutStore(const TTextStore& store);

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

  // Loads a file into the current store (not modified afterwards, undo
  // history empty, line ends as the file has them, no markers), every byte
  // as it is: NULs and text that is not UTF-8 come back unchanged on save.
  // Only a regular file of at most sizeLimit bytes is read. Throws
  // std::runtime_error "File '%s' cannot be opened for reading" (with
  // ": larger than N MB" for a file over the limit).
  void LoadFromFile(const QString& path, qint64 sizeLimit = fileio::kNoLimit);
  // Saves the current store atomically; the buffer is then not modified.
  // Throws std::runtime_error on failure (the buffer stays modified).
  void SaveToFile(const QString& path);

  bool IsBufferModified() const { return isModified(); }
  // Empties the text; markers go with it.
  void ClearText();

  // The name shown in printed page headers and used as the print job title.
  void SetDocumentName(const QString& name) { documentName_ = name; }
  QString DocumentName() const { return documentName_; }

  // A store that is not in the editor.
  static bool IsStoreModified(const TTextStore& store);
  // Writes the store's text to path atomically, then marks it not modified.
  static void WriteStore(const TTextStore& store, const QString& path);

  // Writes bytes to path atomically (fileio::WriteFileAtomically); throws
  // std::runtime_error "Cannot create file "<path>". <the system's reason>".
  static void WriteFileAtomically(const QString& path, const QByteArray& bytes);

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

  // ---- offsets and geometry ------------------------------------------------
  int CharLength() const;
  int CharFromByte(int bytePos) const;
  int ByteFromChar(int offset) const;  // clamped to the text
  int LineCount() const;
  int LineFromChar(int offset) const;  // EM_LINEFROMCHAR
  // Offset of a line's first character; a line past the last gives the
  // length of the text, a negative one 0 (EM_LINEINDEX).
  int LineIndex(int line) const;
  // Top-left pixel of the character at offset (the top of its line), in the
  // widget's coordinates (EM_POSFROMCHAR).
  QPoint PosFromChar(int offset) const;
  // The character under a point in widget coordinates, or -1.
  int CharFromPoint(const QPoint& point) const;
  int LineHeight() const;
  // Text between two offsets, line breaks as "\n".
  QString TextRange(int from, int to) const;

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

  // ---- breakpoints ------------------------------------------------------------
  // Adds a breakpoint on a 0-based line; returns its id, or -1 when the line
  // does not exist or already has one.
  int AddBreakpoint(int line, bool enabled, int userData);
  bool RemoveBreakpoint(int id);
  int FindBreakpoint(int line) const;  // id or -1
  int BreakpointLine(int id) const;    // -1 when gone
  void SetBreakpointEnabled(int id, bool enabled);
  QList<TBreakpoint> Breakpoints() const;  // in the order they were added
  void ClearBreakpoints();

  // ---- execution point --------------------------------------------------------
  void SetExecutionLine(int line);  // 0-based; one mark at most
  void ClearExecutionLine();
  int ExecutionLine() const;  // -1 when none
  // The mark of a call stack frame being looked at (a caller's line), drawn
  // unlike the execution mark; 0-based, one mark at most.
  void SetFrameLine(int line);
  void ClearFrameLine();
  int FrameLine() const;  // -1 when none
  // Gutter glyph of the execution mark of the current store (default 12):
  //  0 circle  1 rounded box  2 small box  3 full box  4 left bar  5 minus
  //  6 plus  7 down triangle  8 dots  9 bookmark  10 underline
  //  11 circled plus  12 short arrow  13 arrows  14 triangle  15 boxed plus
  // Any other number shows glyph 12.
  void SetExecutionGlyph(int glyph);
  int ExecutionGlyph() const { return executionGlyph_; }

  // ---- bookmarks ------------------------------------------------------------
  void ToggleBookmark(int line);
  bool HasBookmark(int line) const;
  QList<int> BookmarkLines() const;
  void GotoNextBookmark();
  void GotoPreviousBookmark();

  // ---- per-line colours ------------------------------------------------------
  // Background and text colour of a 0-based line; an invalid QColor gives
  // back the editor's default for that part.
  void SetLineColors(int line, const QColor& back, const QColor& fore);
  QColor LineBackColor(int line) const;  // invalid when default
  QColor LineForeColor(int line) const;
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
  // Starts at the caret, or at the selection's end (forward) or start
  // (backward). Forward: the first occurrence that begins at or after the
  // start; backward: the last one that ends at or before it. No wrap-around.
  // Without match case, letters compare by Unicode case folding; with whole
  // words, the characters just before and after must not be letters,
  // digits or "_". A line break in the text matches any line break.
  // Returns the occurrence's offset or -1 (always -1 for an empty text).
  int FindText(const QString& text, bool backward, bool matchCase, bool wholeWord) const;
  // The same, then selects the occurrence and scrolls it into view.
  int FindAndSelect(const QString& text, bool backward, bool matchCase, bool wholeWord);
  // Replaces every occurrence in the whole text as one undo step: the
  // occurrences of the text as it stands, from its start, none overlapping
  // (the inserted texts are not searched). Markers and line colours stay on
  // their lines. Returns the number replaced; the caret then stands after
  // the last one.
  int ReplaceAll(const QString& text, const QString& replacement, bool matchCase, bool wholeWord);

  // ---- editing ------------------------------------------------------------------
  // The library's own slots, as every command that deletes or replaces text,
  // delete through DeleteRange: the library keeps text it does not draw
  // (a long line's hidden text, see "Long lines") from being deleted. A
  // rectangular selection is left to the library.
  void cut() override;
  void paste() override;
  void removeSelectedText() override;
  void replaceSelectedText(const QString& text) override;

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
  // The 0-based index within the line of a 1-based column, at most the
  // line's length.
  int ClampedIndex(int lineIndex, int column) const;
  struct TOffsetCache;

  void ApplyViewSettings();
  void ApplyLexerLook(TKestrinLexer* lexer);
  void HideHiddenTwins();
  bool DeleteSelectedText();
  void DeleteRange(long from, long to, bool chooseCaretX = true);
  void DeleteFromCaret(int command);
  long WordStart(long pos, int direction) const;
  bool IsSpaceClass(long pos) const;
  void ReplacingSelection(const std::function<void(bool deleted)>& command);
  void FollowCaretOnLongLine();
  void DefineMarkers();
  void UpdateGutterWidth();
  void EnsureCharIndex() const;
  int CrlfBefore(int line) const;
  void InvalidateOffsets(int bytePos) const;
  void EnsureStyled(int bytePos) const;
  int KindAtByte(int bytePos) const;
  void RunEditorCommand(int command);

  void HandleModified(int position, int type, int length);
  void AfterDeletion(int position);
  void ScheduleGutterWidth();
  void DropMarkersOfDeletedLines(int position, int length);
  void ClearLineStates(int position, int after);
  void PruneBreakpoints();
  int LineBackSlot(const QColor& color);
  void ClearMarkersAndColors();
  int Search(const QString& text, bool backward, bool matchCase, bool wholeWord, int* length) const;
  int SearchFrom(const QString& needle, int start, bool backward, bool matchCase, bool wholeWord) const;
  int CharBoundary(int bytePos) const;
  QString TextOfBytes(int from, int to) const;

  QKeyCombination KeyOf(const QKeyEvent& e) const;
  bool Claims(const QKeyEvent& e) const;

  QString documentName_;
  TEditorSettings settings_;
  std::unique_ptr<TKestrinLexer> parsers_[2];
  int activeParser_ = 0;
  QVector<TBreakpointData> breakpoints_;
  int executionGlyph_ = kDefaultExecutionGlyph;
  QColor lineBackColors_[mkLineBackCount];
  QString hintText_;
  bool showHint_ = false;
  bool hasPendingKey_ = false;
  QKeyCombination pendingKey_;
  std::unique_ptr<TOffsetCache> offsets_;
  bool gutterWidthDue_ = false;  // an edit may have changed the line count
  // A large insertion came in hidden (FollowCaretOnLongLine), so the library
  // scrolled to the caret by widths that styling changes.
  bool insertedHidden_ = false;
};
