// Kestrin's side of the debug connection, as fast as the benchmark can
// answer: the listening debug port, and one monitor session per run.
//
// Contract of a session:
// - It opts in to the fast path as the IDE does (FAST right after HELO)
//   and speaks the original protocol to a monitor that does not answer:
//   every FILE is answered with SETB and that file's breakpoint lines, every
//   stop is resumed with SETB for the current file and the command.
// - When the monitor answers FAST it sends BRKF for every file of the run's
//   breakpoints at once, each followed by its breakpoints' conditions
//   (BRKC, when protocol/ has them); from then on FILE comes only at stops in another
//   file and is answered the same way.
// - Reads wait at most until the child's deadline and throw DeadlinePassed
//   there; the caller kills the child.
#pragma once

#include <string>
#include <string_view>

#include "BenchScripts.h"
#include "Child.h"
#include "Protocol.h"

namespace bench {

struct DeadlinePassed {};

class VantrelPeer {
 public:
  // Listens on 127.0.0.1 at the debug port, waiting up to a minute for
  // another program to free it; throws std::runtime_error otherwise.
  VantrelPeer();
  ~VantrelPeer();
  VantrelPeer(const VantrelPeer&) = delete;
  VantrelPeer& operator=(const VantrelPeer&) = delete;

  // Waits for the monitor of `child` to connect; throws std::runtime_error
  // when the child ends first, DeadlinePassed at its deadline.
  int accept(Child& child);
  // Closes connections that came in but were never taken (killed runs).
  void dropPending();

 private:
  int listen_ = -1;
};

// Where the script stands, or that the connection ended.
struct Stop {
  bool ended = false;
  std::string path;
  int line = 0;
};

class MonitorSession {
 public:
  MonitorSession(VantrelPeer& peer, Child& child, Breakpoints& breakpoints);
  ~MonitorSession();
  MonitorSession(const MonitorSession&) = delete;
  MonitorSession& operator=(const MonitorSession&) = delete;

  // Reads and answers until the script stops (the REDY after a report
  // block) or the connection ends.
  Stop nextStop();
  // SETB for the current file, then `verb` (GO, STEP, OVER).
  void resume(std::string_view verb);
  void send(std::string_view line);
  // Resumes with GO at every stop until the connection ends.
  void runToEnd();
  // Reads and answers until `until`; false when the script stopped or the
  // connection ended before.
  bool runUntil(Clock::time_point until);

  bool fast() const { return fast_; }
  long fileExchanges() const { return fileExchanges_; }
  // The stops so far, the first statement's included.
  long stops() const { return stops_; }

 private:
  enum class Read { Line, Quiet, Closed };
  Read readLine(std::string& line, Clock::time_point until);
  // Handles one line of the monitor; true when it completes a stop.
  bool handle(const std::string& line);
  void answerFile();
  void sendBreakpointsByPath();

  Child& child_;
  Breakpoints& breakpoints_;
  int conn_ = -1;
  proto::LineSplitter lines_;
  bool closed_ = false;
  bool fast_ = false;
  bool awaitingAnswer_ = false;
  std::uint32_t key_ = 0;
  std::string path_;
  int stopLine_ = 0;
  long fileExchanges_ = 0;
  long stops_ = 0;
};

}  // namespace bench
