#include "Monitor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Report.h"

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

void Monitor::reset(int fd) {
  conn_.attach(fd);
  mode_ = StepMode::Step;
  callDepth_ = 0;
  overDepth_ = 0;
  bp_.clear();
  lines_ = &bp_;
  hasFile_ = false;
  currentFile_.clear();
  key_ = 0;
  fast_ = false;
  proved_ = false;
  byKey_.clear();
  byName_.clear();
  byPath_.clear();
  runningFile_.clear();
  runningKey_ = 0;
  running_ = nullptr;
  conditionFile_ = nullptr;
  realPaths_.clear();
  runToArmed_ = false;
  runToFile_ = nullptr;
  runToLine_ = 0;
  failure_.clear();
  evalTimedOut_ = false;
  endRequested_ = false;
  plainRun_ = false;
  ideGone_ = false;
  ++hookGeneration_;
  watch_.setRunning(false);
  due_.store(false, std::memory_order_relaxed);
}

void Monitor::sendHello(std::string_view serverName, std::string_view phpVersion) {
  conn_.sendLine(proto::helloLine(serverName, phpVersion, proto::kMonitorVersion));
  conn_.flush();
  handshake();
}

void Monitor::handshake() {
  if (token_.empty()) return;
  const std::optional<proto::FastOffer> offer = awaitFastOffer(conn_, openingWaitMs_);
  // An IDE without a challenge holds no token: it cannot prove one.
  const std::string challenge = offer && !offer->challenge.empty() ? randomChallenge() : std::string();
  if (challenge.empty()) {
    leaveSession();
    return;
  }
  answerFast(*offer, challenge, hmacSha256Hex(token_, offer->challenge));
  const std::optional<std::string> proof = awaitAuthProof(conn_, openingWaitMs_);
  proved_ = proof && provesToken(token_, challenge, *proof);
  if (!proved_) leaveSession();
}

void Monitor::answerFast(std::string_view argument) { answerFast(proto::readFastOffer(argument), {}, {}); }

void Monitor::answerFast(const proto::FastOffer& offer, std::string_view challenge, std::string_view proof) {
  if (fast_) return;  // answered once
  if (!offer.valid) return;
  conn_.sendLine(proto::fastAnswerLine(challenge, proof));
  conn_.flush();
  fast_ = true;
  conn_.useFastLines();
  // The current file's table becomes that file's breakpoints.
  if (hasFile_) {
    FileBreakpoints& current = entryFor(currentFile_);
    current.lines = bp_;
    byKey_[key_] = &current;
    runningFile_ = currentFile_;
    runningKey_ = key_;
    lines_ = &current.lines;
    running_ = &current;
    conditionFile_ = &current;
  }
  bp_.clear();
  ++hookGeneration_;
}

Monitor::FileBreakpoints& Monitor::entryFor(std::string_view name) {
  auto it = byName_.find(name);
  if (it != byName_.end()) return *it->second;
  FileBreakpoints& entry = byPath_[resolvePath(name)];
  byName_.emplace(std::string(name), &entry);
  return entry;
}

const std::vector<std::int32_t>& Monitor::hookLines(std::string_view file) {
  if (!fast_) return isCurrentFile(file) ? bp_ : kNoLines;
  return entryFor(file).lines;
}

void Monitor::switchFile(std::string_view name, std::uint32_t key) {
  if (running_ && name == runningFile_) return;  // the same file, compiled again or not
  runningFile_.assign(name);
  runningKey_ = key;
  running_ = &entryFor(name);
  lines_ = &running_->lines;
  followRunningFile();
}

void Monitor::followRunningFile() {
  runToLine_ = runToArmed_ && running_ && running_ == runToFile_ ? runToTarget_ : 0;
}

void Monitor::dropConditions() {
  for (auto& [path, file] : byPath_) file.conditions.clear();
}

const std::string& Monitor::realPathOf(const std::string& name) {
  auto it = realPaths_.find(name);
  if (it == realPaths_.end()) it = realPaths_.emplace(name, resolvePath(name)).first;
  return it->second;
}

void Monitor::makeCurrent(std::string_view name, std::uint32_t key) {
  hasFile_ = true;
  currentFile_.assign(name);
  key_ = key;
  ++hookGeneration_;  // another current file: everyStatement() may answer otherwise
  if (fast_) {
    byKey_[key] = &entryFor(name);
  } else {
    bp_.clear();
  }
}

void Monitor::sendFile(std::string_view name) { conn_.sendLine(proto::fileLine(key_, resolvePath(name))); }

Outcome Monitor::enterFile(std::string_view name, std::uint32_t key) {
  makeCurrent(name, key);
  sendFile(name);
  conn_.sendLine(proto::kRedy);
  return awaitFileReply(true);
}

bool Monitor::isBreakpoint(std::int32_t line) const {
  for (std::int32_t b : *lines_) {
    if (b == line) return true;
  }
  return false;
}

Outcome Monitor::onStatement(std::string_view file, std::uint32_t key, bool fileChanged, std::int32_t line) {
  Outcome o = Outcome::Continue;
  if (fileChanged) {
    if (fast_) {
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
  if (mode_ == StepMode::Run && line != runToLine_) {
    const bool deepEnough = overDepth_ <= 0 || engine_.callDepth() >= overDepth_;
    if (!isBreakpoint(line)) {
      if (deepEnough) return poll();
    } else if (!breakpointStops(line) && deepEnough) {
      // A pass that does not stop costs no system call.
      return due_.load(std::memory_order_relaxed) ? poll() : Outcome::Continue;
    }
  }
  return stop(line);
}

bool Monitor::breakpointStops(std::int32_t line) {
  if (!fast_ || !running_) return true;
  auto it = running_->conditions.find(line);
  if (it == running_->conditions.end()) return true;
  ConditionEntry& e = it->second;
  std::int64_t value = 0;
  if (e.quick && engine_.integerVariable(e.quick->variable, value)) {
    if (!e.quick->holds(value)) return false;
  } else if (!e.text.empty()) {
    if (!e.compiled && !e.compileFailed) {
      e.compiled = engine_.compileCondition(e.text, e.error);
      e.compileFailed = !e.compiled;
    }
    if (e.compileFailed) {
      failure_ = "The condition " + e.text + " does not compile: " + e.error;
      return true;
    }
    evalTimedOut_ = false;
    watch_.beginEvaluation(evalLimit_);
    const Verdict v = engine_.testCondition(*e.compiled);
    watch_.endEvaluation();
    if (evalTimedOut_) {
      failure_ = "The condition " + e.text + " was abandoned: " + timedOutText();
      return true;
    }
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

Outcome Monitor::poll() {
  due_.store(false, std::memory_order_relaxed);
  const Outcome o = awaitFileReply(false);
  if (o != Outcome::Continue) return o;
  if (conn_.hasLine()) {
    due_.store(true, std::memory_order_relaxed);  // the rest at the next read
  } else if (conn_.connected() && !conn_.peerClosed()) {
    watch_.rearm();
  }
  return o;
}

Outcome Monitor::interrupted() {
  if (mode_ != StepMode::Run) return Outcome::Continue;  // the command loop reads them
  Outcome o;
  do {
    o = poll();
  } while (o == Outcome::Continue && mode_ == StepMode::Run && conn_.hasLine());
  return o;
}

bool Monitor::evaluationInterrupted() {
  if (watch_.evaluationExpired()) {
    evalTimedOut_ = true;
    return true;
  }
  conn_.fill();
  if (conn_.holdsLine(proto::kStop)) {
    endRequested_ = true;
    return true;
  }
  // A closed connection is seen at the next read; a full buffer waits for it.
  if (conn_.connected() && !conn_.peerClosed()) watch_.rearm();
  return false;
}

void Monitor::run() {
  mode_ = StepMode::Run;
  plainRun_ = overDepth_ <= 0;
  due_.store(false, std::memory_order_relaxed);
  ++hookGeneration_;
  watch_.setRunning(true);
  // Commands that came with the one that resumed: read them at once.
  if (conn_.hasLine()) watch_.interruptNow();
}

Outcome Monitor::stop(std::int32_t line) {
  // The fast path announces the file only now, when it is not the last
  // one announced.
  if (fast_ && running_ && !isCurrentFile(runningFile_)) {
    const Outcome o = enterFile(runningFile_, runningKey_);
    if (o != Outcome::Continue) return o;
  }
  mode_ = StepMode::Stopped;
  plainRun_ = false;
  overDepth_ = 0;
  ++hookGeneration_;
  callDepth_ = engine_.callDepth();  // a step over from here compares with it
  watch_.setRunning(false);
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
  for (const Watch& w : watches) sendRead(proto::kAuto, w);

  // The locals and $this have bounds of their own: an array the automatic
  // watches have filled their block with still shows its elements there.
  sendLocalsBlock();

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
    using K = proto::Command::Kind;
    const proto::Command c = proto::readCommand(line);
    if (c.kind == K::Stop) return Outcome::EndScript;
    if (c.kind == K::Step) return Outcome::Continue;
    if (c.kind == K::Setb && obeysCommands()) {
      const bool forThisFile = setBreakpoints(c.argument);
      // Waiting after FILE, a SETB for another file is the late answer to
      // an error's FILE line, not the answer awaited: keep waiting.
      if (forThisFile || !blocking) return Outcome::Continue;
    } else if (c.kind == K::Fast) {
      answerFast(c.argument);
    } else if (c.kind == K::Brkf && fast_ && obeysCommands()) {
      setFileBreakpoints(c.argument);
    } else if (c.kind == K::Brkc && fast_ && obeysCommands()) {
      setCondition(c.argument);
    }
    // Any other line is dropped.
  }
}

Outcome Monitor::endOfSession() {
  if (conn_.left()) {
    // The monitor gave the IDE up: the script runs on undebugged.
    mode_ = StepMode::Run;
    plainRun_ = true;
    overDepth_ = 0;
    bp_.clear();
    lines_ = &bp_;
    ++hookGeneration_;
    watch_.setRunning(false);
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
        if (obeysCommands()) setBreakpoints(c.argument);
        break;
      case K::Brkf:
        if (fast_ && obeysCommands()) setFileBreakpoints(c.argument);
        break;
      case K::Fast: answerFast(c.argument); break;
      case K::Brkc:
        if (fast_ && obeysCommands()) setCondition(c.argument);
        break;
      case K::Go: run(); break;
      case K::Over:
        overDepth_ = callDepth_ + 1;
        run();
        break;
      case K::Retn:
        if (!fast_) break;
        overDepth_ = callDepth_;
        run();
        break;
      case K::Runt:
        if (fast_) runTo(c.argument);
        break;
      case K::Frmv:
        if (!fast_ || !obeysCommands()) break;
        sendFrameVariables(c.argument);
        if (endRequested_) return Outcome::EndScript;
        conn_.sendLine(proto::kRedy);
        break;
      case K::Step:
        mode_ = StepMode::Step;
        plainRun_ = false;
        ++hookGeneration_;
        break;
      case K::Stop: return Outcome::EndScript;
      case K::Setw:
        if (!obeysCommands()) break;
        sendWatch(c.argument);
        if (endRequested_) return Outcome::EndScript;
        conn_.sendLine(proto::kRedy);
        break;
      case K::Setv:
        if (!obeysCommands()) break;
        setValue(c.argument);
        if (endRequested_) return Outcome::EndScript;
        break;
      case K::Dasm:   // no effect
      case K::Auth:   // the opening is over
      case K::Other:  // dropped
        break;
    }
  }
  return Outcome::Continue;
}

bool Monitor::setBreakpoints(std::string_view args) {
  proto::readBreakpoints(args, setb_);
  const bool forThisFile = !setb_.hasKey || (setb_.keyFits && setb_.key == key_);
  ++hookGeneration_;
  if (!fast_) {
    bp_.clear();
    if (forThisFile) bp_.swap(setb_.lines);
    return forThisFile;
  }
  FileBreakpoints* target = nullptr;
  if (!setb_.hasKey) {
    if (hasFile_) target = &entryFor(currentFile_);
  } else if (setb_.keyFits) {
    auto it = byKey_.find(setb_.key);
    if (it != byKey_.end()) target = it->second;
  }
  if (target) target->lines.swap(setb_.lines);
  conditionFile_ = target;
  return forThisFile;
}

void Monitor::setFileBreakpoints(std::string_view args) {
  proto::PathBreakpoints b;
  if (!proto::readPathBreakpoints(args, b)) return;
  FileBreakpoints& file = byPath_[resolvePath(b.path)];
  file.lines = std::move(b.lines);
  conditionFile_ = &file;
  ++hookGeneration_;
}

void Monitor::runTo(std::string_view argument) {
  proto::RunTo target;
  if (!proto::readRunTo(argument, target)) return;
  runToArmed_ = true;
  runToFile_ = &byPath_[resolvePath(target.path)];
  runToTarget_ = target.line;
  followRunningFile();
  run();
}

void Monitor::setCondition(std::string_view argument) {
  proto::BreakpointCondition c;
  if (!conditionFile_ || !proto::readCondition(argument, c)) return;
  auto& conditions = conditionFile_->conditions;
  if (c.condition.empty() && c.hits.count == 0) {
    conditions.erase(c.line);
    return;
  }
  ConditionEntry& e = conditions[c.line];
  if (e.text != c.condition || !(e.hits == c.hits)) {
    // New settings count their passes from the start.
    e = ConditionEntry{};
    e.hits = c.hits;
    e.text = c.condition;
    e.quick = parseQuickCondition(e.text);
  }
}

void Monitor::sendStack() {
  frames_.clear();
  const std::size_t total = engine_.collectFrames(frames_, proto::kStackFrameLimit, proto::kStackCountLimit);
  for (const Frame& f : frames_) {
    conn_.sendLine(proto::frameLine(f.line, f.function, realPathOf(f.file)));
  }
  if (total > frames_.size()) conn_.sendLine(proto::omitLine(total - frames_.size()));
}

void Monitor::sendFrameVariables(std::string_view argument) {
  std::size_t index = 0;
  if (!proto::readFrameIndex(argument, index)) index = proto::kStackCountLimit;
  conn_.sendLine(proto::frameVariablesLine(index));
  if (engine_.selectFrame(index)) {
    // Read from the engine's tables, as at a stop: no code runs.
    sendLocalsBlock();
    engine_.selectFrame(0);
  }
  conn_.sendLine(proto::kEndf);
}

void Monitor::sendLocalsBlock() {
  report_.begin();
  std::vector<std::string> locals;
  if (engine_.collectLocals(locals)) {
    for (const std::string& name : locals) sendRead(proto::kLocl, variable(name));
  }
  sendRead(proto::kThis, variable("this"));
}

std::string Monitor::timedOutText() const {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(evalLimit_.count()) / 1000.0);
  return std::string("Timed out after ") + seconds + " s";
}

std::unique_ptr<Value> Monitor::evaluate(std::string_view expression) {
  evalTimedOut_ = false;
  if (conn_.holdsLine(proto::kStop)) {
    // STOP came with the command: nothing is evaluated.
    endRequested_ = true;
    return nullptr;
  }
  watch_.beginEvaluation(evalLimit_);
  std::unique_ptr<Value> value = engine_.evaluate(expression);
  watch_.endEvaluation();
  if (evalTimedOut_) return std::make_unique<TextValue>(timedOutText());
  return value;
}

void Monitor::execute(std::string_view code) {
  if (conn_.holdsLine(proto::kStop)) {
    endRequested_ = true;
    return;
  }
  watch_.beginEvaluation(evalLimit_);
  engine_.execute(code);
  watch_.endEvaluation();
}

void Monitor::sendWatch(std::string_view expression) {
  report_.begin();
  std::unique_ptr<Value> value = evaluate(expression);
  if (endRequested_) return;
  sendValue(proto::kWtch, expression, std::move(value));
  conn_.sendLine(proto::kEndw);
}

void Monitor::setValue(std::string_view text) {
  std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return;
  std::string code(text);
  code[space] = '=';
  code += ';';
  execute(code);
}

Watch Monitor::variable(std::string name) {
  Watch w;
  w.kind = Watch::Kind::Variable;
  w.name = std::move(name);
  return w;
}

void Monitor::sendRead(std::string_view verb, const Watch& watch) {
  sendValue(verb, watchExpression(watch), engine_.read(watch));
}

void Monitor::sendValue(std::string_view verb, std::string_view expression, std::unique_ptr<Value> value) {
  report_.send(verb, expression, std::move(value));
}

void Monitor::reportError(bool compiling, int type, std::string_view file, std::uint32_t key,
                          std::uint32_t line, std::string_view message) {
  // Original conversation: an error in the current file keeps its
  // breakpoints; another file becomes current with none, as at a change of
  // file, and FILE comes before every error. Fast path: FILE only for a
  // file other than the current one, and every file keeps its breakpoints.
  const bool announce = !fast_ || !isCurrentFile(file);
  if (!isCurrentFile(file)) makeCurrent(file, key);
  if (!connected()) return;
  if (announce) sendFile(file);
  conn_.sendLine(proto::errorLine(compiling, type, line, message.substr(0, kErrorMessageLimit)));
  conn_.flush();
}

}  // namespace vantrel
