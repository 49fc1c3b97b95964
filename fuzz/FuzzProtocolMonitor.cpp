// The monitor's reading of the IDE's commands: any byte stream, sent to a
// monitor stopped at a statement, is obeyed or ignored until the stream
// ends, with an engine whose every expression is a short string, an array
// of itself or nothing; read once as the line protocol, then once as DBGp.
#include "DbgpFrontEnd.h"
#include "LineFrontEnd.h"
#include "Monitor.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using namespace vantrel;

class TextValue final : public Value {
 public:
  explicit TextValue(std::string text, bool array) : text_(std::move(text)), array_(array) {}
  Type type() const override { return array_ ? Type::Array : Type::String; }
  std::string text(std::size_t limit) const override { return array_ ? "Array" : text_.substr(0, limit); }
  std::size_t elementCount() const override { return array_ ? 1 : 0; }
  const void* identity() const override { return array_ ? &kSelf : nullptr; }
  bool nextMember(Member& member) override {
    if (!array_ || done_) return false;
    done_ = true;
    member.name = "self";
    member.value = std::make_unique<TextValue>(text_, true);  // leads back: reported once
    return true;
  }

 private:
  static inline const int kSelf = 0;
  std::string text_;
  bool array_;
  bool done_ = false;
};

class FuzzEngine final : public Engine {
 public:
  std::unique_ptr<Value> read(const Watch& watch) override { return evaluate(watchExpression(watch)); }
  std::unique_ptr<Value> evaluate(std::string_view expression) override {
    if (expression.empty()) return nullptr;
    return std::make_unique<TextValue>(std::string(expression.substr(0, 300)), expression[0] == 'a');
  }
  void execute(std::string_view) override {}
  void collectWatches(std::vector<Watch>& out) override {
    out = {Watch{Watch::Kind::Variable, "x", true, {}, 0}, Watch{Watch::Kind::Element, "a", false, {}, 3}};
  }
  bool collectLocals(std::vector<std::string>& out) override {
    out = {"x", "a"};
    return true;
  }
  std::int32_t callDepth() const override { return 1; }
  // Two frames; conditions compile unless they start with "!", and hold
  // when they start with "t".
  std::size_t collectFrames(std::vector<Frame>& out, std::size_t limit, std::size_t) override {
    const Frame frames[] = {{"f", "/fuzz/lib.php", 3}, {"{main}", "/fuzz/main.php", 9}};
    for (std::size_t i = 0; i < 2 && i < limit; ++i) out.push_back(frames[i]);
    return 2;
  }
  bool selectFrame(std::size_t index) override { return index < 2; }
  std::unique_ptr<Condition> compileCondition(std::string_view expression, std::string& error) override {
    if (!expression.empty() && expression[0] == '!') {
      error = "syntax error";
      return nullptr;
    }
    auto c = std::make_unique<TextCondition>();
    c->holds = !expression.empty() && expression[0] == 't';
    return c;
  }
  bool integerVariable(std::string_view name, std::int64_t& out) override {
    out = static_cast<std::int64_t>(name.size());
    return name == "i";
  }
  Verdict testCondition(Condition& condition) override {
    return {static_cast<TextCondition&>(condition).holds ? Verdict::Kind::True : Verdict::Kind::False, {}};
  }

 private:
  struct TextCondition final : Condition {
    bool holds = false;
  };
};

// The thread-free watch of a fuzz run: nothing is raised from outside, and
// an evaluation never runs out of time.
class QuietWatch final : public CommandWatch {
 public:
  void setRunning(bool) override {}
  void rearm() override {}
  void interruptNow() override { raise(); }
  void beginEvaluation(std::chrono::milliseconds) override {}
  void endEvaluation() override {}
  bool evaluationExpired() const override { return false; }
};

// Sends the input to the monitor's end of a socket pair from a thread of
// its own, then reads whatever comes back until the monitor closes; `run`
// works the monitor's end.
template <typename Run>
void exchange(const std::uint8_t* data, std::size_t size, Run run) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) std::abort();
  std::thread ide([fd = ends[0], data, size] {
    std::size_t sent = 0;
    while (sent < size) {
      const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += std::size_t(n);
    }
    ::shutdown(fd, SHUT_WR);
    char sink[65536];
    while (::recv(fd, sink, sizeof sink, 0) > 0) {
    }
    ::close(fd);
  });
  run(ends[1]);
  ide.join();
}

// Up to 64 statements, each a stop while the peer is there.
void statements(Monitor& monitor) {
  for (int stop = 0; stop < 64 && monitor.connected(); ++stop) {
    monitor.moveTo(StepStatus::Stepping);
    if (monitor.statement(stop + 1) == Outcome::EndScript) break;
  }
  monitor.close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  exchange(data, size, [](int fd) {
    FuzzEngine engine;
    QuietWatch watch;
    Monitor monitor(engine, watch);
    LineFrontEnd lines(monitor);
    lines.reset(fd);
    statements(monitor);
  });
  // The same bytes as DBGp commands, to a session that has sent its init.
  exchange(data, size, [](int fd) {
    FuzzEngine engine;
    QuietWatch watch;
    Monitor monitor(engine, watch);
    dbgp::FrontEnd dbgp(monitor);
    dbgp.reset(fd);
    dbgp::FrontEnd::Init init;
    init.fileUri = "file:///fuzz/main.php";
    init.processId = 4242;
    if (dbgp.begin(init, false) == Outcome::EndScript) return;
    statements(monitor);
  });
  return 0;
}
