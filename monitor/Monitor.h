// The debug monitor's state and logic, over an Engine and an IdeConnection:
// file changes, every stop and step decision (breakpoints, step over across
// calls, generators and fibers), the command loop, the reports at a stop and
// the error reports, the fast path and the commands read while the script
// runs. Plain C++: the Zend adapter feeds it the engine's events, answers
// its questions about the frame and ends the script when it is told to; it
// decides nothing itself.
//
// Two conversations:
// - The original one, until the IDE offers FAST: the breakpoint table holds
//   the current file's lines only, and every change of file is announced
//   with FILE and REDY and waits for the IDE's SETB.
// - The fast path, from the monitor's FAST answer on: breakpoints are kept
//   per file by real path (BRKF, and the SETB answering a FILE, taken as the
//   breakpoints of that key's file) and stop in any file; FILE and REDY are
//   sent only at a stop in a file other than the last one announced, and a
//   lone FILE before an error report raised in such a file.
// With a session token the fast path is opened at connect or not at all:
// the IDE must prove the token right after HELO (handshake()), else the
// monitor leaves the session and the script runs undebugged.
//
// Statement hooks (for an adapter that arms statement markers only where
// needed): a statement must reach onStatement() when everyStatement() is
// true, and otherwise only when its line is in hookLines() of its file.
// Both answers may change whenever the monitor has read a command or
// stopped; hookGeneration() then counts up, so an adapter re-arms when it
// sees a new generation (after every call into the monitor that returns to
// the script). Commands while running need no statement at all: the
// CommandWatch raises the engine's interrupt and the adapter calls
// interrupted().
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "CommandWatch.h"
#include "Connection.h"
#include "Engine.h"
#include "Lines.h"
#include "Protocol.h"
#include "Report.h"
#include "SessionSecret.h"

namespace vantrel {

enum class StepMode { Stopped, Step, Run };

// What the engine does after a hook returns.
enum class Outcome { Continue, EndScript };

class Monitor {
 public:
  // How long an evaluation may run unless setEvaluationLimit() says otherwise.
  static constexpr std::chrono::milliseconds kDefaultEvaluationLimit{5000};

  Monitor(Engine& engine, CommandWatch& watch)
      : engine_(engine), watch_(watch), report_([this](std::string_view l) { conn_.sendLine(l); }) {
    watch_.attach(&due_);
  }

  IdeConnection& connection() { return conn_; }
  bool connected() const { return conn_.connected(); }

  // Activation: no breakpoints, empty receive buffer, no current file,
  // the original conversation, step mode step, call depth and over depth 0;
  // `fd` is the connected socket or -1.
  void reset(int fd);
  // "HELO server version monitor-version", sent whole, then the opening
  // handshake (see handshake()).
  void sendHello(std::string_view serverName, std::string_view phpVersion);
  // The time limit of every evaluation (SETW, SETV and the reports at a stop).
  void setEvaluationLimit(std::chrono::milliseconds limit) { evalLimit_ = limit; }
  // The session token of this request (empty: none). With one, the IDE
  // must prove it in the opening (handshake()), or the monitor leaves the
  // session; each of the opening's two waits takes at most `openingWaitMs`.
  void setSessionToken(std::string token, int openingWaitMs = kOpeningWaitMs) {
    token_ = std::move(token);
    openingWaitMs_ = openingWaitMs;
  }
  bool fastPath() const { return fast_; }
  // Ends the connection (deactivation, or the script ended by the IDE).
  void close() {
    conn_.close();
    watch_.setRunning(false);
  }
  // Leaves the session without a word (the child of a fork): the socket is
  // closed and the script runs on undebugged.
  void leaveSession() {
    conn_.leave();
    watch_.setRunning(false);
  }
  // True when the script is to end because the IDE went away (the
  // connection closed while the monitor waited), not because it said STOP.
  bool ideGone() const { return ideGone_; }

  // --- statement hooks ------------------------------------------------
  // True when every statement must reach onStatement(): always in the
  // original conversation (it announces every change of file), and in the
  // fast path except while the script runs without a step over.
  // Without a connection, none is.
  bool everyStatement() const { return connected() && (!fast_ || !plainRun_); }
  // The lines of the file that the engine names `file` whose statements
  // must reach onStatement() when everyStatement() is false: that file's
  // breakpoints (compared by real path). The reference stays valid until
  // the next reset().
  const std::vector<std::int32_t>& hookLines(std::string_view file);
  // Counts up whenever everyStatement() or hookLines() may answer otherwise.
  std::uint64_t hookGeneration() const { return hookGeneration_; }

  // --- statement hook -------------------------------------------------
  // True when `name` is the file last announced with FILE.
  bool isCurrentFile(std::string_view name) const { return hasFile_ && name == currentFile_; }
  // A statement of a file other than the current one: it becomes current,
  // "FILE key path" and "REDY" are sent, and the IDE's answer is awaited.
  // (The original conversation; the fast path announces only at a stop.)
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
  // adapter's cached name of the statement's file is not this one's, so
  // `file` is compared and, when it is another file, entered (announced in
  // the original conversation, silently in the fast path); that first
  // statement is then tested with that file's breakpoints. Then the stop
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

  // The engine's interrupt while the script runs (the CommandWatch raised
  // it): the commands that have arrived are read as at a passing statement.
  Outcome interrupted();
  // The engine's interrupt during an evaluation: true when the evaluation
  // is to be abandoned at once, because its time limit has passed (its
  // answer then says so) or because STOP has arrived (the script then ends
  // as soon as the evaluation is left).
  bool evaluationInterrupted();

  // The call hooks, armed while a step over runs (Engine::countCalls).
  void callBegin() { ++callDepth_; }
  void callEnd() { --callDepth_; }
  // An exception may have skipped call ends while a step over runs: the
  // next statement takes the depth from the frames again.
  void callsSkipped() {
    if (!counting_) return;
    depthStale_ = true;
    watch_.raise();  // sends the next statement the slow way
  }

  // --- error callback -------------------------------------------------
  // "FILE key path" and then "CERR type line message" (compiling) or
  // "RERR type line "message"". The file becomes current even while
  // unconnected. In the fast path FILE comes only when the file is not the
  // one last announced.
  void reportError(bool compiling, int type, std::string_view file, std::uint32_t key,
                   std::uint32_t line, std::string_view message);

  // --- commands (public for tests) --------------------------------------
  // SETB's arguments: "key line line ...". Returns false when a key was
  // read and is not the current file's. In the original conversation the
  // table then stays empty; in the fast path the lines become the
  // breakpoints of the file announced with that key (none when no file
  // was), and without a key those of the current file.
  bool setBreakpoints(std::string_view args);
  // BRKF's arguments (fast path): "lines path" replaces the breakpoints of
  // the file at that path, compared by real path.
  void setFileBreakpoints(std::string_view args);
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
    ++hookGeneration_;
  }
  std::int32_t callDepth() const { return callDepth_; }
  std::int32_t overDepth() const { return overDepth_; }
  std::uint32_t fileKey() const { return key_; }
  // The breakpoints of the file whose statement was seen last (in the
  // original conversation: the current file's).
  std::vector<std::int32_t> breakpoints() const { return *lines_; }

 private:
  struct FileBreakpoints {
    std::vector<std::int32_t> lines;
  };

  // Whether commands that change or inspect the script (SETB, BRKF, SETW,
  // SETV) are obeyed: without a session token always, with one only after
  // the IDE proved it.
  bool obeysCommands() const { return token_.empty() || proved_; }
  // At connect, after HELO. Without a session token the monitor waits for
  // nothing: it answers the IDE's FAST whenever it reads it. With one it
  // waits for FAST, answers it with its proof and challenge, and waits for
  // AUTH; a peer that does not prove the token in time is left.
  void handshake();
  // The IDE's FAST (once): the answer, and the fast path from then on.
  void answerFast(std::string_view argument);
  void answerFast(const proto::FastOffer& offer, std::string_view challenge, std::string_view proof);
  FileBreakpoints& entryFor(std::string_view name);
  // Fast path: the statements of `name` run now, with its breakpoints.
  void switchFile(std::string_view name, std::uint32_t key);
  void makeCurrent(std::string_view name, std::uint32_t key);
  void sendFile(std::string_view name);
  Outcome stop(std::int32_t line);
  Outcome poll();
  // An evaluation within the time limit; the timed-out answer when it
  // passed, and endRequested_ set when STOP came meanwhile.
  std::unique_ptr<Value> evaluate(std::string_view expression);
  void execute(std::string_view code);
  std::string timedOutText() const;
  // A read found no line while waiting: the end of the script, or, after
  // the monitor left the session, a run on without it.
  Outcome endOfSession();
  void run();
  bool isBreakpoint(std::int32_t line) const;
  bool passesAtDepth(std::int32_t line) const {
    if (!plainRun_ && (mode_ != StepMode::Run || callDepth_ < overDepth_)) return false;
    for (std::int32_t b : *lines_) {
      if (b == line) return false;
    }
    return !due_.load(std::memory_order_relaxed);
  }
  void countCalls(bool on);
  std::int32_t stepAdjustment(const void* fiber);

  Engine& engine_;
  CommandWatch& watch_;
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
  // The original conversation's table: the current file's breakpoints, any number.
  std::vector<std::int32_t> bp_;
  // The breakpoints the statements passing now are tested with: bp_, or in
  // the fast path those of the file whose statement was seen last.
  const std::vector<std::int32_t>* lines_ = &bp_;
  std::uint64_t hookGeneration_ = 0;
  // The file last announced with FILE ("current").
  bool hasFile_ = false;
  std::string currentFile_;
  std::uint32_t key_ = 0;

  // The fast path.
  bool fast_ = false;
  // The session secret.
  std::string token_;
  int openingWaitMs_ = kOpeningWaitMs;
  bool proved_ = false;
  std::map<std::string, FileBreakpoints, std::less<>> byPath_;   // by real path
  std::map<std::string, FileBreakpoints*, std::less<>> byName_;  // by the engine's name
  std::unordered_map<std::uint32_t, FileBreakpoints*> byKey_;    // by the key announced
  bool hasRunning_ = false;  // the file whose statement was seen last
  std::string runningFile_;
  std::uint32_t runningKey_ = 0;

  // Evaluations.
  std::chrono::milliseconds evalLimit_ = kDefaultEvaluationLimit;
  bool evalTimedOut_ = false;
  bool endRequested_ = false;  // STOP came during an evaluation
};

// The real path of a file name, or the name itself when it cannot be resolved.
std::string resolvePath(std::string_view name);

}  // namespace vantrel
