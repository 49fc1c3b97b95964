// The highlighting parser's states inside long lines, kept by the document.
//
// A line keeps its state at its end (as the library's line state); a line
// longer than kLongLineBytes also keeps the state at places about every
// kLexCheckpointBytes along it, each with the style of the byte before it
// (a bracket's twin depends on it). A key typed in such a line restyles it
// from the last checkpoint before the key instead of from its start.
//
// Positions are bytes of the document. An edit keeps the checkpoints before
// it (their text has not changed) and moves those after it with their text;
// those after it in the edited line then wait to be scanned again, which
// the library's own record of what is styled (its end of styling) tells:
// only a checkpoint kLexLookahead or more before that end is a place to
// start from.
#pragma once

#include <vector>

constexpr int kLexCheckpointBytes = 16 * 1024;
// A step of the scan is decided by at most this many bytes after it (the
// end of a "{$...}", a heredoc's label), so a checkpoint starts a restyle
// only for an edit at least this far after it.
constexpr int kLexLookahead = 512;

struct TLexCheckpoint {
  long Position = 0;
  int State = 0;
  int StyleBefore = 0;
  friend bool operator==(const TLexCheckpoint&, const TLexCheckpoint&) = default;
};

class TLexCheckpoints {
 public:
  // The last checkpoint in (from, to], or null.
  const TLexCheckpoint* LastIn(long from, long to) const;
  // The checkpoints in (from, to) give way to `fresh` (in order, inside it).
  void Replace(long from, long to, const std::vector<TLexCheckpoint>& fresh);
  // `removed` bytes at position gave way to `inserted` ones.
  void Edited(long position, long removed, long inserted);
  void Clear() { points_.clear(); }
  const std::vector<TLexCheckpoint>& Points() const { return points_; }

 private:
  std::vector<TLexCheckpoint> points_;  // by position
};
