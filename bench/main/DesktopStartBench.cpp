// Starts the main window on a project whose desktop reopens 300 files and
// on one that reopens 3,000, side by side, and prints the ratio of the
// start-up time per file (large / small): the desktop's load, the links to
// the project's entries and the reopening of every tab. Nothing of it may
// grow faster than the number of files: the ratio stays near 1, where a
// search per file gives 10. Goal: desktop_start_time_per_file_3000_vs_300
// at most 1.5.
//
//   bench_desktop_start [rounds]
#include "MainWindow.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>
#include "BenchStats.h"
#include "Figure.h"

namespace {

void Write(const QString& path, const QByteArray& text) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
    qFatal("cannot write %s", qPrintable(path));
}

// p<count>.phj, its desktop and its files.
QString WriteProject(const QTemporaryDir& dir, int count) {
  QByteArray project = "[Project]\nFileCount=" + QByteArray::number(count) + "\n[Files]\n";
  QByteArray desktop = "[Desktop]\nModuleCount=" + QByteArray::number(count) + "\nCurrentModule=0\n";
  for (int i = 0; i < count; ++i) {
    const QString path = dir.filePath(QStringLiteral("f%1-%2.php").arg(count).arg(i));
    Write(path, "<?php\necho " + QByteArray::number(i) + ";\n");
    project += "File" + QByteArray::number(i) + "=" + path.toUtf8() + "\n";
    desktop +=
        "[DeskModule" + QByteArray::number(i) + "]\nFileName=" + path.toUtf8() + "\nCursorX=3\nCursorY=2\n";
  }
  const QString base = dir.filePath(QStringLiteral("p%1").arg(count));
  Write(base + ".phj", project);
  Write(base + ".dsk", desktop);
  return base + ".phj";
}

double SecondsToStart(const QTemporaryDir& dir, const QString& project) {
  const QString ini = dir.filePath(QStringLiteral("Kestrin.ini"));
  Write(ini, "[Paths]\nFuncList=" + dir.filePath(QStringLiteral("funclist.txt")).toUtf8() + "\n");
  const auto start = std::chrono::steady_clock::now();
  TfrmMain window(TMainWindowOptions{ini, QStringList{project}});
  window.show();
  QCoreApplication::processEvents();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

using bench::Median;

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  QTemporaryDir dir;
  qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("xdg-data")).toUtf8());
  qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("xdg-config")).toUtf8());
  Write(dir.filePath(QStringLiteral("funclist.txt")), "int strlen(string str)\n");
  const int small = 300, large = 3000;
  const QString smallProject = WriteProject(dir, small), largeProject = WriteProject(dir, large);
  std::vector<double> smallTimes, largeTimes;
  for (int r = 0; r < rounds; ++r) {
    smallTimes.push_back(SecondsToStart(dir, smallProject));
    largeTimes.push_back(SecondsToStart(dir, largeProject));
  }
  const double s = Median(smallTimes), l = Median(largeTimes);
  std::printf("start with %d files %.3f s, with %d files %.3f s\n", small, s, large, l);
  const double perFile = (l / large) / (s / small);
  bench::PrintFigure("desktop_start_time_per_file_3000_vs_300", perFile, 2, bench::AtMost(perFile, 1.5));
  return 0;
}
