#include "DbgpPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>

#include "VantrelPeer.h"

namespace bench {

namespace {

int millisecondsUntil(Clock::time_point t) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left) + 1;
}

bool isInit(const std::string& xml) { return xml.find("<init ") != std::string::npos; }

std::string base64(const std::string& text) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < text.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(text[i]) << 16) |
                       (static_cast<unsigned char>(text[i + 1]) << 8) |
                       static_cast<unsigned char>(text[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += kDigits[(v >> shift) & 63];
  }
  if (i < text.size()) {
    unsigned v = static_cast<unsigned char>(text[i]) << 16;
    if (i + 1 < text.size()) v |= static_cast<unsigned char>(text[i + 1]) << 8;
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < text.size() ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// The value of attribute `name` in the first element of `xml`; empty when
// it has none.
std::string attribute(const std::string& xml, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const std::size_t at = xml.find(key);
  if (at == std::string::npos) return {};
  const std::size_t from = at + key.size();
  const std::size_t to = xml.find('"', from);
  return to == std::string::npos ? std::string() : xml.substr(from, to - from);
}

class Connection {
 public:
  Connection(int fd, Child& child) : fd_(fd), child_(child) {}
  ~Connection() { ::close(fd_); }

  void command(const std::string& text) {
    std::string framed = text + " -i " + std::to_string(++transaction_);
    framed += '\0';
    (void)::send(fd_, framed.data(), framed.size(), MSG_NOSIGNAL);
  }
  void setBreakpoints(const Breakpoints& breakpoints) {
    for (const auto& [path, lines] : breakpoints.files()) {
      const std::map<std::int32_t, std::string>* conditions = breakpoints.conditionsOf(path);
      for (int line : lines) {
        const auto c =
            conditions ? conditions->find(line) : std::map<std::int32_t, std::string>::const_iterator();
        if (conditions && c != conditions->end()) {
          command("breakpoint_set -t conditional -f file://" + path + " -n " + std::to_string(line) + " -- " +
                  base64(c->second));
        } else {
          command("breakpoint_set -t line -f file://" + path + " -n " + std::to_string(line));
        }
      }
    }
  }
  // The next answer to a command (notifications and streams skipped).
  std::string answer(std::string& xml) {
    do {
      if (!message(xml)) throw std::runtime_error("the engine closed the connection");
    } while (xml.find("<response ") == std::string::npos);
    return attribute(xml, "status");
  }
  void awaitInit(std::string& xml) {
    while (!isInit(xml)) {
      if (!message(xml)) throw std::runtime_error("the engine closed the connection before init");
    }
  }
  // Resumes a break with run; answers the end of the script with stop.
  void answerStatus(const std::string& xml) {
    const std::string status = attribute(xml, "status");
    if (status == "break") {
      command("run");
    } else if (status == "stopping") {
      command("stop");
    }
  }
  // The next message ("length NUL xml NUL"); false at the end of the connection.
  bool message(std::string& xml) {
    for (;;) {
      const std::size_t nul = pending_.find('\0');
      if (nul != std::string::npos) {
        const std::size_t length = std::strtoul(pending_.c_str(), nullptr, 10);
        if (pending_.size() >= nul + 1 + length + 1) {
          xml = pending_.substr(nul + 1, length);
          pending_.erase(0, nul + 1 + length + 1);
          return true;
        }
      }
      if (Clock::now() >= child_.deadline()) throw DeadlinePassed{};
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, millisecondsUntil(child_.deadline())) != 1) continue;
      char buffer[65536];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_;
  Child& child_;
  std::string pending_;
  int transaction_ = 0;
};

}  // namespace

DbgpPeer::DbgpPeer() {
  listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = 0;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_, 4) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
    throw std::runtime_error(std::string("cannot listen for Xdebug: ") + std::strerror(errno));
  }
  port_ = ntohs(addr.sin_port);
}

DbgpPeer::~DbgpPeer() { ::close(listen_); }

std::vector<std::string> DbgpPeer::phpOptions() const {
  return {"-d", "zend_extension=xdebug.so",
          "-d", "xdebug.mode=debug",
          "-d", "xdebug.start_with_request=yes",
          "-d", "xdebug.client_host=127.0.0.1",
          "-d", "xdebug.client_port=" + std::to_string(port_),
          "-d", "xdebug.log_level=0"};
}

std::vector<std::string> DbgpPeer::vantrelOptions(const std::string& monitor) const {
  return {"-z", monitor,
          "-d", "xdebug.mode=debug",
          "-d", "xdebug.start_with_request=yes",
          "-d", "xdebug.client_host=127.0.0.1",
          "-d", "xdebug.client_port=" + std::to_string(port_)};
}

std::vector<double> DbgpPeer::stepRoundTrips(Child& child, int count, int warmUp) {
  Connection conn(accept(child), child);
  std::string xml;
  conn.awaitInit(xml);
  std::vector<double> times;
  for (int i = 0; i < count + warmUp; ++i) {
    const auto t0 = Clock::now();
    conn.command("step_into");
    if (conn.answer(xml) != "break") break;
    if (i >= warmUp) times.push_back(seconds(Clock::now() - t0));
  }
  conn.command("stop");
  while (conn.message(xml)) conn.answerStatus(xml);
  return times;
}

std::vector<double> DbgpPeer::contextTimes(Child& child, const Breakpoints& breakpoints, int count) {
  Connection conn(accept(child), child);
  std::string xml;
  conn.awaitInit(xml);
  conn.setBreakpoints(breakpoints);
  for (const auto& file : breakpoints.files()) {
    for (std::size_t i = 0; i < file.second.size(); ++i) conn.answer(xml);
  }
  conn.command("run");
  if (conn.answer(xml) != "break")
    throw std::runtime_error("the script ended before it reached the breakpoint");
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    const auto t0 = Clock::now();
    conn.command("context_get -d 0");
    conn.answer(xml);
    times.push_back(seconds(Clock::now() - t0));
  }
  conn.command("stop");
  while (conn.message(xml)) conn.answerStatus(xml);
  return times;
}

double DbgpPeer::breakLatency(Child& child, int afterMs) {
  Connection conn(accept(child), child);
  std::string xml;
  conn.awaitInit(xml);
  conn.command("run");
  // The script runs its loop meanwhile: a benchmark's pause, not a test's wait.
  pollfd none{-1, 0, 0};
  ::poll(&none, 0, afterMs);
  const auto t0 = Clock::now();
  conn.command("break");
  std::string status;
  bool stopped = false;
  while (!stopped) {
    if (!conn.message(xml)) throw std::runtime_error("the engine closed the connection before the break");
    stopped = xml.find("command=\"run\"") != std::string::npos && attribute(xml, "status") == "break";
  }
  const double latency = seconds(Clock::now() - t0);
  conn.command("stop");
  while (conn.message(xml)) conn.answerStatus(xml);
  return latency;
}

int DbgpPeer::accept(Child& child) {
  int fd = -1;
  while (fd < 0) {
    if (Clock::now() >= child.deadline()) throw DeadlinePassed{};
    pollfd p[2] = {{listen_, POLLIN, 0}, {child.pidfd(), POLLIN, 0}};
    ::poll(p, 2, millisecondsUntil(child.deadline()));
    if (p[0].revents & POLLIN) fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0 && (p[1].revents & POLLIN) && child.poll()) {
      throw std::runtime_error("Xdebug did not connect (php ended: " + child.errorOutput().substr(0, 300) +
                               ")");
    }
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

void DbgpPeer::run(Child& child, const Breakpoints& breakpoints) {
  Connection conn(accept(child), child);
  std::string xml;
  while (conn.message(xml)) {
    if (isInit(xml)) {
      conn.setBreakpoints(breakpoints);
      conn.command("run");
      continue;
    }
    conn.answerStatus(xml);
  }
}

std::vector<double> DbgpPeer::steps(Child& child, const Breakpoints& breakpoints, int count, int warmUp) {
  Connection conn(accept(child), child);
  std::string xml;
  // The next answer to a command (notifications and streams skipped).
  auto answer = [&] {
    do {
      if (!conn.message(xml)) throw std::runtime_error("Xdebug closed the connection");
    } while (xml.find("<response ") == std::string::npos);
    return attribute(xml, "status");
  };
  while (!isInit(xml)) {
    if (!conn.message(xml)) throw std::runtime_error("Xdebug closed the connection before init");
  }
  conn.setBreakpoints(breakpoints);
  for (const auto& file : breakpoints.files()) {
    for (std::size_t i = 0; i < file.second.size(); ++i) answer();
  }
  conn.command("run");
  if (answer() != "break") throw std::runtime_error("the script ended before it reached the breakpoint");
  std::vector<double> times;
  for (int i = 0; i < count + warmUp; ++i) {
    const auto t0 = Clock::now();
    conn.command("step_into");
    if (answer() != "break") break;
    conn.command("stack_get");
    answer();
    conn.command("context_get -d 0");
    answer();
    if (i >= warmUp) times.push_back(seconds(Clock::now() - t0));
  }
  conn.command("stop");
  while (conn.message(xml)) conn.answerStatus(xml);
  return times;
}

void DbgpPeer::dropPending() {
  for (;;) {
    pollfd p{listen_, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1) return;
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    ::close(fd);
  }
}

bool xdebugLoads(const std::string& php) {
  const std::string out = "/tmp/bench_monitor_xdebug_probe." + std::to_string(::getpid());
  Child probe(
      {php, "-n", "-d", "zend_extension=xdebug.so", "-r", "echo extension_loaded('xdebug') ? 'yes' : 'no';"},
      "", out, Clock::now() + std::chrono::seconds(10));
  probe.finish();
  const bool loads = probe.exitedCleanly() && probe.output() == "yes";
  ::unlink(out.c_str());
  ::unlink((out + ".err").c_str());
  return loads;
}

}  // namespace bench
