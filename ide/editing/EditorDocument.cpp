#include "EditorDocument.h"

#include "LongLines.h"

#include "Lexers.h"
#include "TextFinder.h"

#include <QAccessible>
#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace {

using Sci = QsciScintillaBase;

// The hidden editor through which documents that no editor shows are read
// and marked. It must go before the application does, not with the
// statics at exit.
QsciScintilla& Reader() {
  static QPointer<QsciScintilla> reader;
  if (!reader) {
    reader = new QsciScintilla;
    reader->setUtf8(true);
    qAddPostRoutine([] { delete reader.data(); });
  }
  return *reader;
}

// The line ends of a text read a chunk at a time: those of its first line
// break ("\r\n", "\r" or "\n"); Unix without one.
class TLineEndDetector {
 public:
  void Take(const char* bytes, qint64 size) {
    for (qint64 i = 0; i < size && !known_; ++i) {
      if (pendingCr_) {
        mode_ = bytes[i] == '\n' ? QsciScintilla::EolWindows : QsciScintilla::EolMac;
        known_ = true;
      } else if (bytes[i] == '\n') {
        known_ = true;
      } else if (bytes[i] == '\r') {
        pendingCr_ = true;
      }
    }
  }
  QsciScintilla::EolMode Mode() const { return pendingCr_ && !known_ ? QsciScintilla::EolMac : mode_; }

 private:
  QsciScintilla::EolMode mode_ = QsciScintilla::EolUnix;
  bool pendingCr_ = false;
  bool known_ = false;
};

constexpr int kUtf16 = Sci::SC_LINECHARACTERINDEX_UTF16;
constexpr int kLineBackMask = ((1 << TEditorDocument::mkLineBackCount) - 1)
                              << TEditorDocument::mkLineBackFirst;
constexpr int kBreakpointMask =
    (1 << TEditorDocument::mkBreakpoint) | (1 << TEditorDocument::mkBreakpointDisabled);
constexpr int kAllMarkersMask = kBreakpointMask | (1 << TEditorDocument::mkExecution) |
                                (1 << TEditorDocument::mkBookmark) | (1 << TEditorDocument::mkFrame) |
                                kLineBackMask;

// The modification notices taken when none after an edit is pending (see
// the header's "Changes"): all but those after an insertion or a deletion.
// A notice is given when any of its flags is asked for, so the flags that
// come only with those notices are left out as well.
constexpr long kEditNotices =
    Sci::SC_MODEVENTMASKALL &
    ~long(Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT | Sci::SC_PERFORMED_USER | Sci::SC_PERFORMED_UNDO |
          Sci::SC_PERFORMED_REDO | Sci::SC_MULTISTEPUNDOREDO | Sci::SC_LASTSTEPINUNDOREDO |
          Sci::SC_MULTILINEUNDOREDO | Sci::SC_STARTACTION);

int ScintillaColor(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

QColor ColorOfValue(int value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

QString OneCharLineBreaks(QString text) {
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return text;
}

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c.isMark() || c.isSurrogate(); }

// The text is searched where it stands, a chunk at a time: each chunk is
// read with enough bytes beyond its end for an occurrence that starts (or,
// going backward, ends) inside it and the character after (before) that, so
// a search costs the distance to the occurrence, not the rest of the text.
// Chunks grow from the first to the largest size, so a near occurrence costs
// little and a far one few reads.
constexpr int kFirstSearchChunk = 1 << 10;  // bytes
constexpr int kSearchChunk = 1 << 16;

bool IsUtf8Continuation(char c) { return (uchar(c) & 0xC0) == 0x80; }

}  // namespace

TEditorDocument::TEditorDocument() = default;

// QScintilla frees a document that no editor shows through a live editor,
// and crashes when there is none: the reader is one.
TEditorDocument::~TEditorDocument() {
  if (!QCoreApplication::instance()) {
    // No editor can exist any more to release it through: let it leak.
    new QsciDocument(document_);
    return;
  }
  // Shown, the editor releases it; never shown, there is nothing to release.
  if (shownIn_ || !pointer_) return;
  LeaveReader();
}

QsciScintillaBase& TEditorDocument::Library() const {
  // Any call may change the text: the modified state kept while the
  // document is not shown is read again after it.
  parkedModified_.reset();
  if (shownIn_) return *shownIn_;
  QsciScintilla& reader = Reader();
  if (!InReader()) {
    reader.setDocument(document_);
    pointer_ = reader.SendScintillaPtrResult(Sci::SCI_GETDOCPOINTER);
    reader.SendScintilla(Sci::SCI_SETEOLMODE, long(eolMode_));
  }
  return reader;
}

// Creates the reader when there is none, so that a live editor is there.
bool TEditorDocument::InReader() const {
  return pointer_ && Reader().SendScintillaPtrResult(Sci::SCI_GETDOCPOINTER) == pointer_;
}

void TEditorDocument::LeaveReader() const {
  if (InReader()) Reader().setDocument(QsciDocument());
}

void TEditorDocument::ShownIn(QsciScintilla* editor) {
  LeaveReader();
  parkedModified_.reset();
  shownIn_ = editor;
  editor->setDocument(document_);
  pointer_ = editor->SendScintillaPtrResult(Sci::SCI_GETDOCPOINTER);
  // Showing a document takes the line-end mode of the one shown before.
  editor->SendScintilla(Sci::SCI_SETEOLMODE, long(eolMode_));
  editor->SendScintilla(Sci::SCI_SETMODEVENTMASK, kEditNotices);
  crlfBefore_.assign(1, 0);
  PruneBreakpoints();
}

// The line-end mode is the library's, which the next document shown takes
// over: it is kept here while no editor shows the document.
void TEditorDocument::NotShown() {
  if (shownIn_) eolMode_ = QsciScintilla::EolMode(shownIn_->SendScintilla(Sci::SCI_GETEOLMODE));
  shownIn_ = nullptr;
}

QsciScintilla::EolMode TEditorDocument::EolMode() const {
  return QsciScintilla::EolMode(Send(Sci::SCI_GETEOLMODE));
}

long TEditorDocument::EditNotices() { return kEditNotices; }

// ---- text and files ----------------------------------------------------------

// The file goes straight into the library's buffer, a chunk at a time, with
// room made for all of it first and no undo history kept: the text is held
// once (and its styles once beside it), never also in a copy.
void TEditorDocument::LoadFromFile(const QString& path, qint64 sizeLimit) {
  bool emptied = false;
  TLineEndDetector lineEnds;
  // No notice of each chunk: the library would answer each with a count of
  // the characters before it (see "Changes"). The listeners hear of the
  // new text once, when it is in.
  const long mask = Send(Sci::SCI_GETMODEVENTMASK);
  const auto intoLibrary = [&](const std::function<void()>& step) {
    try {
      step();
    } catch (const std::bad_alloc&) {
      throw std::runtime_error("not enough memory");
    }
  };
  const fileio::ReadResult file = fileio::ReadRegularFileInChunks(
      path, sizeLimit,
      [&](qint64 size) {
        ClearMarkersAndColors();
        lexCheckpoints_.Clear();
        Notify({0, ByteLength(), 0, true});
        Send(Sci::SCI_SETMODEVENTMASK, 0L);
        Send(Sci::SCI_SETUNDOCOLLECTION, 0L);
        Send(Sci::SCI_CLEARALL);
        InvalidateOffsets(0);
        emptied = true;
        // With room to spare: a full buffer is moved whole to a larger one
        // at the first edit or search.
        intoLibrary([&] { Send(Sci::SCI_ALLOCATE, long(size + (1 << 16))); });
      },
      [&](const char* bytes, qint64 size) {
        lineEnds.Take(bytes, size);
        // By length, not as a C string: every byte comes in, NULs and bytes
        // that are not UTF-8 included, and comes back out unchanged on save.
        intoLibrary([&] { Send(Sci::SCI_APPENDTEXT, uintptr_t(size), bytes); });
      });
  Send(Sci::SCI_SETUNDOCOLLECTION, 1L);
  Send(Sci::SCI_SETMODEVENTMASK, mask);
  if (emptied) Notify({0, 0, ByteLength(), true});
  if (!file.Ok()) {
    // Stopped part of the way: what came in goes again.
    if (emptied) Reset();
    QString message = QStringLiteral("File '%1' cannot be opened for reading").arg(path);
    if (file.TooLarge || emptied) message += QStringLiteral(": ") + file.Error;
    throw std::runtime_error(message.toStdString());
  }
  SetEolMode(lineEnds.Mode());
  Send(Sci::SCI_EMPTYUNDOBUFFER);
  Send(Sci::SCI_SETSAVEPOINT);
  // Character offsets need the library's index of each line's characters:
  // made here, with the file, rather than at the first search, hover or
  // jump, which would stall on a large file.
  EnsureCharIndex();
}

fileio::FileIdentity TEditorDocument::SaveToFile(const QString& path, const fileio::WriteOptions& options) {
  const fileio::WriteResult result = fileio::WriteFile(path, Bytes(0, ByteLength()), options);
  if (!result.Ok())
    throw std::runtime_error(
        QStringLiteral("Cannot create file \"%1\". %2").arg(path, result.Error).toStdString());
  Send(Sci::SCI_SETSAVEPOINT);
  return result.Written;
}

// A document not shown changes only through Library(), so its state is kept
// between calls: asking every open file (a window title, Save all) would
// otherwise step each one into the reader, a cost of the number of files
// per question.
bool TEditorDocument::IsModified() const {
  if (!shownIn_ && parkedModified_) return *parkedModified_;
  const bool modified = Send(Sci::SCI_GETMODIFY) != 0;
  if (!shownIn_) parkedModified_ = modified;
  return modified;
}

void TEditorDocument::Reset() {
  ClearText();
  Send(Sci::SCI_EMPTYUNDOBUFFER);
  Send(Sci::SCI_SETSAVEPOINT);
}

void TEditorDocument::ClearText() {
  ClearMarkersAndColors();
  lexCheckpoints_.Clear();
  Send(Sci::SCI_CLEARALL);
}

void TEditorDocument::SetEolMode(QsciScintilla::EolMode mode) {
  eolMode_ = mode;
  Send(Sci::SCI_SETEOLMODE, long(mode));
}

QByteArray TEditorDocument::Bytes(long from, long to) const {
  from = std::max(0L, from);
  to = std::min<long>(to, ByteLength());
  if (to <= from) return QByteArray();
  QByteArray result(to - from, Qt::Uninitialized);
  Send(Sci::SCI_GETTEXTRANGE, from, to, result.data());
  return result;
}

QByteArray TEditorDocument::WithLineEnds(const QString& text) const {
  QString t = text;
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  const QsciScintilla::EolMode mode = EolMode();
  if (mode == QsciScintilla::EolWindows)
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  else if (mode == QsciScintilla::EolMac)
    t.replace(QLatin1Char('\n'), QLatin1Char('\r'));
  return t.toUtf8();
}

// ---- edits ----------------------------------------------------------------------

// Edits of a document no editor shows reach no HandleModified.
void TEditorDocument::Remove(long from, long to) {
  if (to <= from) return;
  if (!shownIn_) lexCheckpoints_.Edited(from, to - from, 0);
  Send(Sci::SCI_DELETERANGE, from, to - from);
}

void TEditorDocument::Insert(long at, const QByteArray& bytes) {
  if (bytes.isEmpty()) return;
  if (!shownIn_) lexCheckpoints_.Edited(at, 0, bytes.size());
  Send(Sci::SCI_SETTARGETRANGE, at, at);
  Send(Sci::SCI_REPLACETARGET, long(bytes.size()), bytes.constData());
}

int TEditorDocument::AddChangeListener(std::function<void(const TTextChange&)> listener) {
  listeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void TEditorDocument::RemoveChangeListener(int number) {
  std::erase_if(listeners_, [number](const auto& entry) { return entry.first == number; });
}

void TEditorDocument::Notify(const TTextChange& change) {
  for (const auto& entry : listeners_) entry.second(change);
}

// Notices before an edit do the work of those after it (see the header);
// the one notice after an edit that comes is a deletion's that joins lines
// of a document with breakpoints, or any while an assistive technology
// listens, and a large insertion's, which comes in hidden.
void TEditorDocument::HandleModified(int position, int type, int length) {
  if (type & Sci::SC_MOD_BEFOREINSERT) {
    lexCheckpoints_.Edited(position, 0, length);
    InvalidateOffsets(position);
    ClearLineStates(position, 1);
    // Hidden until styled; an assistive technology listening hears of the
    // insertion from the library, whatever it costs.
    if ((length > kLongLineBytes && parser_ != 0) || QAccessible::isActive())
      Send(Sci::SCI_SETMODEVENTMASK, kEditNotices | Sci::SC_MOD_INSERTTEXT);
    Notify({position, 0, length, true});
  }
  if (type & Sci::SC_MOD_BEFOREDELETE) {
    lexCheckpoints_.Edited(position, length, 0);
    DropMarkersOfDeletedLines(position, length);
    InvalidateOffsets(position);
    const bool joinsLines = Send(Sci::SCI_LINEFROMPOSITION, long(position)) !=
                            Send(Sci::SCI_LINEFROMPOSITION, long(position) + length);
    if ((joinsLines && !breakpoints_.isEmpty()) || QAccessible::isActive()) {
      Send(Sci::SCI_SETMODEVENTMASK, kEditNotices | Sci::SC_MOD_DELETETEXT);
    } else {
      ClearLineStates(position, 0);
      Notify({position, length, 0, true});
    }
  }
  // Only when asked for above; the library emits textChanged itself.
  if (type & Sci::SC_MOD_INSERTTEXT) {
    Send(Sci::SCI_SETMODEVENTMASK, kEditNotices);
    if (length > kLongLineBytes && parser_ != 0) {
      const long styled = Send(Sci::SCI_GETENDSTYLED);
      Send(Sci::SCI_STARTSTYLING, long(position));
      Send(Sci::SCI_SETSTYLING, long(length), long(kHiddenStyleOffset) + lsDefault);
      Send(Sci::SCI_STARTSTYLING, std::min<long>(styled, position));
    }
  }
  if (type & Sci::SC_MOD_DELETETEXT) AfterDeletion(position, length);
}

void TEditorDocument::AfterDeletion(int position, int length) {
  Send(Sci::SCI_SETMODEVENTMASK, kEditNotices);
  ClearLineStates(position, 0);
  PruneBreakpoints();
  Notify({position, length, 0, false});
}

// ---- offsets -------------------------------------------------------------------------

int TEditorDocument::ByteLength() const { return int(Send(Sci::SCI_GETLENGTH)); }

void TEditorDocument::EnsureCharIndex() const {
  if (!(Send(Sci::SCI_GETLINECHARACTERINDEX) & kUtf16)) Send(Sci::SCI_ALLOCATELINECHARACTERINDEX, kUtf16);
}

// Filled on from the lines known by a search for "\r" in the bytes where
// they stand (a text of "\n" line ends has none), so the first offset near
// the end of a large text costs a scan of its bytes, not two messages a line.
int TEditorDocument::CrlfBefore(int line) const {
  const int lineCount = int(Send(Sci::SCI_GETLINECOUNT));
  line = std::clamp(line, 0, lineCount);
  std::vector<int>& v = crlfBefore_;
  if (int(v.size()) > line) return v[line];
  const long from = Send(Sci::SCI_POSITIONFROMLINE, long(v.size()) - 1);
  const long to = line < lineCount ? Send(Sci::SCI_POSITIONFROMLINE, long(line)) : long(ByteLength());
  int count = v.back();
  if (to > from) {
    const auto* bytes = reinterpret_cast<const char*>(Send(Sci::SCI_GETRANGEPOINTER, from, to - from));
    for (const char* p = bytes;
         p && (p = static_cast<const char*>(std::memchr(p, '\r', size_t(bytes + (to - from) - p)))); ++p) {
      const long at = from + long(p - bytes);
      if (char(Send(Sci::SCI_GETCHARAT, at + 1)) != '\n') continue;
      // A CRLF ends its line: it counts for the lines after that one.
      v.resize(size_t(Send(Sci::SCI_LINEFROMPOSITION, at)) + 1, count);
      ++count;
    }
  }
  v.resize(size_t(line) + 1, count);
  return v[line];
}

void TEditorDocument::InvalidateOffsets(int bytePos) const {
  const int line = int(Send(Sci::SCI_LINEFROMPOSITION, bytePos));
  if (int(crlfBefore_.size()) > line + 1) crlfBefore_.resize(line + 1);
}

int TEditorDocument::LineCount() const { return int(Send(Sci::SCI_GETLINECOUNT)); }

int TEditorDocument::CharLength() const {
  EnsureCharIndex();
  const int last = LineCount() - 1;
  const long start = Send(Sci::SCI_POSITIONFROMLINE, last);
  return int(Send(Sci::SCI_INDEXPOSITIONFROMLINE, last, kUtf16)) - CrlfBefore(last) +
         int(Send(Sci::SCI_COUNTCODEUNITS, start, Send(Sci::SCI_GETLENGTH)));
}

int TEditorDocument::CharFromByte(int bytePos) const {
  EnsureCharIndex();
  const int length = int(Send(Sci::SCI_GETLENGTH));
  bytePos = std::clamp(bytePos, 0, length);
  const int line = int(Send(Sci::SCI_LINEFROMPOSITION, bytePos));
  const long start = Send(Sci::SCI_POSITIONFROMLINE, line);
  const long end = Send(Sci::SCI_GETLINEENDPOSITION, line);
  if (bytePos > end) bytePos = int(end);  // inside a CRLF: the break's one character
  return int(Send(Sci::SCI_INDEXPOSITIONFROMLINE, line, kUtf16)) - CrlfBefore(line) +
         int(Send(Sci::SCI_COUNTCODEUNITS, start, long(bytePos)));
}

int TEditorDocument::ByteFromChar(int offset) const {
  if (offset <= 0) return 0;
  EnsureCharIndex();
  const int lineCount = LineCount();
  auto charStart = [this](int line) {
    return int(Send(Sci::SCI_INDEXPOSITIONFROMLINE, line, kUtf16)) - CrlfBefore(line);
  };
  // The UTF-16 index of offset lies CrlfBefore(its line) further on; walk
  // towards the fixpoint from below.
  int line = int(Send(Sci::SCI_LINEFROMINDEXPOSITION, offset, kUtf16));
  for (;;) {
    const int next = int(Send(Sci::SCI_LINEFROMINDEXPOSITION, offset + CrlfBefore(line), kUtf16));
    if (next <= line) break;
    line = next;
  }
  while (line + 1 < lineCount && charStart(line + 1) <= offset) ++line;

  const long start = Send(Sci::SCI_POSITIONFROMLINE, line);
  const long end = Send(Sci::SCI_GETLINEENDPOSITION, line);
  const int units = offset - charStart(line);
  const int lineUnits = int(Send(Sci::SCI_COUNTCODEUNITS, start, end));
  if (units >= lineUnits)
    return units == lineUnits || line + 1 < lineCount ? int(end) : int(Send(Sci::SCI_GETLENGTH));
  return int(Send(Sci::SCI_POSITIONRELATIVECODEUNITS, start, long(units)));
}

int TEditorDocument::LineFromChar(int offset) const {
  return int(Send(Sci::SCI_LINEFROMPOSITION, ByteFromChar(offset)));
}

int TEditorDocument::LineIndex(int line) const {
  if (line <= 0) return 0;
  if (line >= LineCount()) return CharLength();
  EnsureCharIndex();
  return int(Send(Sci::SCI_INDEXPOSITIONFROMLINE, line, kUtf16)) - CrlfBefore(line);
}

// The range is read in place; a range that ends at the library's gap (the
// last edit, where the caret usually is) moves nothing.
int TEditorDocument::CharactersBetween(long from, long to) const {
  from = std::max(0L, from);
  to = std::min<long>(to, ByteLength());
  if (to <= from) return 0;
  const auto* bytes = reinterpret_cast<const uchar*>(Send(Sci::SCI_GETRANGEPOINTER, from, to - from));
  if (!bytes) return 0;
  long count = 0;
  for (long i = 0; i < to - from; ++i) count += (bytes[i] & 0xC0) != 0x80;
  return int(count);
}

QString TEditorDocument::TextRange(int from, int to) const {
  const int a = ByteFromChar(from);
  const int b = ByteFromChar(to);
  if (b <= a) return QString();
  return OneCharLineBreaks(QString::fromUtf8(Bytes(a, b)));
}

void TEditorDocument::ClearLineStates(int position, int after) {
  const long lines = Send(Sci::SCI_GETMAXLINESTATE);
  if (lines == 0) return;
  const long first = Send(Sci::SCI_LINEFROMPOSITION, long(position));
  for (long line = first; line <= std::min(first + after, lines - 1); ++line)
    Send(Sci::SCI_SETLINESTATE, line, 0L);
}

// Before [position, position + length) is deleted: the markers of the lines
// that the deletion removes go. A line goes when the deletion takes its first
// character and goes on past its end, or when it takes the line break before
// the line so that the line's text joins the line above. A line whose start
// the deletion ends at, after starting at a line start, stays.
void TEditorDocument::DropMarkersOfDeletedLines(int position, int length) {
  const long p = position;
  const long q = position + long(length);
  const int first = int(Send(Sci::SCI_LINEFROMPOSITION, p));
  const int last = int(Send(Sci::SCI_LINEFROMPOSITION, q));
  if (last == first) return;
  auto charAt = [this](long pos) { return char(Send(Sci::SCI_GETCHARAT, pos)); };
  // A deletion that splits a CRLF leaves a line break behind; Scintilla's own
  // bookkeeping is right there.
  if ((p > 0 && charAt(p - 1) == '\r' && charAt(p) == '\n') ||
      (q > 0 && charAt(q - 1) == '\r' && charAt(q) == '\n'))
    return;
  const bool fromLineStart = Send(Sci::SCI_POSITIONFROMLINE, first) == p;
  const bool toLineStart = Send(Sci::SCI_POSITIONFROMLINE, last) == q;
  const int from = fromLineStart ? first : first + 1;
  const int to = fromLineStart && toLineStart ? last - 1 : last;
  for (int line = int(Send(Sci::SCI_MARKERNEXT, from, kAllMarkersMask)); line >= 0 && line <= to;
       line = int(Send(Sci::SCI_MARKERNEXT, line + 1, kAllMarkersMask))) {
    for (int n = 0; n < 32; ++n) {
      if (!(kAllMarkersMask & (1 << n))) continue;
      while (Send(Sci::SCI_MARKERGET, line) & (1 << n)) Send(Sci::SCI_MARKERDELETE, line, n);
    }
  }
}

void TEditorDocument::PruneBreakpoints() {
  QList<int> lines;
  for (int i = 0; i < breakpoints_.size();) {
    const int line = int(Send(Sci::SCI_MARKERLINEFROMHANDLE, breakpoints_[i].Handle));
    if (line < 0 || lines.contains(line)) {
      if (line >= 0) Send(Sci::SCI_MARKERDELETEHANDLE, breakpoints_[i].Handle);
      breakpoints_.removeAt(i);
      continue;
    }
    lines.append(line);
    ++i;
  }
}

void TEditorDocument::ClearMarkersAndColors() {
  Send(Sci::SCI_MARKERDELETEALL, -1);
  breakpoints_.clear();
  Send(Sci::SCI_SETINDICATORCURRENT, kLineForeIndicator);
  Send(Sci::SCI_INDICATORCLEARRANGE, 0L, Send(Sci::SCI_GETLENGTH));
}

int TEditorDocument::AddBreakpoint(int line, bool enabled, int userData) {
  if (line < 0 || line >= LineCount() || FindBreakpoint(line) >= 0) return -1;
  const int handle = int(Send(Sci::SCI_MARKERADD, line, enabled ? mkBreakpoint : mkBreakpointDisabled));
  if (handle < 0) return -1;
  static int nextId = 1;
  const int id = nextId++;
  breakpoints_.append(TBreakpointData{id, handle, enabled, userData});
  return id;
}

bool TEditorDocument::RemoveBreakpoint(int id) {
  for (int i = 0; i < breakpoints_.size(); ++i) {
    if (breakpoints_[i].Id != id) continue;
    Send(Sci::SCI_MARKERDELETEHANDLE, breakpoints_[i].Handle);
    breakpoints_.removeAt(i);
    return true;
  }
  return false;
}

int TEditorDocument::FindBreakpoint(int line) const {
  for (const TBreakpointData& bp : breakpoints_)
    if (Send(Sci::SCI_MARKERLINEFROMHANDLE, bp.Handle) == line) return bp.Id;
  return -1;
}

int TEditorDocument::BreakpointLine(int id) const {
  for (const TBreakpointData& bp : breakpoints_)
    if (bp.Id == id) return int(Send(Sci::SCI_MARKERLINEFROMHANDLE, bp.Handle));
  return -1;
}

void TEditorDocument::SetBreakpointEnabled(int id, bool enabled) {
  for (TBreakpointData& bp : breakpoints_) {
    if (bp.Id != id || bp.Enabled == enabled) continue;
    const long line = Send(Sci::SCI_MARKERLINEFROMHANDLE, bp.Handle);
    if (line < 0) return;
    Send(Sci::SCI_MARKERDELETEHANDLE, bp.Handle);
    bp.Handle = int(Send(Sci::SCI_MARKERADD, line, enabled ? mkBreakpoint : mkBreakpointDisabled));
    bp.Enabled = enabled;
  }
}

QList<TBreakpoint> TEditorDocument::Breakpoints() const {
  QList<TBreakpoint> result;
  for (const TBreakpointData& bp : breakpoints_) {
    const int line = int(Send(Sci::SCI_MARKERLINEFROMHANDLE, bp.Handle));
    if (line >= 0) result.append(TBreakpoint{bp.Id, line, bp.Enabled, bp.Data});
  }
  return result;
}

void TEditorDocument::ClearBreakpoints() {
  Send(Sci::SCI_MARKERDELETEALL, mkBreakpoint);
  Send(Sci::SCI_MARKERDELETEALL, mkBreakpointDisabled);
  breakpoints_.clear();
}

void TEditorDocument::SetExecutionLine(int line) {
  Send(Sci::SCI_MARKERDELETEALL, mkExecution);
  if (line >= 0 && line < LineCount()) Send(Sci::SCI_MARKERADD, line, mkExecution);
}

void TEditorDocument::ClearExecutionLine() { Send(Sci::SCI_MARKERDELETEALL, mkExecution); }

int TEditorDocument::ExecutionLine() const {
  return int(Send(Sci::SCI_MARKERNEXT, 0L, long(1 << mkExecution)));
}

void TEditorDocument::SetFrameLine(int line) {
  Send(Sci::SCI_MARKERDELETEALL, mkFrame);
  if (line >= 0 && line < LineCount()) Send(Sci::SCI_MARKERADD, line, mkFrame);
}

void TEditorDocument::ClearFrameLine() { Send(Sci::SCI_MARKERDELETEALL, mkFrame); }

int TEditorDocument::FrameLine() const { return int(Send(Sci::SCI_MARKERNEXT, 0L, long(1 << mkFrame))); }

void TEditorDocument::ToggleBookmark(int line) {
  if (line < 0 || line >= LineCount()) return;
  if (HasBookmark(line))
    Send(Sci::SCI_MARKERDELETE, line, mkBookmark);
  else
    Send(Sci::SCI_MARKERADD, line, mkBookmark);
}

bool TEditorDocument::HasBookmark(int line) const {
  return line >= 0 && (Send(Sci::SCI_MARKERGET, line) & (1 << mkBookmark));
}

QList<int> TEditorDocument::BookmarkLines() const {
  QList<int> result;
  for (long line = Send(Sci::SCI_MARKERNEXT, 0L, long(1 << mkBookmark)); line >= 0;
       line = Send(Sci::SCI_MARKERNEXT, line + 1, long(1 << mkBookmark)))
    result.append(int(line));
  return result;
}

int TEditorDocument::LineBackSlot(const QColor& color) {
  for (int i = 0; i < mkLineBackCount; ++i)
    if (lineBackColors_[i] == color) return i;
  int slot = 0;
  for (int i = 0; i < mkLineBackCount; ++i) {
    if (!lineBackColors_[i].isValid() || Send(Sci::SCI_MARKERNEXT, 0L, 1L << (mkLineBackFirst + i)) < 0) {
      slot = i;
      break;
    }
  }
  lineBackColors_[slot] = color;
  // Defined in the editor that shows the document (again when it shows it).
  Send(Sci::SCI_MARKERSETBACK, mkLineBackFirst + slot, ScintillaColor(color));
  Send(Sci::SCI_MARKERSETFORE, mkLineBackFirst + slot, ScintillaColor(color));
  return slot;
}

void TEditorDocument::SetLineColors(int line, const QColor& back, const QColor& fore) {
  if (line < 0 || line >= LineCount()) return;
  for (int i = 0; i < mkLineBackCount; ++i)
    while (Send(Sci::SCI_MARKERGET, line) & (1 << (mkLineBackFirst + i)))
      Send(Sci::SCI_MARKERDELETE, line, mkLineBackFirst + i);
  const long start = Send(Sci::SCI_POSITIONFROMLINE, line);
  const long end = Send(Sci::SCI_GETLINEENDPOSITION, line);
  Send(Sci::SCI_SETINDICATORCURRENT, kLineForeIndicator);
  if (end > start) Send(Sci::SCI_INDICATORCLEARRANGE, start, end - start);
  if (back.isValid()) Send(Sci::SCI_MARKERADD, line, mkLineBackFirst + LineBackSlot(back));
  if (fore.isValid() && end > start) {
    Send(Sci::SCI_SETINDICATORVALUE, long(Sci::SC_INDICVALUEBIT | ScintillaColor(fore)));
    Send(Sci::SCI_INDICATORFILLRANGE, start, end - start);
  }
}

QColor TEditorDocument::LineBackColor(int line) const {
  if (line < 0 || line >= LineCount()) return QColor();
  const long mask = Send(Sci::SCI_MARKERGET, line);
  for (int i = 0; i < mkLineBackCount; ++i)
    if (mask & (1 << (mkLineBackFirst + i))) return lineBackColors_[i];
  return QColor();
}

QColor TEditorDocument::LineForeColor(int line) const {
  if (line < 0 || line >= LineCount()) return QColor();
  const long start = Send(Sci::SCI_POSITIONFROMLINE, line);
  if (Send(Sci::SCI_GETLINEENDPOSITION, line) <= start) return QColor();
  if (!(Send(Sci::SCI_INDICATORALLONFOR, start) & (1 << kLineForeIndicator))) return QColor();
  return ColorOfValue(int(Send(Sci::SCI_INDICATORVALUEAT, kLineForeIndicator, start)) &
                      Sci::SC_INDICVALUEMASK);
}

// The text's bytes where the library keeps them, made one block (its gap
// moved to the end); valid until the next edit.
std::string_view TEditorDocument::TextInPlace() const {
  const auto* text = reinterpret_cast<const char*>(Send(Sci::SCI_GETCHARACTERPOINTER));
  return text ? std::string_view(text, size_t(ByteLength())) : std::string_view();
}

// A byte position moved forward onto the start of a character, and past the
// "\n" of a CRLF, so a chunk ending there reads as whole characters.
int TEditorDocument::CharBoundary(int bytePos) const {
  const int length = int(Send(Sci::SCI_GETLENGTH));
  while (bytePos > 0 && bytePos < length && IsUtf8Continuation(char(Send(Sci::SCI_GETCHARAT, bytePos))))
    ++bytePos;
  if (bytePos > 0 && bytePos < length && char(Send(Sci::SCI_GETCHARAT, bytePos - 1)) == '\r' &&
      char(Send(Sci::SCI_GETCHARAT, bytePos)) == '\n')
    ++bytePos;
  return std::min(bytePos, length);
}

// Text of the bytes [from, to), both at character boundaries, as TextRange
// gives it.
QString TEditorDocument::TextOfBytes(int from, int to) const {
  if (to <= from) return QString();
  return OneCharLineBreaks(QString::fromUtf8(Bytes(from, to)));
}

int TEditorDocument::SearchFrom(const QString& needle, int start, bool backward, bool matchCase,
                                bool wholeWord) const {
  const int n = int(needle.size());
  const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
  const int docLength = int(Send(Sci::SCI_GETLENGTH));
  // Bytes an occurrence and one more character can take: three per UTF-16
  // unit at most (a CRLF is two bytes for one unit), four for the character.
  const int reach = 3 * n + 4;
  auto charBefore = [&](int bytePos) {
    if (bytePos <= 0) return QChar(u' ');
    const QString t = TextOfBytes(int(Send(Sci::SCI_POSITIONBEFORE, bytePos)), bytePos);
    return t.isEmpty() ? QChar(u' ') : t.back();
  };
  auto isWord = [&](const QString& hay, int i, QChar outsideBefore) {
    const QChar before = i > 0 ? hay[i - 1] : outsideBefore;
    const int after = i + n;
    const QChar next = after < hay.size() ? hay[after] : QChar(u' ');
    return !IsWordChar(before) && !IsWordChar(next);
  };

  int chunk = kFirstSearchChunk;
  if (!backward) {
    int from = ByteFromChar(start);
    const TTextFinder finder(needle, matchCase, wholeWord);
    if (const long found = finder.Find(TextInPlace(), from); found != TTextFinder::kSearchAsText)
      return found < 0 ? -1 : CharFromByte(int(found));
    int fromChar = CharFromByte(from);
    while (from < docLength) {
      const int chunkEnd = CharBoundary(std::min(docLength, from + chunk));
      chunk = std::min(2 * chunk, kSearchChunk);
      const int readEnd = CharBoundary(std::min(docLength, chunkEnd + reach));
      const QString hay = TextOfBytes(from, readEnd);
      const int chunkChars = CharFromByte(chunkEnd) - fromChar;
      const QChar before = charBefore(from);
      for (int i = int(hay.indexOf(needle, 0, cs)); i >= 0 && i < chunkChars;
           i = int(hay.indexOf(needle, i + 1, cs)))
        if (!wholeWord || isWord(hay, i, before)) return fromChar + i;
      from = chunkEnd;
      fromChar += chunkChars;
    }
    return -1;
  }
  // Backward: the occurrences that end at or before the start, the last
  // first. Each chunk [from, to) is read with the first characters after it
  // (the character after the start for the first chunk, the beginning of the
  // chunk searched before for the others) and takes the occurrences that
  // start inside it.
  chunk = std::max(chunk, 4 * reach);
  int to = ByteFromChar(start);
  int toChar = CharFromByte(to);
  QString tail = TextOfBytes(to, CharBoundary(std::min(docLength, to + 1))).left(1);
  bool first = true;
  while (to > 0) {
    const int from = to > chunk ? CharBoundary(to - chunk) : 0;
    const int fromChar = CharFromByte(from);
    const QString hay = TextOfBytes(from, to) + tail;
    const int regionChars = toChar - fromChar;
    const QChar before = charBefore(from);
    for (int i = first ? regionChars - n : regionChars - 1; i >= 0; --i) {
      i = int(hay.lastIndexOf(needle, i, cs));
      if (i < 0) break;
      if (!wholeWord || isWord(hay, i, before)) return fromChar + i;
    }
    tail = hay.left(n + 1);
    chunk = std::max(std::min(2 * chunk, kSearchChunk), 4 * reach);
    to = from;
    toChar = fromChar;
    first = false;
  }
  return -1;
}

// Every occurrence, found in one pass over the bytes where they stand (as
// text from where the needle needs it, TextFinder.h), then replaced.
//
// Where neither the occurrences nor the replacement hold a line break, no
// line comes or goes: each occurrence is replaced on its own, in one undo
// step, without the library's notice of each edit (which costs a count of
// the characters before it, and the listeners' work per edit); the document
// does once what those notices do, and reports one change over the range.
// Markers and line colours stay on their lines, through undo too.
//
// Otherwise they go through ReplaceRanges.
TReplaced TEditorDocument::ReplaceAll(const QString& text, const QString& replacement, bool matchCase,
                                      bool wholeWord) {
  const QString needle = OneCharLineBreaks(text);
  if (needle.isEmpty()) return {};
  const std::string_view bytes = TextInPlace();
  const TTextFinder finder(needle, matchCase, wholeWord);
  std::vector<TByteRange> matches;
  long at = 0;
  for (long found; (found = finder.Find(bytes, at)) >= 0; at = found + finder.Length())
    matches.push_back({found, found + finder.Length()});
  const bool asText = at < long(bytes.size()) && finder.Find(bytes, at) == TTextFinder::kSearchAsText;
  if (asText) {
    for (int from = CharFromByte(int(at)), found;
         (found = SearchFrom(needle, from, false, matchCase, wholeWord)) >= 0;
         from = found + int(needle.size()))
      matches.push_back({ByteFromChar(found), ByteFromChar(found + int(needle.size()))});
  }
  if (matches.empty()) return {};
  const QByteArray with = WithLineEnds(replacement);
  const bool inLine = !needle.contains(QLatin1Char('\n')) && !with.contains('\n') && !with.contains('\r');
  if (inLine && !QAccessible::isActive()) return ReplaceInLines(matches, with);
  std::vector<TRangeEdit> edits;
  edits.reserve(matches.size());
  for (const TByteRange& m : matches) edits.push_back({m.Start, m.End, with});
  return ReplaceRanges(std::move(edits));
}

TReplaced TEditorDocument::ReplaceInLines(const std::vector<TByteRange>& matches, const QByteArray& with) {
  const long first = matches.front().Start;
  const long last = matches.back().End;
  long growth = 0;
  for (const TByteRange& m : matches) growth += long(with.size()) - (m.End - m.Start);
  Notify({first, last - first, last - first + growth, true});
  InvalidateOffsets(int(first));
  // The lines whose highlighting states go (each edited line and the one
  // after it), counted over the text in place: the occurrences hold no line
  // break, so none is split between them.
  std::vector<long> lines;
  if (Send(Sci::SCI_GETMAXLINESTATE) > 0) {
    const std::string_view bytes = TextInPlace();
    long line = Send(Sci::SCI_LINEFROMPOSITION, first);
    long from = first;
    for (const TByteRange& m : matches) {
      const auto a = bytes.begin() + from, b = bytes.begin() + m.Start;
      line += std::count(a, b, '\n');
      if (const long cr = std::count(a, b, '\r')) {
        long crlf = 0;
        for (auto it = a; it + 1 < b; ++it) crlf += it[0] == '\r' && it[1] == '\n';
        line += cr - crlf;
      }
      if (lines.empty() || lines.back() != line) lines.push_back(line);
      from = m.Start;
    }
  }
  const long mask = Send(Sci::SCI_GETMODEVENTMASK);
  Send(Sci::SCI_SETMODEVENTMASK, 0L);
  for (const long line : lines) {
    Send(Sci::SCI_SETLINESTATE, line, 0L);
    Send(Sci::SCI_SETLINESTATE, line + 1, 0L);
  }
  Send(Sci::SCI_BEGINUNDOACTION);
  // From the last to the first, so the ranges before stay where they are.
  for (auto m = matches.rbegin(); m != matches.rend(); ++m) {
    lexCheckpoints_.Edited(m->Start, m->End - m->Start, with.size());
    Send(Sci::SCI_SETTARGETRANGE, m->Start, m->End);
    Send(Sci::SCI_REPLACETARGET, long(with.size()), with.constData());
  }
  Send(Sci::SCI_ENDUNDOACTION);
  Send(Sci::SCI_SETMODEVENTMASK, mask);
  return TReplaced{int(matches.size()), last + growth};
}

// Every edit costs the editor library a count of the characters before it
// (its accessibility code does that on each change), so the occurrences are
// replaced in as few edits as possible: a run of occurrences on lines
// without markers or line colours is one edit; an occurrence that touches
// such a line is replaced on its own, so the line keeps what it carries
// through the replace and its undo.
TReplaced TEditorDocument::ReplaceRanges(std::vector<TRangeEdit> edits) {
  if (edits.empty()) return {};
  const int count = int(edits.size());
  // Lines that carry markers or a text colour.
  std::vector<long> kept;
  for (long line = Send(Sci::SCI_MARKERNEXT, 0L, long(kAllMarkersMask)); line >= 0;
       line = Send(Sci::SCI_MARKERNEXT, line + 1, long(kAllMarkersMask)))
    kept.push_back(line);
  const long length = Send(Sci::SCI_GETLENGTH);
  for (long pos = 0; pos < length;) {
    const long end = Send(Sci::SCI_INDICATOREND, long(kLineForeIndicator), pos);
    if (end <= pos) break;
    if (Send(Sci::SCI_INDICATORVALUEAT, long(kLineForeIndicator), pos))
      kept.push_back(Send(Sci::SCI_LINEFROMPOSITION, pos));
    pos = end;
  }
  std::sort(kept.begin(), kept.end());
  auto touchesKeptLine = [&](const TRangeEdit& m) {
    if (kept.empty()) return false;
    const long first = Send(Sci::SCI_LINEFROMPOSITION, m.Start);
    const long last = Send(Sci::SCI_LINEFROMPOSITION, m.End);
    auto it = std::lower_bound(kept.begin(), kept.end(), first);
    return it != kept.end() && *it <= last;
  };

  // The end of the last replacement, in the text as it will stand.
  long end = edits.back().Start + long(edits.back().Bytes.size());
  for (auto e = edits.begin(); e + 1 != edits.end(); ++e) end += long(e->Bytes.size()) - (e->End - e->Start);

  std::vector<TRangeEdit> merged;
  bool open = false;
  for (TRangeEdit& m : edits) {
    const bool alone = touchesKeptLine(m);
    if (open && !alone) {
      TRangeEdit& e = merged.back();
      e.Bytes += Bytes(e.End, m.Start);
      e.Bytes += m.Bytes;
      e.End = m.End;
      continue;
    }
    merged.push_back(std::move(m));
    open = !alone;
  }

  Send(Sci::SCI_BEGINUNDOACTION);
  // From the last edit to the first, so the ranges before stay where they are.
  for (auto e = merged.rbegin(); e != merged.rend(); ++e) {
    if (!shownIn_) lexCheckpoints_.Edited(e->Start, e->End - e->Start, e->Bytes.size());
    Send(Sci::SCI_SETTARGETRANGE, e->Start, e->End);
    Send(Sci::SCI_REPLACETARGET, long(e->Bytes.size()), e->Bytes.constData());
  }
  Send(Sci::SCI_ENDUNDOACTION);
  return TReplaced{count, end};
}

int TEditorDocument::NextBookmark(int line) const {
  return int(Send(Sci::SCI_MARKERNEXT, long(line), long(1 << mkBookmark)));
}

int TEditorDocument::PreviousBookmark(int line) const {
  return int(Send(Sci::SCI_MARKERPREVIOUS, long(line), long(1 << mkBookmark)));
}

int TEditorDocument::Find(const QString& text, int start, bool backward, bool matchCase, bool wholeWord,
                          int* length) const {
  const QString needle = OneCharLineBreaks(text);
  if (length) *length = int(needle.size());
  if (needle.isEmpty()) return -1;
  return SearchFrom(needle, start, backward, matchCase, wholeWord);
}

// ---- patterns and the search scope --------------------------------------------------------

void TEditorDocument::SetSearchScope(TCharRange range) {
  ClearSearchScope();
  const int from = ByteFromChar(range.From);
  const int to = ByteFromChar(range.To);
  if (to <= from) return;
  Send(Sci::SCI_SETINDICATORCURRENT, kSearchScopeIndicator);
  Send(Sci::SCI_SETINDICATORVALUE, 1L);
  Send(Sci::SCI_INDICATORFILLRANGE, long(from), long(to - from));
}

void TEditorDocument::ClearSearchScope() {
  Send(Sci::SCI_SETINDICATORCURRENT, kSearchScopeIndicator);
  Send(Sci::SCI_INDICATORCLEARRANGE, 0L, Send(Sci::SCI_GETLENGTH));
}

std::optional<TCharRange> TEditorDocument::SearchScope() const {
  const long length = Send(Sci::SCI_GETLENGTH);
  if (length == 0) return std::nullopt;
  const auto marked = [&](long pos) {
    return Send(Sci::SCI_INDICATORVALUEAT, long(kSearchScopeIndicator), pos);
  };
  const long from = marked(0) ? 0 : Send(Sci::SCI_INDICATOREND, long(kSearchScopeIndicator), 0L);
  if (from >= length || !marked(from)) return std::nullopt;
  const long to = Send(Sci::SCI_INDICATOREND, long(kSearchScopeIndicator), from);
  if (to <= from) return std::nullopt;
  return TCharRange{CharFromByte(int(from)), CharFromByte(int(to))};
}

TFoundText TEditorDocument::FindPattern(const TSearchPattern& pattern, int start, bool backward,
                                        std::optional<TCharRange> within) const {
  const int length = CharLength();
  TCharRange range = within.value_or(TCharRange{0, length});
  range.From = std::clamp(range.From, 0, length);
  range.To = std::clamp(range.To, range.From, length);
  start = std::clamp(start, range.From, range.To);
  if (pattern.Text.isEmpty()) return {};
  if (pattern.Regex) {
    const QRegularExpression expression = PatternExpression(pattern);
    if (!expression.isValid()) return {};
    return FindExpression(expression, start, backward, range);
  }
  TFoundText found;
  found.Offset = Find(pattern.Text, start, backward, pattern.MatchCase, pattern.WholeWord, &found.Length);
  if (found.Offset < range.From || found.Offset + found.Length > range.To) return {};
  return found;
}

TFoundText TEditorDocument::FindExpression(const QRegularExpression& expression, int start, bool backward,
                                           TCharRange within) const {
  // Chunks begin at a line's start, so that ^ and look-behinds see the
  // line; a chunk grows (doubles) while PCRE2 says a match may go on past
  // its end.
  constexpr int kFirstChunk = 1 << 12;  // characters
  constexpr int kLargestChunk = 1 << 16;
  const auto found = [](const QRegularExpressionMatch& m, int base) {
    return TFoundText{base + int(m.capturedStart()), int(m.capturedLength()), m};
  };
  if (!backward) {
    int from = std::max(within.From, LineIndex(LineFromChar(start)));
    int chunk = kFirstChunk;
    while (start < within.To) {
      const int to = std::min(within.To, LineIndex(LineFromChar(std::min(within.To, start + chunk)) + 1));
      const QString subject = TextRange(from, to);
      const bool last = to >= within.To;
      QRegularExpressionMatch m;
      bool grow = false;
      for (qsizetype at = start - from; at <= subject.size();) {
        m = expression.match(
            subject, at,
            last ? QRegularExpression::NormalMatch : QRegularExpression::PartialPreferCompleteMatch);
        if (m.hasPartialMatch()) {
          grow = true;
          break;
        }
        if (!m.hasMatch()) break;
        if (!last && m.capturedEnd() >= subject.size()) {
          grow = true;  // a greedy match may take more of the text
          break;
        }
        if (m.capturedLength() > 0) return found(m, from);
        at = m.capturedStart() + 1;
      }
      if (grow) {
        chunk *= 2;
        continue;
      }
      if (last) return {};
      // Nothing begins before this chunk's end: the next starts there.
      from = start = to;
      chunk = std::min(2 * chunk, kLargestChunk);
    }
    return {};
  }
  // Backward: of the occurrences a forward search finds from a line's start
  // before the start (none overlapping), the last that ends at or before
  // the start. The text is read up to the end of the start's line, so $ and
  // look-aheads see the line.
  const int limit = start;
  const int to = std::min(within.To, LineIndex(LineFromChar(start) + 1));
  int chunk = kFirstChunk;
  for (;;) {
    const int from = std::max(within.From, LineIndex(LineFromChar(std::max(within.From, limit - chunk))));
    const QString subject = TextRange(from, to);
    TFoundText best;
    for (qsizetype at = 0; at <= limit - from;) {
      const QRegularExpressionMatch m = expression.match(subject, at);
      if (!m.hasMatch() || m.capturedStart() > limit - from) break;
      if (m.capturedEnd() <= limit - from && m.capturedLength() > 0) best = found(m, from);
      at = std::max(m.capturedEnd(), m.capturedStart() + 1);
    }
    if (best.Found() || from <= within.From) return best;
    chunk *= 2;
  }
}

TReplaced TEditorDocument::ReplacePattern(const TSearchPattern& pattern, const QString& replacement,
                                          std::optional<TCharRange> within,
                                          const std::function<bool(int offset, int length)>& accept) {
  const int length = CharLength();
  TCharRange range = within.value_or(TCharRange{0, length});
  range.From = std::clamp(range.From, 0, length);
  range.To = std::clamp(range.To, range.From, length);
  if (pattern.Text.isEmpty()) return {};
  if (!pattern.Regex && !within && !accept)
    return ReplaceAll(pattern.Text, replacement, pattern.MatchCase, pattern.WholeWord);
  const QRegularExpression expression = PatternExpression(pattern);
  if (!expression.isValid()) return {};
  // The range is read from its lines' starts and ends, so that anchors and
  // look-arounds see whole lines; only matches inside the range count.
  const int from = LineIndex(LineFromChar(range.From));
  const int to = std::min(length, LineIndex(LineFromChar(range.To) + 1));
  const QString subject = TextRange(from, to);
  std::vector<TRangeEdit> edits;
  // Byte positions of the matches' ends go forward, so each is converted
  // from the last one's.
  QRegularExpressionMatchIterator it = expression.globalMatch(subject, range.From - from);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    const int start = from + int(m.capturedStart());
    const int end = from + int(m.capturedEnd());
    // An empty match at the range's end belongs to the text after it,
    // unless the text ends there.
    if (end > range.To || (start >= range.To && range.To < length)) break;
    if (start < range.From || (accept && !accept(start, end - start))) continue;
    edits.push_back(
        {ByteFromChar(start), ByteFromChar(end), WithLineEnds(ReplacementFor(pattern, replacement, m))});
  }
  return ReplaceRanges(std::move(edits));
}
