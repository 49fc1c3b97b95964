// The monitor's cost, measured side by side in one run (it uses the debug
// port: run it under the port's lock). Prints one figure a line, `NAME:
// VALUE (goal ...)` (bench/Figure.h):
//  - scripts of its own and real-library workloads (workloads/), each about
//    0.3 s or more under plain php so that the work and not the start-up
//    weighs (composer's run is start-up bound and reported apart), each run
//    plain (`php -n`), under Vantrel connected to the benchmark's peer with
//    breakpoints on lines never reached, and under Xdebug connected to the
//    benchmark's DBGp peer when php8.2-xdebug is installed; ratios of the
//    medians against plain;
//  - the STEP to REDY round trip, OVER across calls into another file, the
//    time from STOP to the end of a running script, and a STEP in a frame
//    of Twig's rendering with its report block (beside Xdebug's);
//  - a loop with a conditional breakpoint, once protocol/ has conditions;
//  - Vantrel as a DBGp engine beside Xdebug (lines `dbgp <item> vantrel/plain`
//    and `dbgp <item> xdebug/plain`, the same DBGp peer for both), a false
//    conditional breakpoint in a loop of 1,000,000 passes, the step_into
//    round trip, context_get of a frame holding 100,000 elements, and the
//    time from break to the stop in a loop without statements.
// `--quick` runs fewer and shorter rounds (the ctest guard's run);
// `--no-xdebug` leaves Xdebug out; `--only a,b` runs the named items
// (cross-file, same-file, bench, a workload's name, step, over, stop,
// step-library, conditional, dbgp-conditional, dbgp-step, dbgp-context,
// dbgp-break).
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchScripts.h"
#include "Child.h"
#include "DbgpPeer.h"
#include "Figure.h"
#include "Lines.h"
#include "Protocol.h"
#include "Sampler.h"
#include "VantrelPeer.h"

namespace bench {
namespace {

const std::string kDir = BENCH_MONITOR_DIR;
const std::string kWorkloads = kDir + "/workloads";

// The names of the ways a script runs, as the figures print them.
constexpr const char* kPlainWay = "plain";
constexpr const char* kVantrelWay = "vantrel";
constexpr const char* kFloorWay = "floor";
constexpr const char* kXdebugWay = "xdebug";
// Vantrel speaking DBGp to the benchmark's DBGp peer, and its goal against plain.
constexpr const char* kDbgpWay = "dbgp-vantrel";
constexpr double kDbgpLimit = 1.2;

// Below this plain time a run's start-up weighs in its ratio.
constexpr double kWorkSeconds = 0.3;

// The goal of a way's ratio against plain: at most `limit`, and for the
// workloads below Xdebug's ratio where Xdebug ran.
struct RatioGoal {
  double limit;
  bool belowXdebug = false;
};

// Where the step in a library stops: Twig's Template::display().
const std::string kTwigTemplate = "/usr/share/php/Twig/Template.php";
const std::string kTwigDisplayLine = "$this->displayWithErrorHandling($this->env->mergeGlobals";

struct Settings {
  bool quick = false;
  bool xdebug = true;
  Budget budget;
  int roundTrips = 2000;           // STEPs timed for the round trip
  int librarySteps = 200;          // STEPs timed in Twig's frame
  int overSteps = 200;             // OVERs timed
  int stopRuns = 5;                // STOPs timed
  double stopAfterSeconds = 0.15;  // how long the loop runs before STOP
  double sessionCapSeconds = 30;   // a stepping session's limit
  std::set<std::string> only;
  bool wants(const std::string& item) const { return only.empty() || only.count(item) > 0; }
};

std::string lastLine(const std::string& text) {
  const std::size_t end = text.find_last_not_of("\r\n");
  if (end == std::string::npos) return {};
  const std::size_t lf = text.rfind('\n', end);
  const std::size_t start = lf == std::string::npos ? 0 : lf + 1;
  return text.substr(start, end + 1 - start);
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// A run of one child served by `serve`; the record of what happened.
template <typename Serve>
RunRecord runChild(const std::vector<std::string>& args, const std::string& cwd, Clock::time_point deadline,
                   const std::string& outputPath, Serve serve) {
  RunRecord record;
  try {
    Child child(args, cwd, outputPath, deadline);
    try {
      serve(child, record);
      child.finish();
    } catch (const DeadlinePassed&) {
      child.kill();
    }
    record.seconds = child.elapsed();
    record.cut = child.cut();
    if (!record.cut && !child.exitedCleanly()) {
      record.failed = true;
      record.why = "php ended with " + child.howEnded() + ": " + firstLine(child.errorOutput());
    }
    if (!record.cut) record.output = lastLine(child.output());
  } catch (const std::runtime_error& e) {
    record.failed = true;
    record.why = e.what();
  }
  return record;
}

class Bench {
 public:
  explicit Bench(Settings settings)
      : settings_(std::move(settings)),
        scratch_("/tmp/bench_monitor." + std::to_string(::getpid()) + ".out") {
    if (settings_.xdebug && xdebugLoads(PHP_EXECUTABLE)) xdebug_.emplace();
  }

  // Vantrel as a DBGp engine, connected to the benchmark's DBGp peer.
  Way dbgpWay(const std::vector<std::string>& options, const std::vector<std::string>& script,
              const std::string& cwd, const Breakpoints& breakpoints) {
    std::vector<std::string> args = {PHP_EXECUTABLE};
    args.insert(args.end(), options.begin(), options.end());
    const std::vector<std::string> load = dbgp_.vantrelOptions(VANTREL_PATH);
    args.insert(args.end(), load.begin(), load.end());
    args.insert(args.end(), script.begin(), script.end());
    return {kDbgpWay, [this, args, cwd, &breakpoints](Clock::time_point deadline, const std::string& out) {
              RunRecord record = runChild(args, cwd, deadline, out,
                                          [&](Child& child, RunRecord&) { dbgp_.run(child, breakpoints); });
              dbgp_.dropPending();
              return record;
            }};
  }
  ~Bench() {
    ::unlink(scratch_.c_str());
    ::unlink((scratch_ + ".err").c_str());
  }

  void run() {
    std::printf("bench_monitor, %s run: paired runs side by side, medians; Xdebug %s\n",
                settings_.quick ? "quick" : "full",
                xdebug_             ? "loaded with -n -d zend_extension=xdebug.so"
                : !settings_.xdebug ? "left out (--no-xdebug)"
                                    : "not installed");
    if (!xdebug_ && settings_.xdebug)
      std::printf("xdebug/plain: skipped (php8.2-xdebug is not installed; workloads/setup installs it)\n");
    std::fflush(stdout);
    if (settings_.wants("cross-file"))
      scriptItem("cross-file", "crossfile.php", {"crossfile.php", "crossfile_lib.php"}, {1.3});
    if (settings_.wants("same-file")) scriptItem("same-file", "samefile.php", {"samefile.php"}, {1.3});
    if (settings_.wants("bench")) scriptItem("bench", "bench.php", {"bench.php"}, {1.2}, true);
    workloads(false);
    workloads(true);
    if (settings_.wants("step")) stepRoundTrip();
    if (settings_.wants("over")) overAcrossFiles();
    if (settings_.wants("stop")) stopLatency();
    if (settings_.wants("step-library")) stepInLibrary();
    if (settings_.wants("conditional")) conditionalLoop();
    if (settings_.wants("dbgp-conditional")) dbgpConditional();
    if (settings_.wants("dbgp-step")) dbgpStep();
    if (settings_.wants("dbgp-context")) dbgpContext();
    if (settings_.wants("dbgp-break")) dbgpBreak();
    if (sawMonitor_) {
      std::printf("fast path: %s\n", fast_ ? "on (the monitor answered FAST; breakpoints sent with BRKF)"
                                           : "off (the monitor did not answer FAST; original protocol, "
                                             "a FILE exchange at every change of file)");
    }
  }

 private:
  Way plainWay(const std::vector<std::string>& options, const std::vector<std::string>& script,
               const std::string& cwd, const std::string& name = kPlainWay,
               const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {PHP_EXECUTABLE};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), script.begin(), script.end());
    return {name, [args, cwd](Clock::time_point deadline, const std::string& out) {
              return runChild(args, cwd, deadline, out, [](Child&, RunRecord&) {});
            }};
  }

  std::vector<std::string> vantrelArgs(const std::vector<std::string>& options,
                                       const std::vector<std::string>& script) const {
    std::vector<std::string> args = {PHP_EXECUTABLE};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-z", VANTREL_PATH});
    args.insert(args.end(), script.begin(), script.end());
    return args;
  }

  Way vantrelWay(const std::vector<std::string>& options, const std::vector<std::string>& script,
                 const std::string& cwd, Breakpoints& breakpoints, const std::string& name = kVantrelWay) {
    const std::vector<std::string> args = vantrelArgs(options, script);
    return {name, [this, args, cwd, &breakpoints](Clock::time_point deadline, const std::string& out) {
              RunRecord record = runChild(args, cwd, deadline, out, [&](Child& child, RunRecord& r) {
                std::optional<MonitorSession> session;
                try {
                  session.emplace(monitor_, child, breakpoints);
                  session->runToEnd();
                } catch (const DeadlinePassed&) {
                  if (session) note(*session, r);
                  throw;
                }
                note(*session, r);
              });
              monitor_.dropPending();
              return record;
            }};
  }

  Way xdebugWay(const std::vector<std::string>& options, const std::vector<std::string>& script,
                const std::string& cwd, const Breakpoints& breakpoints) {
    std::vector<std::string> args = {PHP_EXECUTABLE};
    args.insert(args.end(), options.begin(), options.end());
    const std::vector<std::string> load = xdebug_->phpOptions();
    args.insert(args.end(), load.begin(), load.end());
    args.insert(args.end(), script.begin(), script.end());
    return {kXdebugWay, [this, args, cwd, &breakpoints](Clock::time_point deadline, const std::string& out) {
              RunRecord record = runChild(args, cwd, deadline, out, [&](Child& child, RunRecord&) {
                xdebug_->run(child, breakpoints);
              });
              xdebug_->dropPending();
              return record;
            }};
  }

  void saw(const MonitorSession& session) {
    sawMonitor_ = true;
    fast_ = fast_ || session.fast();
  }

  void note(const MonitorSession& session, RunRecord& record) {
    record.fileExchanges = session.fileExchanges();
    record.stops = session.stops();
    saw(session);
  }

  // Plain, Vantrel (and the floor, and Xdebug) side by side on one script.
  void paired(const std::string& name, const std::vector<std::string>& options,
              const std::vector<std::string>& script, const std::string& cwd, Breakpoints& breakpoints,
              const RatioGoal& goal, bool withFloor, bool startupBound = false) {
    std::vector<Way> ways = {plainWay(options, script, cwd), vantrelWay(options, script, cwd, breakpoints)};
    if (withFloor) ways.push_back(plainWay(options, script, cwd, kFloorWay, {"-z", FLOOR_PATH}));
    if (xdebug_) ways.push_back(xdebugWay(options, script, cwd, breakpoints));
    ways.push_back(dbgpWay(options, script, cwd, breakpoints));
    const Paired result = runPaired(ways, settings_.budget, scratch_);
    if (!report(name, result, goal)) return;
    const double plain = result.samples[0].median();
    if (startupBound) {
      std::printf("  %-11s start-up bound (%.3f s plain): its ratios weigh the start-up, not the work\n",
                  name.c_str(), plain);
    } else if (plain < kWorkSeconds) {
      std::printf("  ! %s ran %.3f s plain, under %.1f s: its start-up weighs in its ratios\n", name.c_str(),
                  plain, kWorkSeconds);
    }
    std::fflush(stdout);
  }

  // The goal line of a way's ratio against plain.
  static Goal ratioGoal(const std::string& way, double ratio, const RatioGoal& goal, const Paired& result) {
    if (way == kFloorWay) return Reference("the statement markers alone, always on");
    if (way == kXdebugWay) return Reference("Xdebug 3.2 in debug mode, the yardstick");
    if (way != kVantrelWay) return Reference();
    Goal g = AtMost(ratio, goal.limit);
    if (!goal.belowXdebug) return g;
    for (const Sample& s : result.samples) {
      if (s.name != kXdebugWay) continue;
      const double xdebug = s.median() / result.samples[0].median();
      char text[64];
      std::snprintf(text, sizeof text, " and below xdebug/plain %.2f", xdebug);
      g.text += text;
      g.met = *g.met && ratio < xdebug;
    }
    return g;
  }

  // The medians of paired runs and each way's ratio against plain (the
  // first way) with its goal; false when a run failed.
  bool report(const std::string& name, const Paired& result, const RatioGoal& goal) {
    if (result.failed) {
      std::printf("%s vantrel/plain: failed (%s)\n", name.c_str(), result.why.c_str());
      std::fflush(stdout);
      return false;
    }
    const Sample& plain = result.samples[0];
    std::printf("  %-11s %zu runs each; median", name.c_str(), plain.times.size());
    for (const Sample& s : result.samples) {
      std::printf("  %s %.3f s%s", s.name.c_str(), s.median(), s.cut ? " (cut, a lower bound)" : "");
    }
    const Sample& vantrel = result.samples[1];
    if (vantrel.fileExchanges >= 0) {
      std::printf("; %ld FILE exchanges per Vantrel run%s", vantrel.fileExchanges,
                  vantrel.cut ? " (until cut)" : "");
    }
    std::printf("\n");
    for (const Sample& s : result.samples) {
      if (s.outputDiffers) {
        std::printf("  ! %s under %s printed another last line than plain php\n", name.c_str(),
                    s.name.c_str());
      }
    }
    for (std::size_t i = 1; i < result.samples.size(); ++i) {
      const Sample& s = result.samples[i];
      const double ratio = s.median() / plain.median();
      // The DBGp lines: Vantrel speaking DBGp (goal: at most 1.2), and Xdebug, beside plain.
      if (s.name == kDbgpWay) {
        PrintFigure("dbgp " + name + " vantrel/plain", ratio, 2, AtMost(ratio, kDbgpLimit));
        continue;
      }
      PrintFigure(name + " " + s.name + "/plain", ratio, 2, ratioGoal(s.name, ratio, goal, result));
      if (s.name == kXdebugWay) {
        PrintFigure("dbgp " + name + " xdebug/plain", ratio, 2,
                    Reference("Xdebug 3.2 over DBGp, the yardstick"));
      }
    }
    return true;
  }

  void scriptItem(const std::string& name, const std::string& script, const std::vector<std::string>& marked,
                  const RatioGoal& goal, bool withFloor = false) {
    Breakpoints breakpoints;
    for (const std::string& file : marked) {
      if (!addBreakpoint(breakpoints, file, kDir)) {
        std::printf("%s vantrel/plain: failed (no line marked \"%s\" in %s)\n", name.c_str(),
                    kNeverReachedMark, file.c_str());
        return;
      }
    }
    paired(name, {"-n"}, {script}, kDir, breakpoints, goal, withFloor);
  }

  // The workloads of workloads.tsv: those that work for a while, or the
  // start-up bound ones (reported apart).
  void workloads(bool startupBound) {
    std::vector<Workload> rows;
    std::vector<std::string> options;
    try {
      rows = readWorkloads(kWorkloads);
      options = readPhpOptions(kWorkloads);
    } catch (const std::runtime_error& e) {
      std::printf("workloads: failed (%s)\n", e.what());
      return;
    }
    for (const Workload& w : rows) {
      if (!settings_.wants(w.name) || w.startupBound != startupBound) continue;
      if (::access(w.required.c_str(), R_OK) != 0) {
        std::printf("%s vantrel/plain: skipped (%s is missing; workloads/setup installs it)\n",
                    w.name.c_str(), w.required.c_str());
        continue;
      }
      Breakpoints breakpoints;
      if (!addBreakpoint(breakpoints, w.breakpoint, kWorkloads)) {
        std::printf("%s vantrel/plain: failed (no breakpoint line for %s)\n", w.name.c_str(),
                    w.breakpoint.c_str());
        continue;
      }
      paired(w.name, options, w.script, w.directory, breakpoints, {1.3, true}, false, startupBound);
    }
  }

  Clock::time_point sessionDeadline() const {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(settings_.sessionCapSeconds));
  }

  // STEP to REDY in the small frame of roundtrip.php.
  void stepRoundTrip() {
    Breakpoints none;
    std::vector<double> times;
    try {
      Child child(vantrelArgs({"-n"}, {kDir + "/roundtrip.php"}), kDir, scratch_, sessionDeadline());
      MonitorSession session(monitor_, child, none);
      if (session.nextStop().ended) throw std::runtime_error("the script ended before its first stop");
      const int warmUp = 100;
      for (int i = 0; i < settings_.roundTrips + warmUp; ++i) {
        const auto t0 = Clock::now();
        session.send(proto::commandLine(proto::kStep));
        if (session.nextStop().ended) throw std::runtime_error("the script ended while stepping");
        if (i >= warmUp) times.push_back(seconds(Clock::now() - t0));
      }
      saw(session);
      session.send(proto::commandLine(proto::kStop));
      child.finish();
    } catch (const DeadlinePassed&) {
      std::printf("step round trip ms: failed (the session passed its %.0f s limit)\n",
                  settings_.sessionCapSeconds);
      return;
    } catch (const std::runtime_error& e) {
      std::printf("step round trip ms: failed (%s)\n", e.what());
      return;
    }
    monitor_.dropPending();
    std::printf("  step        median of %zu STEPs, fastest %.4f ms\n", times.size(),
                *std::min_element(times.begin(), times.end()) * 1000);
    PrintFigure("step round trip ms", median(times) * 1000, 4, AtMost(median(times) * 1000, 0.1));
  }

  // OVER on crossfile.php's call of the included file's function: the time
  // from OVER to REDY and the FILE exchanges on the way.
  void overAcrossFiles() {
    Breakpoints breakpoints;
    const std::string call = "crossfile.php#$total = add_one($total);";
    if (!addBreakpoint(breakpoints, call, kDir)) {
      std::printf("over across files ms: failed (no line of crossfile.php holds the call)\n");
      return;
    }
    const std::string target = realPath(kDir + "/crossfile.php");
    const int line = breakpoints.files().begin()->second.front();
    std::vector<double> times;
    long exchanges = 0;
    try {
      Child child(vantrelArgs({"-n"}, {"crossfile.php"}), kDir, scratch_, sessionDeadline());
      MonitorSession session(monitor_, child, breakpoints);
      for (Stop stop = session.nextStop(); !(realPath(stop.path) == target && stop.line == line);
           stop = session.nextStop()) {
        if (stop.ended) throw std::runtime_error("the loop ended before it reached its call");
        session.resume(proto::kGo);
      }
      const long before = session.fileExchanges();
      for (int i = 0; i < settings_.overSteps; ++i) {
        const auto t0 = Clock::now();
        session.resume(proto::kOver);
        if (session.nextStop().ended) throw std::runtime_error("the loop ended while stepping over");
        times.push_back(seconds(Clock::now() - t0));
      }
      exchanges = session.fileExchanges() - before;
      saw(session);
      session.send(proto::commandLine(proto::kStop));
      child.finish();
    } catch (const DeadlinePassed&) {
      std::printf("over across files ms: failed (the session passed its %.0f s limit)\n",
                  settings_.sessionCapSeconds);
      return;
    } catch (const std::runtime_error& e) {
      std::printf("over across files ms: failed (%s)\n", e.what());
      return;
    }
    monitor_.dropPending();
    std::printf(
        "  over        median of %zu OVERs (SETB and OVER) through crossfile.php's loop, which "
        "calls into crossfile_lib.php; %ld FILE exchanges on the way\n",
        times.size(), exchanges);
    PrintFigure("over across files ms", median(times) * 1000, 4, Reference());
    const double perOver = static_cast<double>(exchanges) / static_cast<double>(times.size());
    PrintFigure("over across files FILE exchanges per OVER", perOver, 2, AtMost(perOver, 0));
  }

  // STOP sent while roundtrip.php's endless loop runs, to the end of php.
  void stopLatency() {
    Breakpoints none;
    std::vector<double> times;
    bool cut = false;
    for (int run = 0; run < settings_.stopRuns; ++run) {
      try {
        Child child(vantrelArgs({"-n"}, {kDir + "/roundtrip.php"}), kDir, scratch_,
                    Clock::now() + std::chrono::seconds(5));
        Clock::time_point sent;
        bool stopSent = false;
        try {
          MonitorSession session(monitor_, child, none);
          if (session.nextStop().ended) throw std::runtime_error("the script ended before its first stop");
          session.resume(proto::kGo);
          const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(settings_.stopAfterSeconds));
          if (!session.runUntil(until)) throw std::runtime_error("the loop stopped or ended by itself");
          saw(session);
          sent = Clock::now();
          stopSent = true;
          session.send(proto::commandLine(proto::kStop));
          child.finish();
        } catch (const DeadlinePassed&) {
          child.kill();
          if (!stopSent) throw std::runtime_error("the loop did not start in time");
        }
        cut = cut || child.cut();
        times.push_back(seconds(child.endTime() - sent));
      } catch (const std::runtime_error& e) {
        std::printf("stop latency ms: failed (%s)\n", e.what());
        return;
      }
      monitor_.dropPending();
    }
    std::printf("  stop        median of %zu STOPs sent %.0f ms into a loop%s\n", times.size(),
                settings_.stopAfterSeconds * 1000,
                cut ? "; php did not end in time and was killed (a lower bound)" : "");
    PrintFigure("stop latency ms", median(times) * 1000, 2, AtMost(median(times) * 1000, 10));
  }

  // STEPs from a stop in Twig's Template::display() while a page renders.
  void stepInLibrary() {
    if (::access(kTwigTemplate.c_str(), R_OK) != 0) {
      std::printf("step in library ms: skipped (%s is missing; workloads/setup installs php-twig)\n",
                  kTwigTemplate.c_str());
      return;
    }
    Breakpoints breakpoints;
    if (!addBreakpoint(breakpoints, kTwigTemplate + "#" + kTwigDisplayLine, "")) {
      std::printf("step in library ms: skipped (no line of %s holds %s)\n", kTwigTemplate.c_str(),
                  kTwigDisplayLine.c_str());
      return;
    }
    const std::string target = realPath(kTwigTemplate);
    const int line = breakpoints.files().begin()->second.front();
    std::vector<double> times;
    long exchanges = 0;
    try {
      Child child(vantrelArgs(readPhpOptions(kWorkloads), {"twig.php"}), kWorkloads, scratch_,
                  sessionDeadline());
      MonitorSession session(monitor_, child, breakpoints);
      for (Stop stop = session.nextStop(); !(realPath(stop.path) == target && stop.line == line);
           stop = session.nextStop()) {
        if (stop.ended)
          throw std::runtime_error("the render ended before it reached Template.php:" + std::to_string(line));
        session.resume(proto::kGo);
      }
      const int warmUp = 10;
      const long before = session.fileExchanges();
      for (int i = 0; i < settings_.librarySteps + warmUp; ++i) {
        const auto t0 = Clock::now();
        session.send(proto::commandLine(proto::kStep));
        if (session.nextStop().ended) break;
        if (i >= warmUp) times.push_back(seconds(Clock::now() - t0));
      }
      exchanges = session.fileExchanges() - before;
      saw(session);
      session.send(proto::commandLine(proto::kStop));
      child.finish();
    } catch (const DeadlinePassed&) {
      std::printf("step in library ms: failed (the session passed its %.0f s limit)\n",
                  settings_.sessionCapSeconds);
      return;
    } catch (const std::runtime_error& e) {
      std::printf("step in library ms: failed (%s)\n", e.what());
      return;
    }
    monitor_.dropPending();
    if (times.empty()) {
      std::printf("step in library ms: failed (the render ended while stepping)\n");
      return;
    }
    std::printf(
        "  step-library median of %zu STEPs from Template.php:%d through Twig's rendering, "
        "each answered with its report block; %ld FILE exchanges on the way\n",
        times.size(), line, exchanges);
    PrintFigure("step in library ms", median(times) * 1000, 4, AtMost(median(times) * 1000, 0.05));
    if (xdebug_) xdebugStepInLibrary(breakpoints);
  }

  // The same under Xdebug: step_into, stack_get and context_get per step.
  void xdebugStepInLibrary(const Breakpoints& breakpoints) {
    std::vector<std::string> args = {PHP_EXECUTABLE};
    for (const std::vector<std::string>& part : {readPhpOptions(kWorkloads), xdebug_->phpOptions()}) {
      args.insert(args.end(), part.begin(), part.end());
    }
    args.push_back("twig.php");
    std::vector<double> times;
    try {
      Child child(args, kWorkloads, scratch_, sessionDeadline());
      try {
        times = xdebug_->steps(child, breakpoints, settings_.librarySteps, 10);
        child.finish();
      } catch (const DeadlinePassed&) {
        child.kill();
        throw std::runtime_error("the session passed its time limit");
      }
    } catch (const std::runtime_error& e) {
      std::printf("step in library xdebug ms: failed (%s)\n", e.what());
      return;
    }
    xdebug_->dropPending();
    if (times.empty()) {
      std::printf("step in library xdebug ms: failed (the render ended while stepping)\n");
      return;
    }
    std::printf("  step-library median of %zu Xdebug steps (step_into, stack_get, context_get)\n",
                times.size());
    PrintFigure("step in library xdebug ms", median(times) * 1000, 4,
                Reference("Xdebug's step_into with stack_get and context_get"));
  }

  // conditional.php's loop with a breakpoint whose condition holds at the
  // last of 100,000 iterations, beside plain php and the same loop under
  // Vantrel with no breakpoint.
  void conditionalLoop() {
#if defined(BENCH_PROTOCOL_HAS_CONDITIONS)
    Breakpoints none;
    Breakpoints conditional;
    if (!addBreakpoint(conditional, "conditional.php#breakpoint: conditional", kDir)) {
      std::printf("conditional loop vantrel/plain: failed (no conditional line in conditional.php)\n");
      return;
    }
    const int line = conditional.files().begin()->second.front();
    conditional.setCondition(kDir + "/conditional.php", line, "$i == 99999");
    const std::vector<std::string> script = {"conditional.php"};
    const std::vector<Way> ways = {plainWay({"-n"}, script, kDir),
                                   vantrelWay({"-n"}, script, kDir, conditional),
                                   vantrelWay({"-n"}, script, kDir, none, "no-breakpoint")};
    const Paired result = runPaired(ways, settings_.budget, scratch_);
    if (!fast_) {
      std::printf("conditional loop vantrel/plain: skipped (the monitor did not answer FAST)\n");
      return;
    }
    if (!report("conditional loop", result, {1.5})) return;
    const Sample& withCondition = result.samples[1];
    std::printf(
        "  conditional loop  %ld stops in the last run with the condition (2 expected: the first "
        "statement and the iteration where it holds)\n",
        withCondition.stops);
    const double overLoop = withCondition.median() / result.samples[2].median();
    PrintFigure("conditional loop vantrel/no-breakpoint", overLoop, 2, AtMost(overLoop, 3));
#elif defined(BENCH_CONDITION_VERB)
    std::printf(
        "conditional loop vantrel/plain: pending (protocol/ names the breakpoint verb %s; "
        "the benchmark does not set conditions with it yet)\n",
        std::string(BENCH_CONDITION_VERB).c_str());
#else
    std::printf("conditional loop vantrel/plain: skipped (the monitor has no conditional breakpoints)\n");
#endif
  }

  // A false conditional breakpoint in a loop of 1,000,000 passes (goal: at
  // most 2 times plain), Vantrel and Xdebug over DBGp.
  void dbgpConditional() {
    Breakpoints conditional;
    if (!addBreakpoint(conditional, "dbgp_conditional.php#breakpoint: conditional", kDir)) {
      std::printf("dbgp conditional loop vantrel/plain: failed (no conditional line)\n");
      return;
    }
    const int line = conditional.files().begin()->second.front();
    conditional.setCondition(kDir + "/dbgp_conditional.php", line, "$i < 0");
    const std::vector<std::string> script = {"dbgp_conditional.php"};
    std::vector<Way> ways = {plainWay({"-n"}, script, kDir), dbgpWay({"-n"}, script, kDir, conditional)};
    if (xdebug_) ways.push_back(xdebugWay({"-n"}, script, kDir, conditional));
    const Paired result = runPaired(ways, settings_.budget, scratch_);
    if (result.failed) {
      std::printf("dbgp conditional loop vantrel/plain: failed (%s)\n", result.why.c_str());
      return;
    }
    const double plain = result.samples[0].median();
    std::printf("  dbgp-conditional %zu runs each; median plain %.3f s, vantrel %.3f s%s\n",
                result.samples[0].times.size(), plain, result.samples[1].median(),
                xdebug_ ? (", xdebug " + std::to_string(result.samples[2].median()) + " s").c_str() : "");
    const double ratio = result.samples[1].median() / plain;
    PrintFigure("dbgp conditional loop vantrel/plain", ratio, 2, AtMost(ratio, 2));
    if (xdebug_) {
      PrintFigure("dbgp conditional loop xdebug/plain", result.samples[2].median() / plain, 2,
                  Reference("Xdebug 3.2 over DBGp, the yardstick"));
    }
  }

  // step_into's round trip in roundtrip.php's small frame (goal under 0.1 ms).
  void dbgpStep() {
    std::vector<double> times;
    try {
      std::vector<std::string> args = {PHP_EXECUTABLE, "-n"};
      const std::vector<std::string> load = dbgp_.vantrelOptions(VANTREL_PATH);
      args.insert(args.end(), load.begin(), load.end());
      args.push_back(kDir + "/roundtrip.php");
      Child child(args, kDir, scratch_, sessionDeadline());
      times = dbgp_.stepRoundTrips(child, settings_.roundTrips, 20);
      child.finish();
    } catch (const std::exception& e) {
      std::printf("dbgp step round trip ms: failed (%s)\n", e.what());
      return;
    }
    dbgp_.dropPending();
    std::printf("  dbgp-step median of %zu step_into round trips\n", times.size());
    PrintFigure("dbgp step round trip ms", median(times) * 1000, 4, AtMost(median(times) * 1000, 0.1));
  }

  // context_get of a frame holding 100,000 elements, its first page (goal under 1 ms).
  void dbgpContext() {
    Breakpoints at;
    if (!addBreakpoint(at, "dbgp_context.php#breakpoint: context", kDir)) {
      std::printf("dbgp context_get ms: failed (no marked line)\n");
      return;
    }
    std::vector<double> times;
    try {
      std::vector<std::string> args = {PHP_EXECUTABLE, "-n"};
      const std::vector<std::string> load = dbgp_.vantrelOptions(VANTREL_PATH);
      args.insert(args.end(), load.begin(), load.end());
      args.push_back(kDir + "/dbgp_context.php");
      Child child(args, kDir, scratch_, sessionDeadline());
      times = dbgp_.contextTimes(child, at, settings_.quick ? 20 : 200);
      child.finish();
    } catch (const std::exception& e) {
      std::printf("dbgp context_get ms: failed (%s)\n", e.what());
      return;
    }
    dbgp_.dropPending();
    std::printf("  dbgp-context median of %zu context_get of a frame holding 100,000 elements\n",
                times.size());
    PrintFigure("dbgp context_get ms", median(times) * 1000, 4, AtMost(median(times) * 1000, 1));
  }

  // From break to the stop of a loop without statements (goal within 10 ms).
  void dbgpBreak() {
    std::vector<double> times;
    for (int run = 0; run < settings_.stopRuns; ++run) {
      try {
        std::vector<std::string> args = {PHP_EXECUTABLE, "-n"};
        const std::vector<std::string> load = dbgp_.vantrelOptions(VANTREL_PATH);
        args.insert(args.end(), load.begin(), load.end());
        args.push_back(kDir + "/dbgp_spin.php");
        Child child(args, kDir, scratch_, sessionDeadline());
        times.push_back(dbgp_.breakLatency(child, 150));
        child.finish();
      } catch (const std::exception& e) {
        std::printf("dbgp break latency ms: failed (%s)\n", e.what());
        return;
      }
      dbgp_.dropPending();
    }
    std::printf("  dbgp-break median of %zu breaks, each 150 ms into the loop\n", times.size());
    PrintFigure("dbgp break latency ms", median(times) * 1000, 4, AtMost(median(times) * 1000, 10));
  }

  Settings settings_;
  std::string scratch_;
  VantrelPeer monitor_;
  std::optional<DbgpPeer> xdebug_;
  DbgpPeer dbgp_;
  bool sawMonitor_ = false;
  bool fast_ = false;
};

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  // The runs see no session token (the monitor would wait for its proof),
  // no Xdebug settings of the caller, and composer keeps Xdebug loaded.
  ::unsetenv("KESTRIN_SESSION_TOKEN");
  for (const char* name : {"XDEBUG_CONFIG", "XDEBUG_MODE", "XDEBUG_SESSION", "XDEBUG_TRIGGER"})
    ::unsetenv(name);
  ::setenv("COMPOSER_ALLOW_XDEBUG", "1", 1);
  ::setenv("COMPOSER_DISABLE_NETWORK", "1", 1);

  bench::Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      settings.quick = true;
    } else if (arg == "--no-xdebug") {
      settings.xdebug = false;
    } else if (arg == "--only" && i + 1 < argc) {
      std::stringstream names(argv[++i]);
      for (std::string name; std::getline(names, name, ',');) settings.only.insert(name);
    } else {
      std::fprintf(stderr, "usage: bench_monitor [--quick] [--no-xdebug] [--only item,item...]\n");
      return 2;
    }
  }
  if (settings.quick) {
    settings.budget = {3, 4, 3};
    settings.roundTrips = 300;
    settings.librarySteps = 50;
    settings.stopRuns = 2;
    settings.overSteps = 50;
    settings.sessionCapSeconds = 10;
  }
  try {
    bench::Bench(settings).run();
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "bench_monitor: %s\n", e.what());
    return 1;
  }
  return 0;
}
