#include "SyntaxMemo.h"

#include "EditorAccessible.h"
#include "EditorPrinter.h"
#include "LongLines.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDate>
#include <QDropEvent>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

using Sci = QsciScintillaBase;

// A hidden view used to read and mark stores that are not in the editor.
// It must go before the application does, not with the statics at exit.
QsciScintilla& StoreView() {
  static QPointer<QsciScintilla> view;
  if (!view) {
    view = new QsciScintilla;
    qAddPostRoutine([] { delete view.data(); });
  }
  return *view;
}

QsciScintilla::EolMode DetectEolMode(const QByteArray& bytes) {
  int lf = bytes.indexOf('\n');
  int cr = bytes.indexOf('\r');
  if (cr >= 0 && (lf < 0 || cr < lf)) {
    return (cr + 1 < bytes.size() && bytes[cr + 1] == '\n') ? QsciScintilla::EolWindows
                                                            : QsciScintilla::EolMac;
  }
  return QsciScintilla::EolUnix;
}

constexpr int kUtf16 = Sci::SC_LINECHARACTERINDEX_UTF16;
constexpr int kLineBackMask = ((1 << TSyntaxMemo::mkLineBackCount) - 1) << TSyntaxMemo::mkLineBackFirst;
constexpr int kBreakpointMask = (1 << TSyntaxMemo::mkBreakpoint) | (1 << TSyntaxMemo::mkBreakpointDisabled);
constexpr int kMarginMarkerMask = kBreakpointMask | (1 << TSyntaxMemo::mkExecution) |
                                  (1 << TSyntaxMemo::mkBookmark) | (1 << TSyntaxMemo::mkFrame);
constexpr int kAllMarkersMask = kMarginMarkerMask | kLineBackMask;

// The modification notices the editor takes (see the header's "Edit
// notices"): all but those after an insertion or a deletion. A notice is
// given when any of its flags is asked for, so the flags that come only
// with those notices are left out as well.
constexpr long kEditNotices =
    QsciScintillaBase::SC_MODEVENTMASKALL &
    ~long(QsciScintillaBase::SC_MOD_INSERTTEXT | QsciScintillaBase::SC_MOD_DELETETEXT |
          QsciScintillaBase::SC_PERFORMED_USER | QsciScintillaBase::SC_PERFORMED_UNDO |
          QsciScintillaBase::SC_PERFORMED_REDO | QsciScintillaBase::SC_MULTISTEPUNDOREDO |
          QsciScintillaBase::SC_LASTSTEPINUNDOREDO | QsciScintillaBase::SC_MULTILINEUNDOREDO |
          QsciScintillaBase::SC_STARTACTION);

constexpr int kNumberMargin = 0;
constexpr int kSymbolMargin = 1;
constexpr int kSymbolMarginWidth = 16;

int ScintillaColor(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

// Gutter glyphs of the execution mark, by glyph number.
int MarkerSymbolOfGlyph(int glyph) {
  static const int symbols[] = {
      Sci::SC_MARK_CIRCLE,     Sci::SC_MARK_ROUNDRECT, Sci::SC_MARK_SMALLRECT, Sci::SC_MARK_FULLRECT,
      Sci::SC_MARK_LEFTRECT,   Sci::SC_MARK_MINUS,     Sci::SC_MARK_PLUS,      Sci::SC_MARK_ARROWDOWN,
      Sci::SC_MARK_DOTDOTDOT,  Sci::SC_MARK_BOOKMARK,  Sci::SC_MARK_UNDERLINE, Sci::SC_MARK_CIRCLEPLUS,
      Sci::SC_MARK_SHORTARROW, Sci::SC_MARK_ARROWS,    Sci::SC_MARK_ARROW,     Sci::SC_MARK_BOXPLUS};
  if (glyph < 0 || glyph >= int(std::size(symbols))) glyph = TSyntaxMemo::kDefaultExecutionGlyph;
  return symbols[glyph];
}

// Line breaks of a text as the document writes them.
QByteArray WithLineEnds(const QString& text, QsciScintilla::EolMode mode) {
  QString t = text;
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  if (mode == QsciScintilla::EolWindows)
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  else if (mode == QsciScintilla::EolMac)
    t.replace(QLatin1Char('\n'), QLatin1Char('\r'));
  return t.toUtf8();
}

QString OneCharLineBreaks(QString text) {
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return text;
}

QFont FontOfPixels(const QString& family, QFontDatabase::SystemFont fallback, int pixels, int dpi) {
  QFont f = !family.isEmpty()                      ? QFont(family)
            : fallback == QFontDatabase::FixedFont ? SystemFixedFont()
                                                   : QFontDatabase::systemFont(fallback);
  // Scintilla takes sizes in points.
  f.setPointSizeF(pixels * 72.0 / (dpi > 0 ? dpi : 96));
  return f;
}

bool IsModifierKey(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case 0:
    case Qt::Key_unknown: return true;
    default: return false;
  }
}

// Text that a key press would type (nothing for Ctrl and Meta chords; Ctrl
// together with Alt is AltGr on some systems and types).
bool TypesText(const QKeyEvent& e) {
  const QString text = e.text();
  if (text.isEmpty() || !text[0].isPrint()) return false;
  const Qt::KeyboardModifiers mods = e.modifiers();
  if (mods & Qt::MetaModifier) return false;
  if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier)) return false;
  // Alt alone with a key is a menu's access key (AltGr arrives as its own
  // modifier, or as Ctrl+Alt).
  if ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier)) return false;
  return true;
}

}  // namespace

// Number of CRLF line breaks before each line, valid for the first lines.
struct TSyntaxMemo::TOffsetCache {
  void* Document = nullptr;
  std::vector<int> CrlfBefore{0};
};

TSyntaxMemo::TSyntaxMemo(QWidget* parent)
    : QsciScintilla(parent), offsets_(std::make_unique<TOffsetCache>()) {
  setUtf8(true);
  setEolMode(EolUnix);
  // No annotations: while they are displayed, every store handed in makes
  // Scintilla visit each of its lines to size them.
  setAnnotationDisplay(AnnotationHidden);
  parsers_[0] = std::make_unique<TPhpLexer>();
  parsers_[1] = std::make_unique<THtmlLexer>();

  // The key map answers every key; Scintilla's own bindings would fire twice.
  SendScintilla(SCI_CLEARALLCMDKEYS);
  setAttribute(Qt::WA_KeyCompression, false);

  setMarginType(kNumberMargin, NumberMargin);
  setMarginType(kSymbolMargin, SymbolMargin);
  setMarginMarkerMask(kNumberMargin, 0);
  setMarginMarkerMask(kSymbolMargin, kMarginMarkerMask);
  setMarginSensitivity(kNumberMargin, true);
  setMarginSensitivity(kSymbolMargin, true);
  setMarginWidth(2, 0);
  SendScintilla(SCI_SETWRAPVISUALFLAGS, SC_WRAPVISUALFLAG_END);
  SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1);
  SendScintilla(SCI_SETHSCROLLBAR, 1);
  SendScintilla(SCI_SETVSCROLLBAR, 1);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  SendScintilla(SCI_SETCARETSTYLE, CARETSTYLE_LINE);
  SendScintilla(SCI_INDICSETSTYLE, kLineForeIndicator, INDIC_TEXTFORE);
  SendScintilla(SCI_INDICSETFLAGS, kLineForeIndicator, SC_INDICFLAG_VALUEBEFORE);

  SendScintilla(SCI_SETMODEVENTMASK, kEditNotices);
  connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
          [this](int position, int type, const char*, int length, int, int, int, int, int, int) {
            HandleModified(position, type, length);
          });
  TEditorAccessible::Install();
  connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
    if (updated & SC_UPDATE_SELECTION) {
      FollowCaretOnLongLine();
      TEditorAccessible::CaretMoved(this);
    }
    int kinds = 0;
    if (updated & SC_UPDATE_SELECTION) kinds |= ckCaret;
    if (updated & SC_UPDATE_CONTENT) kinds |= ckText;
    if (updated & SC_UPDATE_V_SCROLL) kinds |= ckTopLine;
    if (kinds && OnChange) OnChange(kinds);
  });
  connect(this, &QsciScintilla::marginClicked, this, [this](int, int line, Qt::KeyboardModifiers) {
    if (OnGutterClick) OnGutterClick(line);
  });
  connect(this, &QsciScintilla::linesChanged, this, [this] { UpdateGutterWidth(); });

  activeParser_ = 1;
  setLexer(parsers_[0].get());
  ApplySettings(TEditorSettings::Defaults());
}

TSyntaxMemo::~TSyntaxMemo() { setLexer(nullptr); }

// ---- text stores ---------------------------------------------------------------

TTextStore::~TTextStore() {
  if (QCoreApplication::instance()) {
    StoreView();
  } else {
    // No editor can exist any more to release it through: let it leak.
    new QsciDocument(Document);
  }
}

TTextStore TSyntaxMemo::TakeStore() {
  TTextStore store;
  store.Document = document();
  store.EolMode = eolMode();
  store.Breakpoints = breakpoints_;
  store.ExecutionGlyph = executionGlyph_;
  store.Parser = activeParser_;
  setDocument(QsciDocument());
  setEolMode(EolUnix);
  breakpoints_.clear();
  SetExecutionGlyph(kDefaultExecutionGlyph);
  *offsets_ = TOffsetCache();
  hasPendingKey_ = false;
  return store;
}

void TSyntaxMemo::PutStore(const TTextStore& store) {
  setDocument(store.Document);
  setEolMode(store.EolMode);
  breakpoints_ = store.Breakpoints;
  SetExecutionGlyph(store.ExecutionGlyph);
  *offsets_ = TOffsetCache();
  hasPendingKey_ = false;
  if (store.Parser != activeParser_) {
    if (activeParser_ == 0)
      SendScintilla(SCI_CLEARDOCUMENTSTYLE);
    else
      SendScintilla(SCI_STARTSTYLING, 0L, 0L);  // restyled when next needed
  }
  PruneBreakpoints();
}

void TSyntaxMemo::BeginUpdate() { setUpdatesEnabled(false); }

void TSyntaxMemo::EndUpdate() {
  setUpdatesEnabled(true);
  viewport()->update();
}

int TSyntaxMemo::CaretLine() const {
  int line = 0, index = 0;
  getCursorPosition(&line, &index);
  return line + 1;
}

int TSyntaxMemo::CaretColumn() const {
  int line = 0, index = 0;
  getCursorPosition(&line, &index);
  return index + 1;
}

int TSyntaxMemo::TopLine() const { return firstVisibleLine() + 1; }

// Lines and columns from the desktop or the debugger are brought within
// the text before any arithmetic: the editor walks a column character by
// character, so a column beyond its line would cost its value in steps.
void TSyntaxMemo::SetCaretLine(int line) {
  const int index = std::clamp(line, 1, lines()) - 1;
  setCursorPosition(index, ClampedIndex(index, CaretColumn()));
}

void TSyntaxMemo::SetCaretColumn(int column) {
  const int index = CaretLine() - 1;
  setCursorPosition(index, ClampedIndex(index, column));
}

void TSyntaxMemo::SetTopLine(int line) { setFirstVisibleLine(std::clamp(line, 1, lines()) - 1); }

int TSyntaxMemo::ClampedIndex(int lineIndex, int column) const {
  const long start = SendScintilla(SCI_POSITIONFROMLINE, lineIndex);
  const long end = SendScintilla(SCI_GETLINEENDPOSITION, lineIndex);
  return int(std::clamp<long>(column, 1, std::max<long>(1, end - start + 1)) - 1);
}

void TSyntaxMemo::LoadFromFile(const QString& path, qint64 sizeLimit) {
  const fileio::ReadResult file = fileio::ReadRegularFile(path, sizeLimit);
  if (!file.Ok()) {
    QString message = QStringLiteral("File '%1' cannot be opened for reading").arg(path);
    if (file.TooLarge) message += QStringLiteral(": ") + file.Error;
    throw std::runtime_error(message.toStdString());
  }
  ClearMarkersAndColors();
  setEolMode(DetectEolMode(file.Bytes));
  // By length, not as a C string: every byte comes in, NULs and bytes that
  // are not UTF-8 included, and comes back out unchanged on save.
  SendScintilla(SCI_CLEARALL);
  SendScintilla(SCI_APPENDTEXT, uintptr_t(file.Bytes.size()), file.Bytes.constData());
  SendScintilla(SCI_EMPTYUNDOBUFFER);
  setModified(false);
}

void TSyntaxMemo::SaveToFile(const QString& path) {
  WriteFileAtomically(path, bytes(0, length()).chopped(1));
  setModified(false);
}

void TSyntaxMemo::ClearText() {
  ClearMarkersAndColors();
  clear();
}

bool TSyntaxMemo::IsStoreModified(const TTextStore& store) {
  QsciScintilla& view = StoreView();
  view.setDocument(store.Document);
  bool modified = view.isModified();
  view.setDocument(QsciDocument());
  return modified;
}

void TSyntaxMemo::WriteStore(const TTextStore& store, const QString& path) {
  QsciScintilla& view = StoreView();
  view.setDocument(store.Document);
  try {
    WriteFileAtomically(path, view.bytes(0, view.length()).chopped(1));
  } catch (...) {
    view.setDocument(QsciDocument());
    throw;
  }
  view.setModified(false);
  view.setDocument(QsciDocument());
}

void TSyntaxMemo::WriteFileAtomically(const QString& path, const QByteArray& bytes) {
  const QString error = fileio::WriteFileAtomically(path, bytes);
  if (!error.isEmpty())
    throw std::runtime_error(QStringLiteral("Cannot create file \"%1\". %2").arg(path, error).toStdString());
}

// ---- settings ---------------------------------------------------------------------

void TSyntaxMemo::ApplySettings(const TEditorSettings& settings) {
  settings_ = settings;
  for (auto& parser : parsers_) ApplyLexerLook(parser.get());
  ApplyViewSettings();
}

void TSyntaxMemo::SaveSettings(QIODevice& device) const { settings_.Save(device); }

void TSyntaxMemo::LoadSettings(QIODevice& device) { ApplySettings(TEditorSettings::Load(device, settings_)); }

void TSyntaxMemo::SetShowAllChars(bool on) {
  settings_.ShowAllChars = on;
  setWhitespaceVisibility(on ? WsVisible : WsInvisible);
  setEolVisibility(on);
}

void TSyntaxMemo::ApplyLexerLook(TKestrinLexer* lexer) {
  const QFont base =
      FontOfPixels(settings_.FontFamily, QFontDatabase::FixedFont, settings_.FontSize, logicalDpiY());
  lexer->setDefaultFont(base);
  lexer->setDefaultColor(Qt::black);
  lexer->setDefaultPaper(Qt::white);
  lexer->setFont(base, lsDefault);
  lexer->setColor(Qt::black, lsDefault);
  lexer->setPaper(Qt::white, lsDefault);
  for (int style = lsDefault + 1; style < lsStyleCount; ++style) {
    auto it = settings_.Styles.find(style);
    const TStyleLook look = it != settings_.Styles.end() ? it->second : DefaultStyleLook(style);
    QFont f = base;
    f.setBold(look.Bold);
    f.setItalic(look.Italic);
    for (const int twin : {style, style + kHiddenStyleOffset, style + kCutStyleOffset}) {
      const TStyleLook twinLook = TwinLook(twin, look);
      lexer->setFont(f, twin);
      lexer->setColor(twinLook.Fore, twin);
      lexer->setPaper(twinLook.Back, twin);
    }
  }
}

// Hidden twins are drawn nowhere and have no width (LongLines.h). Setting a
// font or colours leaves this alone; the editor's own defaults do not.
void TSyntaxMemo::HideHiddenTwins() {
  for (int style = lsDefault; style < lsStyleCount; ++style)
    SendScintilla(SCI_STYLESETVISIBLE, style + kHiddenStyleOffset, 0L);
}

void TSyntaxMemo::ApplyViewSettings() {
  const TEditorSettings& s = settings_;
  const QFont text = FontOfPixels(s.FontFamily, QFontDatabase::FixedFont, s.FontSize, logicalDpiY());
  if (activeParser_ == 0) {
    setFont(text);
    setColor(Qt::black);
    setPaper(Qt::white);
  }
  setMarginsFont(
      FontOfPixels(s.GutterFontFamily, QFontDatabase::GeneralFont, s.GutterFontSize, logicalDpiY()));
  setMarginsForegroundColor(s.GutterFore);
  setMarginsBackgroundColor(s.GutterBack);
  SendScintilla(SCI_SETMARGINLEFT, 0L, long(s.LeftMargin));
  setMarginWidth(kSymbolMargin, s.ShowGutter ? kSymbolMarginWidth : 0);
  UpdateGutterWidth();

  setEdgeMode(s.ShowRightMargin ? EdgeLine : EdgeNone);
  setEdgeColumn(s.RightMargin);
  setEdgeColor(s.RightMarginColor);

  setTabWidth(s.TabWidth);
  setIndentationWidth(s.IndentWidth);
  setIndentationsUseTabs(s.UseTabs);
  setAutoIndent(s.AutoIndent);
  setWrapMode(s.WordWrap ? WrapWord : WrapNone);

  setSelectionForegroundColor(s.SelectionFore);
  setSelectionBackgroundColor(s.SelectionBack);
  setCaretForegroundColor(s.CaretColor);
  SetShowAllChars(s.ShowAllChars);
  DefineMarkers();
  HideHiddenTwins();
}

void TSyntaxMemo::DefineMarkers() {
  const TEditorSettings& s = settings_;
  auto define = [this](int marker, int symbol, const QColor& fore, const QColor& back) {
    SendScintilla(SCI_MARKERDEFINE, marker, symbol);
    SendScintilla(SCI_MARKERSETFORE, marker, ScintillaColor(fore));
    SendScintilla(SCI_MARKERSETBACK, marker, ScintillaColor(back));
  };
  define(mkBreakpoint, SC_MARK_CIRCLE, s.BreakpointFore, s.BreakpointBack);
  define(mkBreakpointDisabled, SC_MARK_CIRCLE, s.DisabledBreakpointFore, s.DisabledBreakpointBack);
  define(mkExecution, MarkerSymbolOfGlyph(executionGlyph_), s.ExecutionFore, s.ExecutionBack);
  define(mkBookmark, SC_MARK_BOOKMARK, s.BookmarkFore, s.BookmarkBack);
  define(mkFrame, SC_MARK_LEFTRECT, QColor(0, 90, 160), QColor(90, 160, 230));
  for (int i = 0; i < mkLineBackCount; ++i) {
    const QColor back = lineBackColors_[i].isValid() ? lineBackColors_[i] : QColor(Qt::white);
    define(mkLineBackFirst + i, SC_MARK_BACKGROUND, back, back);
  }
}

void TSyntaxMemo::UpdateGutterWidth() {
  if (!settings_.ShowGutter || !settings_.ShowLineNumbers) {
    setMarginWidth(kNumberMargin, 0);
    return;
  }
  const int digits = qMax(3, int(QString::number(lines()).size()));
  const QByteArray nines(digits, '9');
  const int needed = int(SendScintilla(SCI_TEXTWIDTH, STYLE_LINENUMBER, nines.constData())) + 6;
  setMarginWidth(kNumberMargin, qMax(settings_.GutterWidth, needed));
}

// ---- parsers ---------------------------------------------------------------------

void TSyntaxMemo::SetActiveParser(int parser) {
  if (parser < 0 || parser > 2) parser = 0;
  activeParser_ = parser;
  if (parser == 0) {
    setLexer(nullptr);
    SendScintilla(SCI_CLEARDOCUMENTSTYLE);
  } else {
    setLexer(parsers_[parser - 1].get());
  }
  ApplyViewSettings();
}

TKestrinLexer* TSyntaxMemo::Parser(int parser) const {
  return (parser == 1 || parser == 2) ? parsers_[parser - 1].get() : nullptr;
}

// A long line shows a span around the caret (LongLines.h). The library
// reports a moved caret while it paints, after styling what it paints and
// before drawing it: a caret that left its line's span has the line styled
// again around it here, so this paint already draws the new span, and once
// the paint is over the view is scrolled so that the caret stays where the
// library has just shown it.
//
// A large insertion (a paste, the undo of a large deletion) comes in with
// the hidden style (HandleModified), so that the library does not measure
// it before it is styled; it scrolls to the caret by those widths, so once
// the text is styled the caret is scrolled into view if it is out of it.
void TSyntaxMemo::FollowCaretOnLongLine() {
  TKestrinLexer* parser = Parser(activeParser_);
  if (!parser) return;
  const bool insertedHidden = std::exchange(insertedHidden_, false);
  const long caret = SendScintilla(SCI_GETCURRENTPOS);
  const long line = SendScintilla(SCI_LINEFROMPOSITION, caret);
  const long start = SendScintilla(SCI_POSITIONFROMLINE, line);
  const long end = SendScintilla(SCI_GETLINEENDPOSITION, line);
  const bool longLine = end - start > kLongLineBytes;
  if (!longLine && !insertedHidden) return;
  auto shown = [this](long at) {
    const int style = int(SendScintilla(SCI_GETSTYLEAT, at)) & 0xFF;
    return BaseStyle(style) == style;
  };
  const TShownSpan span = ShownSpan(int(end - start), int(caret - start));
  const long styled = SendScintilla(SCI_GETENDSTYLED);
  // Both probes lie inside the span wherever the characters at its ends start.
  if (!longLine || styled < end ||
      (shown(start + std::min(span.Begin + 3, span.End - 1)) && shown(start + span.End - 1))) {
    const long x = SendScintilla(SCI_POINTXFROMPOSITION, 0L, caret);
    const long textLeft = SendScintilla(SCI_POINTXFROMPOSITION, 0L, start) + SendScintilla(SCI_GETXOFFSET);
    if (x < textLeft || x >= viewport()->width())
      QTimer::singleShot(0, this, [this] { SendScintilla(SCI_SCROLLCARET); });
    return;
  }
  // The library has just scrolled the caret into view by the old span's
  // widths; it stays where it is on the screen.
  const long before = SendScintilla(SCI_POINTXFROMPOSITION, 0L, caret);
  parser->styleText(int(start), int(end));
  SendScintilla(SCI_STARTSTYLING, styled);
  // Wrapped lines do not scroll sideways: the caret's row is scrolled to.
  if (wrapMode() != WrapNone) {
    QTimer::singleShot(0, this, [this] { SendScintilla(SCI_SCROLLCARET); });
    return;
  }
  const long offset =
      std::max(0L, SendScintilla(SCI_GETXOFFSET) + SendScintilla(SCI_POINTXFROMPOSITION, 0L, caret) - before);
  QTimer::singleShot(0, this, [this, offset] { SendScintilla(SCI_SETXOFFSET, offset); });
}

// ---- offsets -----------------------------------------------------------------------

void TSyntaxMemo::EnsureCharIndex() const {
  if (!(SendScintilla(SCI_GETLINECHARACTERINDEX) & kUtf16))
    SendScintilla(SCI_ALLOCATELINECHARACTERINDEX, kUtf16);
}

int TSyntaxMemo::CrlfBefore(int line) const {
  void* current = SendScintillaPtrResult(SCI_GETDOCPOINTER);
  if (offsets_->Document != current) {
    *offsets_ = TOffsetCache();
    offsets_->Document = current;
  }
  const int lineCount = int(SendScintilla(SCI_GETLINECOUNT));
  line = std::clamp(line, 0, lineCount);
  std::vector<int>& v = offsets_->CrlfBefore;
  while (int(v.size()) <= line) {
    const int l = int(v.size()) - 1;
    int crlf = 0;
    if (l < lineCount - 1) {
      const long end = SendScintilla(SCI_GETLINEENDPOSITION, l);
      const long next = SendScintilla(SCI_POSITIONFROMLINE, l + 1);
      crlf = next - end == 2 ? 1 : 0;
    }
    v.push_back(v.back() + crlf);
  }
  return v[line];
}

void TSyntaxMemo::InvalidateOffsets(int bytePos) const {
  if (offsets_->Document != SendScintillaPtrResult(SCI_GETDOCPOINTER)) return;
  const int line = int(SendScintilla(SCI_LINEFROMPOSITION, bytePos));
  if (int(offsets_->CrlfBefore.size()) > line + 1) offsets_->CrlfBefore.resize(line + 1);
}

int TSyntaxMemo::LineCount() const { return int(SendScintilla(SCI_GETLINECOUNT)); }

int TSyntaxMemo::CharLength() const {
  EnsureCharIndex();
  const int last = LineCount() - 1;
  const long start = SendScintilla(SCI_POSITIONFROMLINE, last);
  return int(SendScintilla(SCI_INDEXPOSITIONFROMLINE, last, kUtf16)) - CrlfBefore(last) +
         int(SendScintilla(SCI_COUNTCODEUNITS, start, SendScintilla(SCI_GETLENGTH)));
}

int TSyntaxMemo::CharFromByte(int bytePos) const {
  EnsureCharIndex();
  const int length = int(SendScintilla(SCI_GETLENGTH));
  bytePos = std::clamp(bytePos, 0, length);
  const int line = int(SendScintilla(SCI_LINEFROMPOSITION, bytePos));
  const long start = SendScintilla(SCI_POSITIONFROMLINE, line);
  const long end = SendScintilla(SCI_GETLINEENDPOSITION, line);
  if (bytePos > end) bytePos = int(end);  // inside a CRLF: the break's one character
  return int(SendScintilla(SCI_INDEXPOSITIONFROMLINE, line, kUtf16)) - CrlfBefore(line) +
         int(SendScintilla(SCI_COUNTCODEUNITS, start, long(bytePos)));
}

int TSyntaxMemo::ByteFromChar(int offset) const {
  if (offset <= 0) return 0;
  EnsureCharIndex();
  const int lineCount = LineCount();
  auto charStart = [this](int line) {
    return int(SendScintilla(SCI_INDEXPOSITIONFROMLINE, line, kUtf16)) - CrlfBefore(line);
  };
  // The UTF-16 index of offset lies CrlfBefore(its line) further on; walk
  // towards the fixpoint from below.
  int line = int(SendScintilla(SCI_LINEFROMINDEXPOSITION, offset, kUtf16));
  for (;;) {
    const int next = int(SendScintilla(SCI_LINEFROMINDEXPOSITION, offset + CrlfBefore(line), kUtf16));
    if (next <= line) break;
    line = next;
  }
  while (line + 1 < lineCount && charStart(line + 1) <= offset) ++line;

  const long start = SendScintilla(SCI_POSITIONFROMLINE, line);
  const long end = SendScintilla(SCI_GETLINEENDPOSITION, line);
  const int units = offset - charStart(line);
  const int lineUnits = int(SendScintilla(SCI_COUNTCODEUNITS, start, end));
  if (units >= lineUnits)
    return units == lineUnits || line + 1 < lineCount ? int(end) : int(SendScintilla(SCI_GETLENGTH));
  return int(SendScintilla(SCI_POSITIONRELATIVECODEUNITS, start, long(units)));
}

int TSyntaxMemo::LineFromChar(int offset) const {
  return int(SendScintilla(SCI_LINEFROMPOSITION, ByteFromChar(offset)));
}

int TSyntaxMemo::LineIndex(int line) const {
  if (line <= 0) return 0;
  if (line >= LineCount()) return CharLength();
  EnsureCharIndex();
  return int(SendScintilla(SCI_INDEXPOSITIONFROMLINE, line, kUtf16)) - CrlfBefore(line);
}

QPoint TSyntaxMemo::PosFromChar(int offset) const {
  const long pos = ByteFromChar(offset);
  return QPoint(int(SendScintilla(SCI_POINTXFROMPOSITION, 0L, pos)),
                int(SendScintilla(SCI_POINTYFROMPOSITION, 0L, pos))) +
         viewport()->pos();
}

int TSyntaxMemo::CharFromPoint(const QPoint& point) const {
  const QPoint p = point - viewport()->pos();
  const long pos = SendScintilla(SCI_CHARPOSITIONFROMPOINTCLOSE, long(p.x()), long(p.y()));
  return pos < 0 ? -1 : CharFromByte(int(pos));
}

int TSyntaxMemo::LineHeight() const { return int(SendScintilla(SCI_TEXTHEIGHT, 0)); }

QString TSyntaxMemo::TextRange(int from, int to) const {
  const int a = ByteFromChar(from);
  const int b = ByteFromChar(to);
  if (b <= a) return QString();
  return OneCharLineBreaks(QString::fromUtf8(bytes(a, b).chopped(1)));
}

// ---- selection -----------------------------------------------------------------------

int TSyntaxMemo::SelStart() const { return CharFromByte(int(SendScintilla(SCI_GETSELECTIONSTART))); }

int TSyntaxMemo::SelLength() const {
  return CharFromByte(int(SendScintilla(SCI_GETSELECTIONEND))) - SelStart();
}

void TSyntaxMemo::SetSelStart(int offset) {
  const long pos = ByteFromChar(offset);
  SendScintilla(SCI_SETSEL, pos, pos);
}

void TSyntaxMemo::SetSelLength(int length) {
  const int start = SelStart();
  SendScintilla(SCI_SETSEL, long(ByteFromChar(start)), long(ByteFromChar(start + qMax(0, length))));
}

int TSyntaxMemo::CaretOffset() const { return CharFromByte(int(SendScintilla(SCI_GETCURRENTPOS))); }

void TSyntaxMemo::GetSel(int* anchor, int* caret) const {
  if (anchor) *anchor = CharFromByte(int(SendScintilla(SCI_GETANCHOR)));
  if (caret) *caret = CaretOffset();
}

void TSyntaxMemo::SetSel(int anchor, int caret, bool track) {
  const long a = ByteFromChar(anchor);
  const long c = ByteFromChar(caret);
  if (track)
    SendScintilla(SCI_SETSEL, a, c);
  else
    SendScintilla(SCI_SETSELECTION, c, a);
}

QString TSyntaxMemo::SelText() const {
  const int start = SelStart();
  return TextRange(start, start + SelLength());
}

void TSyntaxMemo::ReplaceSelection(const QString& text, bool repaint) {
  const QByteArray bytes = WithLineEnds(text, eolMode());
  if (repaint) {
    ReplacingSelection([&](bool) { SendScintilla(SCI_REPLACESEL, bytes.constData()); });
    return;
  }
  SendScintilla(SCI_BEGINUNDOACTION);
  SendScintilla(SCI_TARGETFROMSELECTION);
  SendScintilla(SCI_REPLACETARGET, long(bytes.size()), bytes.constData());
  const long end = SendScintilla(SCI_GETTARGETEND);
  SendScintilla(SCI_SETSELECTION, end, end);
  SendScintilla(SCI_ENDUNDOACTION);
}

// The library keeps text it does not draw from being deleted through the
// selection: a selection that reaches into a long line's hidden text
// (LongLines.h) would stay when cut, deleted or typed over. Every command
// that replaces the selection therefore deletes it here first, as the
// library would; a rectangular selection is left to the library.
bool TSyntaxMemo::DeleteSelectedText() {
  const long start = SendScintilla(SCI_GETSELECTIONSTART);
  const long end = SendScintilla(SCI_GETSELECTIONEND);
  if (start == end) return false;
  DeleteRange(start, end);
  return true;
}

// Deletes the bytes [from, to) whatever their styles, leaving the caret,
// in view, where they were; the column the caret keeps on moving up and
// down is then taken from there, as after the library's own deletions
// (chooseCaretX), or left as it was, as after its Delete line. The
// deletion undoes together with the single characters deleted next to it,
// as the library's own do.
void TSyntaxMemo::DeleteRange(long from, long to, bool chooseCaretX) {
  SendScintilla(SCI_DELETERANGE, from, to - from);
  SendScintilla(SCI_SETSELECTION, from, from);
  SendScintilla(SCI_SCROLLCARET);
  if (chooseCaretX) SendScintilla(SCI_CHOOSECARETX);
}

// Deletes what a command deletes from the caret, as the library's command
// would, hidden text included; a rectangular selection is left to the
// library.
void TSyntaxMemo::DeleteFromCaret(int command) {
  if (SendScintilla(SCI_SELECTIONISRECTANGLE) && !SendScintilla(SCI_GETSELECTIONEMPTY)) {
    static const QHash<int, unsigned> library = {
        {ecDeleteLeft, SCI_DELETEBACK},      {ecDeleteRight, SCI_CLEAR},
        {ecDeleteWordLeft, SCI_DELWORDLEFT}, {ecDeleteWordRight, SCI_DELWORDRIGHT},
        {ecDeleteLine, SCI_LINEDELETE},      {ecDeleteLineEnd, SCI_DELLINERIGHT}};
    SendScintilla(library.value(command));
    return;
  }
  const long caret = SendScintilla(SCI_GETCURRENTPOS);
  const long line = SendScintilla(SCI_LINEFROMPOSITION, caret);
  long from = caret, to = caret;
  switch (command) {
    case ecDeleteLeft: from = SendScintilla(SCI_POSITIONBEFORE, caret); break;
    case ecDeleteRight: to = SendScintilla(SCI_POSITIONAFTER, caret); break;
    case ecDeleteWordLeft: from = WordStart(caret, -1); break;
    case ecDeleteWordRight: to = WordStart(caret, 1); break;
    case ecDeleteLineEnd: to = SendScintilla(SCI_GETLINEENDPOSITION, line); break;
    case ecDeleteLine:
      from = SendScintilla(SCI_POSITIONFROMLINE, line);
      to = SendScintilla(SCI_POSITIONFROMLINE, line + 1);
      break;
    default: return;
  }
  if (to > from) DeleteRange(from, to, command != ecDeleteLine);
}

// The start of the next word in a direction as the library's word commands
// find it: back over blanks, then over the run of characters of one class
// before them; forward over the run of one class, then over blanks. The
// library's word ends see no styles, so hidden text counts as it stands.
long TSyntaxMemo::WordStart(long pos, int direction) const {
  if (direction < 0) {
    if (pos > 0 && IsSpaceClass(SendScintilla(SCI_POSITIONBEFORE, pos)))
      pos = SendScintilla(SCI_WORDSTARTPOSITION, pos, 0L);
    return pos > 0 ? SendScintilla(SCI_WORDSTARTPOSITION, pos, 0L) : pos;
  }
  pos = SendScintilla(SCI_WORDENDPOSITION, pos, 0L);
  if (pos < SendScintilla(SCI_GETLENGTH) && IsSpaceClass(pos))
    pos = SendScintilla(SCI_WORDENDPOSITION, pos, 0L);
  return pos;
}

// Whether the character at byte pos is a blank to the library's word
// commands: one of its whitespace characters, or a character outside ASCII
// that Unicode calls a space, a control, a format or a private character,
// or leaves unassigned.
bool TSyntaxMemo::IsSpaceClass(long pos) const {
  const uchar first = uchar(SendScintilla(SCI_GETCHARAT, pos));
  if (first < 0x80) {
    QByteArray blanks(256, '\0');
    blanks.resize(int(SendScintilla(SCI_GETWHITESPACECHARS, 0UL, blanks.data())));
    return blanks.contains(char(first));
  }
  const QString text = TextOfBytes(int(pos), int(SendScintilla(SCI_POSITIONAFTER, pos)));
  if (text.isEmpty()) return false;
  switch (QChar::category(text.toUcs4().value(0))) {
    case QChar::Separator_Space:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned: return true;
    default: return false;
  }
}

void TSyntaxMemo::cut() {
  if (SendScintilla(SCI_SELECTIONISRECTANGLE)) {
    QsciScintilla::cut();
    return;
  }
  copy();
  ReplacingSelection([](bool) {});
}

void TSyntaxMemo::paste() {
  // Nothing to paste leaves the selection standing, as the library does.
  const QMimeData* pasted = QApplication::clipboard()->mimeData();
  if (!pasted || !canInsertFromMimeData(pasted)) return;
  ReplacingSelection([this](bool) { QsciScintilla::paste(); });
}

void TSyntaxMemo::removeSelectedText() {
  ReplacingSelection([this](bool deleted) {
    if (!deleted) QsciScintilla::removeSelectedText();
  });
}

void TSyntaxMemo::replaceSelectedText(const QString& text) {
  ReplacingSelection([&](bool) { QsciScintilla::replaceSelectedText(text); });
}

// The library moves a dragged selection by deleting it as a command would
// (keeping hidden text) and inserting it at the drop, so the move is made
// here: as the library does, a drop inside the selection or at its edges
// only puts the caret there, and the moved text is selected.
void TSyntaxMemo::dropEvent(QDropEvent* e) {
  const long start = SendScintilla(SCI_GETSELECTIONSTART);
  const long end = SendScintilla(SCI_GETSELECTIONEND);
  if (e->source() != this || e->proposedAction() != Qt::MoveAction || start == end ||
      SendScintilla(SCI_SELECTIONISRECTANGLE) || e->mimeData()->hasUrls() ||
      !canInsertFromMimeData(e->mimeData())) {
    QsciScintilla::dropEvent(e);
    return;
  }
  e->acceptProposedAction();
  const QPoint at = e->position().toPoint();
  long pos = SendScintilla(SCI_POSITIONFROMPOINT, long(at.x()), long(at.y()));
  if (pos >= start && pos <= end) {
    SendScintilla(SCI_SETEMPTYSELECTION, pos);
    return;
  }
  const QByteArray moved = bytes(int(start), int(end)).chopped(1);
  SendScintilla(SCI_BEGINUNDOACTION);
  SendScintilla(SCI_DELETERANGE, start, end - start);
  if (pos > end) pos -= end - start;
  SendScintilla(SCI_INSERTTEXT, pos, moved.constData());
  SendScintilla(SCI_SETSELECTION, pos + long(moved.size()), pos);
  SendScintilla(SCI_ENDUNDOACTION);
}

// The library takes no input at all while the selection holds hidden text.
// A composition that starts over a selection deletes it first, on its own:
// the library undoes and retypes a composition at every change.
void TSyntaxMemo::inputMethodEvent(QInputMethodEvent* e) {
  if (!e->preeditString().isEmpty() && !SendScintilla(SCI_SELECTIONISRECTANGLE)) DeleteSelectedText();
  ReplacingSelection([&](bool) { QsciScintilla::inputMethodEvent(e); });
}

// Runs a command that replaces the selection: with a selection, as one undo
// step with the deletion of the selection (DeleteSelectedText); without one,
// as it is, so that keys typed in a row still undo together.
void TSyntaxMemo::ReplacingSelection(const std::function<void(bool deleted)>& command) {
  if (SendScintilla(SCI_GETSELECTIONEMPTY) || SendScintilla(SCI_SELECTIONISRECTANGLE)) {
    command(false);
    return;
  }
  SendScintilla(SCI_BEGINUNDOACTION);
  command(DeleteSelectedText());
  SendScintilla(SCI_ENDUNDOACTION);
}

// ---- tokens -----------------------------------------------------------------------------

void TSyntaxMemo::EnsureStyled(int bytePos) const {
  if (activeParser_ == 0) return;
  const long length = SendScintilla(SCI_GETLENGTH);
  const long wanted = std::min<long>(length, bytePos + 1L);
  const long styled = SendScintilla(SCI_GETENDSTYLED);
  if (styled < wanted) SendScintilla(SCI_COLOURISE, styled, wanted);
}

int TSyntaxMemo::KindAtByte(int bytePos) const {
  if (activeParser_ == 0) return kKindNone;
  EnsureStyled(bytePos);
  // Styles are bytes; the library hands them out sign-extended.
  return TokenKindOfStyle(int(SendScintilla(SCI_GETSTYLEAT, bytePos)) & 0xFF);
}

int TSyntaxMemo::TokenKindAt(int offset) const {
  if (offset < 0) return kKindNone;
  const int pos = ByteFromChar(offset);
  if (pos >= int(SendScintilla(SCI_GETLENGTH))) return kKindNone;
  return KindAtByte(pos);
}

TToken TSyntaxMemo::TokenAt(int offset) const {
  if (offset < 0) return TToken{offset, QString()};
  const int length = int(SendScintilla(SCI_GETLENGTH));
  const int pos = ByteFromChar(offset);
  if (pos >= length) return TToken{offset, QString()};
  const int kind = KindAtByte(pos);

  // Kinds of the bytes [from, to), styled on demand.
  auto kinds = [this](int from, int to) {
    EnsureStyled(to - 1);
    QByteArray styled(2 * (to - from) + 2, '\0');
    SendScintilla(SCI_GETSTYLEDTEXT, long(from), long(to), styled.data());
    QByteArray result(to - from, '\0');
    for (int i = 0; i < to - from; ++i)
      result[i] = char(activeParser_ == 0 ? kKindNone : TokenKindOfStyle(uchar(styled[2 * i + 1])));
    return result;
  };

  constexpr int kChunk = 4096;
  int start = pos;
  while (start > 0) {
    const int from = qMax(0, start - kChunk);
    const QByteArray k = kinds(from, start);
    int i = k.size();
    while (i > 0 && uchar(k[i - 1]) == kind) --i;
    start = from + i;
    if (i > 0) break;
  }
  // Enough bytes for kMaxTokenLength characters of text.
  const int cap = qMin(length, start + 3 * kMaxTokenLength + 4);
  int end = pos + 1;
  while (end < cap) {
    const int to = qMin(cap, end + kChunk);
    const QByteArray k = kinds(end, to);
    int i = 0;
    while (i < k.size() && uchar(k[i]) == kind) ++i;
    end += i;
    if (i < k.size()) break;
  }
  QString text = OneCharLineBreaks(QString::fromUtf8(bytes(start, end).chopped(1)));
  if (text.size() > kMaxTokenLength) text.truncate(kMaxTokenLength);
  return TToken{CharFromByte(start), text};
}

// ---- markers -------------------------------------------------------------------------------

// Notices before an edit do the work of those after it (see the header);
// the one notice after an edit that comes is a deletion's that joins lines
// of a file with breakpoints.
void TSyntaxMemo::HandleModified(int position, int type, int length) {
  if (type & SC_MOD_BEFOREINSERT) {
    InvalidateOffsets(position);
    ClearLineStates(position, 1);
    ScheduleGutterWidth();
    emit textChanged();
    // Hidden until styled (FollowCaretOnLongLine).
    if (length > kLongLineBytes && activeParser_ != 0)
      SendScintilla(SCI_SETMODEVENTMASK, kEditNotices | SC_MOD_INSERTTEXT);
    // An assistive technology listening hears of the insertion from the
    // library, whatever it costs.
    if (QAccessible::isActive()) SendScintilla(SCI_SETMODEVENTMASK, kEditNotices | SC_MOD_INSERTTEXT);
  }
  if (type & SC_MOD_BEFOREDELETE) {
    DropMarkersOfDeletedLines(position, length);
    InvalidateOffsets(position);
    const bool joinsLines = SendScintilla(SCI_LINEFROMPOSITION, long(position)) !=
                            SendScintilla(SCI_LINEFROMPOSITION, long(position) + length);
    if ((joinsLines && !breakpoints_.isEmpty()) || QAccessible::isActive()) {
      SendScintilla(SCI_SETMODEVENTMASK, kEditNotices | SC_MOD_DELETETEXT);
    } else {
      ClearLineStates(position, 0);
      ScheduleGutterWidth();
      emit textChanged();
    }
  }
  // Only when asked for above; the library emits textChanged itself.
  if (type & SC_MOD_INSERTTEXT) {
    SendScintilla(SCI_SETMODEVENTMASK, kEditNotices);
    if (length > kLongLineBytes && activeParser_ != 0) {
      const long styled = SendScintilla(SCI_GETENDSTYLED);
      SendScintilla(SCI_STARTSTYLING, long(position));
      SendScintilla(SCI_SETSTYLING, long(length), long(kHiddenStyleOffset) + lsDefault);
      SendScintilla(SCI_STARTSTYLING, std::min<long>(styled, position));
      insertedHidden_ = true;
    }
  }
  if (type & SC_MOD_DELETETEXT) AfterDeletion(position);
}

void TSyntaxMemo::AfterDeletion(int position) {
  SendScintilla(SCI_SETMODEVENTMASK, kEditNotices);
  ClearLineStates(position, 0);
  PruneBreakpoints();
  UpdateGutterWidth();
}

void TSyntaxMemo::ScheduleGutterWidth() {
  if (gutterWidthDue_) return;
  gutterWidthDue_ = true;
  QTimer::singleShot(0, this, [this] {
    gutterWidthDue_ = false;
    UpdateGutterWidth();
  });
}

// The parser's states of the line of position and of `after` lines after
// it no longer hold: the parser styles them again and the lines after them
// as far as their states change. Before an insertion the next line goes
// too: the lines the insertion makes are put in after the line of position
// with the state of the line they push down, so they come out cleared.
void TSyntaxMemo::ClearLineStates(int position, int after) {
  const long lines = SendScintilla(SCI_GETMAXLINESTATE);
  if (lines == 0) return;
  const long first = SendScintilla(SCI_LINEFROMPOSITION, long(position));
  for (long line = first; line <= std::min(first + after, lines - 1); ++line)
    SendScintilla(SCI_SETLINESTATE, line, 0L);
}

// Before [position, position + length) is deleted: the markers of the lines
// that the deletion removes go. A line goes when the deletion takes its first
// character and goes on past its end, or when it takes the line break before
// the line so that the line's text joins the line above. A line whose start
// the deletion ends at, after starting at a line start, stays.
void TSyntaxMemo::DropMarkersOfDeletedLines(int position, int length) {
  const long p = position;
  const long q = position + long(length);
  const int first = int(SendScintilla(SCI_LINEFROMPOSITION, p));
  const int last = int(SendScintilla(SCI_LINEFROMPOSITION, q));
  if (last == first) return;
  auto charAt = [this](long pos) { return char(SendScintilla(SCI_GETCHARAT, pos)); };
  // A deletion that splits a CRLF leaves a line break behind; Scintilla's own
  // bookkeeping is right there.
  if ((p > 0 && charAt(p - 1) == '\r' && charAt(p) == '\n') ||
      (q > 0 && charAt(q - 1) == '\r' && charAt(q) == '\n'))
    return;
  const bool fromLineStart = SendScintilla(SCI_POSITIONFROMLINE, first) == p;
  const bool toLineStart = SendScintilla(SCI_POSITIONFROMLINE, last) == q;
  const int from = fromLineStart ? first : first + 1;
  const int to = fromLineStart && toLineStart ? last - 1 : last;
  for (int line = int(SendScintilla(SCI_MARKERNEXT, from, kAllMarkersMask)); line >= 0 && line <= to;
       line = int(SendScintilla(SCI_MARKERNEXT, line + 1, kAllMarkersMask))) {
    for (int n = 0; n < 32; ++n) {
      if (!(kAllMarkersMask & (1 << n))) continue;
      while (SendScintilla(SCI_MARKERGET, line) & (1 << n)) SendScintilla(SCI_MARKERDELETE, line, n);
    }
  }
}

void TSyntaxMemo::PruneBreakpoints() {
  QList<int> lines;
  for (int i = 0; i < breakpoints_.size();) {
    const int line = int(SendScintilla(SCI_MARKERLINEFROMHANDLE, breakpoints_[i].Handle));
    if (line < 0 || lines.contains(line)) {
      if (line >= 0) SendScintilla(SCI_MARKERDELETEHANDLE, breakpoints_[i].Handle);
      breakpoints_.removeAt(i);
      continue;
    }
    lines.append(line);
    ++i;
  }
}

void TSyntaxMemo::ClearMarkersAndColors() {
  SendScintilla(SCI_MARKERDELETEALL, -1);
  breakpoints_.clear();
  SendScintilla(SCI_SETINDICATORCURRENT, kLineForeIndicator);
  SendScintilla(SCI_INDICATORCLEARRANGE, 0L, SendScintilla(SCI_GETLENGTH));
}

int TSyntaxMemo::AddBreakpoint(int line, bool enabled, int userData) {
  if (line < 0 || line >= LineCount() || FindBreakpoint(line) >= 0) return -1;
  const int handle = int(SendScintilla(SCI_MARKERADD, line, enabled ? mkBreakpoint : mkBreakpointDisabled));
  if (handle < 0) return -1;
  static int nextId = 1;
  const int id = nextId++;
  breakpoints_.append(TBreakpointData{id, handle, enabled, userData});
  return id;
}

bool TSyntaxMemo::RemoveBreakpoint(int id) {
  for (int i = 0; i < breakpoints_.size(); ++i) {
    if (breakpoints_[i].Id != id) continue;
    SendScintilla(SCI_MARKERDELETEHANDLE, breakpoints_[i].Handle);
    breakpoints_.removeAt(i);
    return true;
  }
  return false;
}

int TSyntaxMemo::FindBreakpoint(int line) const {
  for (const TBreakpointData& bp : breakpoints_)
    if (SendScintilla(SCI_MARKERLINEFROMHANDLE, bp.Handle) == line) return bp.Id;
  return -1;
}

int TSyntaxMemo::BreakpointLine(int id) const {
  for (const TBreakpointData& bp : breakpoints_)
    if (bp.Id == id) return int(SendScintilla(SCI_MARKERLINEFROMHANDLE, bp.Handle));
  return -1;
}

void TSyntaxMemo::SetBreakpointEnabled(int id, bool enabled) {
  for (TBreakpointData& bp : breakpoints_) {
    if (bp.Id != id || bp.Enabled == enabled) continue;
    const long line = SendScintilla(SCI_MARKERLINEFROMHANDLE, bp.Handle);
    if (line < 0) return;
    SendScintilla(SCI_MARKERDELETEHANDLE, bp.Handle);
    bp.Handle = int(SendScintilla(SCI_MARKERADD, line, enabled ? mkBreakpoint : mkBreakpointDisabled));
    bp.Enabled = enabled;
  }
}

QList<TBreakpoint> TSyntaxMemo::Breakpoints() const {
  QList<TBreakpoint> result;
  for (const TBreakpointData& bp : breakpoints_) {
    const int line = int(SendScintilla(SCI_MARKERLINEFROMHANDLE, bp.Handle));
    if (line >= 0) result.append(TBreakpoint{bp.Id, line, bp.Enabled, bp.Data});
  }
  return result;
}

void TSyntaxMemo::ClearBreakpoints() {
  SendScintilla(SCI_MARKERDELETEALL, mkBreakpoint);
  SendScintilla(SCI_MARKERDELETEALL, mkBreakpointDisabled);
  breakpoints_.clear();
}

void TSyntaxMemo::SetExecutionLine(int line) {
  SendScintilla(SCI_MARKERDELETEALL, mkExecution);
  if (line >= 0 && line < LineCount()) SendScintilla(SCI_MARKERADD, line, mkExecution);
}

void TSyntaxMemo::ClearExecutionLine() { SendScintilla(SCI_MARKERDELETEALL, mkExecution); }

int TSyntaxMemo::ExecutionLine() const {
  return int(SendScintilla(SCI_MARKERNEXT, 0L, long(1 << mkExecution)));
}

void TSyntaxMemo::SetFrameLine(int line) {
  SendScintilla(SCI_MARKERDELETEALL, mkFrame);
  if (line >= 0 && line < LineCount()) SendScintilla(SCI_MARKERADD, line, mkFrame);
}

void TSyntaxMemo::ClearFrameLine() { SendScintilla(SCI_MARKERDELETEALL, mkFrame); }

int TSyntaxMemo::FrameLine() const { return int(SendScintilla(SCI_MARKERNEXT, 0L, long(1 << mkFrame))); }

void TSyntaxMemo::SetExecutionGlyph(int glyph) {
  executionGlyph_ = glyph;
  SendScintilla(SCI_MARKERDEFINE, mkExecution, MarkerSymbolOfGlyph(glyph));
}

void TSyntaxMemo::ToggleBookmark(int line) {
  if (line < 0 || line >= LineCount()) return;
  if (HasBookmark(line))
    SendScintilla(SCI_MARKERDELETE, line, mkBookmark);
  else
    SendScintilla(SCI_MARKERADD, line, mkBookmark);
}

bool TSyntaxMemo::HasBookmark(int line) const {
  return line >= 0 && (SendScintilla(SCI_MARKERGET, line) & (1 << mkBookmark));
}

QList<int> TSyntaxMemo::BookmarkLines() const {
  QList<int> result;
  for (long line = SendScintilla(SCI_MARKERNEXT, 0L, long(1 << mkBookmark)); line >= 0;
       line = SendScintilla(SCI_MARKERNEXT, line + 1, long(1 << mkBookmark)))
    result.append(int(line));
  return result;
}

void TSyntaxMemo::GotoNextBookmark() {
  const long line = SendScintilla(SCI_MARKERNEXT, long(CaretLine()), long(1 << mkBookmark));
  if (line >= 0) SendScintilla(SCI_GOTOLINE, line);
}

void TSyntaxMemo::GotoPreviousBookmark() {
  const long line = SendScintilla(SCI_MARKERPREVIOUS, long(CaretLine() - 2), long(1 << mkBookmark));
  if (line >= 0) SendScintilla(SCI_GOTOLINE, line);
}

// ---- per-line colours ---------------------------------------------------------------------

QColor TSyntaxMemo::ColorFromValue(int value) {
  if (value < 0) return QColor();
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

int TSyntaxMemo::LineBackSlot(const QColor& color) {
  for (int i = 0; i < mkLineBackCount; ++i)
    if (lineBackColors_[i] == color) return i;
  int slot = 0;
  for (int i = 0; i < mkLineBackCount; ++i) {
    if (!lineBackColors_[i].isValid() || SendScintilla(SCI_MARKERNEXT, 0L, 1L << (mkLineBackFirst + i)) < 0) {
      slot = i;
      break;
    }
  }
  lineBackColors_[slot] = color;
  SendScintilla(SCI_MARKERSETBACK, mkLineBackFirst + slot, ScintillaColor(color));
  SendScintilla(SCI_MARKERSETFORE, mkLineBackFirst + slot, ScintillaColor(color));
  return slot;
}

void TSyntaxMemo::SetLineColors(int line, const QColor& back, const QColor& fore) {
  if (line < 0 || line >= LineCount()) return;
  for (int i = 0; i < mkLineBackCount; ++i)
    while (SendScintilla(SCI_MARKERGET, line) & (1 << (mkLineBackFirst + i)))
      SendScintilla(SCI_MARKERDELETE, line, mkLineBackFirst + i);
  const long start = SendScintilla(SCI_POSITIONFROMLINE, line);
  const long end = SendScintilla(SCI_GETLINEENDPOSITION, line);
  SendScintilla(SCI_SETINDICATORCURRENT, kLineForeIndicator);
  if (end > start) SendScintilla(SCI_INDICATORCLEARRANGE, start, end - start);
  if (back.isValid()) SendScintilla(SCI_MARKERADD, line, mkLineBackFirst + LineBackSlot(back));
  if (fore.isValid() && end > start) {
    SendScintilla(SCI_SETINDICATORVALUE, long(SC_INDICVALUEBIT | ScintillaColor(fore)));
    SendScintilla(SCI_INDICATORFILLRANGE, start, end - start);
  }
}

QColor TSyntaxMemo::LineBackColor(int line) const {
  if (line < 0 || line >= LineCount()) return QColor();
  const long mask = SendScintilla(SCI_MARKERGET, line);
  for (int i = 0; i < mkLineBackCount; ++i)
    if (mask & (1 << (mkLineBackFirst + i))) return lineBackColors_[i];
  return QColor();
}

QColor TSyntaxMemo::LineForeColor(int line) const {
  if (line < 0 || line >= LineCount()) return QColor();
  const long start = SendScintilla(SCI_POSITIONFROMLINE, line);
  if (SendScintilla(SCI_GETLINEENDPOSITION, line) <= start) return QColor();
  if (!(SendScintilla(SCI_INDICATORALLONFOR, start) & (1 << kLineForeIndicator))) return QColor();
  return ColorFromValue(int(SendScintilla(SCI_INDICATORVALUEAT, kLineForeIndicator, start)) &
                        SC_INDICVALUEMASK);
}

// ---- hint ---------------------------------------------------------------------------------

void TSyntaxMemo::CancelHint() { QToolTip::hideText(); }

// ---- search ----------------------------------------------------------------------------

namespace {
bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c.isMark() || c.isSurrogate(); }
}  // namespace

// The text is searched where it stands, a chunk at a time: each chunk is
// read with enough bytes beyond its end for an occurrence that starts (or,
// going backward, ends) inside it and the character after (before) that, so
// a search costs the distance to the occurrence, not the rest of the text.
namespace {
// Chunks grow from the first to the largest size, so a near occurrence costs
// little and a far one few reads.
constexpr int kFirstSearchChunk = 1 << 10;  // bytes
constexpr int kSearchChunk = 1 << 16;

bool IsUtf8Continuation(char c) { return (uchar(c) & 0xC0) == 0x80; }
}  // namespace

// A byte position moved forward onto the start of a character, and past the
// "\n" of a CRLF, so a chunk ending there reads as whole characters.
int TSyntaxMemo::CharBoundary(int bytePos) const {
  const int length = int(SendScintilla(SCI_GETLENGTH));
  while (bytePos > 0 && bytePos < length && IsUtf8Continuation(char(SendScintilla(SCI_GETCHARAT, bytePos))))
    ++bytePos;
  if (bytePos > 0 && bytePos < length && char(SendScintilla(SCI_GETCHARAT, bytePos - 1)) == '\r' &&
      char(SendScintilla(SCI_GETCHARAT, bytePos)) == '\n')
    ++bytePos;
  return std::min(bytePos, length);
}

// Text of the bytes [from, to), both at character boundaries, as TextRange
// gives it.
QString TSyntaxMemo::TextOfBytes(int from, int to) const {
  if (to <= from) return QString();
  return OneCharLineBreaks(QString::fromUtf8(bytes(from, to).chopped(1)));
}

int TSyntaxMemo::Search(const QString& text, bool backward, bool matchCase, bool wholeWord,
                        int* length) const {
  const QString needle = OneCharLineBreaks(text);
  if (needle.isEmpty()) return -1;
  *length = needle.size();
  const int selStart = SelStart();
  return SearchFrom(needle, backward ? selStart : selStart + SelLength(), backward, matchCase, wholeWord);
}

int TSyntaxMemo::SearchFrom(const QString& needle, int start, bool backward, bool matchCase,
                            bool wholeWord) const {
  const int n = int(needle.size());
  const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
  const int docLength = int(SendScintilla(SCI_GETLENGTH));
  // Bytes an occurrence and one more character can take: three per UTF-16
  // unit at most (a CRLF is two bytes for one unit), four for the character.
  const int reach = 3 * n + 4;
  auto charBefore = [&](int bytePos) {
    if (bytePos <= 0) return QChar(u' ');
    const QString t = TextOfBytes(int(SendScintilla(SCI_POSITIONBEFORE, bytePos)), bytePos);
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

int TSyntaxMemo::FindText(const QString& text, bool backward, bool matchCase, bool wholeWord) const {
  int length = 0;
  return Search(text, backward, matchCase, wholeWord, &length);
}

int TSyntaxMemo::FindAndSelect(const QString& text, bool backward, bool matchCase, bool wholeWord) {
  int length = 0;
  const int found = Search(text, backward, matchCase, wholeWord, &length);
  if (found < 0) return -1;
  ensureLineVisible(LineFromChar(found));
  SetSel(found, found + length, true);
  return found;
}

// Every edit costs the editor library a count of the characters before it
// (its accessibility code does that on each change), so the occurrences are
// replaced in as few edits as possible: a run of occurrences on lines
// without markers or line colours is one edit; an occurrence that touches
// such a line is replaced on its own, so the line keeps what it carries
// through the replace and its undo.
int TSyntaxMemo::ReplaceAll(const QString& text, const QString& replacement, bool matchCase, bool wholeWord) {
  const QString needle = OneCharLineBreaks(text);
  if (needle.isEmpty()) return 0;
  struct TMatch {
    long Start, End;  // bytes
  };
  std::vector<TMatch> matches;
  for (int from = 0, found; (found = SearchFrom(needle, from, false, matchCase, wholeWord)) >= 0;
       from = found + int(needle.size()))
    matches.push_back({ByteFromChar(found), ByteFromChar(found + int(needle.size()))});
  if (matches.empty()) return 0;

  // Lines that carry markers or a text colour.
  std::vector<long> kept;
  for (long line = SendScintilla(SCI_MARKERNEXT, 0L, long(kAllMarkersMask)); line >= 0;
       line = SendScintilla(SCI_MARKERNEXT, line + 1, long(kAllMarkersMask)))
    kept.push_back(line);
  const long length = SendScintilla(SCI_GETLENGTH);
  for (long pos = 0; pos < length;) {
    const long end = SendScintilla(SCI_INDICATOREND, long(kLineForeIndicator), pos);
    if (end <= pos) break;
    if (SendScintilla(SCI_INDICATORVALUEAT, long(kLineForeIndicator), pos))
      kept.push_back(SendScintilla(SCI_LINEFROMPOSITION, pos));
    pos = end;
  }
  std::sort(kept.begin(), kept.end());
  auto touchesKeptLine = [&](const TMatch& m) {
    const long first = SendScintilla(SCI_LINEFROMPOSITION, m.Start);
    const long last = SendScintilla(SCI_LINEFROMPOSITION, m.End);
    auto it = std::lower_bound(kept.begin(), kept.end(), first);
    return it != kept.end() && *it <= last;
  };

  // Edits as byte ranges of the text as it stands and their new bytes.
  const QByteArray with = WithLineEnds(replacement, eolMode());
  struct TEdit {
    long Start, End;
    QByteArray Bytes;
  };
  std::vector<TEdit> edits;
  bool open = false;
  for (const TMatch& m : matches) {
    const bool alone = touchesKeptLine(m);
    if (open && !alone) {
      TEdit& e = edits.back();
      e.Bytes += bytes(int(e.End), int(m.Start)).chopped(1);
      e.Bytes += with;
      e.End = m.End;
      continue;
    }
    edits.push_back({m.Start, m.End, with});
    open = !alone;
  }

  BeginUpdate();
  SendScintilla(SCI_BEGINUNDOACTION);
  // From the last edit to the first, so the ranges before stay where they are.
  for (auto e = edits.rbegin(); e != edits.rend(); ++e) {
    SendScintilla(SCI_SETTARGETRANGE, e->Start, e->End);
    SendScintilla(SCI_REPLACETARGET, long(e->Bytes.size()), e->Bytes.constData());
  }
  SendScintilla(SCI_ENDUNDOACTION);
  long caret = matches.back().End;
  for (const TEdit& e : edits) caret += long(e.Bytes.size()) - (e.End - e.Start);
  SendScintilla(SCI_SETSEL, caret, caret);
  EndUpdate();
  return int(matches.size());
}

// ---- commands ------------------------------------------------------------------------------

void TSyntaxMemo::ExecuteCommand(int command) {
  if (command >= ecFirstUserCommand) {
    emit UserCommand(command);
    return;
  }
  if (command < 0) return;
  if (OnEditorCommand && OnEditorCommand(command)) return;
  RunEditorCommand(command);
}

namespace {
void SelectedLines(const QsciScintillaBase& e, int* first, int* last) {
  const long start = e.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
  const long end = e.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND);
  *first = int(e.SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, start));
  *last = int(e.SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, end));
  if (*last > *first && e.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, *last) == end) --*last;
}
}  // namespace

void TSyntaxMemo::RunEditorCommand(int command) {
  static const unsigned messages[ecFirstUserCommand] = {SCI_CHARLEFT,
                                                        SCI_CHARRIGHT,
                                                        SCI_LINEUP,
                                                        SCI_LINEDOWN,
                                                        SCI_WORDLEFT,
                                                        SCI_WORDRIGHT,
                                                        SCI_VCHOME,
                                                        SCI_LINEEND,
                                                        SCI_PAGEUP,
                                                        SCI_PAGEDOWN,
                                                        SCI_DOCUMENTSTART,
                                                        SCI_DOCUMENTEND,
                                                        SCI_CUT,
                                                        SCI_COPY,
                                                        SCI_PASTE,
                                                        SCI_CHARLEFTEXTEND,
                                                        SCI_CHARRIGHTEXTEND,
                                                        SCI_LINEUPEXTEND,
                                                        SCI_LINEDOWNEXTEND,
                                                        SCI_WORDLEFTEXTEND,
                                                        SCI_WORDRIGHTEXTEND,
                                                        SCI_VCHOMEEXTEND,
                                                        SCI_LINEENDEXTEND,
                                                        SCI_PAGEUPEXTEND,
                                                        SCI_PAGEDOWNEXTEND,
                                                        SCI_DOCUMENTSTARTEXTEND,
                                                        SCI_DOCUMENTENDEXTEND,
                                                        SCI_DELETEBACK,
                                                        SCI_CLEAR,
                                                        SCI_DELWORDLEFT,
                                                        SCI_DELWORDRIGHT,
                                                        SCI_LINEDELETE,
                                                        SCI_NEWLINE,
                                                        SCI_TAB,
                                                        SCI_BACKTAB,
                                                        SCI_EDITTOGGLEOVERTYPE,
                                                        SCI_LINESCROLLUP,
                                                        SCI_LINESCROLLDOWN,
                                                        SCI_SELECTALL,
                                                        0 /* block indent */,
                                                        0 /* block unindent */,
                                                        SCI_UNDO,
                                                        SCI_REDO,
                                                        0 /* toggle bookmark */,
                                                        0 /* next bookmark */,
                                                        0 /* previous bookmark */,
                                                        SCI_CANCEL,
                                                        SCI_DELLINERIGHT};
  switch (command) {
    case ecBlockIndent: BlockIndent(); return;
    case ecBlockUnindent: BlockUnindent(); return;
    case ecToggleBookmark: ToggleBookmark(CaretLine() - 1); return;
    case ecNextBookmark: GotoNextBookmark(); return;
    case ecPrevBookmark: GotoPreviousBookmark(); return;
    case ecCut: cut(); return;
    case ecPaste: paste(); return;
    case ecDeleteLeft:
    case ecDeleteRight:
      // With a selection, the key deletes just the selection.
      ReplacingSelection([&](bool deleted) {
        if (!deleted) DeleteFromCaret(command);
      });
      return;
    case ecDeleteWordLeft:
    case ecDeleteWordRight:
    case ecDeleteLineEnd:
    case ecDeleteLine: DeleteFromCaret(command); return;
    case ecNewLine: ReplacingSelection([&](bool) { SendScintilla(messages[command]); }); return;
    case ecTab: {
      // A selection over several lines is indented, not replaced.
      int first = 0, last = 0;
      SelectedLines(*this, &first, &last);
      if (first == last)
        ReplacingSelection([&](bool) { SendScintilla(messages[command]); });
      else
        SendScintilla(messages[command]);
      return;
    }
    default:
      if (command >= 0 && command < ecFirstUserCommand && messages[command]) SendScintilla(messages[command]);
  }
}

void TSyntaxMemo::BlockIndent() {
  int first = 0, last = 0;
  SelectedLines(*this, &first, &last);
  SendScintilla(SCI_BEGINUNDOACTION);
  for (int line = first; line <= last; ++line)
    SendScintilla(SCI_SETLINEINDENTATION, line,
                  SendScintilla(SCI_GETLINEINDENTATION, line) + settings_.IndentWidth);
  SendScintilla(SCI_ENDUNDOACTION);
}

void TSyntaxMemo::BlockUnindent() {
  int first = 0, last = 0;
  SelectedLines(*this, &first, &last);
  SendScintilla(SCI_BEGINUNDOACTION);
  for (int line = first; line <= last; ++line)
    SendScintilla(SCI_SETLINEINDENTATION, line,
                  qMax(0L, SendScintilla(SCI_GETLINEINDENTATION, line) - settings_.IndentWidth));
  SendScintilla(SCI_ENDUNDOACTION);
}

// ---- keys -----------------------------------------------------------------------------------

QKeyCombination TSyntaxMemo::KeyOf(const QKeyEvent& e) const {
  return TKeyMap::Normalized(QKeyCombination(e.modifiers(), Qt::Key(e.key())));
}

bool TSyntaxMemo::Claims(const QKeyEvent& e) const {
  if (IsModifierKey(e.key())) return false;
  if (hasPendingKey_) return true;
  const QKeyCombination key = KeyOf(e);
  return KeyMap().CommandFor(key) >= 0 || KeyMap().IsPrefix(key) || TypesText(e);
}

bool TSyntaxMemo::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride) {
    auto* ke = static_cast<QKeyEvent*>(e);
    if (Claims(*ke)) {
      ke->accept();
      return true;
    }
    // QsciScintilla would claim the keys of its own (unused) command set.
    ke->ignore();
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): QsciScintilla's own is passed over on purpose
    return QsciScintillaBase::event(e);
  }
  return QsciScintilla::event(e);
}

void TSyntaxMemo::keyPressEvent(QKeyEvent* e) {
  if (OnKeyDown && OnKeyDown(*e)) {
    e->accept();
    return;
  }
  if (IsModifierKey(e->key())) {
    e->ignore();
    return;
  }
  const QKeyCombination key = KeyOf(*e);
  if (hasPendingKey_) {
    hasPendingKey_ = false;
    const int command = KeyMap().CommandFor(pendingKey_, key);
    if (command >= 0) {
      e->accept();
      ExecuteCommand(command);
      return;
    }
  }
  const int command = KeyMap().CommandFor(key);
  if (command >= 0) {
    e->accept();
    ExecuteCommand(command);
    return;
  }
  if (KeyMap().IsPrefix(key)) {
    hasPendingKey_ = true;
    pendingKey_ = key;
    e->accept();
    return;
  }
  if (TypesText(*e)) {
    if (OnKeyPress && OnKeyPress(e->text()[0])) {
      e->accept();
      return;
    }
    ReplacingSelection([&](bool) { QsciScintilla::keyPressEvent(e); });
    return;
  }
  e->ignore();
}

bool TSyntaxMemo::viewportEvent(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    if (showHint_ && !hintText_.isEmpty()) {
      if (OnShowHint)
        OnShowHint(help->globalPos(), hintText_);
      else
        QToolTip::showText(help->globalPos(), hintText_, viewport());
    } else {
      QToolTip::hideText();
      e->ignore();
    }
    return true;
  }
  if (e->type() == QEvent::MouseMove && OnMouseMove) {
    auto* me = static_cast<QMouseEvent*>(e);
    OnMouseMove(me->position().toPoint() + viewport()->pos());
  }
  return QsciScintilla::viewportEvent(e);
}

// ---- printing --------------------------------------------------------------------------

bool TSyntaxMemo::Print(TEditorPrinter& printer) {
  if (SendScintilla(SCI_GETLENGTH) == 0) return false;
  printer.setDocName(documentName_);
  printer.SetHeader(documentName_, QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
  printer.setWrapMode(WrapWord);
  printer.ResetPageCount();
  SendScintilla(SCI_SETPRINTCOLOURMODE, SC_PRINT_BLACKONWHITE);
  // Scintilla prints the line numbers of a visible line-number margin.
  const int numberWidth = marginWidth(kNumberMargin);
  if (numberWidth == 0) setMarginWidth(kNumberMargin, QStringLiteral("99999"));
  const bool ok = printer.printRange(this) != 0;
  setMarginWidth(kNumberMargin, numberWidth);
  return ok;
}
