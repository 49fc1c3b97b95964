// Code folding: what each line does to the fold depth, from the parsers'
// styles, and the fold level Scintilla shows for it.
//
// Contract:
// - PHP blocks: every "{" and "}" the parser styled as an operator opens or
//   closes one level (classes, functions, control blocks, closures, match);
//   braces in strings and comments count nothing.
// - Comments and heredocs: a /* */ comment, heredoc or nowdoc that runs over
//   several lines is one level, from its first line to its last; so is an
//   HTML comment.
// - HTML: an element's start tag opens a level and its end tag closes it;
//   void elements (br, img, input, ...), "/>" and "<!...>" open none.
// - A line's level is the depth at its start, so a block's closing line
//   folds with it; a line that closes one block and opens another ("} else
//   {") stands at the outer level instead, heading the new block. A line is
//   a fold header when its end is deeper than its level.
// - The depth is kept with each line's parser state (at most kMaxFoldDepth),
//   so a change of depth restyles the lines after it as a change of state
//   does, and a line styled again without a change stops the restyling.
#pragma once

constexpr int kMaxFoldDepth = 255;

struct TLineFold {
  int Min = 0;  // the least depth reached, relative to the line's start
  int End = 0;  // the depth at its end, relative to its start
  friend bool operator==(const TLineFold&, const TLineFold&) = default;
};

// One line's bytes and styles (TLexStyle); whether it starts and ends
// inside a comment, heredoc or nowdoc that runs over lines.
TLineFold FoldOfLine(const char* bytes, const char* styles, int length, bool startsInBlock, bool endsInBlock);

// The Scintilla fold level of a line whose start has depth startDepth.
int FoldLevelOf(int startDepth, const TLineFold& fold);
// The depth at the line's end, kept between 0 and kMaxFoldDepth.
int FoldDepthAfter(int startDepth, const TLineFold& fold);
