#include "Connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>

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
  peerClosed_ = false;
  recv_.assign(proto::kMaxCommandLength + 1, '\0');
  held_ = 0;
  dropOverLong_ = false;
  dropping_ = false;
  out_.clear();
}

void IdeConnection::useFastLines() {
  recv_.resize(proto::kFastCommandLength + 1);
  dropOverLong_ = true;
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

bool IdeConnection::takeLine(std::string& line) {
  void* lf = std::memchr(recv_.data(), '\n', held_);
  if (!lf) return false;
  const std::size_t len = static_cast<char*>(lf) - recv_.data();
  line = proto::unescapeCommand(std::string_view(recv_.data(), len));
  held_ -= len + 1;
  std::memmove(recv_.data(), recv_.data() + len + 1, held_);
  return true;
}

bool IdeConnection::hasLine() const { return std::memchr(recv_.data(), '\n', held_) != nullptr; }

bool IdeConnection::holdsLine(std::string_view text) const {
  std::string_view held(recv_.data(), held_);
  for (std::size_t lf; (lf = held.find('\n')) != std::string_view::npos; held.remove_prefix(lf + 1)) {
    if (held.substr(0, lf) == text) return true;
  }
  return false;
}

bool IdeConnection::receive(bool blocking) {
  const std::size_t room = recv_.size() - held_;
  if (fd_ < 0 || room == 0) return false;
  ssize_t n;
  if (blocking) {
    pollfd p{fd_, POLLIN, 0};
    int rc;
    do {
      rc = ::poll(&p, 1, -1);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) return false;
  }
  do {
    n = ::recv(fd_, recv_.data() + held_, room, blocking ? 0 : MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) peerClosed_ = true;
  if (n <= 0) return false;
  if (dropping_) {
    // The rest of an over-long line: everything up to its line feed goes.
    char* start = recv_.data() + held_;
    char* lf = static_cast<char*>(std::memchr(start, '\n', static_cast<std::size_t>(n)));
    if (!lf) return true;
    dropping_ = false;
    const std::size_t rest = static_cast<std::size_t>(start + n - (lf + 1));
    std::memmove(start, lf + 1, rest);
    held_ += rest;
    return true;
  }
  held_ += static_cast<std::size_t>(n);
  return true;
}

void IdeConnection::fill() {
  while (receive(false)) {
  }
}

ReadResult IdeConnection::readCommand(std::string& line, bool blocking) {
  line.clear();
  flush();
  for (;;) {
    if (takeLine(line)) return ReadResult::Line;
    if (held_ == recv_.size()) {
      // A full buffer without a line feed: before the fast path the
      // receive asks for nothing, which reads like a closed connection.
      if (!dropOverLong_) return ReadResult::Nothing;
      held_ = 0;
      dropping_ = true;
    }
    if (!receive(blocking)) return ReadResult::Nothing;
  }
}

ReadResult IdeConnection::readCommandWithin(std::string& line, int waitMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    // What has arrived first (this also writes the queued lines).
    if (readCommand(line, false) == ReadResult::Line) return ReadResult::Line;
    if (fd_ < 0 || peerClosed_ || (held_ == recv_.size() && !dropOverLong_)) return ReadResult::Nothing;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return ReadResult::Nothing;
    pollfd p{fd_, POLLIN, 0};
    int rc;
    do {
      rc = ::poll(&p, 1, static_cast<int>(left.count()));
    } while (rc < 0 && errno == EINTR);
    if (rc <= 0) return ReadResult::Nothing;
  }
}

}  // namespace vantrel
