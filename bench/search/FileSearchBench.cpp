// Find in files beside grep -rn, side by side in one run over one tree
// (argument 1, default /usr/share/php, Debian's PHP library tree), warm
// caches: each round runs grep once and the search once, in turns; the
// figure is the ratio of the median times. grep writes its lines to a file
// (not /dev/null, where GNU grep stops at the first match of each file);
// the search keeps every match as the results window receives it.
//
// Lines printed (bench/Figure.h): one per pattern, "find_in_files_<kind>:
// <ratio>", the plain text's with its goal (<= 2), the others for
// comparison, each followed by the times and the number of matches.
// Arguments: the tree, the number of rounds (9; at least 3).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryFile>

#include <cstdio>
#include <vector>

#include "BenchStats.h"
#include "Figure.h"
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
      {"case_insensitive",
       {QStringLiteral("function"), false, false, false},
       {QStringLiteral("-rni")},
       false},
      {"regex", {QStringLiteral("function \\w+\\("), true, true, false}, {QStringLiteral("-rnP")}, false},
      {"rare", {QStringLiteral("zq_no_such_text_qz"), false, true, false}, {QStringLiteral("-rn")}, false},
  };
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
    bench::PrintFigure(std::string("find_in_files_") + kind.Name, ratio, 2,
                       kind.Goal ? bench::AtMost(ratio, 2)
                                 : bench::Reference("beside grep " + kind.GrepFlags.join(' ').toStdString()));
    std::printf("  grep %.1f ms, search %.1f ms, %zu matches\n", g, s, found);
  }
  return 0;
}
