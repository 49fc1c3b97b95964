// What the monitor costs a request when no IDE listens: bench.php under
// plain `php -n` and under `php -n -z vantrel.so` with nothing on
// 127.0.0.1:2134, side by side, the order turning from round to round.
// Prints "no_ide/plain: RATIO" with its goal: 1.00 within the spread of the
// plain runs (their slowest over their median). Run it while nothing uses
// the debug port:
//   flock /tmp/kestrin-port2134.lock build/bin/bench_no_ide [rounds]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchStats.h"
#include "DebugPortProbe.h"
#include "Figure.h"
#include "Protocol.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_no_ide: %s\n", what.c_str());
  std::exit(1);
}

double Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto t0 = Clock::now();
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) fail("cannot start php");
  posix_spawn_file_actions_destroy(&actions);
  int status;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    fail("php did not end cleanly");
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

using bench::Median;

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  if (SomeoneListensOnTheDebugPort())
    fail("something listens on 127.0.0.1:" + std::to_string(proto::kPort) + "; run this while nothing does");
  std::vector<double> plain, noIde;
  for (int r = 0; r < rounds; ++r) {
    for (int k = 0; k < 2; ++k) {
      if ((r + k) % 2 == 0)
        plain.push_back(Run({PHP_EXECUTABLE, "-n", BENCH_SCRIPT}));
      else
        noIde.push_back(Run({PHP_EXECUTABLE, "-n", "-z", VANTREL_PATH, BENCH_SCRIPT}));
    }
  }
  const double p = Median(plain), n = Median(noIde);
  const double spread = std::ceil(*std::max_element(plain.begin(), plain.end()) / p * 1000) / 1000;
  std::printf("  bench.php, median of %d: plain %.3f s, monitor without IDE %.3f s\n", rounds, p, n);
  bench::Goal goal = bench::AtMost(n / p, spread);
  goal.text += ", the plain runs' slowest over their median";
  bench::PrintFigure("no_ide/plain", n / p, 3, goal);
  return 0;
}
