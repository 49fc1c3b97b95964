// The debug monitor's state and logic, over an Engine and an IdeConnection:
// file changes, every stop and step decision (breakpoints, step over across
// calls, generators and fibers), the command loop, the reports at a stop and
// the error reports. Plain C++: the Zend adapter feeds it the engine's
// events, answers its questions about the frame and ends the script when it
// is told to; it decides nothing itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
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
  // Ends the connection (deactivation, or the script ended by the IDE).
  void close() {
    conn_.close();
    pacer_.setRunning(false);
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

  // --- markers ----------------------------------------------------------
  // True when every statement must reach the statement hook now (a step, a
  // step over, the first statement); false when only the statements at
  // linesToWatch() of their file need to. `soleFile`: the engine's name of
  // the one file that all of the request's code comes from, when the engine
  // can switch the markers of all of it; empty otherwise. While running,
  // every change of file is announced, so only a request whose code is all
  // in the current file can run with its markers off.
  bool watchesEveryStatement(std::string_view soleFile) const;
  // The lines of `file` (the engine's name) whose statements must reach the
  // hook while not every statement must: the breakpoints of the current
  // file; none of another file, or after the monitor left the session.
  void linesToWatch(std::string_view file, std::vector<std::int32_t>& out) const;
  // While running, when the tick has come: reads the commands that came in
  // (the engine's interrupt calls it, so a run whose statements do not reach
  // the hook still obeys STOP and SETB).
  Outcome pollIfDue() {
    if (mode_ != StepMode::Run || !raised()) return Outcome::Continue;
    return poll();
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
    engine_.statementsChanged();
  }
  std::int32_t callDepth() const { return callDepth_; }
  std::int32_t overDepth() const { return overDepth_; }
  std::uint32_t fileKey() const { return key_; }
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
  void run();
  bool isBreakpoint(std::int32_t line) const;
  bool passesAtDepth(std::int32_t line) const {
    if (!plainRun_ && (mode_ != StepMode::Run || callDepth_ < overDepth_)) return false;
    for (std::int32_t b : bp_) {
      if (b == line) return false;
    }
    return !due_.load(std::memory_order_relaxed);
  }
  void countCalls(bool on);
  bool raised() const { return due_.load(std::memory_order_relaxed); }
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
};

// The real path of a file name, or the name itself when it cannot be resolved.
std::string resolvePath(std::string_view name);

}  // namespace vantrel
