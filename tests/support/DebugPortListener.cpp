#include "DebugPortListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "Protocol.h"

namespace kestrin::testing {

namespace {
constexpr int kRetryMs = 50;
}  // namespace

int listenOnDebugPort(int backlog, int waitMs, std::string& error) {
  const std::string where = "127.0.0.1:" + std::to_string(proto::kPort);
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = "cannot open a socket: " + std::string(std::strerror(errno));
    return -1;
  }
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(proto::kPort);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Another program on this machine may hold the port for a while.
  for (int waited = 0; ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0; waited += kRetryMs) {
    if (errno != EADDRINUSE || waited >= waitMs) {
      error = "cannot listen on " + where + ": " + std::strerror(errno);
      ::close(fd);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
  }
  if (::listen(fd, backlog) != 0) {
    error = "cannot listen on " + where + ": " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

int acceptMonitor(int listenFd, int timeoutMs) {
  pollfd p{listenFd, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) != 1) return -1;
  const int conn = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (conn < 0) return -1;
  int one = 1;
  ::setsockopt(conn, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return conn;
}

}  // namespace kestrin::testing
