#include "DbgpClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "DbgpCommand.h"

extern char** environ;

namespace vantrel::e2e {

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string unescapeXml(std::string v) {
  const std::pair<const char*, const char*> kEntities[] = {{"&lt;", "<"},  {"&gt;", ">"},   {"&quot;", "\""},
                                                           {"&#39;", "'"}, {"&#10;", "\n"}, {"&#13;", "\r"},
                                                           {"&amp;", "&"}};
  for (const auto& [from, to] : kEntities) {
    for (std::size_t p; (p = v.find(from)) != std::string::npos;) v.replace(p, std::strlen(from), to);
  }
  return v;
}

Packet parsePacket(const std::string& text) {
  Packet p;
  p.xml = text;
  const std::size_t start = text.find("?>");
  const std::size_t open = text.find('<', start == std::string::npos ? 0 : start + 2);
  if (open == std::string::npos) return p;
  std::size_t end = text.find('>', open);
  const std::string head = text.substr(open + 1, end - open - 1);
  std::size_t space = head.find_first_of(" >");
  p.root = head.substr(0, space);
  static const std::regex kAttr(R"re(([A-Za-z_:][-A-Za-z0-9_:.]*)="([^"]*)")re");
  for (std::sregex_iterator it(head.begin(), head.end(), kAttr), e; it != e; ++it) {
    p.attributes[(*it)[1]] = unescapeXml((*it)[2]);
  }
  return p;
}

}  // namespace

std::size_t Packet::count(const std::string& text) const {
  std::size_t n = 0;
  for (std::size_t p = 0; (p = xml.find(text, p)) != std::string::npos; p += text.size()) ++n;
  return n;
}

std::string base64(const std::string& bytes) { return dbgp::base64Encode(bytes); }

std::string scriptPath(const std::string& name) {
  char buf[PATH_MAX];
  const std::string path = std::string(SCRIPT_DIR) + "/" + name;
  return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

DbgpClient::DbgpClient() {
  listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_, 4) != 0) {
    throw std::runtime_error("cannot listen");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  char tmpl[] = "/tmp/vantrel-dbgp-XXXXXX";
  const int fd = ::mkstemp(tmpl);
  ::close(fd);
  outFile_ = tmpl;
  errFile_ = outFile_ + ".err";
}

DbgpClient::~DbgpClient() {
  closeConnection();
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (listen_ >= 0) ::close(listen_);
  ::unlink(outFile_.c_str());
  ::unlink(errFile_.c_str());
}

void DbgpClient::start(const std::string& script, const std::vector<std::string>& iniArgs,
                       const std::vector<std::string>& env, bool loadMonitor) {
  std::vector<std::string> args = {PHP_EXECUTABLE, "-n"};
  if (loadMonitor) {
    args.push_back("-z");
    args.push_back(VANTREL_PATH);
  }
  bool portGiven = false;
  for (const std::string& a : iniArgs) portGiven = portGiven || a.find("client_port=") != std::string::npos;
  if (!portGiven) {
    args.push_back("-d");
    args.push_back("xdebug.client_port=" + std::to_string(port_));
  }
  for (const std::string& a : iniArgs) {
    args.push_back("-d");
    args.push_back(a);
  }
  args.push_back(scriptPath(script));
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    // The run's own settings only: none of the machine's triggers or tokens.
    if (v.rfind("XDEBUG_", 0) == 0 || v.rfind("KESTRIN_", 0) == 0 || v.rfind("DBGP_", 0) == 0) continue;
    envs.push_back(v);
  }
  // Seen as a web request that no line of the line protocol's configuration
  // file matches (there is none), so a run that DBGp does not claim never
  // connects to the line protocol's fixed port, where another test may listen.
  envs.push_back("REMOTE_ADDR=192.0.2.1");
  envs.push_back("PATH_TRANSLATED=" + scriptPath(script));
  for (const std::string& e : env) envs.push_back(e);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

bool DbgpClient::accept(int timeoutMs) {
  pollfd p{listen_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  conn_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
  return conn_ >= 0;
}

Packet DbgpClient::read(int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // "<length>\0<xml>\0"
    const std::size_t nul = pending_.find('\0');
    if (nul != std::string::npos) {
      const std::size_t length = std::strtoul(pending_.c_str(), nullptr, 10);
      if (pending_.size() >= nul + 1 + length + 1) {
        std::string xml = pending_.substr(nul + 1, length);
        pending_.erase(0, nul + 1 + length + 1);
        return parsePacket(xml);
      }
    }
    if (conn_ < 0) return Packet{"<closed>", {}, {}};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Packet{"<timeout>", {}, {}};
    pollfd p{conn_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return Packet{"<timeout>", {}, {}};
    char buf[65536];
    const ssize_t n = ::recv(conn_, buf, sizeof buf, 0);
    if (n <= 0) return Packet{"<closed>", {}, {}};
    pending_.append(buf, static_cast<std::size_t>(n));
  }
}

void DbgpClient::send(const std::string& name, const std::string& args) {
  std::string line = name + " -i " + std::to_string(++transaction_);
  if (!args.empty()) line += " " + args;
  line += '\0';
  if (conn_ >= 0) (void)!::send(conn_, line.data(), line.size(), MSG_NOSIGNAL);
}

Packet DbgpClient::command(const std::string& name, const std::string& args) {
  send(name, args);
  for (;;) {
    Packet p = read();
    if (p.root == "response" || p.root.front() == '<') return p;
    others.push_back(std::move(p));
  }
}

void DbgpClient::closeConnection() {
  if (conn_ >= 0) ::close(conn_);
  conn_ = -1;
}

int DbgpClient::wait() {
  if (pid_ <= 0) return -1;
  // The process's end as an event: its pidfd turns readable.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  bool ended = true;
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    ended = ::poll(&p, 1, kTimeoutMs) > 0;
    ::close(pidfd);
  }
  if (!ended) ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  if (!ended) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string DbgpClient::output() const { return readFile(outFile_); }
std::string DbgpClient::errors() const { return readFile(errFile_); }

}  // namespace vantrel::e2e
