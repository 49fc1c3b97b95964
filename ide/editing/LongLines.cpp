#include "LongLines.h"

#include "Lexers.h"

#include <algorithm>

namespace {

void Twin(char* styles, int from, int to, int offset) {
  for (int i = from; i < to; ++i)
    styles[i] = static_cast<char>(BaseStyle(static_cast<unsigned char>(styles[i])) + offset);
}

}  // namespace

int BaseStyle(int style) {
  if (style >= kCutStyleOffset && style < kCutStyleOffset + lsStyleCount) return style - kCutStyleOffset;
  if (style >= kHiddenStyleOffset && style < kHiddenStyleOffset + lsStyleCount)
    return style - kHiddenStyleOffset;
  return style;
}

TShownSpan ShownSpan(int length, int caret) {
  if (length <= kLongLineBytes) return {0, std::max(0, length)};
  const int block = caret < 0 ? 0 : std::min(caret, length) / kShownBlockBytes;
  const int begin = std::max(0, block - 1) * kShownBlockBytes;
  return {begin, std::min(length, begin + 3 * kShownBlockBytes)};
}

void HideOutsideSpan(const char* text, char* styles, int length, TShownSpan span) {
  TwinOutsideSpan(styles, 0, length, SpanCuts([text](int i) { return text[i]; }, length, span));
}

void TwinOutsideSpan(char* styles, int from, int count, const TSpanCuts& cuts) {
  const auto twin = [&](int a, int b, int offset) {
    a = std::max(a, from) - from;
    b = std::min(b, from + count) - from;
    if (a < b) Twin(styles, a, b, offset);
  };
  twin(0, cuts.CutBefore, kHiddenStyleOffset);
  twin(cuts.CutBefore, cuts.Begin, kCutStyleOffset);
  twin(cuts.End, cuts.CutAfter, kCutStyleOffset);
  twin(cuts.CutAfter, from + count, kHiddenStyleOffset);
}
