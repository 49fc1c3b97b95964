// Debugging speed as the user sees it, per engine, side by side in one run:
// the main window (offscreen) with both engines, as the process start makes
// it, drives the real interpreter, and each figure is the wall time from the
// key to the stop shown in the windows (the report handled: the execution
// line, the variables windows, the call stack):
//
// - f9_first_stop_ms_<engine>: Run (F9) from no session to the first stop;
// - f8_step_ms_<engine>: Step over (F8) in a loop of a function with ten
//   locals, median over the steps;
// - stop_100000_elements_ms_<engine>: Run (F9) from one stop to the next
//   at a breakpoint in a loop whose function has a 100,000-element local,
//   median over the stops;
//
// for Kestrin+Vantrel (the line protocol, on the debug port), Kestrin+Xdebug
// (DBGp, on a port of its own) and, where Vantrel speaks DBGp, Kestrin+
// Vantrel over DBGp. The ratios against Kestrin+Vantrel's line protocol
// carry the goals: Xdebug's first stop and steps at most 3 times Vantrel's
// (Xdebug itself is the slower engine), and a stop with the large local at
// most 1.5 times a step (one page of elements, whatever the array's size).
//
//   bench_engines [rounds]    (rounds of each figure; 20 by default)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchStats.h"
#include "DbgpEngine.h"
#include "Figure.h"
#include "IniFile.h"
#include "MainWindow.h"
#include "SyntaxMemo.h"
#include "dmDebug.h"

namespace {

constexpr int kWaitMs = 60000;  // a stop that takes longer fails the run

void Write(const QString& path, const QByteArray& text) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
    qFatal("cannot write %s", qPrintable(path));
}

struct TFigures {
  double FirstStop = 0;
  double Step = 0;
  double BigStop = 0;
  QString Error;
};

// One engine's figures from one main window.
class TEngineRun {
 public:
  // `engine` as the setting names it; `dbgpPeer`: the extension the DBGp
  // engine loads (Xdebug, or Vantrel in its DBGp mode).
  TEngineRun(const QTemporaryDir& dir, const QString& engine, const QByteArray& dbgpPeer,
             const QString& script) {
    const QString ini = dir.filePath(QStringLiteral("Kestrin-%1.ini").arg(QString::number(++runs_)));
    Write(ini, "[Paths]\nFuncList=" + dir.filePath(QStringLiteral("funclist.txt")).toUtf8() +
                   "\nPHP_CGI=" PHP_EXECUTABLE "\nPHP_Debugger=" VANTREL_PATH "\nXdebug=" + dbgpPeer +
                   "\n[Preferences]\nDebugEngine=" + engine.toUtf8() + "\nXdebugPort=0\n");
    Write(dir.filePath(QStringLiteral("funclist.txt")), "int strlen(string str)\r\n");
    window_ = std::make_unique<TfrmMain>(TMainWindowOptions{ini, QStringList{script}});
    window_->SetDebugEngines(&vantrel_, &xdebug_);
    window_->show();
    TDebugEngine* debug = window_->Debug();
    auto endAuto = debug->OnEndAuto;
    debug->OnEndAuto = [this, endAuto] {
      if (endAuto) endAuto();
      ++stops_;
    };
    auto ended = debug->OnDisconnect;
    debug->OnDisconnect = [this, ended] {
      if (ended) ended();
      ++ends_;
    };
  }
  ~TEngineRun() { window_.reset(); }

  // The wall time of act up to the next stop shown; negative when none came.
  double TimeToStop(const std::function<void()>& act) {
    const int target = stops_ + 1;
    const int ends = ends_;
    QElapsedTimer clock;
    clock.start();
    act();
    while (stops_ < target && ends_ == ends && clock.elapsed() < kWaitMs)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // What the stop scheduled for the windows (the watches) runs too.
    QCoreApplication::processEvents();
    return stops_ >= target ? double(clock.nsecsElapsed()) / 1e6 : -1;
  }
  double Run() {
    return TimeToStop([&] { window_->RunAction(window_->atnDebugGo); });
  }
  double Step() {
    return TimeToStop([&] { window_->RunAction(window_->atnDebugStep); });
  }
  void Reset() {
    const int ends = ends_;
    window_->RunAction(window_->atnDebugReset);
    QElapsedTimer clock;
    clock.start();
    while (ends_ == ends && clock.elapsed() < kWaitMs)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    while (InSession(window_->Debug()->Phase()) && clock.elapsed() < kWaitMs)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  void ToggleBreakpoint(int line) {
    window_->memMain->SetCaretLine(line);
    window_->RunAction(window_->atnDebugBreakpoint);
  }
  TDebugEngine* Engine() const { return window_->Debug(); }

 private:
  TdmdDebug vantrel_;
  TDbgpEngine xdebug_;
  std::unique_ptr<TfrmMain> window_;
  int stops_ = 0;
  int ends_ = 0;
  static inline int runs_ = 0;
};

constexpr char kScript[] =
    "<?php\n"
    "function work($n) {\n"
    "    $a = 1; $b = 2; $c = 3; $d = 4; $e = 5; $f = 6; $g = 7; $h = 8;\n"
    "    $big = $n > 0 ? range(0, 99999) : [];\n"
    "    for ($i = 0; $i < 100000; $i++) {\n"
    "        $a = $a + $i;\n"  // 6: the big stop's breakpoint
    "        $b = $a + $i;\n"
    "    }\n"
    "    return $a;\n"
    "}\n"
    "echo work((int)($argv[1] ?? 0));\n";

TFigures Measure(const QTemporaryDir& dir, const QString& engine, const QByteArray& dbgpPeer, int rounds) {
  TFigures f;
  const QString steps = dir.filePath(QStringLiteral("steps.php"));
  Write(steps, kScript);
  {
    TEngineRun run(dir, engine, dbgpPeer, steps);
    std::vector<double> first, step;
    for (int r = 0; r < std::max(3, rounds / 4); ++r) {
      const double t = run.Run();
      if (t < 0) {
        f.Error = QStringLiteral("no first stop");
        return f;
      }
      first.push_back(t);
      if (r == 0) {
        // Into the loop: F8 from the call (line 11) into work()'s body.
        run.TimeToStop([&] { run.Engine()->StepInto(); });
        for (int s = 0; s < 4; ++s) run.Step();
        for (int s = 0; s < rounds; ++s) {
          const double ms = run.Step();
          if (ms < 0) {
            f.Error = QStringLiteral("a step did not stop");
            return f;
          }
          step.push_back(ms);
        }
      }
      run.Reset();
    }
    f.FirstStop = bench::Median(first);
    f.Step = bench::Median(step);
  }
  {
    // The large local: a script argument of 1 makes it.
    const QString big = dir.filePath(QStringLiteral("big.php"));
    Write(big, QByteArray(kScript).replace("(int)($argv[1] ?? 0)", "1"));
    TEngineRun run(dir, engine, dbgpPeer, big);
    run.ToggleBreakpoint(6);
    if (run.Run() < 0 || run.Run() < 0) {
      f.Error = QStringLiteral("no stop at the breakpoint");
      return f;
    }
    std::vector<double> stops;
    for (int s = 0; s < rounds; ++s) {
      const double ms = run.Run();
      if (ms < 0) {
        f.Error = QStringLiteral("a stop did not come");
        return f;
      }
      stops.push_back(ms);
    }
    run.Reset();
    f.BigStop = bench::Median(stops);
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(4, std::atoi(argv[1])) : 20;
  QTemporaryDir dir;
  qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("xdg-config")).toUtf8());
  qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("xdg-data")).toUtf8());
  const TFigures vantrel = Measure(dir, QStringLiteral("Vantrel"), XDEBUG_PATH, rounds);
  const TFigures xdebug = Measure(dir, QStringLiteral("Xdebug"), XDEBUG_PATH, rounds);
  std::vector<std::pair<const char*, const TFigures*>> measured = {{"vantrel", &vantrel},
                                                                   {"xdebug", &xdebug}};
#if KESTRIN_VANTREL_DBGP
  // The DBGp engine with Vantrel loaded in Xdebug's place.
  const TFigures vantrelDbgp = Measure(dir, QStringLiteral("Xdebug"), VANTREL_PATH, rounds);
  measured.emplace_back("vantrel_dbgp", &vantrelDbgp);
#endif
  int failed = 0;
  for (const auto& [name, f] : measured) {
    if (!f->Error.isEmpty()) {
      std::printf("%s: not measured (%s)\n", name, qPrintable(f->Error));
      ++failed;
      continue;
    }
    bench::PrintFigure(std::string("f9_first_stop_ms_") + name, f->FirstStop, 1, bench::Reference());
    bench::PrintFigure(std::string("f8_step_ms_") + name, f->Step, 2, bench::Reference());
    bench::PrintFigure(std::string("stop_100000_elements_ms_") + name, f->BigStop, 2, bench::Reference());
  }
  if (failed) return 1;
#if KESTRIN_VANTREL_DBGP
  // Vantrel's two protocols side by side, and Vantrel against Xdebug over
  // the same one.
  const double firstDbgp = vantrelDbgp.FirstStop / vantrel.FirstStop;
  const double stepDbgp = vantrelDbgp.Step / vantrel.Step;
  const double bigDbgp = vantrelDbgp.BigStop / vantrelDbgp.Step;
  bench::PrintFigure("f9_first_stop_vantrel_dbgp_over_vantrel", firstDbgp, 2, bench::AtMost(firstDbgp, 3));
  bench::PrintFigure("f8_step_vantrel_dbgp_over_vantrel", stepDbgp, 2, bench::AtMost(stepDbgp, 3));
  bench::PrintFigure("stop_100000_elements_over_step_vantrel_dbgp", bigDbgp, 2, bench::AtMost(bigDbgp, 1.5));
  bench::PrintFigure("f8_step_vantrel_dbgp_over_xdebug", vantrelDbgp.Step / xdebug.Step, 2,
                     bench::Reference());
#else
  std::printf("vantrel_dbgp: not measured (Vantrel does not speak DBGp in this build)\n");
#endif
  const double first = xdebug.FirstStop / vantrel.FirstStop;
  const double step = xdebug.Step / vantrel.Step;
  bench::PrintFigure("f9_first_stop_xdebug_over_vantrel", first, 2, bench::AtMost(first, 3));
  bench::PrintFigure("f8_step_xdebug_over_vantrel", step, 2, bench::AtMost(step, 3));
  const double bigXdebug = xdebug.BigStop / xdebug.Step;
  const double bigVantrel = vantrel.BigStop / vantrel.Step;
  bench::PrintFigure("stop_100000_elements_over_step_vantrel", bigVantrel, 2, bench::Reference());
  bench::PrintFigure("stop_100000_elements_over_step_xdebug", bigXdebug, 2, bench::AtMost(bigXdebug, 1.5));
  const double bigRatio = xdebug.BigStop / vantrel.BigStop;
  bench::PrintFigure("stop_100000_elements_xdebug_over_vantrel", bigRatio, 2, bench::Reference());
  return 0;
}
