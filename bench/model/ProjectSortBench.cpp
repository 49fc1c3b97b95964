// Loads a project of 5,000 and one of 50,000 files (the sort runs after
// every load), side by side, and prints the ratio of the time per file
// (large / small). The load and its sort grow as n log n: the ratio stays
// near 1 (about 1.3 from the logarithm), where a quadratic sort gives 10.
// Goal: project_load_time_per_file_50000_vs_5000 at most 1.5.
//
//   bench_project_sort [rounds]
#include "IDEProject.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>
#include "BenchStats.h"
#include "Figure.h"

namespace {

QString WriteProject(const QTemporaryDir& dir, int count) {
  const QString path = dir.filePath(QStringLiteral("p%1.phj").arg(count));
  QByteArray text = "[Project]\nFileCount=" + QByteArray::number(count) + "\n[Files]\n";
  // Names in a scrambled order, many of them equal in different folders.
  for (int i = 0; i < count; ++i)
    text += "File" + QByteArray::number(i) + "=/site/d" + QByteArray::number(i % 97) + "/file" +
            QByteArray::number((i * 7919) % (count / 3 + 1)) + ".php\n";
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
    qFatal("cannot write %s", qPrintable(path));
  return path;
}

double SecondsToLoad(const QString& path) {
  TProject project;
  const auto start = std::chrono::steady_clock::now();
  project.LoadFromFile(path);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

using bench::Median;

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  QTemporaryDir dir;
  const int small = 5000, large = 50000;
  const QString smallPath = WriteProject(dir, small), largePath = WriteProject(dir, large);
  std::vector<double> smallTimes, largeTimes;
  for (int r = 0; r < rounds; ++r) {
    smallTimes.push_back(SecondsToLoad(smallPath));
    largeTimes.push_back(SecondsToLoad(largePath));
  }
  const double s = Median(smallTimes), l = Median(largeTimes);
  std::printf("load of %d files %.3f s, of %d files %.3f s\n", small, s, large, l);
  const double perFile = (l / large) / (s / small);
  bench::PrintFigure("project_load_time_per_file_50000_vs_5000", perFile, 2, bench::AtMost(perFile, 1.5));
  return 0;
}
