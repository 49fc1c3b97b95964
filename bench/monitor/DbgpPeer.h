// A minimal DBGp client for Xdebug, the benchmark's yardstick, and for
// Vantrel speaking DBGp: it listens on an ephemeral port of 127.0.0.1,
// answers the engine's init with one breakpoint_set per breakpoint of the
// run (conditional ones with their condition) and `run`, resumes every
// break with `run`, and answers the end of the script (status "stopping")
// with `stop`. Xdebug runs with phpOptions(), Vantrel with
// vantrelOptions(), both naming that port.
#pragma once

#include <string>
#include <vector>

#include "BenchScripts.h"
#include "Child.h"

namespace bench {

class DbgpPeer {
 public:
  // Throws std::runtime_error when it cannot listen.
  DbgpPeer();
  ~DbgpPeer();
  DbgpPeer(const DbgpPeer&) = delete;
  DbgpPeer& operator=(const DbgpPeer&) = delete;

  // The interpreter options that load Xdebug connected to this peer.
  std::vector<std::string> phpOptions() const;
  // The interpreter options that load Vantrel as a DBGp engine connected to this peer.
  std::vector<std::string> vantrelOptions(const std::string& monitor) const;
  // Serves the Xdebug of `child` until the connection ends. Throws
  // DeadlinePassed (VantrelPeer.h) at the child's deadline and
  // std::runtime_error when the child ends without connecting.
  void run(Child& child, const Breakpoints& breakpoints);
  // From the first break at a breakpoint, `count` timed steps after
  // `warmUp` untimed ones: step_into, stack_get and context_get of the
  // locals, as an IDE asks at every stop; then stop. The time of each, from
  // sending step_into to the context's answer.
  std::vector<double> steps(Child& child, const Breakpoints& breakpoints, int count, int warmUp);
  // Times of `count` step_into round trips (sending it to reading its
  // answer) from the first statement on, after `warmUp` untimed ones.
  std::vector<double> stepRoundTrips(Child& child, int count, int warmUp);
  // The time of a context_get of the frame at the first breakpoint, `count` times.
  std::vector<double> contextTimes(Child& child, const Breakpoints& breakpoints, int count);
  // From run to the answer of a break sent `afterMs` later: the time from
  // sending break to reading the stop.
  double breakLatency(Child& child, int afterMs);
  // Closes connections that came in but were never taken (killed runs).
  void dropPending();

 private:
  int accept(Child& child);

  int listen_ = -1;
  int port_ = 0;
};

// True when `php -n -d zend_extension=xdebug.so` loads Xdebug.
bool xdebugLoads(const std::string& php);

}  // namespace bench
