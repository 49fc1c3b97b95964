#include "VantrelPeer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "DebugPortListener.h"
#include "FastPathLines.h"
#include "Lines.h"

namespace bench {

namespace {

constexpr int kPortWaitMs = 60000;

int millisecondsUntil(Clock::time_point t) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left) + 1;
}

}  // namespace

VantrelPeer::VantrelPeer() {
  std::string error;
  listen_ = kestrin::testing::listenOnDebugPort(4, kPortWaitMs, error);
  if (listen_ < 0) throw std::runtime_error(error);
}

VantrelPeer::~VantrelPeer() { ::close(listen_); }

int VantrelPeer::accept(Child& child) {
  for (;;) {
    pollfd p[2] = {{listen_, POLLIN, 0}, {child.pidfd(), POLLIN, 0}};
    if (Clock::now() >= child.deadline()) throw DeadlinePassed{};
    ::poll(p, 2, millisecondsUntil(child.deadline()));
    if (p[0].revents & POLLIN) {
      const int conn = kestrin::testing::acceptMonitor(listen_, 0);
      if (conn >= 0) return conn;
    }
    if ((p[1].revents & POLLIN) && child.poll()) {
      throw std::runtime_error(
          "the monitor did not connect (php ended: " + child.errorOutput().substr(0, 300) + ")");
    }
  }
}

void VantrelPeer::dropPending() {
  for (int conn; (conn = kestrin::testing::acceptMonitor(listen_, 0)) >= 0;) ::close(conn);
}

MonitorSession::MonitorSession(VantrelPeer& peer, Child& child, Breakpoints& breakpoints)
    : child_(child), breakpoints_(breakpoints), conn_(peer.accept(child)) {}

MonitorSession::~MonitorSession() { ::close(conn_); }

void MonitorSession::send(std::string_view line) {
  std::string framed(line);
  framed += '\n';
  // A monitor that has gone away is seen at the next read.
  (void)::send(conn_, framed.data(), framed.size(), MSG_NOSIGNAL);
}

MonitorSession::Read MonitorSession::readLine(std::string& line, Clock::time_point until) {
  for (;;) {
    if (lines_.next(line)) return Read::Line;
    if (closed_) return Read::Closed;
    if (Clock::now() >= child_.deadline()) throw DeadlinePassed{};
    const Clock::time_point limit = std::min(until, child_.deadline());
    pollfd p{conn_, POLLIN, 0};
    if (::poll(&p, 1, millisecondsUntil(limit)) != 1) {
      if (Clock::now() >= child_.deadline()) throw DeadlinePassed{};
      if (Clock::now() >= until) return Read::Quiet;
      continue;
    }
    char buffer[65536];
    const ssize_t n = ::recv(conn_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      closed_ = true;
      continue;
    }
    lines_.append(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
}

void MonitorSession::answerFile() {
  send(proto::setbLine(key_, breakpoints_.setbLinesFor(path_)));
  awaitingAnswer_ = false;
  ++fileExchanges_;
}

void MonitorSession::sendBreakpointsByPath() {
  for (const auto& [path, lines] : breakpoints_.files()) {
    send(brkfLine(lines, path));
#if defined(BENCH_PROTOCOL_HAS_CONDITIONS)
    if (const auto* conditions = breakpoints_.conditionsOf(path)) {
      for (const auto& [line, condition] : *conditions) send(conditionLine(line, condition));
    }
#endif
  }
}

bool MonitorSession::handle(const std::string& line) {
  using K = proto::MonitorLine::Kind;
  const proto::MonitorLine m = proto::readMonitorLine(line);
  switch (m.kind) {
    case K::Hello: send(fastOfferLine()); return false;
    case K::File:
      key_ = m.key;
      path_ = m.path;
      awaitingAnswer_ = true;
      return false;
    case K::CompileError:
    case K::RunError:
      if (awaitingAnswer_) answerFile();
      return false;
    case K::Stmt: stopLine_ = m.line; return false;
    case K::Ready:
      if (!awaitingAnswer_) {
        ++stops_;
        return true;
      }
      answerFile();
      return false;
    default:
      if (!fast_ && proto::startsWithVerb(line, kFast)) {
        fast_ = true;
        sendBreakpointsByPath();
      }
      return false;
  }
}

Stop MonitorSession::nextStop() {
  std::string line;
  for (;;) {
    if (readLine(line, Clock::time_point::max()) == Read::Closed) return {true, {}, 0};
    if (handle(line)) return {false, path_, stopLine_};
  }
}

bool MonitorSession::runUntil(Clock::time_point until) {
  std::string line;
  for (;;) {
    switch (readLine(line, until)) {
      case Read::Quiet: return true;
      case Read::Closed: return false;
      case Read::Line:
        if (handle(line)) return false;
    }
  }
}

void MonitorSession::resume(std::string_view verb) {
  std::string lines = proto::setbLine(key_, breakpoints_.setbLinesFor(path_));
  lines += '\n';
  lines += proto::commandLine(verb);
  send(lines);
}

void MonitorSession::runToEnd() {
  while (!nextStop().ended) resume(proto::kGo);
}

}  // namespace bench
