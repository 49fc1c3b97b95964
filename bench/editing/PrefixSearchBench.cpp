// FindPrefixIndex over the shipped function list and over a sorted list 100
// times larger made from it (each name and 99 longer ones), with the same
// lookups: every prefix of every shipped name, as it grows while the name is
// typed, and the whole name in capitals.
//
// Two figures, each the ratio of the median lookup times (large / shipped):
// - prefix_search_per_lookup_large_over_shipped: each lookup is timed on
//   its own (repeated on the spot, so its path through the list is in the
//   cache for both lists alike); this is the search's own cost, which stays
//   logarithmic when the ratio is 2 or less (log2 of the sizes gives about
//   1.6). Goal: at most 2;
// - prefix_search_stream_large_over_shipped: all lookups one after the
//   other; the large list does not fit the processor caches, the shipped
//   one does, so this ratio adds the memory's latency to the search's cost
//   (reference).
// A step back of one entry at a time is measured beside it for reference
// (prefix_search_step_back_large_over_shipped).
//
//   bench_prefix_search [funclist.txt]
#include "FunctionDefs.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <utility>
#include <vector>
#include "BenchStats.h"
#include "Figure.h"

namespace {

using Clock = std::chrono::steady_clock;

bool SortsBefore(const QString& a, const QString& b) {
  const int cmp = ComparePrefix(a, b.left(a.size()));
  return cmp != 0 ? cmp < 0 : a.size() < b.size();
}

// The same binary search with a step back of one entry at a time.
int FindPrefixIndexStepwise(const TFunctionDeclList& list, int first, int last, const QString& prefix) {
  int found = -1;
  while (first <= last) {
    const int mid = first + (last - first) / 2;
    const int cmp = ComparePrefix(prefix, list.Items(mid)->Name);
    if (cmp < 0) {
      last = mid - 1;
    } else if (cmp > 0) {
      first = mid + 1;
    } else {
      found = mid;
      break;
    }
  }
  if (found < 0) return -1;
  while (found > 0 && NameHasPrefix(list.Items(found - 1)->Name, prefix)) --found;
  return found;
}

using Search = int (*)(const TFunctionDeclList&, int, int, const QString&);

// Nanoseconds per lookup for one pass over the queries, repeated until the
// pass takes about a millisecond.
double TimePerLookup(Search search, const TFunctionDeclList& list, const std::vector<QString>& queries,
                     long& sink) {
  const int last = list.Count() - 1;
  long repeats = 0;
  const auto start = Clock::now();
  Clock::duration elapsed{};
  do {
    for (const QString& q : queries) sink += search(list, 0, last, q);
    ++repeats;
    elapsed = Clock::now() - start;
  } while (elapsed < std::chrono::milliseconds(1));
  return std::chrono::duration<double, std::nano>(elapsed).count() /
         (static_cast<double>(repeats) * static_cast<double>(queries.size()));
}

using bench::Median;

// Median over the lookups of the time of one lookup, each lookup repeated
// on the spot; the two lists take turns lookup by lookup.
std::pair<double, double> PerLookup(Search search, const TFunctionDeclList& shipped,
                                    const TFunctionDeclList& large, const std::vector<QString>& queries,
                                    long& sink) {
  constexpr int kRepeats = 32;
  const auto time = [&](const TFunctionDeclList& list, const QString& q) {
    const int last = list.Count() - 1;
    const auto start = Clock::now();
    for (int r = 0; r < kRepeats; ++r) sink += search(list, 0, last, q);
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kRepeats;
  };
  std::vector<double> a, b;
  for (std::size_t i = 0; i < queries.size(); ++i) {
    if (i % 2 == 0) {
      a.push_back(time(shipped, queries[i]));
      b.push_back(time(large, queries[i]));
    } else {
      b.push_back(time(large, queries[i]));
      a.push_back(time(shipped, queries[i]));
    }
  }
  return {Median(a), Median(b)};
}

struct Figures {
  double Shipped;
  double Large;
};

Figures Measure(Search search, const TFunctionDeclList& shipped, const TFunctionDeclList& large,
                const std::vector<QString>& queries, long& sink) {
  constexpr int kRounds = 41;
  std::vector<double> a, b;
  for (int round = 0; round < kRounds; ++round) {
    // Side by side, alternating which goes first.
    if (round % 2 == 0) {
      a.push_back(TimePerLookup(search, shipped, queries, sink));
      b.push_back(TimePerLookup(search, large, queries, sink));
    } else {
      b.push_back(TimePerLookup(search, large, queries, sink));
      a.push_back(TimePerLookup(search, shipped, queries, sink));
    }
  }
  return {Median(a), Median(b)};
}

}  // namespace

int main(int argc, char** argv) {
  const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(KESTRIN_SOURCE_FUNCLIST);
  TFunctionDeclList shipped;
  try {
    shipped.LoadFromFile(path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(path), e.what());
    return 1;
  }
  if (shipped.Count() == 0) {
    std::fprintf(stderr, "%s: no declarations\n", qPrintable(path));
    return 1;
  }

  // 100 names per shipped name: the name itself and 99 longer ones.
  std::vector<QString> names;
  for (int i = 0; i < shipped.Count(); ++i) {
    const QString& name = shipped.Items(i)->Name;
    names.push_back(name);
    for (int k = 1; k < 100; ++k)
      names.push_back(name + QLatin1Char('_') + QChar(u'a' + k / 26) + QChar(u'a' + k % 26));
  }
  std::sort(names.begin(), names.end(), SortsBefore);
  TFunctionDeclList large;
  for (const QString& name : names) large.AddLine(QStringLiteral("int ") + name + QStringLiteral("()"));

  std::vector<QString> queries;
  for (int i = 0; i < shipped.Count(); ++i) {
    const QString& name = shipped.Items(i)->Name;
    for (qsizetype n = 1; n <= name.size(); ++n) queries.push_back(name.left(n));
    queries.push_back(name.toUpper());
  }

  long sink = 0;
  const auto [lookupShipped, lookupLarge] = PerLookup(FindPrefixIndex, shipped, large, queries, sink);
  const auto [stepShipped, stepLarge] = PerLookup(FindPrefixIndexStepwise, shipped, large, queries, sink);
  const Figures stream = Measure(FindPrefixIndex, shipped, large, queries, sink);

  std::printf("shipped list %d names, list 100 times larger %d names, %zu lookups\n", shipped.Count(),
              large.Count(), queries.size());
  std::printf("  median time of one lookup, shipped / large list:\n");
  std::printf("  FindPrefixIndex, per lookup  %7.1f ns / %7.1f ns\n", lookupShipped, lookupLarge);
  std::printf("  FindPrefixIndex, in a stream %7.1f ns / %7.1f ns\n", stream.Shipped, stream.Large);
  std::printf("  step back one by one         %7.1f ns / %7.1f ns\n", stepShipped, stepLarge);
  const double perLookup = lookupLarge / lookupShipped;
  bench::PrintFigure("prefix_search_per_lookup_large_over_shipped", perLookup, 2,
                     bench::AtMost(perLookup, 2));
  bench::PrintFigure("prefix_search_stream_large_over_shipped", stream.Large / stream.Shipped, 2,
                     bench::Reference("with the large list's cache misses"));
  bench::PrintFigure("prefix_search_step_back_large_over_shipped", stepLarge / stepShipped, 2,
                     bench::Reference("the search with a step back of one entry at a time"));
  std::printf("(checksum %ld)\n", sink);
  return 0;
}
