// The debug monitor's core, over an Engine and a FrontEnd: what a debugger
// does, in no protocol's terms. It decides every stop and step
// (breakpoints by real path with their conditions and hit counts, step
// into, over and out by the depth of the engine's frames, run to a line,
// pause), keeps the session's state (Session.h) and its step status
// (StepStatus.h), and offers its front end the operations a peer asks for:
// resuming, breakpoints, the frames, reads of values, evaluations under
// their time limit. Plain C++: the Zend adapter feeds it the engine's
// events, answers its questions about the frame and ends the script when
// it is told to; it decides nothing itself.
//
// Breakpoints are kept in one of two ways, which the front end chooses:
// - one table, the current file's (the original conversation): every
//   change of file is an event for the front end (fileEntered), whose peer
//   then gives the new file's table;
// - per file by real path (keepBreakpointsByFile), stopping in any file;
//   the front end hears of a file only at a stop in a file other than the
//   current one, and of an error raised in one.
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
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CommandWatch.h"
#include "Engine.h"
#include "FrontEnd.h"
#include "Log.h"
#include "QuickCondition.h"
#include "Session.h"
#include "StepStatus.h"

namespace vantrel {

// A file's breakpoints as the front end names them to the core: the real path.
using FileId = std::string;

// An evaluation's value and how it ended (the value is null when the
// expression did not compile or the evaluation did not finish).
struct Evaluated {
  std::unique_ptr<Value> value;
  EvaluationEnd end = EvaluationEnd::Finished;
  bool failed = false;  // it threw, or a fatal error ended it
  std::string failure;  // why it gave no value (Engine::evaluationFailure)
};

class Monitor {
 public:
  // How long an evaluation may run unless setEvaluationLimit() says otherwise.
  static constexpr std::chrono::milliseconds kDefaultEvaluationLimit{5000};

  Monitor(Engine& engine, CommandWatch& watch, const Log& log = Log::none());
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  // A new session (a fresh Session value) for `frontEnd`, which speaks to
  // the peer from now on and must outlive the session or drop itself.
  void reset(FrontEnd& frontEnd);
  // When `frontEnd` is the monitor's: none from now on (unconnected).
  void dropFrontEnd(const FrontEnd& frontEnd);
  // The time limit of every evaluation.
  void setEvaluationLimit(std::chrono::milliseconds limit) { evalLimit_ = limit; }
  std::chrono::milliseconds evaluationLimit() const { return evalLimit_; }
  bool connected() const { return frontEnd_->connected(); }
  // Ends the connection (deactivation, or the script ended by the peer) and
  // drops the compiled conditions while the engine still holds them.
  void close();
  // Leaves the session without a word (the child of a fork): the script
  // runs on undebugged.
  void leaveSession();
  // True when the script is to end because the peer went away (the
  // connection closed while the monitor waited), not because it was told to.
  bool ideGone() const { return session_.status == StepStatus::Lost; }

  const Session& session() const { return session_; }
  StepStatus status() const { return session_.status; }
  // Changes the status when the transition table allows it; a refused
  // change is logged and leaves the status as it was.
  bool moveTo(StepStatus to);

  // --- statement hooks ------------------------------------------------
  // True when every statement must reach onStatement(): always, except
  // while the script runs to its breakpoints alone; then, with one table,
  // still unless all of the request's code is the current file's.
  // `soleFile`: the engine's name of the one file all of the request's code
  // comes from, when the engine can leave the markers of all of it off;
  // empty otherwise. Without a connection, none is.
  bool everyStatement(std::string_view soleFile = {}) const {
    if (!connected()) return false;
    if (session_.status != StepStatus::Running && session_.status != StepStatus::Detached) return true;
    // Call breakpoints: every function's first statement is looked at.
    if (session_.functions.calls) return true;
    return !session_.byFile && (soleFile.empty() || !isCurrentFile(soleFile));
  }
  // The lines of the file that the engine names `file` whose statements
  // must reach onStatement() when everyStatement() is false: that file's
  // breakpoints (compared by real path). The reference stays valid until
  // the next reset().
  const std::vector<std::int32_t>& hookLines(std::string_view file);
  // A breakpoint whose stop its quick condition decides while the
  // condition's variable holds an integer.
  struct QuickBreakpoint {
    std::int32_t line = 0;
    QuickCondition condition;
  };
  // The breakpoints among hookLines(file) whose statement need not reach
  // onStatement() while their variable holds an integer for which the
  // comparison is false: while the script runs to its breakpoints (per
  // file), those whose condition has a quick form. Such a pass counts no
  // hit (passes count where the condition holds); every other pass must
  // reach onStatement(), which decides it as usual.
  std::vector<QuickBreakpoint> quickBreakpoints(std::string_view file);
  // Counts up whenever everyStatement(), hookLines() or quickBreakpoints()
  // may answer otherwise.
  std::uint64_t hookGeneration() const { return hookGeneration_; }

  // --- statement hook -------------------------------------------------
  // True when `name` is the current file (the one the front end was told of last).
  bool isCurrentFile(std::string_view name) const {
    return session_.current.known && name == session_.current.name;
  }
  // A statement of a file other than the current one: it becomes current
  // (with one table, an empty one) and the front end is told.
  Outcome enterFile(std::string_view name, std::uint32_t key);
  // True when a statement of the current file at `line` passes with no
  // work at all (the common case while running); otherwise call
  // onStatement(). `depthOf(limit)` gives the statement's call depth
  // (Engine::callDepth), or `limit` when it is at least that deep, so the
  // frames need not be counted beyond; it is asked for only while a step
  // over or out runs.
  template <typename DepthOf>
  bool passes(std::int32_t line, DepthOf depthOf) const {
    const StepStatus s = session_.status;
    if (!runsToBreakpoints(s)) [[unlikely]] {
      if (!runs(s) || depthOf(session_.depthBound) < session_.depthBound) return false;
    }
    if (line == session_.runTo.line) return false;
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
  // `file` is compared and, when it is another file, entered (with one
  // table, the front end is told; per file, silently); that first
  // statement is then tested with that file's breakpoints. Then the stop
  // decision of statement().
  Outcome onStatement(std::string_view file, std::uint32_t key, bool fileChanged, std::int32_t line);
  // The stop decision of a statement of the running file: a poll while
  // running, or a stop, which the front end reports and where it obeys its
  // peer. A step over from a stop at call depth d ends at the first
  // statement whose depth (taken from the engine's frames) is d or less:
  // the next one of the stopped function, or of whatever runs on when it
  // returns, a generator yields or a fiber suspends. Everything that the
  // statement makes run, the engine's own calls included, runs deeper and
  // is passed but for its breakpoints.
  Outcome statement(std::int32_t line);

  // The engine's interrupt while the script runs (the CommandWatch raised
  // it): the commands that have arrived are obeyed as at a passing statement.
  Outcome interrupted();
  // The same, the interrupt coming while the script runs `line` of `file`:
  // when the peer asked for a pause, the script stops there at once.
  Outcome interrupted(std::string_view file, std::uint32_t key, std::int32_t line);
  // The engine's interrupt during an evaluation: true when the evaluation
  // is to be abandoned at once, because its time limit has passed or
  // because the peer asked to end the script (which then ends as soon as
  // the evaluation is left).
  bool evaluationInterrupted();

  // --- error callback -------------------------------------------------
  // The file becomes current even while unconnected (with one table, an
  // empty one unless it was current); the front end is told when connected.
  // The error stops the script when the front end says so (its
  // breakpoints): then the stop is reported at `line` and EndScript may come.
  Outcome reportError(bool compiling, int type, std::string_view file, std::uint32_t key, std::uint32_t line,
                      std::string_view message);

  // --- function events (only those functionWatch() asks for) ---------------
  // `event` at `line` of `file` (the engine's name and key): a stop when the
  // front end wants one. A call stops at the function's first statement,
  // which is the statement at hand.
  // A return is reported at the caller's `line`, the returning function
  // being the frame at hand.
  Outcome functionEvent(FunctionEvent event, std::string_view file, std::uint32_t key, std::int32_t line);

  // --- for front ends: resuming a stopped script ----------------------
  void run();
  void stepInto();
  // While the script runs: it stops at the engine's next interrupt (raised
  // by the command that asked for it) or its next statement.
  void pause();
  // Which function events the front end wants (call, return, exception
  // breakpoints); the adapter hooks the engine for those only.
  void watchFunctions(bool calls, bool returns, bool exceptions);
  const FunctionWatch& functionWatch() const { return session_.functions; }
  // True while the stop being reported is at a breakpoint (passed the
  // breakpoint's condition and hit condition), not a step's end.
  bool stoppedAtBreakpoint() const { return session_.atBreakpoint; }
  // The passes counted for the breakpoint on `line` of `file` (those whose
  // condition held); 0 for a breakpoint without condition or hit condition.
  std::int64_t passesOf(const FileId& file, std::int32_t line);
  void stepOver();
  void stepOut();
  // Runs until `line` of the file at `path` (compared by real path), once.
  void runToLine(std::string_view path, std::int32_t line);
  // The peer ended the script.
  Outcome end();
  // The session's peer is gone: when the session was left (`left`) the
  // script runs on undebugged (Detached), else it ends (Lost).
  Outcome lose(bool left);

  // --- for front ends: breakpoints ------------------------------------
  // From now on breakpoints are kept per file by real path; the current
  // file's table becomes that file's breakpoints (its id is returned).
  std::optional<FileId> keepBreakpointsByFile();
  bool breakpointsByFile() const { return session_.byFile; }
  // One table: the current file's breakpoints.
  void setTable(std::vector<std::int32_t> lines);
  // Per file: the file at `path` (resolved to its real path), the current
  // file, the file entered with `key`.
  FileId fileAt(std::string_view path);
  std::optional<FileId> currentFileId();
  std::optional<FileId> fileOfKey(std::uint32_t key);
  std::uint32_t currentKey() const { return session_.current.key; }
  void setBreakpoints(const FileId& file, std::vector<std::int32_t> lines);
  // The condition and hit condition of the breakpoint on `line` of `file`;
  // new settings count their passes from the start, the same ones again
  // keep counting. No condition and every pass: none.
  void setCondition(const FileId& file, std::int32_t line, HitCondition hits, std::string_view condition);
  // The breakpoints that the statements passing now are tested with (with
  // one table: the current file's).
  std::vector<std::int32_t> breakpoints() const { return *lines_; }

  // --- for front ends: the stopped frame ------------------------------
  // The engine's questions (Engine.h), which run none of the script's code.
  std::unique_ptr<Value> read(const Watch& watch) { return engine_.read(watch); }
  void collectWatches(std::vector<Watch>& out) { engine_.collectWatches(out); }
  bool collectLocals(std::vector<std::string>& out) { return engine_.collectLocals(out); }
  void collectVariables(std::vector<std::string>& out) { engine_.collectVariables(out); }
  void collectConstants(std::vector<Member>& out) { engine_.collectConstants(out); }
  void collectGlobals(std::vector<std::string>& out) { engine_.collectGlobals(out); }
  std::unique_ptr<Value> classStatics(std::string_view className) { return engine_.classStatics(className); }
  void codeRanges(const std::string& realPath, std::vector<CodeRange>& out) {
    engine_.codeRanges(realPath, out);
  }
  bool evaluatedSource(std::string_view name, std::string& out) { return engine_.evaluatedSource(name, out); }
  // The engine compiled the file it names `name`: the front end hears of it.
  void fileCompiled(std::string_view name) {
    if (connected()) frontEnd_->fileCompiled(name);
  }
  bool collectTopLevelVariables(std::vector<std::string>& out) {
    return engine_.collectTopLevelVariables(out);
  }
  std::size_t collectFrames(std::vector<Frame>& out, std::size_t limit, std::size_t countLimit) {
    return engine_.collectFrames(out, limit, countLimit);
  }
  bool selectFrame(std::size_t index) { return engine_.selectFrame(index); }
  // The real path of a file the engine names, looked up once per session.
  const std::string& realPathOf(const std::string& name);
  // An expression or statements in the selected frame, within the time limit.
  Evaluated evaluate(std::string_view expression);
  EvaluationEnd execute(std::string_view code);

  // --- forks ------------------------------------------------------------
  // True while an evaluation (an expression, statements, a breakpoint's
  // condition) runs the script's code.
  bool evaluating() const { return evaluations_ > 0; }
  // Called in the child of every fork, once the session is left there. The
  // child of a fork that an evaluation's code made would run the rest of
  // the script a second time (its output, its writes): it ends, silently
  // and at once, as soon as it is back in the engine (the interrupt is
  // raised for that) or the evaluation returns, whichever comes first. A
  // child that execs another program (proc_open) never comes back and is
  // left alone.
  void forkedInChild();

 private:
  FileBreakpoints& entryFor(std::string_view name);
  FileBreakpoints& entryAt(const FileId& path);
  // Per file: the statements of `name` run now, with its breakpoints.
  void switchFile(std::string_view name, std::uint32_t key);
  void makeCurrent(std::string_view name, std::uint32_t key);
  Outcome stop(std::int32_t line);
  Outcome poll();
  bool isBreakpoint(std::int32_t line) const;
  // Runs on with `status`; a step over or out has set the depth bound.
  void resume(StepStatus status);
  // Whether a breakpoint on `line` of the running file stops this pass, by
  // its condition and hit condition (session_.failure says why a
  // condition did not decide).
  bool breakpointStops(std::int32_t line);
  // The running file's run-to line, after it or the target changed.
  void followRunningFile();
  void dropConditions();
  void changed() { ++hookGeneration_; }
  // Around every evaluation: its time limit, and the end of the child of
  // a fork made inside it.
  void beginEvaluation();
  void endEvaluation();
  [[noreturn]] static void endForkedChild();

  // A front end for the time without one: no socket, silent.
  class Unattached final : public FrontEnd {
   public:
    bool canHearMore() const override { return false; }
    bool holdsCommand() const override { return false; }
    Outcome fileEntered(std::string_view, std::uint32_t) override { return Outcome::Continue; }
    Outcome stopped(std::int32_t, const ConditionFailure&) override { return Outcome::Continue; }
    Outcome obeyWhileRunning() override { return Outcome::Continue; }
    bool endAsked() override { return false; }
    void errorRaised(const ScriptError&, bool) override {}
    void close() override {}
    void leave() override {}
  };

  Engine& engine_;
  CommandWatch& watch_;
  const Log& log_;
  Unattached unattached_;
  FrontEnd* frontEnd_ = &unattached_;

  Session session_;
  // The breakpoints the statements passing now are tested with: the table,
  // or per file those of the file whose statement was seen last.
  const std::vector<std::int32_t>* lines_ = &session_.table;
  std::uint64_t hookGeneration_ = 0;
  std::atomic<bool> due_{false};
  std::chrono::milliseconds evalLimit_ = kDefaultEvaluationLimit;
  int evaluations_ = 0;             // evaluations under way, one inside another
  bool childOfEvaluation_ = false;  // this process is the child of a fork made in one
};

// The real path of a file name, or the name itself when it cannot be resolved.
std::string resolvePath(std::string_view name);

}  // namespace vantrel
