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

constexpr int kNumberMargin = 0;
constexpr int kSymbolMargin = 1;
constexpr int kFoldMargin = 2;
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

QString OneCharLineBreaks(QString text) {
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return text;
}

using Doc = TEditorDocument;
constexpr int kMarginMarkerMask = (1 << Doc::mkBreakpoint) | (1 << Doc::mkBreakpointDisabled) |
                                  (1 << Doc::mkExecution) | (1 << Doc::mkBookmark) | (1 << Doc::mkFrame);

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

TSyntaxMemo::TSyntaxMemo(QWidget* parent) : QsciScintilla(parent) {
  setUtf8(true);
  setEolMode(EolUnix);
  // No annotations: while they are displayed, every store handed in makes
  // Scintilla visit each of its lines to size them.
  setAnnotationDisplay(AnnotationHidden);
  parsers_[0] = std::make_unique<TPhpLexer>();
  parsers_[1] = std::make_unique<THtmlLexer>();
  for (auto& parser : parsers_)
    parser->SetCheckpoints([this] { return document_ ? &document_->LexCheckpoints() : nullptr; });

  // The key map answers every key; Scintilla's own bindings would fire twice.
  SendScintilla(SCI_CLEARALLCMDKEYS);
  setAttribute(Qt::WA_KeyCompression, false);

  setMarginType(kNumberMargin, NumberMargin);
  setMarginType(kSymbolMargin, SymbolMargin);
  setMarginMarkerMask(kNumberMargin, 0);
  setMarginMarkerMask(kSymbolMargin, kMarginMarkerMask);
  setMarginSensitivity(kNumberMargin, true);
  setMarginSensitivity(kSymbolMargin, true);
  setMarginWidth(kFoldMargin, 0);
  SendScintilla(SCI_SETWRAPVISUALFLAGS, SC_WRAPVISUALFLAG_END);
  SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1);
  SendScintilla(SCI_SETHSCROLLBAR, 1);
  SendScintilla(SCI_SETVSCROLLBAR, 1);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  SendScintilla(SCI_SETCARETSTYLE, CARETSTYLE_LINE);
  // The library's default keeps the layout of one line only, the last one
  // laid out, so painting the lines around a long line threw its layout
  // away and each paint, key and caret move laid it out again whole. The
  // caret's line keeps its own.
  SendScintilla(SCI_SETLAYOUTCACHE, SC_CACHE_PAGE);
  SendScintilla(SCI_INDICSETSTYLE, Doc::kLineForeIndicator, INDIC_TEXTFORE);
  SendScintilla(SCI_INDICSETFLAGS, Doc::kLineForeIndicator, SC_INDICFLAG_VALUEBEFORE);
  // The search scope: a faint box under the text.
  SendScintilla(SCI_INDICSETSTYLE, Doc::kSearchScopeIndicator, INDIC_STRAIGHTBOX);
  SendScintilla(SCI_INDICSETALPHA, Doc::kSearchScopeIndicator, 40L);
  SendScintilla(SCI_INDICSETOUTLINEALPHA, Doc::kSearchScopeIndicator, 90L);
  SendScintilla(SCI_INDICSETUNDER, Doc::kSearchScopeIndicator, 1L);

  connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
          [this](int position, int type, const char*, int length, int, int, int, int, int, int) {
            document_->HandleModified(position, type, length);
          });
  TEditorAccessible::Install();
  // QsciScintilla answers every caret move with the caret's column, which
  // the library counts from the line's start a character at a time: a key
  // on a line of megabytes walked all of it. That answer is its
  // cursorPositionChanged and its brace matching; the editor uses neither.
  disconnect(this, SIGNAL(SCN_UPDATEUI(int)), this, SLOT(handleUpdateUI(int)));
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
  ShowDocument(std::make_shared<TEditorDocument>());
  ApplySettings(TEditorSettings::Defaults());
}

// The document forgets this editor when it goes; one that goes with it is
// released by it.
TSyntaxMemo::~TSyntaxMemo() {
  document_->RemoveChangeListener(changeListener_);
  setLexer(nullptr);
}

// ---- the document ---------------------------------------------------------------

std::shared_ptr<TEditorDocument> TSyntaxMemo::TakeDocument() {
  std::shared_ptr<TEditorDocument> shown = document_;
  ShowDocument(std::make_shared<TEditorDocument>());
  return shown;
}

void TSyntaxMemo::ShowDocument(std::shared_ptr<TEditorDocument> document) {
  if (!document || document == document_) return;
  if (document_) {
    document_->RemoveChangeListener(changeListener_);
    // Which blocks are folded is the view's: the document keeps it while
    // no editor shows it.
    document_->SetFoldedLines(FoldedLines());
    document_->NotShown();
  }
  document_ = std::move(document);
  document_->ShownIn(this);
  for (const int line : document_->FoldedLines())
    if (SendScintilla(SCI_GETFOLDLEVEL, line) & SC_FOLDLEVELHEADERFLAG)
      SendScintilla(SCI_FOLDLINE, line, SC_FOLDACTION_CONTRACT);
  changeListener_ =
      document_->AddChangeListener([this](const TTextChange& change) { DocumentChanging(change); });
  hasPendingKey_ = false;
  if (document_->Parser() != activeParser_) {
    if (activeParser_ == 0)
      SendScintilla(SCI_CLEARDOCUMENTSTYLE);
    else
      SendScintilla(SCI_STARTSTYLING, 0L, 0L);  // restyled when next needed
    document_->SetParser(activeParser_);
  }
  DefineMarkers();
  UpdateGutterWidth();
}

// Edits reported before they are made (EditorDocument.h, "Changes"); the
// library emits textChanged itself for those reported after.
void TSyntaxMemo::DocumentChanging(const TTextChange& change) {
  if (!change.Before) {
    UpdateGutterWidth();
    return;
  }
  ScheduleGutterWidth();
  if (change.Removed == 0 && change.Inserted > kLongLineBytes && activeParser_ != 0) insertedHidden_ = true;
  emit textChanged();
}

void TSyntaxMemo::ScheduleGutterWidth() {
  if (gutterWidthDue_) return;
  gutterWidthDue_ = true;
  QTimer::singleShot(0, this, [this] {
    gutterWidthDue_ = false;
    UpdateGutterWidth();
  });
}

void TSyntaxMemo::BeginUpdate() { setUpdatesEnabled(false); }

void TSyntaxMemo::EndUpdate() {
  setUpdatesEnabled(true);
  viewport()->update();
}

// The library's own line and index of the caret (getCursorPosition) and
// its setCursorPosition walk the line a character at a time, one message
// each: on a long line every key cost the line's length twice over.
int TSyntaxMemo::CaretLine() const {
  return int(SendScintilla(SCI_LINEFROMPOSITION, SendScintilla(SCI_GETCURRENTPOS))) + 1;
}

int TSyntaxMemo::CaretColumn() const {
  const long caret = SendScintilla(SCI_GETCURRENTPOS);
  const long start = SendScintilla(SCI_POSITIONFROMLINE, SendScintilla(SCI_LINEFROMPOSITION, caret));
  return document_->CharactersBetween(start, caret) + 1;
}

int TSyntaxMemo::TopLine() const { return firstVisibleLine() + 1; }

// Lines and columns from the desktop or the debugger are brought within
// the text: a column beyond its line's end puts the caret at the end.
void TSyntaxMemo::SetCaretLine(int line) { GotoLineColumn(std::clamp(line, 1, lines()) - 1, CaretColumn()); }

void TSyntaxMemo::SetCaretColumn(int column) { GotoLineColumn(CaretLine() - 1, column); }

void TSyntaxMemo::GotoLineColumn(int line, int column) {
  const long start = SendScintilla(SCI_POSITIONFROMLINE, line);
  const long end = SendScintilla(SCI_GETLINEENDPOSITION, line);
  const long characters = std::clamp<long>(column, 1, std::max<long>(1, end - start + 1)) - 1;
  const long pos = characters == 0 ? start : SendScintilla(SCI_POSITIONRELATIVE, start, characters);
  SendScintilla(SCI_GOTOPOS, (pos <= start || pos > end) && characters > 0 ? end : pos);
}

void TSyntaxMemo::SetTopLine(int line) { setFirstVisibleLine(std::clamp(line, 1, lines()) - 1); }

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

TStyleLook TSyntaxMemo::TextLook() const {
  const auto it = settings_.Styles.find(lsIdentifier);
  return it != settings_.Styles.end() ? it->second : DefaultStyleLook(lsIdentifier);
}

void TSyntaxMemo::ApplyLexerLook(TKestrinLexer* lexer) {
  const QFont base =
      FontOfPixels(settings_.FontFamily, QFontDatabase::FixedFont, settings_.FontSize, logicalDpiY());
  // The text area beyond the lines and text never styled: the colours of
  // identifiers, the colour scheme's text.
  const TStyleLook text = TextLook();
  lexer->setDefaultFont(base);
  lexer->setDefaultColor(text.Fore);
  lexer->setDefaultPaper(text.Back);
  lexer->setFont(base, lsDefault);
  lexer->setColor(text.Fore, lsDefault);
  lexer->setPaper(text.Back, lsDefault);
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
    setColor(TextLook().Fore);
    setPaper(TextLook().Back);
  }
  setMarginsFont(
      FontOfPixels(s.GutterFontFamily, QFontDatabase::GeneralFont, s.GutterFontSize, logicalDpiY()));
  setMarginsForegroundColor(s.GutterFore);
  setMarginsBackgroundColor(s.GutterBack);
  SendScintilla(SCI_SETMARGINLEFT, 0L, long(s.LeftMargin));
  setMarginWidth(kSymbolMargin, s.ShowGutter ? kSymbolMarginWidth : 0);
  UpdateGutterWidth();
  // The fold margin, where the parsers give fold levels (Folding.h).
  setFolding(s.ShowGutter && activeParser_ != 0 ? BoxedTreeFoldStyle : NoFoldStyle, kFoldMargin);
  setFoldMarginColors(s.GutterBack, s.GutterBack);
  for (int marker = int(SC_MARKNUM_FOLDEREND); marker <= int(SC_MARKNUM_FOLDEROPEN); ++marker) {
    SendScintilla(SCI_MARKERSETFORE, marker, ScintillaColor(s.GutterBack));
    SendScintilla(SCI_MARKERSETBACK, marker, ScintillaColor(s.GutterFore));
  }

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
  define(Doc::mkBreakpoint, SC_MARK_CIRCLE, s.BreakpointFore, s.BreakpointBack);
  define(Doc::mkBreakpointDisabled, SC_MARK_CIRCLE, s.DisabledBreakpointFore, s.DisabledBreakpointBack);
  define(Doc::mkExecution, MarkerSymbolOfGlyph(document_->ExecutionGlyph()), s.ExecutionFore,
         s.ExecutionBack);
  define(Doc::mkBookmark, SC_MARK_BOOKMARK, s.BookmarkFore, s.BookmarkBack);
  define(Doc::mkFrame, SC_MARK_LEFTRECT, QColor(0, 90, 160), QColor(90, 160, 230));
  for (int i = 0; i < Doc::mkLineBackCount; ++i) {
    const QColor& color = document_->LineBackSlotColor(i);
    const QColor back = color.isValid() ? color : QColor(Qt::white);
    define(Doc::mkLineBackFirst + i, SC_MARK_BACKGROUND, back, back);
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

// ---- folding ---------------------------------------------------------------------

QList<int> TSyntaxMemo::FoldedLines() const {
  QList<int> lines;
  for (long line = SendScintilla(SCI_CONTRACTEDFOLDNEXT, 0L); line >= 0;
       line = SendScintilla(SCI_CONTRACTEDFOLDNEXT, line + 1))
    lines.append(int(line));
  return lines;
}

void TSyntaxMemo::FoldAllBlocks(bool contract) {
  SendScintilla(SCI_FOLDALL, contract ? SC_FOLDACTION_CONTRACT : SC_FOLDACTION_EXPAND);
}

bool TSyntaxMemo::FoldBlockAtCaret(bool contract) {
  const long caretLine = SendScintilla(SCI_LINEFROMPOSITION, SendScintilla(SCI_GETCURRENTPOS));
  // The levels of the lines up to the caret's and its block's are there.
  SendScintilla(SCI_COLOURISE, 0L, SendScintilla(SCI_POSITIONFROMLINE, caretLine + 1));
  long header = caretLine;
  if (contract) {
    // The innermost block holding the caret that is not folded yet: the
    // caret's own line when it opens one.
    if (!(SendScintilla(SCI_GETFOLDLEVEL, header) & SC_FOLDLEVELHEADERFLAG) ||
        !SendScintilla(SCI_GETFOLDEXPANDED, header))
      header = SendScintilla(SCI_GETFOLDPARENT, caretLine);
    while (header >= 0 && !SendScintilla(SCI_GETFOLDEXPANDED, header))
      header = SendScintilla(SCI_GETFOLDPARENT, header);
  } else if (!(SendScintilla(SCI_GETFOLDLEVEL, header) & SC_FOLDLEVELHEADERFLAG) ||
             SendScintilla(SCI_GETFOLDEXPANDED, header)) {
    header = SendScintilla(SCI_GETFOLDPARENT, caretLine);
  }
  if (header < 0) return false;
  SendScintilla(SCI_FOLDLINE, header, contract ? SC_FOLDACTION_CONTRACT : SC_FOLDACTION_EXPAND);
  if (contract) {
    // The caret leaves the folded lines for the block's first.
    if (caretLine != header) setCursorPosition(int(header), 0);
  }
  return true;
}

// ---- parsers ---------------------------------------------------------------------

void TSyntaxMemo::SetActiveParser(int parser) {
  if (parser < 0 || parser > 2) parser = 0;
  activeParser_ = parser;
  document_->SetParser(parser);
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
  parser->ShowSpanAroundCaret(int(line));
  // Wrapped lines do not scroll sideways: the caret's row is scrolled to.
  if (wrapMode() != WrapNone) {
    QTimer::singleShot(0, this, [this] { SendScintilla(SCI_SCROLLCARET); });
    return;
  }
  const long offset =
      std::max(0L, SendScintilla(SCI_GETXOFFSET) + SendScintilla(SCI_POINTXFROMPOSITION, 0L, caret) - before);
  QTimer::singleShot(0, this, [this, offset] { SendScintilla(SCI_SETXOFFSET, offset); });
}

// ---- resizing -----------------------------------------------------------------------

bool TSyntaxMemo::CaretInView() const {
  const long caret = SendScintilla(SCI_GETCURRENTPOS);
  const long start = SendScintilla(SCI_POSITIONFROMLINE, SendScintilla(SCI_LINEFROMPOSITION, caret));
  const long x = SendScintilla(SCI_POINTXFROMPOSITION, 0L, caret);
  const long textLeft = SendScintilla(SCI_POINTXFROMPOSITION, 0L, start) + SendScintilla(SCI_GETXOFFSET);
  return x >= textLeft && x < viewport()->width();
}

// The library keeps its sideways scroll when the view is resized, and cuts
// it to its scroll range: a file shown while the window was still narrow
// (at start-up the window gets its size after the desktop's files came in)
// stayed cut on the left, and a long line's caret could leave the view. A
// caret that was in view stays in it, and a wider view shows as much of
// the lines' starts as it can with the caret still in view.
void TSyntaxMemo::KeepCaretInView() {
  if (wrapMode() != WrapNone) return;
  if (!CaretInView()) {
    SendScintilla(SCI_SCROLLCARET);
    return;
  }
  const long offset = SendScintilla(SCI_GETXOFFSET);
  if (offset == 0) return;
  const long caretX = SendScintilla(SCI_POINTXFROMPOSITION, 0L, SendScintilla(SCI_GETCURRENTPOS));
  // Room for one character right of the caret.
  const long room = viewport()->width() - caretX - SendScintilla(SCI_TEXTWIDTH, STYLE_DEFAULT, "m");
  if (room > 0) SendScintilla(SCI_SETXOFFSET, std::max(0L, offset - room));
}

// ---- geometry -----------------------------------------------------------------------

QPoint TSyntaxMemo::PosFromChar(int offset) const {
  const long pos = document_->ByteFromChar(offset);
  return QPoint(int(SendScintilla(SCI_POINTXFROMPOSITION, 0L, pos)),
                int(SendScintilla(SCI_POINTYFROMPOSITION, 0L, pos))) +
         viewport()->pos();
}

int TSyntaxMemo::CharFromPoint(const QPoint& point) const {
  const QPoint p = point - viewport()->pos();
  const long pos = SendScintilla(SCI_CHARPOSITIONFROMPOINTCLOSE, long(p.x()), long(p.y()));
  return pos < 0 ? -1 : document_->CharFromByte(int(pos));
}

int TSyntaxMemo::LineHeight() const { return int(SendScintilla(SCI_TEXTHEIGHT, 0)); }

// ---- selection -----------------------------------------------------------------------

int TSyntaxMemo::SelStart() const {
  return document_->CharFromByte(int(SendScintilla(SCI_GETSELECTIONSTART)));
}

int TSyntaxMemo::SelLength() const {
  return document_->CharFromByte(int(SendScintilla(SCI_GETSELECTIONEND))) - SelStart();
}

void TSyntaxMemo::SetSelStart(int offset) {
  const long pos = document_->ByteFromChar(offset);
  SendScintilla(SCI_SETSEL, pos, pos);
}

void TSyntaxMemo::SetSelLength(int length) {
  const int start = SelStart();
  SendScintilla(SCI_SETSEL, long(document_->ByteFromChar(start)),
                long(document_->ByteFromChar(start + qMax(0, length))));
}

int TSyntaxMemo::CaretOffset() const {
  return document_->CharFromByte(int(SendScintilla(SCI_GETCURRENTPOS)));
}

void TSyntaxMemo::GetSel(int* anchor, int* caret) const {
  if (anchor) *anchor = document_->CharFromByte(int(SendScintilla(SCI_GETANCHOR)));
  if (caret) *caret = CaretOffset();
}

void TSyntaxMemo::SetSel(int anchor, int caret, bool track) {
  const long a = document_->ByteFromChar(anchor);
  const long c = document_->ByteFromChar(caret);
  if (track)
    SendScintilla(SCI_SETSEL, a, c);
  else
    SendScintilla(SCI_SETSELECTION, c, a);
}

QString TSyntaxMemo::SelText() const {
  const int start = SelStart();
  return document_->TextRange(start, start + SelLength());
}

void TSyntaxMemo::ReplaceSelection(const QString& text, bool repaint) {
  const QByteArray bytes = document_->WithLineEnds(text);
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
  document_->Remove(from, to);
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
  const QString text = document_->TextOfBytes(int(pos), int(SendScintilla(SCI_POSITIONAFTER, pos)));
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
  const QByteArray moved = document_->Bytes(start, end);
  SendScintilla(SCI_BEGINUNDOACTION);
  document_->Remove(start, end);
  if (pos > end) pos -= end - start;
  document_->Insert(pos, moved);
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

// The library lays out the whole of a line each time its text changes,
// every character of it, shown or not (EditView::LayoutLine): a long line
// costs that per key. Typed as the library types, a key on a long line is
// laid out twice, once when the library scrolls to the caret before the new
// text is styled and once more when it is painted styled. Typed here, the
// text is styled before anything is laid out, so a key is laid out once.
// Only a plain key at a single caret takes this way (no selection, no
// overtype, no virtual space); it undoes together with the keys around it
// as the library's typing does.
bool TSyntaxMemo::TypedOnLongLine(const QString& text) {
  if (activeParser_ == 0 || !SendScintilla(SCI_GETSELECTIONEMPTY) || SendScintilla(SCI_GETSELECTIONS) != 1 ||
      SendScintilla(SCI_GETOVERTYPE) || SendScintilla(SCI_GETSELECTIONNCARETVIRTUALSPACE, 0L) > 0 ||
      SendScintilla(SCI_AUTOCACTIVE))
    return false;
  const long caret = SendScintilla(SCI_GETCURRENTPOS);
  const long line = SendScintilla(SCI_LINEFROMPOSITION, caret);
  const long lineEnd = SendScintilla(SCI_GETLINEENDPOSITION, line);
  if (lineEnd - SendScintilla(SCI_POSITIONFROMLINE, line) <= kLongLineBytes) return false;
  const QByteArray bytes = text.toUtf8();
  SendScintilla(SCI_INSERTTEXT, caret, bytes.constData());
  SendScintilla(SCI_SETEMPTYSELECTION, caret + long(bytes.size()));
  EnsureStyled(int(lineEnd + bytes.size()));
  SendScintilla(SCI_SCROLLCARET);
  SendScintilla(SCI_CHOOSECARETX);
  return true;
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
  const int pos = document_->ByteFromChar(offset);
  if (pos >= int(SendScintilla(SCI_GETLENGTH))) return kKindNone;
  return KindAtByte(pos);
}

TToken TSyntaxMemo::TokenAt(int offset) const {
  if (offset < 0) return TToken{offset, QString()};
  const int length = int(SendScintilla(SCI_GETLENGTH));
  const int pos = document_->ByteFromChar(offset);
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
  return TToken{document_->CharFromByte(start), text};
}

// ---- hint ---------------------------------------------------------------------------------

void TSyntaxMemo::CancelHint() { QToolTip::hideText(); }

// ---- execution mark, bookmarks, colours ---------------------------------------------

void TSyntaxMemo::SetExecutionGlyph(int glyph) {
  document_->SetExecutionGlyph(glyph);
  SendScintilla(SCI_MARKERDEFINE, Doc::mkExecution, MarkerSymbolOfGlyph(glyph));
}

void TSyntaxMemo::GotoNextBookmark() {
  const int line = document_->NextBookmark(CaretLine());
  if (line >= 0) SendScintilla(SCI_GOTOLINE, line);
}

void TSyntaxMemo::GotoPreviousBookmark() {
  const int line = document_->PreviousBookmark(CaretLine() - 2);
  if (line >= 0) SendScintilla(SCI_GOTOLINE, line);
}

QColor TSyntaxMemo::ColorFromValue(int value) {
  if (value < 0) return QColor();
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// ---- search ----------------------------------------------------------------------------

int TSyntaxMemo::FindText(const QString& text, bool backward, bool matchCase, bool wholeWord) const {
  const int selStart = SelStart();
  return document_->Find(text, backward ? selStart : selStart + SelLength(), backward, matchCase, wholeWord);
}

int TSyntaxMemo::FindAndSelect(const QString& text, bool backward, bool matchCase, bool wholeWord) {
  const int selStart = SelStart();
  int length = 0;
  const int found = document_->Find(text, backward ? selStart : selStart + SelLength(), backward, matchCase,
                                    wholeWord, &length);
  if (found < 0) return -1;
  ensureLineVisible(document_->LineFromChar(found));
  SetSel(found, found + length, false);
  ShowSelection();
  return found;
}

// A selection in a long line's hidden text is drawn nowhere and has no
// width: the line's span moves to the caret first (LongLines.h), then the
// view scrolls to the selection as it is drawn.
void TSyntaxMemo::ShowSelection() {
  const long caret = SendScintilla(SCI_GETCURRENTPOS);
  const long anchor = SendScintilla(SCI_GETANCHOR);
  const long line = SendScintilla(SCI_LINEFROMPOSITION, caret);
  const long end = SendScintilla(SCI_GETLINEENDPOSITION, line);
  TKestrinLexer* parser = Parser(activeParser_);
  if (parser && end - SendScintilla(SCI_POSITIONFROMLINE, line) > kLongLineBytes) {
    EnsureStyled(int(end));
    parser->ShowSpanAroundCaret(int(line));
  }
  SendScintilla(SCI_SCROLLRANGE, anchor, caret);
}

int TSyntaxMemo::ReplaceAll(const QString& text, const QString& replacement, bool matchCase, bool wholeWord) {
  return ReplacePattern({text, false, matchCase, wholeWord}, replacement);
}

int TSyntaxMemo::ReplacePattern(const TSearchPattern& pattern, const QString& replacement,
                                std::optional<TCharRange> within,
                                const std::function<bool(int offset, int length)>& accept) {
  BeginUpdate();
  const TReplaced replaced = document_->ReplacePattern(pattern, replacement, within, accept);
  if (replaced.Count > 0) SendScintilla(SCI_SETSEL, replaced.End, replaced.End);
  EndUpdate();
  return replaced.Count;
}

void TSyntaxMemo::ApplyEdits(const std::vector<TTextEdit>& edits) {
  if (edits.empty()) return;
  int anchor = 0, caret = 0;
  GetSel(&anchor, &caret);
  SendScintilla(SCI_BEGINUNDOACTION);
  for (auto e = edits.rbegin(); e != edits.rend(); ++e) {
    const long from = document_->ByteFromChar(e->Offset);
    if (e->Remove > 0) document_->Remove(from, document_->ByteFromChar(e->Offset + e->Remove));
    if (!e->Insert.isEmpty()) document_->Insert(from, document_->WithLineEnds(e->Insert));
  }
  SendScintilla(SCI_ENDUNDOACTION);
  SetSel(OffsetAfterEdits(anchor, edits), OffsetAfterEdits(caret, edits), true);
}

bool TSyntaxMemo::InHtmlAt(int offset) const {
  if (activeParser_ == 0 || offset < 0) return false;
  const int pos = document_->ByteFromChar(offset);
  if (pos >= int(SendScintilla(SCI_GETLENGTH))) return activeParser_ == 2 && pos == 0;
  EnsureStyled(pos);
  switch (BaseStyle(int(SendScintilla(SCI_GETSTYLEAT, pos)) & 0xFF)) {
    case lsHtmlText:
    case lsHtmlTag:
    case lsHtmlAttribute:
    case lsHtmlValue:
    case lsHtmlEntity:
    case lsHtmlComment: return true;
    default: return false;
  }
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
    case ecToggleBookmark: document_->ToggleBookmark(CaretLine() - 1); return;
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
    if (TypedOnLongLine(e->text())) {
      e->accept();
      return;
    }
    ReplacingSelection([&](bool) { QsciScintilla::keyPressEvent(e); });
    return;
  }
  e->ignore();
}

bool TSyntaxMemo::viewportEvent(QEvent* e) {
  if (e->type() == QEvent::Resize) {
    const bool caretShown = CaretInView();
    const bool handled = QsciScintilla::viewportEvent(e);
    if (caretShown) KeepCaretInView();
    return handled;
  }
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
