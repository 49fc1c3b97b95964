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
