// One interpreter run of the benchmark: started with posix_spawn in a
// working directory, its standard output and error to files, its end
// watched through a pidfd so a peer can poll on it beside its sockets.
//
// Contract:
// - The clock starts just before the spawn and stops when the pidfd turns
//   readable, so a run's time is the whole process: start-up, script,
//   connection and shut-down.
// - A run that passes its deadline is killed (SIGKILL) and marked cut; its
//   time is then the time until the kill, a lower bound.
// - The destructor kills and reaps a child still running.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d);

class Child {
 public:
  // `outputPath` receives standard output, `outputPath + ".err"` standard
  // error. Throws std::runtime_error when the program cannot start.
  Child(const std::vector<std::string>& args, const std::string& cwd, const std::string& outputPath,
        Clock::time_point deadline);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  int pidfd() const { return pidfd_; }
  Clock::time_point deadline() const { return deadline_; }
  // True once the process has ended (reaped); never waits.
  bool poll();
  // Waits for the end until the deadline; kills the process there.
  void finish();
  // Kills the process now and reaps it; the run counts as cut.
  void kill();

  bool ended() const { return ended_; }
  bool cut() const { return cut_; }
  bool exitedCleanly() const { return ended_ && !cut_ && status_ == 0; }
  // "exit status N" or "signal N" of a process that has ended.
  std::string howEnded() const;
  double elapsed() const { return seconds(end_ - start_); }
  Clock::time_point endTime() const { return end_; }
  // What the run wrote on standard output, and the start of its standard error.
  std::string output() const;
  std::string errorOutput() const;

 private:
  void reap();

  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::string outputPath_;
  Clock::time_point start_;
  Clock::time_point end_;
  Clock::time_point deadline_;
  bool ended_ = false;
  bool cut_ = false;
  int status_ = -1;
  int signal_ = 0;
};

}  // namespace bench
