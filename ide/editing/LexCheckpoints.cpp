#include "LexCheckpoints.h"

#include <algorithm>

namespace {

auto After(std::vector<TLexCheckpoint>& points, long position) {
  return std::upper_bound(points.begin(), points.end(), position,
                          [](long p, const TLexCheckpoint& c) { return p < c.Position; });
}

}  // namespace

const TLexCheckpoint* TLexCheckpoints::LastIn(long from, long to) const {
  auto it = std::upper_bound(points_.begin(), points_.end(), to,
                             [](long p, const TLexCheckpoint& c) { return p < c.Position; });
  if (it == points_.begin()) return nullptr;
  --it;
  return it->Position > from ? &*it : nullptr;
}

void TLexCheckpoints::Replace(long from, long to, const std::vector<TLexCheckpoint>& fresh) {
  const auto first = After(points_, from);
  auto last = first;
  while (last != points_.end() && last->Position < to) ++last;
  points_.insert(points_.erase(first, last), fresh.begin(), fresh.end());
}

void TLexCheckpoints::Edited(long position, long removed, long inserted) {
  auto first = After(points_, position);
  auto gone = first;
  while (gone != points_.end() && gone->Position <= position + removed) ++gone;
  for (auto it = gone; it != points_.end(); ++it) it->Position += inserted - removed;
  points_.erase(first, gone);
}
