#include "Monitor.h"

#include <climits>
#include <cstdio>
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
  std::string line(proto::kHelo);
  line += ' ';
  line += serverName;
  line += ' ';
  line += phpVersion;
  line += ' ';
  line += proto::kMonitorVersion;
  conn_.sendLine(line);
  conn_.flush();
}

void Monitor::makeCurrent(std::string_view name, std::uint32_t key) {
  hasFile_ = true;
  currentFile_.assign(name);
  key_ = key;
  bp_.clear();
}

void Monitor::sendFile(std::string_view name) {
  char key[16];
  std::snprintf(key, sizeof key, "%x", static_cast<unsigned>(key_));
  std::string line(proto::kFile);
  line += ' ';
  line += key;
  line += ' ';
  line += resolvePath(name);
  conn_.sendLine(line);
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

Outcome Monitor::statement(std::int32_t line) {
  if (mode_ == StepMode::Run && callDepth_ >= overDepth_ && !isBreakpoint(line)) return poll();
  return stop(line);
}

Outcome Monitor::poll() {
  due_.store(false, std::memory_order_relaxed);
  return awaitFileReply(false);
}

void Monitor::run() {
  mode_ = StepMode::Run;
  plainRun_ = overDepth_ <= 0;
  engine_.countCalls(overDepth_ > 0);
  due_.store(false, std::memory_order_relaxed);
  pacer_.setRunning(true);
}

Outcome Monitor::stop(std::int32_t line) {
  mode_ = StepMode::Stopped;
  plainRun_ = false;
  overDepth_ = 0;
  callDepth_ = engine_.callDepth();
  engine_.countCalls(false);
  pacer_.setRunning(false);
  conn_.sendLine(std::string(proto::kStmt) + ' ' + std::to_string(line));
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
    if (line == proto::kStop) return Outcome::EndScript;
    if (line == proto::kStep) return Outcome::Continue;
    if (proto::startsWithVerb(line, proto::kSetb)) {
      bool forThisFile = setBreakpoints(std::string_view(line).substr(proto::kSetb.size() + 1));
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
    engine_.countCalls(false);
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
    std::string_view l = line;
    if (proto::startsWithVerb(l, proto::kSetb)) {
      setBreakpoints(l.substr(proto::kSetb.size() + 1));
    } else if (l == proto::kGo) {
      run();
    } else if (l == proto::kOver) {
      overDepth_ = callDepth_ + 1;
      run();
    } else if (l == proto::kStep) {
      mode_ = StepMode::Step;
      plainRun_ = false;
    } else if (l == proto::kStop) {
      return Outcome::EndScript;
    } else if (l == proto::kDasm) {
      // no effect
    } else if (proto::startsWithVerb(l, proto::kSetw)) {
      sendWatch(l.substr(proto::kSetw.size() + 1));
      conn_.sendLine(proto::kRedy);
    } else if (proto::startsWithVerb(l, proto::kSetv)) {
      setValue(l.substr(proto::kSetv.size() + 1));
    }
    // Any other line is dropped.
  }
  return Outcome::Continue;
}

bool Monitor::setBreakpoints(std::string_view args) {
  bp_.clear();
  std::size_t i = 0;
  const std::size_t n = args.size();
  while (i < n && args[i] == ' ') ++i;

  // The key: a hexadecimal number, when one can be read.
  std::uint64_t key = 0;
  bool haveKey = false;
  bool tooBig = false;
  for (std::size_t j = i; j < n; ++j) {
    char c = args[j];
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      break;
    }
    haveKey = true;
    if (!tooBig) key = key * 16 + static_cast<unsigned>(d);
    if (key > UINT32_MAX) tooBig = true;
  }
  if (haveKey && (tooBig || key != key_)) return false;

  // Skip the key's word and the spaces after it.
  while (i < n && args[i] != ' ') ++i;
  while (i < n && args[i] == ' ') ++i;

  // Decimal line numbers up to the first 0 or word that is no number.
  while (i < n) {
    std::size_t j = i;
    bool negative = false;
    if (j < n && (args[j] == '+' || args[j] == '-')) negative = args[j++] == '-';
    std::int64_t value = 0;
    while (j < n && args[j] >= '0' && args[j] <= '9') {
      value = value * 10 + (args[j++] - '0');
      if (value > INT32_MAX) value = INT32_MAX;
    }
    if (negative) value = -value;
    if (value == 0) break;
    bp_.push_back(static_cast<std::int32_t>(value));
    while (i < n && args[i] != ' ') ++i;
    while (i < n && args[i] == ' ') ++i;
  }
  return true;
}

void Monitor::sendWatch(std::string_view expression) {
  report_.begin();
  sendVar(proto::kWtch, expression);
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
  std::string_view msg = message.substr(0, kErrorMessageLimit);
  std::string out(compiling ? proto::kCerr : proto::kRerr);
  out += ' ';
  out += std::to_string(type);
  out += ' ';
  out += std::to_string(line);
  out += ' ';
  if (compiling) {
    out += msg;
  } else {
    out += '"';
    out += msg;
    out += '"';
  }
  conn_.sendLine(out);
  conn_.flush();
}

}  // namespace vantrel
