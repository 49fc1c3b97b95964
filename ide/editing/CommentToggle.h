// Toggle comment: the edits that comment or uncomment lines or a block, as
// pure functions of the text, and the offsets they move.
//
// Contract:
// - Lines: when every line with text begins (after its indentation) with
//   the opening marker, the markers go, each with one blank after it (and,
//   for a pair such as "<!--" "-->", the closing marker at the line's end
//   with the blank before it); otherwise each line with text gets the
//   marker and a blank at the least indentation of those lines (and the
//   closing marker at its end). Blank lines stay as they are.
// - Block: a text whose trimmed part begins with the opening marker and ends
//   with the closing one loses both (with one blank inside each, if there);
//   any other text is wrapped: open, blank, the text, blank, close. An
//   empty text becomes "open  close" with the caret in the middle.
// Offsets are character offsets of the text the functions are given.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// At Offset, Remove characters go and Insert comes in.
struct TTextEdit {
  int Offset = 0;
  int Remove = 0;
  QString Insert;
  friend bool operator==(const TTextEdit&, const TTextEdit&) = default;
};

struct TCommentMarkers {
  QString Open;   // "//", "/*", "<!--", "#"
  QString Close;  // empty for line comments that end at the line's end
};

// The edits of lines that begin at character offset `start` (each line
// without its line break; the breaks count one character).
std::vector<TTextEdit> LineCommentEdits(const QStringList& lines, int start, const TCommentMarkers& markers);

// The edits of a block [start, start + text.size()).
std::vector<TTextEdit> BlockCommentEdits(const QString& text, int start, const TCommentMarkers& markers);

// An offset after the edits (sorted, none overlapping): moved by those
// before it; one inside a removed part goes to its start.
int OffsetAfterEdits(int offset, const std::vector<TTextEdit>& edits);
