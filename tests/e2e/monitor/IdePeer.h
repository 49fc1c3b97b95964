// A test peer in the IDE's place: listens on the debug port of 127.0.0.1,
// starts php with the monitor, and exchanges protocol lines with it. Every
// wait has a time limit, and the interpreter is killed when the peer goes
// away.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vantrel::e2e {

class IdePeer {
 public:
  // Seconds any single wait may take before the test fails.
  static constexpr int kTimeoutMs = 10000;

  explicit IdePeer(bool listen = true);
  // Listens on `address` (IPv4 or IPv6, brackets not needed) at a port the
  // system chooses, not the debug port (see port()).
  explicit IdePeer(const std::string& address);
  ~IdePeer();
  IdePeer(const IdePeer&) = delete;
  IdePeer& operator=(const IdePeer&) = delete;

  // Starts `[launcher] php -n [phpArgs] -z vantrel.so script`; `env` entries
  // ("NAME=value") are added to an environment without the web variables.
  void start(const std::string& script, const std::vector<std::string>& phpArgs = {},
             const std::vector<std::string>& env = {});
  // Waits for the monitor to connect.
  bool accept();
  // True when a connection is waiting to be accepted right now.
  bool connectionPending();

  // The next line as it travels (escaped), "<closed>" at the end of the
  // connection, "<timeout>" when nothing came in time.
  std::string line();
  // Lines up to and including the first one equal to `last`.
  std::vector<std::string> until(const std::string& last);
  // The report block of a stop: STMT ... REDY.
  std::vector<std::string> stop() { return until("REDY"); }
  void send(const std::string& text);  // a line feed is appended
  // The same, for a line the monitor may have stopped listening for: a
  // send that fails is no failure.
  void trySend(const std::string& text);
  // Sends "SETB <key of the last FILE line> lines..." (the IDE's answer).
  void setb(const std::string& lines = "");
  // True when the connection closes with no further line.
  bool closes();
  void closeConnection();

  // Waits for php to end: its exit status, or -1 (it is then killed).
  int wait();
  std::string output() const;
  std::string errors() const;

  // Without it, start() runs php without the monitor.
  bool loadMonitor = true;
  // A command that start() runs php under (valgrind and its options).
  std::vector<std::string> launcher;

  // The port listened on.
  unsigned short port() const { return port_; }

  // The key and path of the last FILE line.
  std::string key;
  std::string path;

 private:
  int listen_ = -1;
  unsigned short port_ = 0;
  int conn_ = -1;
  pid_t pid_ = -1;
  std::string pending_;
  std::string outFile_;
  std::string errFile_;
};

// Expected values that depend on the machine.
std::string phpVersion();
std::string scriptPath(const std::string& name);  // real path of a test script
// IdePeer::launcher for a run under valgrind, where a leak or an invalid
// access ends php with status 99; empty when valgrind is not installed.
std::vector<std::string> valgrindLauncher();

}  // namespace vantrel::e2e
