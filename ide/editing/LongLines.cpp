#include "LongLines.h"

#include "Lexers.h"

#include <algorithm>

namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

int CharacterStartFrom(const char* text, int length, int at) {
  while (at < length && IsContinuationByte(text[at])) ++at;
  return at;
}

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
  if (length <= 0) return;
  const int begin = CharacterStartFrom(text, length, std::clamp(span.Begin, 0, length));
  const int end = std::max(begin, CharacterStartFrom(text, length, std::clamp(span.End, 0, length)));
  if (begin == 0 && end == length) return;
  // The character before the span starts at the last byte before it that
  // is no continuation byte; the one after it ends at the next start.
  int cutBefore = begin;
  if (begin > 0) {
    cutBefore = begin - 1;
    while (cutBefore > 0 && IsContinuationByte(text[cutBefore])) --cutBefore;
  }
  const int cutAfter = end < length ? CharacterStartFrom(text, length, end + 1) : end;
  Twin(styles, 0, cutBefore, kHiddenStyleOffset);
  Twin(styles, cutBefore, begin, kCutStyleOffset);
  Twin(styles, end, cutAfter, kCutStyleOffset);
  Twin(styles, cutAfter, length, kHiddenStyleOffset);
}
