#include "DbgpConnection.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace vantrel::dbgp {

namespace {

// Connects `fd` to `addr` within `timeoutMs`; 0 or the error number.
int connectWithin(int fd, const sockaddr* addr, socklen_t length, int timeoutMs) {
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int rc = ::connect(fd, addr, length);
  if (rc < 0 && errno == EINTR) rc = -1, errno = EINPROGRESS;
  if (rc < 0 && errno != EINPROGRESS) return errno;
  if (rc < 0) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return ETIMEDOUT;
      pollfd p{fd, POLLOUT, 0};
      const int n = ::poll(&p, 1, static_cast<int>(left));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return ETIMEDOUT;
      break;
    }
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error != 0) return error;
  }
  ::fcntl(fd, F_SETFL, flags);
  return 0;
}

}  // namespace

std::string Address::text() const {
  if (!unixPath.empty()) return "unix://" + unixPath;
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

Connection::~Connection() { close(); }

int Connection::connectTo(const Address& address, int timeoutMs, std::string& error) {
  if (!address.unixPath.empty()) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (address.unixPath.size() >= sizeof addr.sun_path) {
      error = "the socket's path is too long";
      return -1;
    }
    std::memcpy(addr.sun_path, address.unixPath.data(), address.unixPath.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      error = std::strerror(errno);
      return -1;
    }
    if (const int e = connectWithin(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr, timeoutMs)) {
      error = std::strerror(e);
      ::close(fd);
      return -1;
    }
    return fd;
  }
  // A host given as "[::1]" is the address inside the brackets.
  std::string host = address.host;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(address.port);
  if (const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    error = ::gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  error = "no address";
  for (addrinfo* a = found; a; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      error = std::strerror(errno);
      continue;
    }
    if (const int e = connectWithin(fd, a->ai_addr, a->ai_addrlen, timeoutMs)) {
      error = std::strerror(e);
      ::close(fd);
      fd = -1;
      continue;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    break;
  }
  ::freeaddrinfo(found);
  return fd;
}

void Connection::attach(int fd) {
  close();
  fd_ = fd;
  left_ = false;
  peerClosed_ = false;
  dropping_ = false;
  dropped_ = false;
  in_.clear();
  start_ = 0;
  scanned_ = 0;
}

void Connection::close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

void Connection::leave() {
  close();
  left_ = true;
}

void Connection::send(std::string_view packet) {
  std::size_t sent = 0;
  while (fd_ >= 0 && sent < packet.size()) {
    const ssize_t n = ::send(fd_, packet.data() + sent, packet.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT, 0};
      int rc;
      do {
        rc = ::poll(&p, 1, sendTimeoutMs_);
      } while (rc < 0 && errno == EINTR);
      if (rc == 0) {
        leave();
        return;
      }
      if (rc > 0) continue;
    }
    if (n <= 0) {
      peerClosed_ = true;  // the front end is gone: sends fail from now on
      return;
    }
    sent += static_cast<std::size_t>(n);
  }
}

bool Connection::receive(bool blocking) {
  if (fd_ < 0 || peerClosed_) return false;
  if (blocking) {
    pollfd p{fd_, POLLIN, 0};
    int rc;
    do {
      rc = ::poll(&p, 1, -1);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) return false;
  }
  char buffer[16 * 1024];
  ssize_t n;
  do {
    n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) peerClosed_ = true;
  if (n <= 0) return false;
  std::string_view got(buffer, static_cast<std::size_t>(n));
  if (dropping_) {
    const std::size_t end = got.find('\0');
    if (end == std::string_view::npos) return true;
    dropping_ = false;
    got.remove_prefix(end + 1);
  }
  in_.append(got);
  return true;
}

bool Connection::holdsCommand() const { return in_.find('\0', start_) != std::string::npos || dropped_; }

void Connection::fill() {
  while (receive(false)) {
  }
}

bool Connection::holdsCommandNamed(std::string_view name) const {
  std::string_view held = std::string_view(in_).substr(start_);
  for (std::size_t end; (end = held.find('\0')) != std::string_view::npos; held.remove_prefix(end + 1)) {
    const std::string_view command = held.substr(0, end);
    if (command.substr(0, command.find(' ')) == name) return true;
  }
  return false;
}

Connection::Read Connection::next(std::string& command, bool blocking) {
  command.clear();
  for (;;) {
    if (dropped_) {
      dropped_ = false;
      return Read::TooLong;
    }
    const std::size_t end = in_.find('\0', std::max(start_, scanned_));
    if (end != std::string::npos) {
      command.assign(in_, start_, end - start_);
      start_ = end + 1;
      scanned_ = start_;
      if (start_ == in_.size()) {
        in_.clear();
        start_ = 0;
        scanned_ = 0;
      }
      return Read::Command;
    }
    if (start_ > 0) {
      in_.erase(0, start_);  // once per receive, not per command
      start_ = 0;
    }
    scanned_ = in_.size();  // no NUL up to here: the next search starts after it
    if (in_.size() > kCommandLimit) {
      in_.clear();
      scanned_ = 0;
      dropping_ = true;
      dropped_ = true;
      continue;
    }
    if (!receive(blocking)) return Read::Nothing;
  }
}

}  // namespace vantrel::dbgp
