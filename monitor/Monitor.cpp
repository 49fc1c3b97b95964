#include "Monitor.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Report.h"

namespace vantrel {

std::string resolvePath(std::string_view name) {
  std::string copy(name);
  char* resolved = ::realpath(copy.c_str(), nullptr);
  if (!resolved) return copy;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

void Monitor::reset(int fd) {
  conn_.attach(fd);
  mode_ = StepMode::Step;
  callDepth_ = 0;
  overDepth_ = 0;
  stopGenerators_ = 0;
  stopFiber_ = nullptr;
  fiberAway_ = false;
  stepAdjusts_ = false;
  countCalls(false);
  bp_.clear();
  hasFile_ = false;
  currentFile_.clear();
  key_ = 0;
  realKnown_ = false;
  currentReal_.clear();
  fast_ = false;
  realPaths_.clear();
  runToArmed_ = false;
  runToLine_ = 0;
  conditions_.clear();
  currentConditions_ = nullptr;
  conditionFile_.clear();
  failure_.clear();
  plainRun_ = false;
  ideGone_ = false;
  pacer_.setRunning(false);
  due_.store(false, std::memory_order_relaxed);
}

void Monitor::sendHello(std::string_view serverName, std::string_view phpVersion) {
  conn_.sendLine(proto::helloLine(serverName, phpVersion, proto::kMonitorVersion));
  conn_.flush();
}

void Monitor::makeCurrent(std::string_view name, std::uint32_t key) {
  hasFile_ = true;
  currentFile_.assign(name);
  key_ = key;
  bp_.clear();
  realKnown_ = false;
  currentConditions_ = nullptr;
  if (!conditions_.empty()) findConditions();
  runToLine_ = runToArmed_ && currentRealPath() == runToPath_ ? runToTarget_ : 0;
}

const std::string& Monitor::currentRealPath() {
  if (!realKnown_) {
    currentReal_ = resolvePath(currentFile_);
    realKnown_ = true;
  }
  return currentReal_;
}

const std::string& Monitor::realPathOf(const std::string& name) {
  auto it = realPaths_.find(name);
  if (it == realPaths_.end()) it = realPaths_.emplace(name, resolvePath(name)).first;
  return it->second;
}

void Monitor::findConditions() {
  auto it = conditions_.find(currentRealPath());
  currentConditions_ = it == conditions_.end() ? nullptr : &it->second;
}

void Monitor::sendFile(std::string_view name) {
  conn_.sendLine(proto::fileLine(key_, resolvePath(name)));
}

Outcome Monitor::enterFile(std::string_view name, std::uint32_t key) {
  makeCurrent(name, key);
  sendFile(name);
  conn_.sendLine(proto::kRedy);
  return awaitFileReply(true);
}

bool Monitor::isBreakpoint(std::int32_t line) const {
  for (std::int32_t b : bp_) {
    if (b == line) return true;
  }
  return false;
}

Outcome Monitor::onStatement(std::string_view file, std::uint32_t key, bool fileChanged,
                             std::int32_t line, const void* fiber) {
  Outcome o = Outcome::Continue;
  if (fileChanged && !isCurrentFile(file)) o = enterFile(file, key);
  if (depthStale_) {
    depthStale_ = false;
    callDepth_ = engine_.callDepth();
  }
  // The first statement after a change of file is tested now, with the
  // new breakpoints.
  if (o == Outcome::Continue && (!fileChanged || !passesAtDepth(line))) o = statement(line, fiber);
  return o;
}

Outcome Monitor::statement(std::int32_t line, const void* fiber) {
  // The adjustment first: it may take the depth from the frames anew.
  const std::int32_t adjustment = stepAdjustment(fiber);
  const std::int32_t depth = callDepth_ + adjustment;
  if (mode_ == StepMode::Run && line != runToLine_) {
    if (!isBreakpoint(line)) {
      if (depth >= overDepth_) return poll();
    } else if (!breakpointStops(line) && depth >= overDepth_) {
      // A pass that does not stop costs no system call.
      return due_.load(std::memory_order_relaxed) ? poll() : Outcome::Continue;
    }
  }
  return stop(line);
}

bool Monitor::breakpointStops(std::int32_t line) {
  if (!currentConditions_) return true;
  auto it = currentConditions_->find(line);
  if (it == currentConditions_->end()) return true;
  ConditionEntry& e = it->second;
  if (!e.text.empty()) {
    if (!e.compiled && !e.compileFailed) {
      e.compiled = engine_.compileCondition(e.text, e.error);
      e.compileFailed = !e.compiled;
    }
    if (e.compileFailed) {
      failure_ = "The condition " + e.text + " does not compile: " + e.error;
      return true;
    }
    const Verdict v = engine_.testCondition(*e.compiled);
    if (v.kind == Verdict::Kind::Threw) {
      failure_ = "The condition " + e.text + " threw " + v.message;
      return true;
    }
    if (v.kind == Verdict::Kind::False) return false;
  }
  ++e.passes;
  if (e.hits.count <= 0) return true;
  return e.hits.every ? e.passes % e.hits.count == 0 : e.passes == e.hits.count;
}

std::int32_t Monitor::stepAdjustment(const void* fiber) {
  if (!counting_) return 0;
  if (fiber != stopFiber_) {
    fiberAway_ = stepAdjusts_ = true;
    return engine_.resumedBy(fiber, stopFiber_) ? std::max(0, overDepth_ - callDepth_)
                                                : std::min(0, overDepth_ - 1 - callDepth_);
  }
  if (fiberAway_) {
    // Back in the stop's fiber: the call hooks counted across the switches.
    fiberAway_ = false;
    stepAdjusts_ = stopGenerators_ != 0;
    callDepth_ = engine_.callDepth();
  }
  return engine_.generatorLevels() - stopGenerators_;
}

void Monitor::countCalls(bool on) {
  counting_ = on;
  depthStale_ = false;
  engine_.countCalls(on);
}

Outcome Monitor::poll() {
  due_.store(false, std::memory_order_relaxed);
  return awaitFileReply(false);
}

void Monitor::run(bool stepOut) {
  mode_ = StepMode::Run;
  // Out of a generator body run by the file's top-level code: its resumer
  // is one level up though no call counts it.
  const bool counted = overDepth_ > 0 || (stepOut && stopGenerators_ > 0);
  plainRun_ = !counted;
  countCalls(counted);
  due_.store(false, std::memory_order_relaxed);
  pacer_.setRunning(true);
}

Outcome Monitor::stop(std::int32_t line) {
  mode_ = StepMode::Stopped;
  plainRun_ = false;
  overDepth_ = 0;
  // A step over from here compares its calls, generator levels and fiber
  // with the stop's.
  callDepth_ = engine_.callDepth();
  stopGenerators_ = engine_.generatorLevels();
  stopFiber_ = engine_.fiber();
  fiberAway_ = false;
  stepAdjusts_ = stopGenerators_ != 0;
  countCalls(false);
  pacer_.setRunning(false);
  runToArmed_ = false;
  runToLine_ = 0;
  conn_.sendLine(proto::stmtLine(line));
  conn_.sendLine(proto::kBega);
  report_.begin();
  if (fast_) {
    if (!failure_.empty()) conn_.sendLine(proto::conditionFailedLine(line, failure_));
    sendStack();
  }
  failure_.clear();

  std::vector<Watch> watches;
  engine_.collectWatches(watches);
  for (const Watch& w : watches) sendVar(proto::kAuto, watchExpression(w));

  std::vector<std::string> locals;
  if (engine_.collectLocals(locals)) {
    for (const std::string& name : locals) sendVar(proto::kLocl, variableExpression(name));
  }
  sendVar(proto::kThis, "$this");

  conn_.sendLine(proto::kEnda);
  conn_.sendLine(proto::kRedy);
  return commandLoop();
}

Outcome Monitor::awaitFileReply(bool blocking) {
  std::string line;
  for (;;) {
    if (conn_.readCommand(line, blocking) == ReadResult::Nothing) {
      return blocking ? endOfSession() : Outcome::Continue;
    }
    const proto::Command c = proto::readCommand(line);
    if (c.kind == proto::Command::Kind::Fast) answerFast(c.argument);
    if (c.kind == proto::Command::Kind::Brkc) setCondition(c.argument);
    if (c.kind == proto::Command::Kind::Stop) return Outcome::EndScript;
    if (c.kind == proto::Command::Kind::Step) return Outcome::Continue;
    if (c.kind == proto::Command::Kind::Setb) {
      const bool forThisFile = setBreakpoints(c.argument);
      // Waiting after FILE, a SETB for another file is the late answer to
      // an error's FILE line, not the answer awaited: keep waiting.
      if (forThisFile || !blocking) return Outcome::Continue;
    }
    // Any other line is dropped.
  }
}

Outcome Monitor::endOfSession() {
  if (conn_.left()) {
    // The monitor gave the IDE up: the script runs on undebugged.
    mode_ = StepMode::Run;
    plainRun_ = true;
    bp_.clear();
    countCalls(false);
    pacer_.setRunning(false);
    return Outcome::Continue;
  }
  ideGone_ = true;
  return Outcome::EndScript;
}

Outcome Monitor::commandLoop() {
  std::string line;
  while (mode_ == StepMode::Stopped) {
    if (conn_.readCommand(line, true) == ReadResult::Nothing) return endOfSession();
    using K = proto::Command::Kind;
    const proto::Command c = proto::readCommand(line);
    switch (c.kind) {
      case K::Setb:
        setBreakpoints(c.argument);
        break;
      case K::Go:
        run(false);
        break;
      case K::Over:
        overDepth_ = callDepth_ + 1;
        run(false);
        break;
      case K::Retn:
        if (!fast_) break;
        overDepth_ = callDepth_;
        run(true);
        break;
      case K::Runt:
        if (fast_) runTo(c.argument);
        break;
      case K::Brkc:
        setCondition(c.argument);
        break;
      case K::Fast:
        answerFast(c.argument);
        break;
      case K::Brkf:  // the breakpoints by path come with the fast path's file table
        break;
      case K::Frmv:
        if (!fast_) break;
        sendFrameVariables(c.argument);
        conn_.sendLine(proto::kRedy);
        break;
      case K::Step:
        mode_ = StepMode::Step;
        plainRun_ = false;
        break;
      case K::Stop:
        return Outcome::EndScript;
      case K::Setw:
        sendWatch(c.argument);
        conn_.sendLine(proto::kRedy);
        break;
      case K::Setv:
        setValue(c.argument);
        break;
      case K::Dasm:   // no effect
      case K::Other:  // dropped
        break;
    }
  }
  return Outcome::Continue;
}

bool Monitor::setBreakpoints(std::string_view args) {
  bp_.clear();
  proto::readBreakpoints(args, setb_);
  if (setb_.hasKey && (!setb_.keyFits || setb_.key != key_)) return false;
  bp_.swap(setb_.lines);
  if (fast_ && hasFile_) conditionFile_ = currentRealPath();
  return true;
}

void Monitor::answerFast(std::string_view argument) {
  if (fast_ || !proto::readFastOffer(argument).valid) return;
  fast_ = true;
  conn_.sendLine(proto::fastAnswerLine({}, {}));
}

void Monitor::runTo(std::string_view argument) {
  proto::RunTo target;
  if (!proto::readRunTo(argument, target)) return;
  runToArmed_ = true;
  runToTarget_ = target.line;
  runToPath_ = resolvePath(target.path);
  runToLine_ = hasFile_ && currentRealPath() == runToPath_ ? runToTarget_ : 0;
  run(false);
}

void Monitor::setCondition(std::string_view argument) {
  proto::BreakpointCondition c;
  if (!fast_ || conditionFile_.empty() || !proto::readCondition(argument, c)) return;
  FileConditions& file = conditions_[conditionFile_];
  if (c.condition.empty() && c.hits.count == 0) {
    file.erase(c.line);
  } else {
    ConditionEntry& e = file[c.line];
    if (e.text != c.condition || !(e.hits == c.hits)) {
      // New settings count their passes from the start.
      e = ConditionEntry{};
      e.hits = c.hits;
      e.text = c.condition;
    }
  }
  if (file.empty()) conditions_.erase(conditionFile_);
  if (hasFile_) findConditions();
}

void Monitor::sendStack() {
  frames_.clear();
  const std::size_t total =
      engine_.collectFrames(frames_, proto::kStackFrameLimit, proto::kStackCountLimit);
  for (const Frame& f : frames_) conn_.sendLine(proto::frameLine(f.line, f.function, realPathOf(f.file)));
  if (total > frames_.size()) conn_.sendLine(proto::omitLine(total - frames_.size()));
}

void Monitor::sendFrameVariables(std::string_view argument) {
  std::size_t index = 0;
  if (!proto::readFrameIndex(argument, index)) index = proto::kStackCountLimit;
  conn_.sendLine(proto::frameVariablesLine(index));
  if (engine_.selectFrame(index)) {
    report_.begin();
    std::vector<std::string> locals;
    if (engine_.collectLocals(locals)) {
      for (const std::string& name : locals) sendVar(proto::kLocl, variableExpression(name));
    }
    sendVar(proto::kThis, "$this");
    engine_.selectFrame(0);
  }
  conn_.sendLine(proto::kEndf);
}

void Monitor::sendWatch(std::string_view expression) {
  report_.begin();
  sendValue(proto::kWtch, expression, engine_.evaluate(expression));
  conn_.sendLine(proto::kEndw);
}

void Monitor::setValue(std::string_view text) {
  std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return;
  std::string code(text);
  code[space] = '=';
  code += ';';
  engine_.execute(code);
}

void Monitor::sendVar(std::string_view verb, std::string_view expression) {
  sendValue(verb, expression, engine_.evaluate(expression));
}

void Monitor::sendValue(std::string_view verb, std::string_view expression,
                        std::unique_ptr<Value> value) {
  report_.send(verb, expression, std::move(value));
}

void Monitor::reportError(bool compiling, int type, std::string_view file, std::uint32_t key,
                          std::uint32_t line, std::string_view message) {
  // An error in the current file keeps its breakpoints; another file
  // becomes current with none, as at a change of file.
  if (!isCurrentFile(file)) makeCurrent(file, key);
  if (!connected()) return;
  sendFile(file);
  conn_.sendLine(proto::errorLine(compiling, type, line, message.substr(0, kErrorMessageLimit)));
  conn_.flush();
}

}  // namespace vantrel
