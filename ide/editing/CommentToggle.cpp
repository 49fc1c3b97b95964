#include "CommentToggle.h"

#include <algorithm>
#include <climits>

namespace {

int IndentOf(const QString& line) {
  int i = 0;
  while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
  return i;
}

bool IsBlankLine(const QString& line) { return IndentOf(line) == line.size(); }

}  // namespace

std::vector<TTextEdit> LineCommentEdits(const QStringList& lines, int start, const TCommentMarkers& markers) {
  std::vector<TTextEdit> edits;
  bool allCommented = true;
  bool anyText = false;
  int least = INT_MAX;
  for (const QString& line : lines) {
    if (IsBlankLine(line)) continue;
    anyText = true;
    const int indent = IndentOf(line);
    least = std::min(least, indent);
    const QString body = line.mid(indent);
    if (!body.startsWith(markers.Open) ||
        (!markers.Close.isEmpty() && !body.trimmed().endsWith(markers.Close)))
      allCommented = false;
  }
  if (!anyText) return edits;
  int lineStart = start;
  for (const QString& line : lines) {
    if (!IsBlankLine(line)) {
      if (allCommented) {
        const int at = lineStart + IndentOf(line);
        int remove = int(markers.Open.size());
        if (line.mid(IndentOf(line) + remove, 1) == QLatin1String(" ")) ++remove;
        edits.push_back({at, remove, QString()});
        if (!markers.Close.isEmpty()) {
          const int end = IndentOf(line) + int(line.trimmed().size());
          int closeAt = end - int(markers.Close.size());
          int closeRemove = int(markers.Close.size());
          if (closeAt > IndentOf(line) + remove && line[closeAt - 1] == u' ') {
            --closeAt;
            ++closeRemove;
          }
          edits.push_back({lineStart + closeAt, closeRemove, QString()});
        }
      } else {
        edits.push_back({lineStart + least, 0, markers.Open + QLatin1Char(' ')});
        if (!markers.Close.isEmpty())
          edits.push_back({lineStart + int(line.size()), 0, QLatin1Char(' ') + markers.Close});
      }
    }
    lineStart += int(line.size()) + 1;
  }
  return edits;
}

std::vector<TTextEdit> BlockCommentEdits(const QString& text, int start, const TCommentMarkers& markers) {
  const int lead = IndentOf(text);
  int trail = 0;
  while (trail < text.size() - lead && text[text.size() - 1 - trail].isSpace()) ++trail;
  const QString core = text.mid(lead, text.size() - lead - trail);
  const int open = int(markers.Open.size());
  const int close = int(markers.Close.size());
  if (core.size() >= open + close && core.startsWith(markers.Open) && core.endsWith(markers.Close)) {
    const int from = start + lead;
    const int to = from + int(core.size());
    int removeOpen = open;
    int removeClose = close;
    if (core.size() > open + close && core[open] == u' ') ++removeOpen;
    if (int(core.size()) - close - 1 >= removeOpen && core[core.size() - close - 1] == u' ') ++removeClose;
    return {{from, removeOpen, QString()}, {to - removeClose, removeClose, QString()}};
  }
  if (text.isEmpty()) return {{start, 0, markers.Open + QStringLiteral("  ") + markers.Close}};
  return {{start, 0, markers.Open + QLatin1Char(' ')},
          {start + int(text.size()), 0, QLatin1Char(' ') + markers.Close}};
}

int OffsetAfterEdits(int offset, const std::vector<TTextEdit>& edits) {
  int shift = 0;
  for (const TTextEdit& e : edits) {
    if (e.Offset >= offset && !(e.Remove == 0 && e.Offset == offset)) break;
    if (offset < e.Offset + e.Remove) return e.Offset + shift;
    shift += int(e.Insert.size()) - e.Remove;
  }
  return offset + shift;
}
