// One open text: its bytes, undo history, line ends, breakpoints, execution
// and frame marks, bookmarks and line colours, and what is found and
// replaced in it. The editor control (SyntaxMemo.h) shows one document at a
// time and keeps only caret, selection, keys and paint; a document that no
// editor shows keeps all of this, so a file switch hands the document over
// whole and copies nothing.
//
// The editor library. Scintilla works on a document only through an editor
// that holds it: the editor showing the document while it is shown, or else
// one hidden reader that the documents not shown share (a document steps
// into it for each call and out of it before an editor shows it). No text
// is copied for either.
//
// Offsets. Every offset called a character offset is 0-based, a line break
// counts one character whatever its bytes ("\n", "\r\n" or "\r"), and a
// character is a UTF-16 code unit (the unit of QString). Byte positions are
// Scintilla's own (bytes of UTF-8); CharFromByte and ByteFromChar convert.
// Conversions use Scintilla's UTF-16 line index plus a cache of the number
// of CRLF line ends before each line, kept valid up to the first line an
// edit touched, so a conversion costs a few Scintilla calls and the length
// of one line. Texts given out write every line break as one "\n"; texts
// taken in may use any line breaks and are inserted with the document's own.
// Lines are 0-based.
//
// Markers. Breakpoints (marker 1 enabled, 2 disabled), the execution point
// (3), bookmarks (4), the call stack frame shown (5) and the line backgrounds
// (8..15) are Scintilla markers, line text colours an indicator (9). Markers
// follow the line they were put on: text inserted at the very start of their
// line pushes them down with it, and a marker whose line is deleted
// disappears (Scintilla would merge it into the line above). A line is
// deleted when a deletion takes its first character and goes on past its
// end, or takes the line break before it so that its text joins the line
// above; emptying a line's text does not delete the line.
//
// Changes. Every insertion and deletion is reported once to the listeners
// (AddChangeListener), as a TTextChange: mostly just before it is made, from
// the library's notice before the edit, since its notice after costs a count
// of every character before the edit (see SyntaxMemo.h, "Edit notices").
// The notice after is taken only where the work needs the edit made: a
// deletion that joins lines while the document has breakpoints (they are
// merged there) and every deletion while an assistive technology listens.
// An insertion of more than kLongLineBytes comes in hidden (LongLines.h)
// until it is styled.
//
// Search and Replace All read the text where it stands, a chunk at a time,
// so finding the next occurrence costs the distance to it.
#pragma once

#include "FileIO.h"
#include "LexCheckpoints.h"
#include "SearchPattern.h"

#include <Qsci/qscidocument.h>
#include <Qsci/qsciscintilla.h>

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// Side data of one breakpoint marker (Scintilla keeps only the marker).
struct TBreakpointData {
  int Id = -1;      // the breakpoint's identity
  int Handle = -1;  // its Scintilla marker (changes when the marker is re-made)
  bool Enabled = true;
  int Data = 0;
  friend bool operator==(const TBreakpointData&, const TBreakpointData&) = default;
};

struct TBreakpoint {
  int Id = -1;    // stays the same while the breakpoint lives
  int Line = -1;  // current 0-based line
  bool Enabled = true;
  int Data = 0;
};

// An insertion or deletion, in bytes: Removed bytes from Position are
// deleted, or Inserted bytes come in there. Before: reported before the
// edit is made (the text is still as it was); otherwise just after it.
struct TTextChange {
  long Position = 0;
  long Removed = 0;
  long Inserted = 0;
  bool Before = true;
};

// What Replace All did: how many occurrences, and the byte just after the
// last replacement (-1 when none).
struct TReplaced {
  int Count = 0;
  long End = -1;
};

// Character offsets [From, To).
struct TCharRange {
  int From = 0;
  int To = 0;
  friend bool operator==(const TCharRange&, const TCharRange&) = default;
};

// An occurrence FindPattern found: its character offset and length (Offset
// -1: none) and, for a regular expression, its groups for the replacement.
struct TFoundText {
  int Offset = -1;
  int Length = 0;
  QRegularExpressionMatch Match;
  bool Found() const { return Offset >= 0; }
};

class TEditorDocument {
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
  static constexpr int kSearchScopeIndicator = 10;
  static constexpr int kDefaultExecutionGlyph = 12;

  // An empty text; Unix line ends.
  TEditorDocument();
  ~TEditorDocument();
  TEditorDocument(const TEditorDocument&) = delete;
  TEditorDocument& operator=(const TEditorDocument&) = delete;

  // ---- text and files -----------------------------------------------------
  // Loads a file (not modified afterwards, undo history empty, line ends as
  // the file has them, no markers), every byte as it is: NULs and text that
  // is not UTF-8 come back unchanged on save. Only a regular file of at most
  // sizeLimit bytes is read. Throws std::runtime_error "File '%s' cannot be
  // opened for reading" (with ": larger than N MB" for a file over the limit).
  void LoadFromFile(const QString& path, qint64 sizeLimit = fileio::kNoLimit);
  // Saves atomically (fileio::WriteFile, links as options say); the
  // document is then not modified. Gives what the name leads to after the
  // write. Throws std::runtime_error "Cannot create file "<path>". <the
  // system's reason>" (the document stays modified).
  fileio::FileIdentity SaveToFile(const QString& path, const fileio::WriteOptions& options = {});
  bool IsModified() const;
  // Empties the text, the undo history and the markers; not modified.
  void Reset();
  // Empties the text; markers go with it (an undoable edit).
  void ClearText();
  QsciScintilla::EolMode EolMode() const;
  void SetEolMode(QsciScintilla::EolMode mode);
  // The text's bytes as stored (line breaks as they are).
  QByteArray Bytes(long from, long to) const;

  // ---- edits ----------------------------------------------------------------
  // The one deletion: the bytes [from, to), whatever their styles (the
  // library's own commands keep hidden text, LongLines.h). Undoes together
  // with the single characters deleted next to it, as the library's do.
  void Remove(long from, long to);
  // Inserts bytes at a byte position.
  void Insert(long at, const QByteArray& bytes);
  // A text's line breaks as this document writes them.
  QByteArray WithLineEnds(const QString& text) const;
  // Calls listener with every change from now on; returns its number for
  // RemoveChangeListener.
  int AddChangeListener(std::function<void(const TTextChange&)> listener);
  void RemoveChangeListener(int number);

  // ---- offsets --------------------------------------------------------------
  int CharLength() const;
  int CharFromByte(int bytePos) const;
  int ByteFromChar(int offset) const;  // clamped to the text
  int ByteLength() const;
  int LineCount() const;
  int LineFromChar(int offset) const;
  // Offset of a line's first character; a line past the last gives the
  // length of the text, a negative one 0.
  int LineIndex(int line) const;
  // Characters (Unicode code points: the bytes that do not continue a
  // UTF-8 sequence) in the bytes [from, to), read where they stand.
  int CharactersBetween(long from, long to) const;
  // Text between two character offsets, line breaks as "\n".
  QString TextRange(int from, int to) const;
  // Text of the bytes [from, to), both at character boundaries.
  QString TextOfBytes(int from, int to) const;

  // ---- breakpoints --------------------------------------------------------------
  // Adds a breakpoint on a line; returns its id, or -1 when the line does
  // not exist or already has one.
  int AddBreakpoint(int line, bool enabled, int userData);
  bool RemoveBreakpoint(int id);
  int FindBreakpoint(int line) const;  // id or -1
  int BreakpointLine(int id) const;    // -1 when gone
  void SetBreakpointEnabled(int id, bool enabled);
  QList<TBreakpoint> Breakpoints() const;  // in the order they were added
  void ClearBreakpoints();

  // ---- execution point and frame ---------------------------------------------------
  void SetExecutionLine(int line);  // one mark at most
  void ClearExecutionLine();
  int ExecutionLine() const;  // -1 when none
  // The mark of a call stack frame being looked at (a caller's line), drawn
  // unlike the execution mark; one mark at most.
  void SetFrameLine(int line);
  void ClearFrameLine();
  int FrameLine() const;  // -1 when none
  // The execution mark's gutter glyph (numbers in SyntaxMemo.h); the editor
  // showing the document draws it.
  int ExecutionGlyph() const { return executionGlyph_; }
  void SetExecutionGlyph(int glyph) { executionGlyph_ = glyph; }

  // ---- bookmarks --------------------------------------------------------------------
  void ToggleBookmark(int line);
  bool HasBookmark(int line) const;
  QList<int> BookmarkLines() const;
  // The first bookmarked line from `line` on (forward) or at or before it
  // (backward); -1 when none.
  int NextBookmark(int line) const;
  int PreviousBookmark(int line) const;

  // ---- per-line colours --------------------------------------------------------------
  // Background and text colour of a line; an invalid QColor gives back the
  // editor's default for that part.
  void SetLineColors(int line, const QColor& back, const QColor& fore);
  QColor LineBackColor(int line) const;  // invalid when default
  QColor LineForeColor(int line) const;
  // The colour of each line background marker (invalid: unused).
  const QColor& LineBackSlotColor(int slot) const { return lineBackColors_[slot]; }

  // ---- search ------------------------------------------------------------------------
  // From character offset `start`. Forward: the first occurrence that
  // begins at or after it; backward: the last one that ends at or before it.
  // No wrap-around. Without match case, letters compare by Unicode case
  // folding; with whole words, the characters just before and after must
  // not be letters, digits or "_". A line break in the text matches any line
  // break. Returns the occurrence's offset and its length in characters, or
  // -1 (always -1 for an empty text).
  int Find(const QString& text, int start, bool backward, bool matchCase, bool wholeWord,
           int* length = nullptr) const;
  // Replaces every occurrence in the whole text as one undo step: the
  // occurrences of the text as it stands, from its start, none overlapping
  // (the inserted texts are not searched). Markers and line colours stay on
  // their lines.
  TReplaced ReplaceAll(const QString& text, const QString& replacement, bool matchCase, bool wholeWord);

  // ---- patterns and the search scope ---------------------------------------------------
  // The search scope: the text a search in the selection keeps to, marked
  // in the document (an indicator) so that it follows the edits inside and
  // before it. None when it is empty or was never set.
  void SetSearchScope(TCharRange range);
  void ClearSearchScope();
  std::optional<TCharRange> SearchScope() const;
  // The pattern (SearchPattern.h) from character offset `start` within a
  // range (the whole text when none), as Find goes: forward the first
  // occurrence that begins at or after the start, backward the last one
  // that ends at or before it. An occurrence lies wholly inside the range; a
  // regular expression's empty matches are passed over. A plain pattern is
  // Find's search; a regular expression reads the text from the start of
  // the start's line a chunk at a time, growing the chunk while a match may
  // reach beyond it, so finding costs the distance to the occurrence.
  TFoundText FindPattern(const TSearchPattern& pattern, int start, bool backward,
                         std::optional<TCharRange> within = std::nullopt) const;
  // Replaces every occurrence within the range (the whole text when none)
  // as one undo step, as ReplaceAll does; a regular expression's
  // replacement takes its groups, and its empty matches are replaced too
  // ("^" puts the replacement before each line). With accept, only the
  // occurrences (character offset, length) it accepts are replaced.
  TReplaced ReplacePattern(const TSearchPattern& pattern, const QString& replacement,
                           std::optional<TCharRange> within = std::nullopt,
                           const std::function<bool(int offset, int length)>& accept = {});

  // ---- folding ---------------------------------------------------------------------------
  // The first lines of the blocks folded when the document left its editor
  // (SyntaxMemo.h); the editor folds them again when it shows it.
  const QList<int>& FoldedLines() const { return foldedLines_; }
  void SetFoldedLines(QList<int> lines) { foldedLines_ = std::move(lines); }

  // ---- the parser whose styles the document holds --------------------------------------
  int Parser() const { return parser_; }
  void SetParser(int parser) {
    if (parser != parser_) lexCheckpoints_.Clear();
    parser_ = parser;
  }
  // Its states inside long lines (LexCheckpoints.h).
  TLexCheckpoints& LexCheckpoints() { return lexCheckpoints_; }

  // ---- for the editor that shows the document -------------------------------------------
  // The editor now showing the document, or none. ShownIn leaves the hidden
  // reader first, so that edits reach no other editor.
  void ShownIn(QsciScintilla* editor);
  void NotShown();
  const QsciDocument& LibraryDocument() const { return document_; }
  // The library's notice of a modification (its SCN_MODIFIED arguments);
  // the editor's notice mask says which come (see "Changes").
  void HandleModified(int position, int type, int length);
  // The notices the editor asks the library for when none is pending.
  static long EditNotices();

 private:
  QsciScintillaBase& Library() const;
  template <typename... A>
  long Send(unsigned message, A... args) const {
    return Library().SendScintilla(message, args...);
  }
  bool InReader() const;
  void LeaveReader() const;
  void EnsureCharIndex() const;
  int CrlfBefore(int line) const;
  void InvalidateOffsets(int bytePos) const;
  void Notify(const TTextChange& change);
  void AfterDeletion(int position, int length);
  void DropMarkersOfDeletedLines(int position, int length);
  void ClearLineStates(int position, int after);
  void PruneBreakpoints();
  int LineBackSlot(const QColor& color);
  void ClearMarkersAndColors();
  int SearchFrom(const QString& needle, int start, bool backward, bool matchCase, bool wholeWord) const;
  int CharBoundary(int bytePos) const;
  // One byte range of the text as it stands and the bytes it becomes.
  struct TRangeEdit {
    long Start, End;
    QByteArray Bytes;
  };
  // Makes the edits (sorted, none overlapping) as one undo step; runs on
  // lines without markers or line colours become one edit each.
  TReplaced ReplaceRanges(std::vector<TRangeEdit> edits);
  TFoundText FindExpression(const QRegularExpression& expression, int start, bool backward,
                            TCharRange within) const;
  std::string_view TextInPlace() const;
  struct TByteRange {
    long Start, End;
  };
  TReplaced ReplaceInLines(const std::vector<TByteRange>& matches, const QByteArray& with);

  QsciDocument document_;
  QPointer<QsciScintillaBase> shownIn_;
  mutable std::optional<bool> parkedModified_;  // IsModified while not shown, until the next call
  mutable void* pointer_ = nullptr;             // Scintilla's document, once an editor has held it
  QsciScintilla::EolMode eolMode_ = QsciScintilla::EolUnix;  // while not shown
  QVector<TBreakpointData> breakpoints_;
  int executionGlyph_ = kDefaultExecutionGlyph;
  int parser_ = 0;
  QList<int> foldedLines_;
  TLexCheckpoints lexCheckpoints_;
  QColor lineBackColors_[mkLineBackCount];
  mutable std::vector<int> crlfBefore_{0};  // CRLF line ends before each line, valid for the first lines
  std::vector<std::pair<int, std::function<void(const TTextChange&)>>> listeners_;
  int nextListener_ = 1;
};
