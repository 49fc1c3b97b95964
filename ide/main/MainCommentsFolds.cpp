// Toggle comment for lines and blocks, and folding, from the Edit and View
// menus: the markers are PHP's, or HTML's where the text at hand is HTML.
#include "CommentToggle.h"
#include "MainWindow.h"
#include "SyntaxMemo.h"

namespace {

const TCommentMarkers kPhpLine{QStringLiteral("//"), QString()};
const TCommentMarkers kPhpBlock{QStringLiteral("/*"), QStringLiteral("*/")};
const TCommentMarkers kHtml{QStringLiteral("<!--"), QStringLiteral("-->")};

// The offset of the first character with text in [from, to), else from.
int FirstTextIn(const TEditorDocument& document, int from, int to) {
  const QString text = document.TextRange(from, to);
  for (int i = 0; i < text.size(); ++i)
    if (!text[i].isSpace()) return from + i;
  return from;
}

}  // namespace

void TfrmMain::atnToggleCommentExecute() {
  const TEditorDocument& document = memMain->Document();
  int anchor = 0, caret = 0;
  memMain->GetSel(&anchor, &caret);
  const int from = std::min(anchor, caret);
  int to = std::max(anchor, caret);
  const int firstLine = document.LineFromChar(from);
  int lastLine = document.LineFromChar(to);
  // A selection that ends at a line's start leaves that line alone.
  if (lastLine > firstLine && document.LineIndex(lastLine) == to) --lastLine;
  const int start = document.LineIndex(firstLine);
  const int end =
      lastLine + 1 < document.LineCount() ? document.LineIndex(lastLine + 1) - 1 : document.CharLength();
  const QStringList lines = document.TextRange(start, end).split(QLatin1Char('\n'));
  const TCommentMarkers& markers = memMain->InHtmlAt(FirstTextIn(document, start, end)) ? kHtml : kPhpLine;
  memMain->ApplyEdits(LineCommentEdits(lines, start, markers));
}

void TfrmMain::atnToggleBlockCommentExecute() {
  const TEditorDocument& document = memMain->Document();
  int anchor = 0, caret = 0;
  memMain->GetSel(&anchor, &caret);
  const int from = std::min(anchor, caret);
  const int to = std::max(anchor, caret);
  const TCommentMarkers& markers =
      memMain->InHtmlAt(FirstTextIn(document, from, std::max(to, from + 1))) ? kHtml : kPhpBlock;
  const std::vector<TTextEdit> edits = BlockCommentEdits(document.TextRange(from, to), from, markers);
  memMain->ApplyEdits(edits);
  if (from == to && edits.size() == 1) {
    // Nothing selected: the caret between the markers, ready to type.
    const int inside = from + int(markers.Open.size()) + 1;
    memMain->SetSel(inside, inside, true);
  } else if (from != to) {
    // The block stays selected, its markers with it, to be toggled back.
    memMain->SetSel(from, OffsetAfterEdits(to, edits), true);
  }
}

void TfrmMain::atnFoldBlockExecute() { memMain->FoldBlockAtCaret(true); }

void TfrmMain::atnUnfoldBlockExecute() { memMain->FoldBlockAtCaret(false); }

void TfrmMain::atnFoldAllExecute() { memMain->FoldAllBlocks(true); }

void TfrmMain::atnUnfoldAllExecute() { memMain->FoldAllBlocks(false); }
