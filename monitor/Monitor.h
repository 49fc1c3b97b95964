// The debug monitor's state and logic, over an Engine and an IdeConnection:
// file changes, every stop and step decision (breakpoints with their
// conditions and hit counts, step over and step out by the depth of the
// engine's frames, run to a line), the command loop, the reports at a stop
// (with the call stack in the fast path) and the error reports, the fast
// path and the commands read while the script runs. Plain C++: the Zend
// adapter feeds it the engine's events, answers its questions about the
// frame and ends the script when it is told to; it decides nothing itself.
//
// Two conversations:
// - The original one, until the IDE offers FAST: the breakpoint table holds
//   the current file's lines only, and every change of file is announced
//   with FILE and REDY and waits for the IDE's SETB.
// - The fast path, from the monitor's FAST answer on: breakpoints are kept
//   per file by real path (BRKF, and the SETB answering a FILE, taken as the
//   breakpoints of that key's file) and stop in any file; FILE and REDY are
//   sent only at a stop in a file other than the last one announced, and a
//   lone FILE before an error report raised in such a file. Its debugger
//   commands: RETN (step out), RUNT (run to a line of a file, once), BRKC
//   (a breakpoint's condition and hit count, for the file whose breakpoints
//   came last), FRMV (a frame's locals and $this); every stop reports its
//   call stack (FRAM, OMIT) and a failed condition (CNDF) in its block.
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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "CommandWatch.h"
#include "Connection.h"
#include "Engine.h"
#include "Lines.h"
#include "Protocol.h"
#include "QuickCondition.h"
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
  // Ends the connection (deactivation, or the script ended by the IDE) and
  // drops the compiled conditions while the engine still holds them.
  void close() {
    conn_.close();
    watch_.setRunning(false);
    dropConditions();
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
  // True when every statement must reach onStatement(): in the fast path
  // except while the script runs without a step over; in the original
  // conversation (which announces every change of file) always, except
  // while it so runs and all of the request's code is the current file's;
  // a run to a line needs every statement too.
  // `soleFile`: the engine's name of the one file all of the request's code
  // comes from, when the engine can leave the markers of all of it off;
  // empty otherwise. Without a connection, none is.
  bool everyStatement(std::string_view soleFile = {}) const {
    if (!connected()) return false;
    if (!plainRun_ || runToArmed_) return true;
    return !fast_ && (soleFile.empty() || !isCurrentFile(soleFile));
  }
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
  // True when a statement of the current file at `line` passes with no
  // work at all (the common case while running); otherwise call
  // onStatement(). `depthOf(limit)` gives the statement's call depth
  // (Engine::callDepth), or `limit` when it is at least that deep, so the
  // frames need not be counted beyond; it is asked for only while a step
  // over runs.
  template <typename DepthOf>
  bool passes(std::int32_t line, DepthOf depthOf) const {
    if (!plainRun_ && (mode_ != StepMode::Run || depthOf(overDepth_) < overDepth_)) return false;
    if (line == runToLine_) return false;
    for (std::int32_t b : *lines_) {
      if (b == line) return false;
    }
    return !due_.load(std::memory_order_relaxed);
  }
  bool passes(std::int32_t line, std::int32_t depth = 0) const {
    return passes(line, [depth](std::int32_t limit) { return std::min(depth, limit); });
  }
  // A statement that did not pass the quick test. `fileChanged`: the
  // adapter's cached name of the statement's file is not this one's, so
  // `file` is compared and, when it is another file, entered (announced in
  // the original conversation, silently in the fast path); that first
  // statement is then tested with that file's breakpoints. Then the stop
  // decision of statement().
  Outcome onStatement(std::string_view file, std::uint32_t key, bool fileChanged, std::int32_t line);
  // The stop decision of a statement of the current file: a poll while
  // running, or a stop with its report block and the command loop. A step
  // over from a stop at call depth d ends at the first statement whose
  // depth (taken from the engine's frames) is d or less: the next one of
  // the stopped function, or of whatever runs on when it returns, a
  // generator yields or a fiber suspends. Everything that the statement
  // makes run, the engine's own calls included, runs deeper and is passed
  // but for its breakpoints.
  Outcome statement(std::int32_t line);

  // The engine's interrupt while the script runs (the CommandWatch raised
  // it): the commands that have arrived are read as at a passing statement.
  Outcome interrupted();
  // The engine's interrupt during an evaluation: true when the evaluation
  // is to be abandoned at once, because its time limit has passed (its
  // answer then says so) or because STOP has arrived (the script then ends
  // as soon as the evaluation is left).
  bool evaluationInterrupted();

  // --- error callback -------------------------------------------------
  // "FILE key path" and then "CERR type line message" (compiling) or
  // "RERR type line "message"". The file becomes current even while
  // unconnected. In the fast path FILE comes only when the file is not the
  // one last announced.
  void reportError(bool compiling, int type, std::string_view file, std::uint32_t key, std::uint32_t line,
                   std::string_view message);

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
  // The watch of a variable by its name ("this": the frame's object).
  static Watch variable(std::string name);
  // Reads the watched value from the engine's tables (no code runs) and
  // sends its line and those of its members.
  void sendRead(std::string_view verb, const Watch& watch);

  // A breakpoint's condition and hit count, with the passes counted while
  // its settings stay the same.
  struct ConditionEntry {
    proto::HitCount hits;
    std::string text;
    std::optional<QuickCondition> quick;  // decided without the evaluator when it can be
    std::unique_ptr<Condition> compiled;
    bool compileFailed = false;
    std::string error;
    std::int64_t passes = 0;
  };
  struct FileBreakpoints {
    std::vector<std::int32_t> lines;
    std::map<std::int32_t, ConditionEntry> conditions;  // by line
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
  bool isBreakpoint(std::int32_t line) const;
  // Runs on; a step over or step out has set overDepth_ (stop below it).
  void run();
  // Whether a breakpoint on `line` of the running file stops this pass, by
  // its condition and hit count (failure_ says why a condition failed).
  bool breakpointStops(std::int32_t line);
  // The running file's conditions and run-to line, after it changed.
  void followRunningFile();
  void dropConditions();
  const std::string& realPathOf(const std::string& name);
  void sendStack();
  void runTo(std::string_view argument);
  void setCondition(std::string_view argument);
  void sendFrameVariables(std::string_view argument);
  // The LOCL and THIS lines of the selected frame, a report block of their own.
  void sendLocalsBlock();

  Engine& engine_;
  CommandWatch& watch_;
  IdeConnection conn_;
  ReportBlock report_;  // the block being sent: BEGA to ENDA, or one SETW answer

  StepMode mode_ = StepMode::Step;
  bool plainRun_ = false;  // running, and no step over: only breakpoints stop
  bool ideGone_ = false;
  std::atomic<bool> due_{false};
  std::int32_t callDepth_ = 0;  // the call depth of the last stop
  std::int32_t overDepth_ = 0;  // a step over runs while above 0
  proto::BreakpointList setb_;  // reused by setBreakpoints()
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
  // The file whose statement was seen last (running_ is null before the
  // first one).
  std::string runningFile_;
  std::uint32_t runningKey_ = 0;

  // The debugger of the fast path.
  FileBreakpoints* running_ = nullptr;                      // the running file's entry, or none
  FileBreakpoints* conditionFile_ = nullptr;                // the file whose breakpoints came last
  std::vector<Frame> frames_;                               // reused by sendStack()
  std::unordered_map<std::string, std::string> realPaths_;  // engine file name -> real path
  // Run to a line: the target, until the next stop; runToLine_ is its line
  // while the running file is the target's, else 0 (no line).
  bool runToArmed_ = false;
  FileBreakpoints* runToFile_ = nullptr;
  std::int32_t runToTarget_ = 0;
  std::int32_t runToLine_ = 0;
  std::string failure_;  // why the stop's condition failed; empty: it did not

  // Evaluations.
  std::chrono::milliseconds evalLimit_ = kDefaultEvaluationLimit;
  bool evalTimedOut_ = false;
  bool endRequested_ = false;  // STOP came during an evaluation
};

// The real path of a file name, or the name itself when it cannot be resolved.
std::string resolvePath(std::string_view name);

}  // namespace vantrel
