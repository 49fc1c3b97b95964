// Web servers started for the monitor's web tests and benchmark: a server
// process in a process group of its own (ended with the group, workers
// too), told to read only the php.ini it is given, and the small file and
// port helpers around it. No test framework: failures throw.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::e2e {

void writeFile(const std::string& path, const std::string& text);
std::string readFile(const std::string& path);
// A loopback port that was free a moment ago.
std::uint16_t freePort();

class ServerProcess {
 public:
  ServerProcess() = default;
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  ~ServerProcess() { stop(); }

  // Starts `args` with standard output and error into `log` and no scanned
  // ini folder (PHP_INI_SCAN_DIR empty: Debian's conf.d would bring
  // whatever the machine has).
  void start(std::vector<std::string> args, const std::string& log);
  // Waits up to `waitMs` until the server accepts connections on `port`;
  // false when it ended or did not listen in time.
  bool waitListening(std::uint16_t port, int waitMs);
  // Ends the group: TERM, and KILL after five seconds.
  void stop();

 private:
  pid_t pid_ = -1;
};

}  // namespace vantrel::e2e
