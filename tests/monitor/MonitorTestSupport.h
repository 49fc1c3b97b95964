// Shared pieces of the monitor's unit tests: a socket pair standing for the
// IDE, and an engine made of a table of values.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fstream>

#include "Engine.h"
#include "LineFrontEnd.h"
#include "Log.h"
#include "Monitor.h"
#include "Report.h"

namespace vantrel::test {

// The IDE's end of a socket pair; the other end goes to the monitor.
class PeerSocket {
 public:
  PeerSocket() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) throw std::runtime_error("socketpair");
    ide_ = fds[0];
    monitor_ = fds[1];
  }
  ~PeerSocket() {
    if (ide_ >= 0) ::close(ide_);
    if (monitor_ >= 0) ::close(monitor_);
  }
  // The monitor's end, handed over (the connection closes it).
  int takeMonitorEnd() {
    int fd = monitor_;
    monitor_ = -1;
    return fd;
  }
  void send(const std::string& bytes) {
    ASSERT_EQ(::send(ide_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // True once the monitor's end is closed and everything it sent was read
  // (or the IDE's end was closed here).
  bool closed() {
    if (ide_ < 0) return true;
    char c;
    return ::recv(ide_, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
  }
  // The IDE sends nothing more, and still reads what the monitor sends.
  void endSending() { ::shutdown(ide_, SHUT_WR); }
  void closeIde() {
    ::close(ide_);
    ide_ = -1;
  }
  // Everything the monitor has sent so far, split into lines (still escaped).
  std::vector<std::string> lines() {
    char buf[65536];
    for (;;) {
      pollfd p{ide_, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) break;
      ssize_t n = ::recv(ide_, buf, sizeof buf, 0);
      if (n <= 0) break;
      pending_.append(buf, static_cast<std::size_t>(n));
    }
    std::vector<std::string> out;
    std::size_t start = 0, lf;
    while ((lf = pending_.find('\n', start)) != std::string::npos) {
      out.push_back(pending_.substr(start, lf - start));
      start = lf + 1;
    }
    pending_.erase(0, start);
    return out;
  }

 private:
  int ide_ = -1;
  int monitor_ = -1;
  std::string pending_;
};

// A value of the table engine; members refer to other nodes, so a node can
// contain itself.
struct Node {
  Value::Type type = Value::Type::Scalar;
  std::string text;
  std::string className;  // an object's class; a scalar's literal (false, true, null)
  struct Entry {
    bool stringKey;
    std::string name;
    std::int64_t index;
    Node* node;
  };
  std::vector<Entry> members;
};

class NodeValue final : public Value {
 public:
  explicit NodeValue(const Node* n) : n_(n) {}
  Type type() const override { return n_->type; }
  std::string text(std::size_t limit) const override { return n_->text.substr(0, limit); }
  std::string className() const override { return n_->type == Type::Object ? n_->className : std::string(); }
  std::string_view literal() const override {
    return n_->type == Type::Scalar ? std::string_view(n_->className) : std::string_view();
  }
  std::size_t elementCount() const override { return n_->members.size(); }
  const void* identity() const override { return n_; }
  bool nextMember(Member& m) override {
    if (next_ >= n_->members.size()) return false;
    const Node::Entry& e = n_->members[next_++];
    m.stringKey = e.stringKey;
    m.name = e.name;
    m.index = e.index;
    m.value = std::make_unique<NodeValue>(e.node);
    return true;
  }

 private:
  const Node* n_;
  std::size_t next_ = 0;
};

class TableEngine final : public Engine {
 public:
  // Expressions not in the table do not compile.
  std::map<std::string, Node*> values;
  std::vector<Watch> watches;
  bool inFunction = false;
  std::vector<std::string> locals;
  std::vector<std::string> executed;
  // Runs inside every evaluation and execution, as the engine's interrupt would.
  std::function<void()> whileEvaluating;
  // The frame at hand.
  std::int32_t depth = 0;
  // How many evaluations ran (each may run the script's code).
  int evaluations = 0;
  // The call stack, innermost first; frameSelected the frame selectFrame chose.
  std::vector<Frame> frames;
  std::size_t frameSelected = 0;
  // The variables of a file's top-level code, answered outside a function.
  std::vector<std::string> topLevel;
  bool collectTopLevelVariables(std::vector<std::string>& out) override {
    if (inFunction || frameSelected > 0) return false;
    out = topLevel;
    return true;
  }
  // Per frame index, the locals collectLocals answers while it is selected.
  std::map<std::size_t, std::vector<std::string>> frameLocals;
  // Conditions: an expression compiles unless it is in `broken`; a compiled
  // one is true when conditionTrue() says so, throws when it is in `throwing`.
  std::vector<std::string> broken;
  std::vector<std::string> throwing;
  std::function<bool(const std::string&)> conditionTrue = [](const std::string&) { return true; };
  int compiles = 0;
  int tests = 0;

  struct TableCondition final : Condition {
    std::string text;
  };

  // Reads the table entry of the watch's expression; the empty value when
  // there is none.
  std::unique_ptr<Value> read(const Watch& watch) override {
    static const Node empty;
    auto it = values.find(watchExpression(watch));
    return std::make_unique<NodeValue>(it == values.end() ? &empty : it->second);
  }
  std::unique_ptr<Value> evaluate(std::string_view expression) override {
    ++evaluations;
    if (whileEvaluating) whileEvaluating();
    auto it = values.find(std::string(expression));
    if (it == values.end()) return nullptr;
    return std::make_unique<NodeValue>(it->second);
  }
  void execute(std::string_view code) override {
    if (whileEvaluating) whileEvaluating();
    executed.emplace_back(code);
  }
  void collectWatches(std::vector<Watch>& out) override { out = watches; }
  bool collectLocals(std::vector<std::string>& out) override {
    if (frameSelected > 0) {
      auto it = frameLocals.find(frameSelected);
      if (it == frameLocals.end()) return false;
      out = it->second;
      return true;
    }
    if (!inFunction) return false;
    out = locals;
    return true;
  }
  std::size_t collectFrames(std::vector<Frame>& out, std::size_t limit, std::size_t countLimit) override {
    for (std::size_t i = 0; i < frames.size() && i < limit; ++i) out.push_back(frames[i]);
    return std::min(frames.size(), countLimit);
  }
  bool selectFrame(std::size_t index) override {
    if (index >= frames.size() && index > 0) return false;
    frameSelected = index;
    return true;
  }
  std::unique_ptr<Condition> compileCondition(std::string_view expression, std::string& error) override {
    ++compiles;
    if (std::find(broken.begin(), broken.end(), expression) != broken.end()) {
      error = "syntax error";
      return nullptr;
    }
    auto c = std::make_unique<TableCondition>();
    c->text = std::string(expression);
    return c;
  }
  // Integer variables integerVariable() answers.
  std::map<std::string, std::int64_t> integers;
  bool integerVariable(std::string_view name, std::int64_t& out) override {
    auto it = integers.find(std::string(name));
    if (it == integers.end()) return false;
    out = it->second;
    return true;
  }
  Verdict testCondition(Condition& condition) override {
    ++tests;
    const std::string& text = static_cast<TableCondition&>(condition).text;
    if (std::find(throwing.begin(), throwing.end(), text) != throwing.end())
      return {Verdict::Kind::Threw, "Exception: no"};
    return {conditionTrue(text) ? Verdict::Kind::True : Verdict::Kind::False, {}};
  }
  std::int32_t callDepth() const override { return depth; }
};

// A command watch that the test raises, and expires, by hand.
class ManualWatch final : public CommandWatch {
 public:
  void setRunning(bool r) override { running = r; }
  void rearm() override { ++rearms; }
  void interruptNow() override {
    raise();
    ++interrupts;
  }
  void beginEvaluation(std::chrono::milliseconds l) override {
    evaluating = true;
    limit = l;
  }
  void endEvaluation() override {
    evaluating = false;
    expired = false;
  }
  bool evaluationExpired() const override { return expired; }
  bool running = false;
  bool evaluating = false;
  bool expired = false;
  int rearms = 0;
  int interrupts = 0;
  std::chrono::milliseconds limit{0};
};

// A monitor speaking the line protocol to a socket pair's peer, over a
// table engine and a watch raised by hand; `log` hears of it.
struct LineSession {
  explicit LineSession(const Log& log = Log::none()) : monitor(engine, watch, log), protocol(monitor, log) {
    protocol.reset(peer.takeMonitorEnd());
  }
  // What the monitor has sent, queued lines included.
  std::vector<std::string> sent() {
    protocol.connection().flush();
    return peer.lines();
  }

  TableEngine engine;
  ManualWatch watch;
  PeerSocket peer;
  Monitor monitor;
  LineFrontEnd protocol;
};

// A log file of a test's own, removed at the end; read back line by line.
class TempLogFile {
 public:
  TempLogFile() {
    char name[] = "/tmp/vantrel-test-log-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp");
    ::close(fd);
    path = name;
  }
  ~TempLogFile() { ::unlink(path.c_str()); }
  TempLogFile(const TempLogFile&) = delete;
  TempLogFile& operator=(const TempLogFile&) = delete;

  // The lines as written.
  std::vector<std::string> written() const {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // The entries' texts after "level: " that hold `containing`.
  std::vector<std::string> texts(std::string_view containing = {}) const {
    std::vector<std::string> out;
    for (const std::string& l : written()) {
      const std::size_t text = l.find(": ");
      std::string rest = text == std::string::npos ? l : l.substr(text + 2);
      if (rest.find(containing) != std::string::npos) out.push_back(rest);
    }
    return out;
  }

  std::string path;
};

}  // namespace vantrel::test
