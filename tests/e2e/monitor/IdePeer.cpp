#include "IdePeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "DebugPortListener.h"

extern char** environ;

namespace vantrel::e2e {

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string tempName(const char* tag) {
  char name[64];
  std::snprintf(name, sizeof name, "/tmp/vantrel-e2e-%s-XXXXXX", tag);
  int fd = ::mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp");
  ::close(fd);
  return name;
}

bool isWebVariable(const char* entry) {
  for (const char* name : {"REMOTE_ADDR=", "PATH_TRANSLATED=", "SERVER_NAME="}) {
    if (std::strncmp(entry, name, std::strlen(name)) == 0) return true;
  }
  return false;
}

}  // namespace

IdePeer::IdePeer(bool listen) {
  outFile_ = tempName("out");
  errFile_ = tempName("err");
  if (!listen) return;
  std::string error;
  listen_ = kestrin::testing::listenOnDebugPort(4, kTimeoutMs, error);
  if (listen_ < 0) ADD_FAILURE() << error;
  port_ = 2134;
}

IdePeer::IdePeer(const std::string& address) {
  outFile_ = tempName("out");
  errFile_ = tempName("err");
  sockaddr_storage addr{};
  socklen_t len = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
  if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    len = sizeof *v4;
  } else if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    len = sizeof *v6;
  } else {
    ADD_FAILURE() << address << " is no address";
    return;
  }
  listen_ = ::socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      ::listen(listen_, 8) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ADD_FAILURE() << "cannot listen on " << address << ": " << std::strerror(errno);
    return;
  }
  port_ = ntohs(addr.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
}

IdePeer::~IdePeer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (conn_ >= 0) ::close(conn_);
  if (listen_ >= 0) ::close(listen_);
  ::unlink(outFile_.c_str());
  ::unlink(errFile_.c_str());
}

void IdePeer::start(const std::string& script, const std::vector<std::string>& phpArgs,
                    const std::vector<std::string>& env) {
  std::vector<std::string> args = launcher;
  args.insert(args.end(), {PHP_EXECUTABLE, "-n"});
  args.insert(args.end(), phpArgs.begin(), phpArgs.end());
  if (loadMonitor) args.insert(args.end(), {"-z", VANTREL_PATH});
  args.push_back(script);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) {
    if (!isWebVariable(*e)) envStore.emplace_back(*e);
  }
  envStore.insert(envStore.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile_.c_str(), O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errFile_.c_str(), O_WRONLY | O_TRUNC, 0);
  int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    pid_ = -1;
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(rc);
  }
}

bool IdePeer::accept() {
  conn_ = kestrin::testing::acceptMonitor(listen_, kTimeoutMs);
  return conn_ >= 0;
}

bool IdePeer::connectionPending() {
  pollfd p{listen_, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

std::string IdePeer::line() {
  for (;;) {
    std::size_t lf = pending_.find('\n');
    if (lf != std::string::npos) {
      std::string l = pending_.substr(0, lf);
      pending_.erase(0, lf + 1);
      if (l.rfind("FILE ", 0) == 0) {
        std::size_t sp = l.find(' ', 5);
        key = l.substr(5, sp - 5);
        path = sp == std::string::npos ? "" : l.substr(sp + 1);
      }
      return l;
    }
    if (conn_ < 0) return "<closed>";
    pollfd p{conn_, POLLIN, 0};
    if (::poll(&p, 1, kTimeoutMs) != 1) return "<timeout>";
    char buf[65536];
    ssize_t n = ::recv(conn_, buf, sizeof buf, 0);
    if (n <= 0) return "<closed>";
    pending_.append(buf, static_cast<std::size_t>(n));
  }
}

std::vector<std::string> IdePeer::until(const std::string& last) {
  std::vector<std::string> out;
  for (;;) {
    std::string l = line();
    out.push_back(l);
    if (l == last || l == "<closed>" || l == "<timeout>") return out;
  }
}

void IdePeer::send(const std::string& text) {
  std::string l = text + "\n";
  if (::send(conn_, l.data(), l.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(l.size())) {
    ADD_FAILURE() << "cannot send " << text;
  }
}

void IdePeer::trySend(const std::string& text) {
  const std::string l = text + "\n";
  (void)!::send(conn_, l.data(), l.size(), MSG_NOSIGNAL);
}

void IdePeer::setb(const std::string& lines) {
  std::string upper = key;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  send("SETB " + upper + " " + lines);
}

bool IdePeer::closes() { return line() == "<closed>"; }

void IdePeer::closeConnection() {
  ::close(conn_);
  conn_ = -1;
}

int IdePeer::wait() {
  if (pid_ <= 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
      ADD_FAILURE() << "php did not end in time";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  pid_ = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

std::string IdePeer::output() const { return readFile(outFile_); }
std::string IdePeer::errors() const { return readFile(errFile_); }

std::string phpVersion() {
  std::string cmd = std::string(PHP_EXECUTABLE) + " -n -r 'echo PHP_VERSION;'";
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[128];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

std::string scriptPath(const std::string& name) {
  std::string p = std::string(SCRIPT_DIR) + "/" + name;
  char* r = ::realpath(p.c_str(), nullptr);
  if (!r) return p;
  std::string out(r);
  std::free(r);
  return out;
}

std::vector<std::string> valgrindLauncher() {
  const std::string valgrind = "/usr/bin/valgrind";
  if (::access(valgrind.c_str(), X_OK) != 0) return {};
  return {valgrind,
          "-q",
          "--leak-check=full",
          "--show-leak-kinds=definite,indirect",
          "--errors-for-leak-kinds=definite,indirect",
          "--error-exitcode=99"};
}

}  // namespace vantrel::e2e
