#include "Folding.h"

#include <Qsci/qsciscintillabase.h>

#include <algorithm>
#include <cstring>

#include "Lexers.h"

namespace {

bool IsTagNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
         c == '.' || c == '-';
}

// HTML's void elements: they have no end tag.
bool IsVoidElement(const char* name, int length) {
  static const char* const kVoid[] = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                      "input", "link", "meta", "param", "source", "track", "wbr"};
  for (const char* v : kVoid) {
    const int n = int(std::strlen(v));
    if (n != length) continue;
    bool same = true;
    for (int i = 0; i < n && same; ++i) same = (name[i] | 0x20) == v[i];
    if (same) return true;
  }
  return false;
}

}  // namespace

TLineFold FoldOfLine(const char* bytes, const char* styles, int length, bool startsInBlock,
                     bool endsInBlock) {
  int depth = 0;
  int least = 0;
  auto step = [&](int delta) {
    depth += delta;
    least = std::min(least, depth);
  };
  // A block that ends here closes at the line's start.
  if (startsInBlock && !endsInBlock) step(-1);
  bool openTagCounted = false;  // the start tag being read opened a level
  for (int i = 0; i < length; ++i) {
    const char c = bytes[i];
    const int style = static_cast<unsigned char>(styles[i]);
    if (style == lsOperator) {
      if (c == '{') step(+1);
      if (c == '}') step(-1);
      continue;
    }
    if (style != lsHtmlTag) continue;
    if (c == '<') {
      const char next = i + 1 < length ? bytes[i + 1] : '\0';
      if (next == '/') {
        step(-1);
      } else if (next != '!') {
        int j = i + 1;
        while (j < length && IsTagNameChar(bytes[j])) ++j;
        openTagCounted = j > i + 1 && !IsVoidElement(bytes + i + 1, j - i - 1);
        if (openTagCounted) step(+1);
        i = j - 1;
      }
    } else if (c == '/' && i + 1 < length && bytes[i + 1] == '>') {
      if (openTagCounted) step(-1);
      openTagCounted = false;
      ++i;
    } else if (c == '>') {
      openTagCounted = false;
    }
  }
  // A block that begins here opens at the line's end.
  if (endsInBlock && !startsInBlock) step(+1);
  return {least, depth};
}

int FoldLevelOf(int startDepth, const TLineFold& fold) {
  // A line that closes a block and opens another ("} else {") heads the
  // new one at the outer level; any other line stays at its start's.
  const bool reopens = fold.Min < 0 && fold.End > fold.Min;
  const int level = std::clamp(startDepth + (reopens ? fold.Min : 0), 0, kMaxFoldDepth);
  const int end = std::clamp(startDepth + fold.End, 0, kMaxFoldDepth);
  return (QsciScintillaBase::SC_FOLDLEVELBASE + level) |
         (end > level ? QsciScintillaBase::SC_FOLDLEVELHEADERFLAG : 0);
}

int FoldDepthAfter(int startDepth, const TLineFold& fold) {
  return std::clamp(startDepth + fold.End, 0, kMaxFoldDepth);
}
