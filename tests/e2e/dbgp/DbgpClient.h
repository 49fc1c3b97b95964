// The tests' own DBGp client: listens on an ephemeral port of 127.0.0.1,
// starts php with the monitor and the DBGp settings it names, and trades
// packets with it. Every wait has a time limit; php is killed when the
// client goes away.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace vantrel::e2e {

// One packet, read back: the root element's name and attributes, and the
// whole XML text (for looking at children).
struct Packet {
  std::string root;  // "init", "response", "notify", "stream"; "<closed>" or "<timeout>"
  std::map<std::string, std::string> attributes;
  std::string xml;
  std::string attr(const std::string& name) const {
    auto it = attributes.find(name);
    return it == attributes.end() ? std::string() : it->second;
  }
  // The number of times `text` occurs in the XML.
  std::size_t count(const std::string& text) const;
};

class DbgpClient {
 public:
  static constexpr int kTimeoutMs = 10000;

  DbgpClient();
  ~DbgpClient();
  DbgpClient(const DbgpClient&) = delete;
  DbgpClient& operator=(const DbgpClient&) = delete;

  int port() const { return port_; }
  // Starts `php -n -z vantrel.so [iniArgs] script` with `env` added; the
  // DBGp settings name this client's port unless `iniArgs` says otherwise.
  // The run looks like a web request that the line protocol's (absent)
  // configuration does not debug, so only DBGp ever connects.
  void start(const std::string& script, const std::vector<std::string>& iniArgs = {},
             const std::vector<std::string>& env = {}, bool loadMonitor = true);
  bool accept(int timeoutMs = kTimeoutMs);
  Packet read(int timeoutMs = kTimeoutMs);
  // Sends "name -i N args" with the next transaction id and reads the
  // answer to it (notifications and streams before it are kept in `others`).
  Packet command(const std::string& name, const std::string& args = {});
  // Sends without reading.
  void send(const std::string& name, const std::string& args = {});
  std::string lastTransaction() const { return std::to_string(transaction_); }
  void closeConnection();
  int wait();  // php's exit status, or -1 (killed after the time limit)
  std::string output() const;
  std::string errors() const;

  std::vector<Packet> others;

 private:
  int listen_ = -1;
  int conn_ = -1;
  int port_ = 0;
  pid_t pid_ = -1;
  int transaction_ = 0;
  std::string pending_;
  std::string outFile_;
  std::string errFile_;
};

std::string base64(const std::string& bytes);
std::string scriptPath(const std::string& name);

}  // namespace vantrel::e2e
