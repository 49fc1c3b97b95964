// A monitor that stops in one file after another, each stop in a file the
// IDE has not shown yet (FILE and STMT, as fast as the socket takes them),
// against the main window with its debugger: 100 files and 1,000 side by
// side. Prints the time per stop at 1,000 against 100 (the work of a stop
// may not grow with the stops before it: a layout of every tab per new tab
// made 1,000 such stops freeze the IDE for 13 s), the seconds that 1,000
// stops take, and the tabs the monitor's files leave open.
// Goals: debugger_files_time_per_stop_1000_vs_100 at most 1.5,
// debugger_files_1000_seconds at most 2.
//
//   bench_debugger_files [rounds]
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchStats.h"
#include "Figure.h"
#include "IDEFile.h"
#include "MainWindow.h"
#include "Protocol.h"
#include "dmDebug.h"

namespace {

void Write(const QString& path, const QByteArray& text) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
    qFatal("cannot write %s", qPrintable(path));
}

struct Run {
  double seconds = 0;
  int tabs = 0;
};

// `count` stops, each in a file of its own, the last one in `last`.
Run StopsInFiles(const QTemporaryDir& dir, int count) {
  const QString folder = dir.filePath(QStringLiteral("files%1").arg(count));
  QDir().mkpath(folder);
  QByteArray lines = "HELO bench 8.2 0.9.1\n";
  QString last;
  for (int i = 0; i < count; ++i) {
    last = folder + QStringLiteral("/f%1.php").arg(i);
    Write(last, "<?php\n$a = " + QByteArray::number(i) + ";\necho $a;\n");
    lines += "FILE " + QByteArray::number(i + 1, 16) + " " + last.toUtf8() + "\nSTMT 2\n";
  }
  const QString ini = dir.filePath(QStringLiteral("Kestrin.ini"));
  Write(ini, "[Paths]\nFuncList=" + dir.filePath(QStringLiteral("funclist.txt")).toUtf8() + "\n");
  TdmdDebug debug;
  TfrmMain window(TMainWindowOptions{ini, QStringList{}});
  window.SetDebug(&debug);
  window.show();
  QCoreApplication::processEvents();
  debug.SetListenMode(true);
  QTcpSocket monitor;
  monitor.connectToHost(QStringLiteral("127.0.0.1"), proto::kPort);
  if (!monitor.waitForConnected(10000)) qFatal("no connection to the debug port");
  while (!debug.IsConnected()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const auto start = std::chrono::steady_clock::now();
  monitor.write(lines);
  monitor.flush();
  // Until the last file is the one shown (the answers are read and dropped).
  while (!window.CurrentFile() || window.CurrentFile()->FileName() != last) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    monitor.readAll();
    if (qEnvironmentVariableIsSet("BENCH_TRACE"))
      std::fprintf(stderr, "tabs %d current %s\n", window.TabCount(),
                   window.CurrentFile() ? qPrintable(window.CurrentFile()->FileName()) : "-");
  }
  Run run{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), window.TabCount()};
  monitor.abort();
  debug.SetListenMode(false);
  return run;
}

using bench::Median;

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  QTemporaryDir dir;
  if (!dir.isValid()) qFatal("no temporary folder");
  qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
  qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
  Write(dir.filePath(QStringLiteral("funclist.txt")), "int strlen(string str)\n");
  std::vector<double> ratios;
  std::vector<double> seconds;
  int tabs = 0;
  for (int round = 0; round < rounds; ++round) {
    const Run small = StopsInFiles(dir, 100);
    const Run large = StopsInFiles(dir, 1000);
    ratios.push_back((large.seconds / 1000) / (small.seconds / 100));
    seconds.push_back(large.seconds);
    tabs = large.tabs;
    std::printf("round %d: 100 stops %.3f s (%d tabs), 1000 stops %.3f s (%d tabs)\n", round + 1,
                small.seconds, small.tabs, large.seconds, large.tabs);
  }
  const double ratio = Median(ratios);
  const double largeSeconds = Median(seconds);
  bench::PrintFigure("debugger_files_time_per_stop_1000_vs_100", ratio, 2, bench::AtMost(ratio, 1.5));
  bench::PrintFigure("debugger_files_1000_seconds", largeSeconds, 2, bench::AtMost(largeSeconds, 2));
  bench::PrintFigure("debugger_files_1000_tabs", tabs, 0,
                     bench::Reference("tabs the monitor's files leave open"));
  return 0;
}
