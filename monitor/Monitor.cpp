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
  if (mode_ == StepMode::Run && depth >= overDepth_ && !isBreakpoint(line)) return poll();
  return stop(line);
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

void Monitor::run() {
  mode_ = StepMode::Run;
  plainRun_ = overDepth_ <= 0;
  countCalls(overDepth_ > 0);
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
  conn_.sendLine(proto::stmtLine(line));
  conn_.sendLine(proto::kBega);
  report_.begin();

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
        run();
        break;
      case K::Over:
        overDepth_ = callDepth_ + 1;
        run();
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
      case K::Fast:   // the opening is over
      case K::Brkf:
      case K::Auth:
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
  return true;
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
