// The monitor's cost, measured side by side in one run:
//  1. bench.php three ways: plain `php -n`; with the floor extension (the
//     statement and call markers alone); under Vantrel connected to this
//     program, after GO, with one breakpoint on a line never reached.
//  2. The round trip of STEP to REDY on the small frame of roundtrip.php.
//  3. A breakpoint condition tested in a loop of 100,000 passes against the
//     same loop with no breakpoint (condition.php, the fast path).
// Prints the medians and the ratios. Not run by ctest (it uses the debug port).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "DebugPortListener.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 7;           // runs of each way; the median counts
constexpr int kRoundTrips = 2000;    // STEPs timed
constexpr int kTimeoutMs = 60000;
constexpr int kBreakpointLine = 20;  // inside neverCalled() in bench.php

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_monitor: %s\n", what.c_str());
  std::exit(1);
}

pid_t spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) fail("cannot start " + args[0]);
  return pid;
}

void reap(pid_t pid) {
  int status;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fail("php did not end cleanly");
  }
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The IDE's side of one connection.
class Ide {
 public:
  Ide() {
    std::string error;
    listen_ = kestrin::testing::listenOnDebugPort(1, kTimeoutMs, error);
    if (listen_ < 0) fail(error);
  }
  ~Ide() {
    if (conn_ >= 0) ::close(conn_);
    ::close(listen_);
  }
  void accept() {
    conn_ = kestrin::testing::acceptMonitor(listen_, kTimeoutMs);
    if (conn_ < 0) fail("the monitor did not connect");
    pending_.clear();
  }
  // The next line; empty at the end of the connection.
  std::string line() {
    for (;;) {
      std::size_t lf = pending_.find('\n');
      if (lf != std::string::npos) {
        std::string l = pending_.substr(0, lf);
        pending_.erase(0, lf + 1);
        if (l.rfind("FILE ", 0) == 0) key_ = l.substr(5, l.find(' ', 5) - 5);
        return l;
      }
      pollfd p{conn_, POLLIN, 0};
      if (::poll(&p, 1, kTimeoutMs) != 1) fail("the monitor went silent");
      char buf[65536];
      ssize_t n = ::recv(conn_, buf, sizeof buf, 0);
      if (n <= 0) return {};
      pending_.append(buf, static_cast<std::size_t>(n));
    }
  }
  void untilRedy() {
    for (;;) {
      std::string l = line();
      if (l == "REDY") return;
      if (l.empty()) fail("connection closed early");
    }
  }
  void send(const std::string& text) {
    std::string l = text + "\n";
    if (::send(conn_, l.data(), l.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(l.size())) {
      fail("send failed");
    }
  }
  void setb(const std::string& lines) {
    std::string upper = key_;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    send("SETB " + upper + " " + lines);
  }
  void closeConnection() {
    ::close(conn_);
    conn_ = -1;
  }

 private:
  int listen_ = -1;
  int conn_ = -1;
  std::string pending_;
  std::string key_;
};

double plainRun(const std::vector<std::string>& extra) {
  std::vector<std::string> args = {PHP_EXECUTABLE, "-n"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(BENCH_SCRIPT);
  auto t0 = Clock::now();
  reap(spawn(args));
  return seconds(Clock::now() - t0);
}

double monitoredRun(Ide& ide) {
  auto t0 = Clock::now();
  pid_t pid = spawn({PHP_EXECUTABLE, "-n", "-z", VANTREL_PATH, BENCH_SCRIPT});
  ide.accept();
  ide.untilRedy();  // HELO, FILE, REDY
  const std::string bp = std::to_string(kBreakpointLine);
  ide.setb(bp);
  ide.untilRedy();  // the first statement
  ide.setb(bp);
  ide.send("GO");
  if (!ide.line().empty()) fail("the run stopped");
  reap(pid);
  return seconds(Clock::now() - t0);
}

// condition.php in the fast path from GO to its end: its loop of 100,000
// passes with no breakpoint, or with a breakpoint on the loop's body whose
// condition (never true) the monitor tests at every pass: one it decides
// itself (an integer comparison) or one the engine evaluates.
constexpr int kConditionLine = 4;
constexpr const char* kQuickCondition = "$i < 0";
constexpr const char* kEvaluatedCondition = "$i < 0 || $total < 0";
double conditionRun(Ide& ide, const char* condition) {
  const bool withCondition = condition != nullptr;
  pid_t pid = spawn({PHP_EXECUTABLE, "-n", "-z", VANTREL_PATH, CONDITION_SCRIPT});
  ide.accept();
  ide.untilRedy();  // HELO, FILE, REDY
  ide.send("FAST 1 -");
  ide.setb(withCondition ? std::to_string(kConditionLine) : "");
  ide.untilRedy();  // the FAST answer, the first statement
  if (withCondition) ide.send("BRKC " + std::to_string(kConditionLine) + " - " + condition);
  auto t0 = Clock::now();
  ide.send("GO");
  if (!ide.line().empty()) fail("the run stopped");
  const double s = seconds(Clock::now() - t0);
  reap(pid);
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

double roundTrip(Ide& ide) {
  pid_t pid = spawn({PHP_EXECUTABLE, "-n", "-z", VANTREL_PATH, ROUNDTRIP_SCRIPT});
  ide.accept();
  ide.untilRedy();
  ide.setb("");
  ide.untilRedy();
  std::vector<double> times;
  times.reserve(kRoundTrips);
  for (int i = 0; i < kRoundTrips + 100; ++i) {
    auto t0 = Clock::now();
    ide.send("STEP");
    ide.untilRedy();
    if (i >= 100) times.push_back(seconds(Clock::now() - t0));  // after a warm-up
  }
  ide.send("STOP");
  while (!ide.line().empty()) {
  }
  ide.closeConnection();
  reap(pid);
  return median(times);
}

}  // namespace

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  Ide ide;
  std::vector<double> plain, floor, vantrel;
  for (int r = 0; r < kRounds; ++r) {
    // The order turns from round to round, so no way always runs first.
    for (int k = 0; k < 3; ++k) {
      switch ((r + k) % 3) {
        case 0:
          plain.push_back(plainRun({}));
          break;
        case 1:
          floor.push_back(plainRun({"-z", FLOOR_PATH}));
          break;
        case 2:
          vantrel.push_back(monitoredRun(ide));
          break;
      }
    }
  }
  const double p = median(plain), f = median(floor), v = median(vantrel);
  std::printf("bench.php, %d runs each        median    fastest\n", kRounds);
  std::printf("  plain php -n            %8.3f s %8.3f s\n", p, fastest(plain));
  std::printf("  floor (markers only)    %8.3f s %8.3f s\n", f, fastest(floor));
  std::printf("  Vantrel, GO, 1 bp       %8.3f s %8.3f s\n", v, fastest(vantrel));
  std::printf("  floor / plain           %8.3f   %8.3f\n", f / p, fastest(floor) / fastest(plain));
  std::printf("  Vantrel / floor         %8.3f   %8.3f     (goal <= 1.10)\n", v / f,
              fastest(vantrel) / fastest(floor));
  const double rt = roundTrip(ide);
  std::printf("STEP -> REDY round trip, median of %d: %.3f ms   (goal < 0.1 ms)\n", kRoundTrips,
              rt * 1000.0);
  std::vector<double> none, quick, evaluated;
  for (int r = 0; r < kRounds; ++r) {
    for (int k = 0; k < 3; ++k) {
      switch ((r + k) % 3) {
        case 0:
          none.push_back(conditionRun(ide, nullptr));
          break;
        case 1:
          quick.push_back(conditionRun(ide, kQuickCondition));
          break;
        case 2:
          evaluated.push_back(conditionRun(ide, kEvaluatedCondition));
          break;
      }
    }
  }
  const double n = median(none), q = median(quick), e = median(evaluated);
  std::printf("condition.php (100,000 passes), GO to the end, %d runs each   median    fastest\n",
              kRounds);
  std::printf("  no breakpoint                       %8.3f ms %8.3f ms\n", n * 1000.0,
              fastest(none) * 1000.0);
  std::printf("  breakpoint if %-20s  %8.3f ms %8.3f ms\n", kQuickCondition, q * 1000.0,
              fastest(quick) * 1000.0);
  std::printf("  breakpoint if %-20s  %8.3f ms %8.3f ms\n", kEvaluatedCondition, e * 1000.0,
              fastest(evaluated) * 1000.0);
  std::printf("  integer comparison / none           %8.3f    %8.3f       (goal <= 3)\n", q / n,
              fastest(quick) / fastest(none));
  std::printf("  evaluated condition / none          %8.3f    %8.3f\n", e / n,
              fastest(evaluated) / fastest(none));
  return 0;
}
