#include "Monitor.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace vantrel {

namespace {

const std::vector<std::int32_t> kNoLines;

}  // namespace

std::string resolvePath(std::string_view name) {
  std::string copy(name);
  char* resolved = ::realpath(copy.c_str(), nullptr);
  if (!resolved) return copy;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

Monitor::Monitor(Engine& engine, CommandWatch& watch, const Log& log)
    : engine_(engine), watch_(watch), log_(log) {
  watch_.attach(&due_);
}

void Monitor::reset(FrontEnd& frontEnd) {
  frontEnd_ = &frontEnd;
  session_ = Session{};
  lines_ = &session_.table;
  changed();
  watch_.setRunning(false);
  due_.store(false, std::memory_order_relaxed);
}

void Monitor::dropFrontEnd(const FrontEnd& frontEnd) {
  if (frontEnd_ == &frontEnd) frontEnd_ = &unattached_;
}

void Monitor::close() {
  frontEnd_->close();
  watch_.setRunning(false);
  dropConditions();
}

void Monitor::leaveSession() {
  frontEnd_->leave();
  watch_.setRunning(false);
}

bool Monitor::moveTo(StepStatus to) {
  const StepStatus from = session_.status;
  if (from == to) return true;
  if (!allowedStep(from, to)) {
    log_.write(LogLevel::Error,
               {"refused step status change from ", stepStatusName(from), " to ", stepStatusName(to)});
    return false;
  }
  if (log_.enabled(LogLevel::Debug)) {
    log_.write(LogLevel::Debug, {"step status ", stepStatusName(from), " -> ", stepStatusName(to)});
  }
  session_.status = to;
  changed();
  return true;
}

// --- breakpoints --------------------------------------------------------

FileBreakpoints& Monitor::entryAt(const FileId& path) {
  FileBreakpoints& entry = session_.byPath[path];
  if (entry.path.empty()) entry.path = path;
  return entry;
}

FileBreakpoints& Monitor::entryFor(std::string_view name) {
  auto it = session_.byName.find(name);
  if (it != session_.byName.end()) return *it->second;
  FileBreakpoints& entry = entryAt(resolvePath(name));
  session_.byName.emplace(std::string(name), &entry);
  return entry;
}

std::optional<FileId> Monitor::keepBreakpointsByFile() {
  if (session_.byFile) return std::nullopt;
  session_.byFile = true;
  std::optional<FileId> current;
  if (session_.current.known) {
    FileBreakpoints& entry = entryFor(session_.current.name);
    entry.lines = session_.table;
    session_.byKey[session_.current.key] = &entry;
    session_.running = {session_.current.name, session_.current.key, &entry};
    lines_ = &entry.lines;
    current = entry.path;
  }
  session_.table.clear();
  changed();
  return current;
}

void Monitor::setTable(std::vector<std::int32_t> lines) {
  session_.table = std::move(lines);
  changed();
}

FileId Monitor::fileAt(std::string_view path) { return entryAt(resolvePath(path)).path; }

std::optional<FileId> Monitor::currentFileId() {
  if (!session_.current.known) return std::nullopt;
  return entryFor(session_.current.name).path;
}

std::optional<FileId> Monitor::fileOfKey(std::uint32_t key) {
  auto it = session_.byKey.find(key);
  if (it == session_.byKey.end()) return std::nullopt;
  return it->second->path;
}

void Monitor::setBreakpoints(const FileId& file, std::vector<std::int32_t> lines) {
  entryAt(file).lines = std::move(lines);
  changed();
}

void Monitor::setCondition(const FileId& file, std::int32_t line, HitCondition hits,
                           std::string_view condition) {
  auto& conditions = entryAt(file).conditions;
  if (condition.empty() && hits.kind == HitCondition::Kind::EveryPass) {
    if (conditions.erase(line)) changed();
    return;
  }
  ConditionEntry& e = conditions[line];
  if (e.text != condition || !(e.hits == hits)) {
    // New settings count their passes from the start.
    e = ConditionEntry{};
    e.hits = hits;
    e.text = condition;
    e.quick = parseQuickCondition(e.text);
    changed();  // quickBreakpoints() may answer otherwise
  }
}

std::int64_t Monitor::passesOf(const FileId& file, std::int32_t line) {
  const auto& conditions = entryAt(file).conditions;
  auto it = conditions.find(line);
  return it == conditions.end() ? 0 : it->second.passes;
}

void Monitor::dropConditions() {
  for (auto& [path, file] : session_.byPath) file.conditions.clear();
}

const std::vector<std::int32_t>& Monitor::hookLines(std::string_view file) {
  if (!session_.byFile) return isCurrentFile(file) ? session_.table : kNoLines;
  return entryFor(file).lines;
}

std::vector<Monitor::QuickBreakpoint> Monitor::quickBreakpoints(std::string_view file) {
  std::vector<QuickBreakpoint> out;
  if (!connected() || !session_.byFile || session_.status != StepStatus::Running) return out;
  const FileBreakpoints& entry = entryFor(file);
  for (const auto& [line, c] : entry.conditions) {
    if (c.quick && std::find(entry.lines.begin(), entry.lines.end(), line) != entry.lines.end()) {
      out.push_back({line, *c.quick});
    }
  }
  return out;
}

const std::string& Monitor::realPathOf(const std::string& name) {
  auto it = session_.realPaths.find(name);
  if (it == session_.realPaths.end()) it = session_.realPaths.emplace(name, resolvePath(name)).first;
  return it->second;
}

// --- files --------------------------------------------------------------

void Monitor::switchFile(std::string_view name, std::uint32_t key) {
  Session::Running& r = session_.running;
  if (r.entry && name == r.name) return;  // the same file, compiled again or not
  r.name.assign(name);
  r.key = key;
  r.entry = &entryFor(name);
  lines_ = &r.entry->lines;
  followRunningFile();
}

void Monitor::followRunningFile() {
  Session::RunTo& t = session_.runTo;
  const bool here = session_.status == StepStatus::RunningToLine && session_.running.entry &&
                    session_.running.entry == t.file;
  t.line = here ? t.target : 0;
}

void Monitor::makeCurrent(std::string_view name, std::uint32_t key) {
  session_.current.known = true;
  session_.current.name.assign(name);
  session_.current.key = key;
  changed();  // another current file: everyStatement() may answer otherwise
  if (session_.byFile) {
    session_.byKey[key] = &entryFor(name);
  } else {
    session_.table.clear();
  }
}

Outcome Monitor::enterFile(std::string_view name, std::uint32_t key) {
  makeCurrent(name, key);
  return frontEnd_->fileEntered(name, key);
}

// --- statements ---------------------------------------------------------

bool Monitor::isBreakpoint(std::int32_t line) const {
  for (std::int32_t b : *lines_) {
    if (b == line) return true;
  }
  return false;
}

Outcome Monitor::onStatement(std::string_view file, std::uint32_t key, bool fileChanged, std::int32_t line) {
  Outcome o = Outcome::Continue;
  if (fileChanged) {
    if (session_.byFile) {
      switchFile(file, key);
    } else if (!isCurrentFile(file)) {
      o = enterFile(file, key);
    }
  }
  // The first statement after a change of file is tested now, with the
  // new breakpoints.
  if (o == Outcome::Continue &&
      (!fileChanged || !passes(line, [this](std::int32_t) { return engine_.callDepth(); }))) {
    o = statement(line);
  }
  return o;
}

Outcome Monitor::statement(std::int32_t line) {
  session_.atBreakpoint = false;
  if (runs(session_.status) && line != session_.runTo.line) {
    const std::int32_t bound = session_.depthBound;
    const bool deepEnough = bound <= 0 || engine_.callDepth() >= bound;
    if (!isBreakpoint(line)) {
      if (deepEnough) return poll();
    } else if (!breakpointStops(line)) {
      // A pass that does not stop costs no system call.
      if (deepEnough) return due_.load(std::memory_order_relaxed) ? poll() : Outcome::Continue;
    } else {
      session_.atBreakpoint = true;
    }
  }
  return stop(line);
}

bool Monitor::breakpointStops(std::int32_t line) {
  if (!session_.byFile || !session_.running.entry) return true;
  auto& conditions = session_.running.entry->conditions;
  auto it = conditions.find(line);
  if (it == conditions.end()) return true;
  ConditionEntry& e = it->second;
  using F = ConditionFailure::Kind;
  std::int64_t value = 0;
  if (e.quick && engine_.integerVariable(e.quick->variable, value)) {
    if (!e.quick->holds(value)) return false;
  } else if (!e.text.empty()) {
    if (!e.compiled && !e.compileFailed) {
      e.compiled = engine_.compileCondition(e.text, e.error);
      e.compileFailed = !e.compiled;
    }
    if (e.compileFailed) {
      session_.failure = {F::DoesNotCompile, e.text, e.error};
      return true;
    }
    // A condition the engine decides without running code needs neither
    // the time limit nor the guard of an evaluation.
    bool holds = false;
    if (engine_.decideCondition(*e.compiled, holds)) {
      if (!holds) return false;
    } else {
      beginEvaluation();
      const Verdict v = engine_.testCondition(*e.compiled);
      endEvaluation();
      if (session_.evaluation == EvaluationEnd::TimedOut) {
        session_.failure = {F::TimedOut, e.text, {}};
        return true;
      }
      if (v.kind == Verdict::Kind::Threw) {
        session_.failure = {F::Threw, e.text, v.message};
        return true;
      }
      if (v.kind == Verdict::Kind::False) return false;
    }
  }
  ++e.passes;
  switch (e.hits.kind) {
    case HitCondition::Kind::EveryPass: return true;
    case HitCondition::Kind::Nth: return e.passes == e.hits.count;
    case HitCondition::Kind::EveryNth: return e.passes % e.hits.count == 0;
    case HitCondition::Kind::FromNth: return e.passes >= e.hits.count;
  }
  return true;
}

Outcome Monitor::poll() {
  due_.store(false, std::memory_order_relaxed);
  const Outcome o = frontEnd_->obeyWhileRunning();
  if (o != Outcome::Continue) return o;
  if (frontEnd_->holdsCommand()) {
    due_.store(true, std::memory_order_relaxed);  // the rest at the next read
  } else if (frontEnd_->canHearMore()) {
    watch_.rearm();
  }
  return o;
}

Outcome Monitor::interrupted() {
  if (!runs(session_.status)) return Outcome::Continue;  // the stop obeys them
  Outcome o;
  do {
    o = poll();
  } while (o == Outcome::Continue && runs(session_.status) && frontEnd_->holdsCommand());
  return o;
}

Outcome Monitor::interrupted(std::string_view file, std::uint32_t key, std::int32_t line) {
  Outcome o = interrupted();
  if (o != Outcome::Continue || !session_.pauseAsked || session_.status != StepStatus::Stepping ||
      line <= 0) {
    return o;
  }
  // A pause stops right here, even in a loop without statements.
  if (session_.byFile) switchFile(file, key);
  return stop(line);
}

void Monitor::watchFunctions(bool calls, bool returns, bool exceptions) {
  const FunctionWatch w{calls, returns, exceptions};
  if (w == session_.functions) return;
  session_.functions = w;
  changed();
}

void Monitor::pause() {
  if (!runs(session_.status)) return;
  session_.depthBound = 0;
  session_.runTo = {};
  if (moveTo(StepStatus::Stepping)) session_.pauseAsked = true;
}

bool Monitor::evaluationInterrupted() {
  if (childOfEvaluation_) endForkedChild();
  if (watch_.evaluationExpired()) {
    session_.evaluation = EvaluationEnd::TimedOut;
    return true;
  }
  if (frontEnd_->endAsked()) {
    session_.evaluation = EvaluationEnd::EndRequested;
    return true;
  }
  // A closed connection is seen at the next read; a full buffer waits for it.
  if (frontEnd_->canHearMore()) watch_.rearm();
  return false;
}

Outcome Monitor::stop(std::int32_t line) {
  // Per file, the front end hears of the file only now, when it is not the
  // current one.
  const Session::Running& r = session_.running;
  if (session_.byFile && r.entry && !isCurrentFile(r.name)) {
    const std::string name = r.name;  // entering may not change it, but the copy is cheap
    const Outcome o = enterFile(name, r.key);
    if (o != Outcome::Continue) return o;
  }
  if (!moveTo(StepStatus::Stopped)) return Outcome::Continue;
  ++session_.stops;
  session_.pauseAsked = false;
  session_.depthBound = 0;
  session_.callDepth = engine_.callDepth();  // a step over from here compares with it
  session_.runTo = {};
  watch_.setRunning(false);
  // No statement runs while the front end obeys its peer: the failure is
  // forgotten when the script runs on.
  const Outcome o = frontEnd_->stopped(line, session_.failure);
  if (session_.failure.kind != ConditionFailure::Kind::None) session_.failure = {};
  return o;
}

// --- resuming -------------------------------------------------------------

void Monitor::resume(StepStatus status) {
  // Stepping out of the top-level code runs like a plain run.
  if ((status == StepStatus::SteppingOver || status == StepStatus::SteppingOut) && session_.depthBound <= 0) {
    status = StepStatus::Running;
  }
  if (!moveTo(status)) return;
  due_.store(false, std::memory_order_relaxed);
  followRunningFile();
  watch_.setRunning(true);
  // Commands that came with the one that resumed: read them at once.
  if (frontEnd_->holdsCommand()) watch_.interruptNow();
}

void Monitor::run() {
  session_.depthBound = 0;
  resume(StepStatus::Running);
}

void Monitor::stepOver() {
  session_.depthBound = session_.callDepth + 1;
  resume(StepStatus::SteppingOver);
}

void Monitor::stepOut() {
  session_.depthBound = session_.callDepth;
  resume(StepStatus::SteppingOut);
}

void Monitor::stepInto() { moveTo(StepStatus::Stepping); }

void Monitor::runToLine(std::string_view path, std::int32_t line) {
  Session::RunTo& t = session_.runTo;
  t.file = &entryAt(resolvePath(path));
  t.target = line;
  session_.depthBound = 0;
  resume(StepStatus::RunningToLine);
}

Outcome Monitor::end() {
  moveTo(StepStatus::Ended);
  return Outcome::EndScript;
}

Outcome Monitor::lose(bool left) {
  if (!left) {
    moveTo(StepStatus::Lost);
    return Outcome::EndScript;
  }
  // The session was given up: the script runs on undebugged.
  moveTo(StepStatus::Detached);
  session_.depthBound = 0;
  session_.table.clear();
  lines_ = &session_.table;
  changed();
  watch_.setRunning(false);
  return Outcome::Continue;
}

// --- evaluations ----------------------------------------------------------

void Monitor::beginEvaluation() {
  session_.evaluation = EvaluationEnd::Finished;
  ++evaluations_;
  watch_.beginEvaluation(evalLimit_);
}

void Monitor::endEvaluation() {
  --evaluations_;
  if (childOfEvaluation_) endForkedChild();
  watch_.endEvaluation();
}

Evaluated Monitor::evaluate(std::string_view expression) {
  beginEvaluation();
  Evaluated out;
  out.value = engine_.evaluate(expression);
  endEvaluation();
  out.end = session_.evaluation;
  out.failed = engine_.evaluationFailed();
  out.failure = engine_.evaluationFailure();
  if (out.end != EvaluationEnd::Finished) out.value.reset();
  return out;
}

EvaluationEnd Monitor::execute(std::string_view code) {
  beginEvaluation();
  engine_.execute(code);
  endEvaluation();
  return session_.evaluation;
}

// --- forks ----------------------------------------------------------------

void Monitor::forkedInChild() {
  if (!evaluating()) return;
  childOfEvaluation_ = true;
  watch_.interruptNow();
}

void Monitor::endForkedChild() {
  // Nothing of the parent's is flushed or destroyed twice: no buffered
  // output, no shutdown functions, no destructors.
  ::_exit(0);
}

// --- errors ---------------------------------------------------------------

Outcome Monitor::reportError(bool compiling, int type, std::string_view file, std::uint32_t key,
                             std::uint32_t line, std::string_view message) {
  // With one table, an error in the current file keeps its breakpoints;
  // another file becomes current with none, as at a change of file. Per
  // file, every file keeps its breakpoints.
  const bool fileChanged = !isCurrentFile(file);
  if (fileChanged) makeCurrent(file, key);
  if (!connected()) return Outcome::Continue;
  const ScriptError error{compiling, type, file, line, message};
  frontEnd_->errorRaised(error, fileChanged);
  if (!session_.byFile || compiling || !runs(session_.status) || !frontEnd_->stopsAt(error)) {
    return Outcome::Continue;
  }
  switchFile(file, key);
  session_.atBreakpoint = false;
  return stop(static_cast<std::int32_t>(line));
}

Outcome Monitor::functionEvent(FunctionEvent event, std::string_view file, std::uint32_t key,
                               std::int32_t line) {
  if (!connected() || !session_.byFile || line <= 0) return Outcome::Continue;
  bool wanted = session_.functions.exceptions;
  if (event.kind == FunctionEvent::Kind::Call) wanted = session_.functions.calls;
  if (event.kind == FunctionEvent::Kind::Return) {
    wanted = session_.functions.returns;
    const StepStatus s = session_.status;
    event.stepEnds = s == StepStatus::Stepping ||
                     (s == StepStatus::SteppingOut && engine_.callDepth() <= session_.depthBound);
  }
  const bool running = runs(session_.status) || session_.status == StepStatus::Stepping;
  if (!wanted || !running || !frontEnd_->stopsAt(event)) return Outcome::Continue;
  switchFile(file, key);
  session_.atBreakpoint = false;
  return stop(line);
}

}  // namespace vantrel
