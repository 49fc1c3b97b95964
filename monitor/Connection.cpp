#include "Connection.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel {

namespace {
// Output is written once this much is queued, even before the next read.
constexpr std::size_t kFlushThreshold = 64 * 1024;
}  // namespace

IdeConnection::~IdeConnection() { close(); }

void IdeConnection::attach(int fd) {
  close();
  fd_ = fd;
  left_ = false;
  held_ = 0;
  out_.clear();
}

void IdeConnection::close() {
  if (fd_ < 0) return;
  flush();
  if (fd_ < 0) return;  // the flush gave the peer up
  ::close(fd_);
  fd_ = -1;
  out_.clear();
}

void IdeConnection::leave() {
  out_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  left_ = true;
}

int IdeConnection::connectTo(const std::string& host, unsigned short port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) return -1;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) {
    ::close(fd);
    return -1;
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

void IdeConnection::sendLine(std::string_view text) {
  if (fd_ < 0) return;
  out_ += proto::escapeForSend(text);
  if (out_.size() >= kFlushThreshold) flush();
}

void IdeConnection::flush() {
  if (fd_ < 0 || out_.empty()) return;
  std::size_t sent = 0;
  while (sent < out_.size()) {
    ssize_t n = ::send(fd_, out_.data() + sent, out_.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The peer's window is full: wait for room, but not for ever.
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
    if (n <= 0) break;  // the IDE is gone: sends fail silently
    sent += static_cast<std::size_t>(n);
  }
  out_.clear();
}

ReadResult IdeConnection::readCommand(std::string& line, bool blocking) {
  line.clear();
  flush();
  for (;;) {
    if (void* lf = std::memchr(recv_, '\n', held_)) {
      std::size_t len = static_cast<char*>(lf) - recv_;
      line = proto::unescapeCommand(std::string_view(recv_, len));
      held_ -= len + 1;
      std::memmove(recv_, recv_ + len + 1, held_);
      return ReadResult::Line;
    }
    if (fd_ < 0) return ReadResult::Nothing;
    // Room for at most 1023 bytes: a full buffer without a line feed asks
    // for nothing, which reads like a closed connection.
    std::size_t room = proto::kCommandBufferSize - 1 - held_;
    if (room == 0) return ReadResult::Nothing;
    ssize_t n;
    if (blocking) {
      pollfd p{fd_, POLLIN, 0};
      int rc;
      do {
        rc = ::poll(&p, 1, -1);
      } while (rc < 0 && errno == EINTR);
      if (rc < 0) return ReadResult::Nothing;
      do {
        n = ::recv(fd_, recv_ + held_, room, 0);
      } while (n < 0 && errno == EINTR);
    } else {
      do {
        n = ::recv(fd_, recv_ + held_, room, MSG_DONTWAIT);
      } while (n < 0 && errno == EINTR);
    }
    if (n <= 0) return ReadResult::Nothing;  // closed, failed, or nothing yet
    held_ += static_cast<std::size_t>(n);
  }
}

}  // namespace vantrel

namespace vantrel {

ReadResult IdeConnection::readCommandWithin(std::string& line, int waitMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    // What has arrived first (this also writes the queued lines).
    if (readCommand(line, false) == ReadResult::Line) return ReadResult::Line;
    if (fd_ < 0 || held_ >= proto::kCommandBufferSize - 1) return ReadResult::Nothing;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return ReadResult::Nothing;
    pollfd p{fd_, POLLIN, 0};
    int rc;
    do {
      rc = ::poll(&p, 1, static_cast<int>(left.count()));
    } while (rc < 0 && errno == EINTR);
    if (rc <= 0) return ReadResult::Nothing;
    // Readable with nothing to read: the peer closed.
    char probe;
    ssize_t n;
    do {
      n = ::recv(fd_, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return ReadResult::Nothing;
  }
}

}  // namespace vantrel
