// Find in files beside grep -rn, side by side in one run over one tree
// (argument 1, default /usr/share/php, Debian's PHP library tree), warm
// caches: each round runs grep once and the search once, in turns; the
// figure is the ratio of the median times. grep writes its lines to a file
// (not /dev/null, where GNU grep stops at the first match of each file);
// the search keeps every match as the results window receives it.
//
// Lines printed: one per pattern, "find_in_files_<kind>: <ratio> (goal <= 2)
// grep <ms> ms, search <ms> ms, <n> matches"; the plain text's line is the
// goal, the others are for comparison.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryFile>

#include <cstdio>
#include <vector>

#include "BenchStats.h"
#include "FileSearch.h"

namespace {

class TCollect : public TFileSearchSink {
 public:
  void Match(TFileMatch&& match) override { matches.push_back(std::move(match)); }
  void Skip(TSkippedFile&&) override {}
  void Progress(int, const QString&) override {}
  std::vector<TFileMatch> matches;
};

double GrepMs(const QStringList& args, const QString& out) {
  QProcess grep;
  grep.setStandardOutputFile(out);
  QElapsedTimer clock;
  clock.start();
  grep.start(QStringLiteral("grep"), args);
  grep.waitForFinished(-1);
  return double(clock.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString tree = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/usr/share/php");
  const int rounds = argc > 2 ? std::max(3, atoi(argv[2])) : 9;
  QTemporaryFile out;
  if (!out.open()) return 1;
  struct TKind {
    const char* Name;
    TSearchPattern Pattern;
    QStringList GrepFlags;
    bool Goal;
  };
  const TKind kinds[] = {
      {"plain", {QStringLiteral("function"), false, true, false}, {QStringLiteral("-rn")}, true},
      {"case_insensitive", {QStringLiteral("function"), false, false, false}, {QStringLiteral("-rni")}, false},
      {"regex", {QStringLiteral("function \\w+\\("), true, true, false}, {QStringLiteral("-rnP")}, false},
      {"rare", {QStringLiteral("zq_no_such_text_qz"), false, true, false}, {QStringLiteral("-rn")}, false},
  };
  int status = 0;
  for (const TKind& kind : kinds) {
    TFileSearchOptions options;
    options.Pattern = kind.Pattern;
    options.Folders = {tree};
    options.MatchLimit = 1 << 30;
    options.SizeLimit = qint64(1) << 40;
    std::vector<double> grepTimes, searchTimes;
    size_t found = 0;
    for (int r = 0; r < rounds; ++r) {
      grepTimes.push_back(GrepMs(kind.GrepFlags + QStringList{kind.Pattern.Text, tree}, out.fileName()));
      TCollect sink;
      std::atomic<bool> stop{false};
      QElapsedTimer clock;
      clock.start();
      SearchFiles(options, stop, sink);
      searchTimes.push_back(double(clock.nsecsElapsed()) / 1e6);
      found = sink.matches.size();
    }
    const double g = bench::Median(grepTimes), s = bench::Median(searchTimes);
    const double ratio = s / g;
    std::printf("find_in_files_%s: %.2f (goal <= 2%s) grep %.1f ms, search %.1f ms, %zu matches\n", kind.Name,
                ratio, kind.Goal ? "" : ", for comparison", g, s, found);
    if (kind.Goal && ratio > 2) status = 1;
  }
  return status;
}
