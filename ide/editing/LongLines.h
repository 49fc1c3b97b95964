// What the editor shows of a line too long to lay out.
//
// The editor library measures every character of a line, with the platform's
// text layout, whenever the line is shown or changed: about a microsecond a
// character, so a line of megabytes (minified code, data in a string) costs
// seconds to open and seconds per key. A line longer than kLongLineBytes
// therefore shows only a span of its text: the block of kShownBlockBytes
// that holds the caret and one block either side of it, or the line's first
// three blocks while the caret is on another line.
//
// The bytes outside the span keep their text and take the hidden twin of
// their style (kHiddenStyleOffset + style): drawn nowhere and of no width,
// so the library measures only the span. The character just outside each
// end of the span takes the cut twin of its style (kCutStyleOffset + style),
// drawn on a grey ground where text is left out. A twin's token kind is its
// style's (BaseStyle), so tokens, hover values and completion see the text
// as it is; search, copy, undo and save never look at styles. When the caret
// moves out of the span's middle block the line is styled again around it.
//
// Offsets here are bytes within a line's text (its line break excluded).
#pragma once

#include <QByteArray>

constexpr int kShownBlockBytes = 8 * 1024;
constexpr int kLongLineBytes = 4 * kShownBlockBytes;
constexpr int kHiddenStyleOffset = 64;
constexpr int kCutStyleOffset = 128;

// The style a twin stands for; other styles are their own.
int BaseStyle(int style);

struct TShownSpan {
  int Begin = 0;
  int End = 0;
  friend bool operator==(const TShownSpan&, const TShownSpan&) = default;
};

// The span shown of a line of `length` bytes with the caret at byte `caret`
// (-1: not on the line); the whole line when it is not long. Both ends are
// block boundaries (or the line's end), not yet moved to a character start.
TShownSpan ShownSpan(int length, int caret);

// Gives the bytes of `styles` outside the span their hidden twins, and the
// character either side of the span its cut twin. `text` and `styles` are
// one line's (same length, line break excluded); the span's ends are first
// moved forward to the start of a UTF-8 character.
void HideOutsideSpan(const char* text, char* styles, int length, TShownSpan span);

// The same in two steps, for a part of a line: where the twins go (from the
// line's bytes, read through byteAt), then the twins of the part of the
// line that starts at `from` (`styles` holds `count` bytes from there; base
// styles in, twins out).
struct TSpanCuts {
  int CutBefore = 0;  // hidden before it, cut from it to Begin
  int Begin = 0;
  int End = 0;
  int CutAfter = 0;  // cut from End to it, hidden after it
};
template <typename ByteAt>
TSpanCuts SpanCuts(ByteAt byteAt, int length, TShownSpan span);
void TwinOutsideSpan(char* styles, int from, int count, const TSpanCuts& cuts);

// ---- implementation ---------------------------------------------------------

inline bool IsUtf8ContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

template <typename ByteAt>
TSpanCuts SpanCuts(ByteAt byteAt, int length, TShownSpan span) {
  const auto characterStartFrom = [&](int at) {
    while (at < length && IsUtf8ContinuationByte(byteAt(at))) ++at;
    return at;
  };
  TSpanCuts cuts;
  if (length <= 0) return cuts;
  cuts.Begin = characterStartFrom(span.Begin < 0 ? 0 : span.Begin > length ? length : span.Begin);
  const int end = characterStartFrom(span.End < 0 ? 0 : span.End > length ? length : span.End);
  cuts.End = end < cuts.Begin ? cuts.Begin : end;
  if (cuts.Begin == 0 && cuts.End == length) {
    cuts.CutAfter = length;
    return cuts;
  }
  // The character before the span starts at the last byte before it that
  // is no continuation byte; the one after it ends at the next start.
  cuts.CutBefore = cuts.Begin;
  if (cuts.Begin > 0) {
    cuts.CutBefore = cuts.Begin - 1;
    while (cuts.CutBefore > 0 && IsUtf8ContinuationByte(byteAt(cuts.CutBefore))) --cuts.CutBefore;
  }
  cuts.CutAfter = cuts.End < length ? characterStartFrom(cuts.End + 1) : cuts.End;
  return cuts;
}
