// The monitor's end of a DBGp connection: one socket to the front end
// (TCP over IPv4 or IPv6, or a Unix socket), packets sent whole, and the
// command reader that splits what arrives at NUL bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::dbgp {

// Where the front end listens: a host (name, IPv4 or IPv6 address) and
// port, or the path of a Unix socket (client_host "unix:///path").
struct Address {
  std::string host;
  unsigned short port = 0;
  std::string unixPath;  // non-empty: a Unix socket
  // "host:port", "[v6]:port" or "unix:///path", for the log.
  std::string text() const;
};

class Connection {
 public:
  // The longest command read; a longer one is dropped whole, and the
  // front end hears of it as an error.
  static constexpr std::size_t kCommandLimit = 64 * 1024 * 1024;

  Connection() = default;
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects within `timeoutMs` (every address a name gives, in turn);
  // returns the socket or -1 with the reason in `error`.
  static int connectTo(const Address& address, int timeoutMs, std::string& error);

  void attach(int fd);
  void close();
  // Closes without another byte (the child of a fork).
  void leave();
  bool connected() const { return fd_ >= 0; }
  bool left() const { return left_; }
  const int& descriptor() const { return fd_; }
  bool peerClosed() const { return peerClosed_; }

  // Sends one packet. A front end that takes nothing for the send time-out
  // while bytes wait is given up: the session is left (see left()).
  void send(std::string_view packet);
  void setSendTimeoutMs(int ms) { sendTimeoutMs_ = ms; }

  enum class Read { Command, TooLong, Nothing };
  // The next command (without its NUL). Blocking: waits without limit.
  // Polling: never waits. TooLong: a command over kCommandLimit was
  // dropped. Nothing: closed, failed, or (polling) nothing has arrived.
  Read next(std::string& command, bool blocking);
  // True when a whole command is held.
  bool holdsCommand() const;
  // Takes in, without waiting, whatever has arrived.
  void fill();
  // True when one of the held commands' name is `name`.
  bool holdsCommandNamed(std::string_view name) const;

 private:
  static constexpr int kSendTimeoutMs = 3000;
  bool receive(bool blocking);

  int fd_ = -1;
  bool left_ = false;
  bool peerClosed_ = false;
  bool dropping_ = false;  // skipping the rest of an over-long command
  bool dropped_ = false;   // one was skipped: the next read says so
  int sendTimeoutMs_ = kSendTimeoutMs;
  std::string in_;
  std::size_t start_ = 0;    // where the next command begins in in_
  std::size_t scanned_ = 0;  // in_ holds no NUL before this
};

}  // namespace vantrel::dbgp
