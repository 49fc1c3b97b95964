// The debug monitor's state and logic, over an Engine and an IdeConnection:
// file changes, every stop and step decision (breakpoints with their
// conditions and hit counts, step over and step out across calls,
// generators and fibers, run to a line), the command loop, the reports at a
// stop (with the call stack in the fast path) and the error reports. Plain C++: the Zend adapter feeds it the engine's
// events, answers its questions about the frame and ends the script when it
// is told to; it decides nothing itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "Connection.h"
#include "Engine.h"
#include "Lines.h"
#include "Protocol.h"
#include "Report.h"

namespace vantrel {

enum class StepMode { Stopped, Step, Run };

// What the engine does after a hook returns.
enum class Outcome { Continue, EndScript };

// Paces the polls while the script runs: it raises the monitor's flag
// about once a millisecond while running is set, and the statement hook
// polls the socket only when it finds the flag raised, so a passing
// statement costs no system call (see Ticker.h for the real one).
class PollPacer {
 public:
  virtual ~PollPacer() = default;
  virtual void setRunning(bool running) = 0;
  void attach(std::atomic<bool>* due) { due_ = due; }
  void raise() { due_->store(true, std::memory_order_relaxed); }
  bool raised() const { return due_->load(std::memory_order_relaxed); }

 protected:
  std::atomic<bool>* due_ = nullptr;
};

class Monitor {
 public:
  Monitor(Engine& engine, PollPacer& pacer)
      : engine_(engine), pacer_(pacer), report_([this](std::string_view l) { conn_.sendLine(l); }) {
    pacer_.attach(&due_);
  }

  IdeConnection& connection() { return conn_; }
  bool connected() const { return conn_.connected(); }

  // Activation: empty breakpoint table and receive buffer, no current file,
  // step mode step, call depth and over depth 0; `fd` is the connected
  // socket or -1.
  void reset(int fd);
  // "HELO server version monitor-version", sent whole.
  void sendHello(std::string_view serverName, std::string_view phpVersion);
  // Ends the connection (deactivation, or the script ended by the IDE) and
  // drops the compiled conditions while the engine still holds them.
  void close() {
    conn_.close();
    pacer_.setRunning(false);
    currentConditions_ = nullptr;
    conditions_.clear();
  }
  // Leaves the session without a word (the child of a fork): the socket is
  // closed and the script runs on undebugged.
  void leaveSession() {
    conn_.leave();
    pacer_.setRunning(false);
  }
  // True when the script is to end because the IDE went away (the
  // connection closed while the monitor waited), not because it said STOP.
  bool ideGone() const { return ideGone_; }

  // --- statement hook -------------------------------------------------
  bool isCurrentFile(std::string_view name) const { return hasFile_ && name == currentFile_; }
  // A statement of a file other than the current one: it becomes current,
  // "FILE key path" and "REDY" are sent, and the IDE's answer is awaited.
  Outcome enterFile(std::string_view name, std::uint32_t key);
  // True when a statement of the current file at `line`, run by the fiber
  // that `fiberOf()` gives (null: the main context), passes with no work at
  // all (the common case while running); otherwise call onStatement(). The
  // fiber is asked for only while a step over runs.
  template <typename FiberOf>
  bool passes(std::int32_t line, FiberOf fiberOf) const {
    if (!plainRun_ && (stepAdjusts_ || fiberOf() != stopFiber_)) return false;
    return passesAtDepth(line);
  }
  bool passes(std::int32_t line, const void* fiber = nullptr) const {
    return passes(line, [fiber] { return fiber; });
  }
  // A statement that did not pass the quick test. `fileChanged`: the
  // adapter's cached name of the current file is not the statement's, so
  // `file` is compared and, when it is another file, entered; that first
  // statement is then tested with the new breakpoints. Then the stop
  // decision of statement().
  Outcome onStatement(std::string_view file, std::uint32_t key, bool fileChanged,
                      std::int32_t line, const void* fiber);
  // The stop decision of a statement of the current file: a poll while
  // running, or a stop with its report block and the command loop. While a
  // step over runs, a statement of a generator body counts as one call
  // deeper per generator than the stop it started from, and a fiber that
  // the stop's fiber resumed runs below the call that resumed it (only a
  // breakpoint stops there); the fiber's resumer, once the stop's fiber
  // suspends, is where a step over ends, as after a return.
  Outcome statement(std::int32_t line, const void* fiber = nullptr);

  // The call hooks, armed while a step over runs (Engine::countCalls).
  void callBegin() { ++callDepth_; }
  void callEnd() { --callDepth_; }
  // An exception may have skipped call ends while a step over runs: the
  // next statement takes the depth from the frames again.
  void callsSkipped() {
    if (!counting_) return;
    depthStale_ = true;
    pacer_.raise();  // sends the next statement the slow way
  }

  // --- error callback -------------------------------------------------
  // "FILE key path" and then "CERR type line message" (compiling) or
  // "RERR type line "message"". The file becomes current even while
  // unconnected.
  void reportError(bool compiling, int type, std::string_view file, std::uint32_t key,
                   std::uint32_t line, std::string_view message);

  // --- commands (public for tests) --------------------------------------
  // SETB's arguments: "key line line ...". Returns false when a key was
  // read and is not the current file's (the table then stays empty).
  bool setBreakpoints(std::string_view args);
  // After FILE and REDY (blocking), or between statements of a run (polling).
  Outcome awaitFileReply(bool blocking);
  // While stopped: obeys commands until GO, STEP or OVER, or the end.
  Outcome commandLoop();
  void sendWatch(std::string_view expression);
  void setValue(std::string_view text);
  // Evaluates `expression` and sends its line and those of its members.
  void sendVar(std::string_view verb, std::string_view expression);
  // Sends the report line of `value` and, depth first, those of its members,
  // within the bounds of the current report block (see ReportBlock).
  void sendValue(std::string_view verb, std::string_view expression, std::unique_ptr<Value> value);

  StepMode mode() const { return mode_; }
  void setMode(StepMode mode) {
    mode_ = mode;
    plainRun_ = false;
  }
  std::int32_t callDepth() const { return callDepth_; }
  std::int32_t overDepth() const { return overDepth_; }
  std::uint32_t fileKey() const { return key_; }
  bool fastPath() const { return fast_; }
  std::vector<std::int32_t> breakpoints() const {
    return bp_;
  }

 private:
  void makeCurrent(std::string_view name, std::uint32_t key);
  void sendFile(std::string_view name);
  Outcome stop(std::int32_t line);
  Outcome poll();
  // A read found no line while waiting: the end of the script, or, after
  // the monitor left the session, a run on without it.
  Outcome endOfSession();
  bool isBreakpoint(std::int32_t line) const;
  bool passesAtDepth(std::int32_t line) const {
    if (!plainRun_ && (mode_ != StepMode::Run || callDepth_ < overDepth_)) return false;
    if (line == runToLine_) return false;
    for (std::int32_t b : bp_) {
      if (b == line) return false;
    }
    return !due_.load(std::memory_order_relaxed);
  }
  // Runs on; `stepOut`: until the stopped function returns (overDepth_ set).
  void run(bool stepOut);
  void countCalls(bool on);
  // Whether a breakpoint on `line` of the current file stops this pass, by
  // its condition and hit count (failure_ says why a condition failed).
  bool breakpointStops(std::int32_t line);
  const std::string& currentRealPath();
  const std::string& realPathOf(const std::string& name);
  void sendStack();
  // The IDE's FAST (once): the answer, and the fast path from then on.
  void answerFast(std::string_view argument);
  void runTo(std::string_view argument);
  void setCondition(std::string_view argument);
  void sendFrameVariables(std::string_view argument);
  // The current file's conditions (the table's entry for its real path).
  void findConditions();
  std::int32_t stepAdjustment(const void* fiber);

  Engine& engine_;
  PollPacer& pacer_;
  IdeConnection conn_;
  ReportBlock report_;  // the block being sent: BEGA to ENDA, or one SETW answer

  StepMode mode_ = StepMode::Step;
  bool plainRun_ = false;  // running, and no step over: only breakpoints stop
  bool ideGone_ = false;
  std::atomic<bool> due_{false};
  std::int32_t callDepth_ = 0;
  std::int32_t overDepth_ = 0;
  // The step over under way (counting_: the call hooks are armed).
  bool counting_ = false;
  bool depthStale_ = false;             // an exception skipped call ends since
  std::int32_t stopGenerators_ = 0;     // generator levels of the last stop
  const void* stopFiber_ = nullptr;     // the fiber of the last stop (null: main)
  bool fiberAway_ = false;              // the step over left the stop's fiber since
  bool stepAdjusts_ = false;            // stopGenerators_ or fiberAway_: no quick pass
  proto::BreakpointList setb_;          // reused by setBreakpoints()
  std::vector<std::int32_t> bp_;        // the current file's breakpoints, any number
  bool hasFile_ = false;
  std::string currentFile_;
  std::uint32_t key_ = 0;
  bool realKnown_ = false;  // currentReal_ holds the current file's real path
  std::string currentReal_;

  // The fast path (FAST was answered): its commands are obeyed, the stops
  // report their call stack.
  bool fast_ = false;
  std::vector<Frame> frames_;                                // reused by sendStack()
  std::unordered_map<std::string, std::string> realPaths_;   // engine file name -> real path
  // Run to a line: the target, until the next stop; runToLine_ is its line
  // while the current file is the target's, else 0 (no line).
  bool runToArmed_ = false;
  std::int32_t runToTarget_ = 0;
  std::string runToPath_;
  std::int32_t runToLine_ = 0;
  // Breakpoint conditions and hit counts per real path and line, with the
  // passes counted while their settings stay the same.
  struct ConditionEntry {
    proto::HitCount hits;
    std::string text;
    std::unique_ptr<Condition> compiled;
    bool compileFailed = false;
    std::string error;
    std::int64_t passes = 0;
  };
  using FileConditions = std::map<std::int32_t, ConditionEntry>;
  std::map<std::string, FileConditions> conditions_;
  FileConditions* currentConditions_ = nullptr;  // the current file's, or null
  std::string conditionFile_;  // real path of the file whose breakpoints came last
  std::string failure_;        // why the stop's condition failed; empty: it did not
};

// The real path of a file name, or the name itself when it cannot be resolved.
std::string resolvePath(std::string_view name);

}  // namespace vantrel
