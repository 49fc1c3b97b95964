#include "SessionStops.h"

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include "BenchStats.h"
#include "IniFile.h"
#include "MainWindow.h"
#include "dmDebug.h"

using bench::ProcessCpuSeconds;

TSessionStops MeasureSessionStops(const QString& script, int stops) {
  TSessionStops result;
  QTemporaryDir dir;
  const QString ini = dir.filePath(QStringLiteral("Kestrin.ini"));
  {
    TIniFile settings(ini);
    settings.WriteString(QStringLiteral("Paths"), QStringLiteral("PHP_CGI"), QStringLiteral(PHP_EXECUTABLE));
    settings.WriteString(QStringLiteral("Paths"), QStringLiteral("PHP_Debugger"),
                         QStringLiteral(VANTREL_PATH));
    // A function list of its own: the build's data folder may not be made.
    const QString functions = dir.filePath(QStringLiteral("funclist.txt"));
    QFile list(functions);
    if (list.open(QIODevice::WriteOnly)) list.write("int strlen(string str)\n");
    settings.WriteString(QStringLiteral("Paths"), QStringLiteral("FuncList"), functions);
  }
  TdmdDebug debug;
  TfrmMain window(TMainWindowOptions{ini, QStringList{}});
  window.SetDebug(&debug);
  window.show();
  window.OpenFile(QFileInfo(script).absoluteFilePath(), true);

  int ready = 0;
  qint64 lines = 0;
  QEventLoop loop;
  const auto onReady = debug.OnReady;
  debug.OnReady = [&] {
    if (onReady) onReady();
    ++ready;
    loop.quit();
  };
  const auto onLocal = debug.OnLocal;
  debug.OnLocal = [&](const QString& e, const QString& v) {
    if (onLocal) onLocal(e, v);
    ++lines;
  };
  const auto onAuto = debug.OnAuto;
  debug.OnAuto = [&](const QString& e, const QString& v) {
    if (onAuto) onAuto(e, v);
    ++lines;
  };
  // A monitor with values by pages gives the same lines as values.
  const auto onVariable = debug.OnVariable;
  debug.OnVariable = [&](TVariableScope scope, const TDebugValue& v) {
    if (onVariable) onVariable(scope, v);
    if (scope != TVariableScope::This) ++lines;
  };
  const auto onDisconnect = debug.OnDisconnect;
  debug.OnDisconnect = [&] {
    if (onDisconnect) onDisconnect();
    loop.quit();
  };
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  // Runs act and waits for the next stop's REDY (false: none came in time).
  const auto step = [&](QAction* act) {
    const int before = ready;
    limit.start(20000);
    window.RunAction(act);
    while (ready == before && limit.isActive() && (debug.IsConnected() || debug.IsListening())) loop.exec();
    return ready > before;
  };

  if (!step(window.atnDebugGo)) {
    result.Error = QStringLiteral("no first stop");
    return result;
  }
  lines = 0;
  const double start = ProcessCpuSeconds();
  for (int i = 0; i < stops; ++i) {
    if (!step(window.atnDebugTrace)) {
      result.Error = QStringLiteral("no stop after %1 steps").arg(i);
      return result;
    }
  }
  result.CpuSecondsPerStop = (ProcessCpuSeconds() - start) / stops;
  result.LinesPerStop = double(lines) / stops;
  window.RunAction(window.atnDebugReset);
  limit.start(10000);
  while (debug.IsConnected() && limit.isActive()) loop.exec();
  QCoreApplication::processEvents();
  return result;
}
