#include "WebClients.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace vantrel::e2e {

namespace {

// FastCGI 1.0 record types and the responder role.
constexpr unsigned char kVersion = 1;
constexpr unsigned char kBeginRequest = 1;
constexpr unsigned char kEndRequest = 3;
constexpr unsigned char kParams = 4;
constexpr unsigned char kStdin = 5;
constexpr unsigned char kStdout = 6;
constexpr unsigned char kStderr = 7;
constexpr unsigned char kResponder = 1;
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kMaxContent = 65535;

void appendRecord(std::string& out, unsigned char type, const std::string& content) {
  std::size_t pos = 0;
  do {
    const std::size_t n = std::min(kMaxContent, content.size() - pos);
    const unsigned char header[kHeaderSize] = {
        kVersion, type, 0, 1, static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n & 0xff), 0, 0};
    out.append(reinterpret_cast<const char*>(header), kHeaderSize);
    out.append(content, pos, n);
    pos += n;
  } while (pos < content.size());
}

void appendLength(std::string& out, std::size_t n) {
  if (n < 128) {
    out.push_back(static_cast<char>(n));
    return;
  }
  out.push_back(static_cast<char>(0x80 | ((n >> 24) & 0x7f)));
  out.push_back(static_cast<char>((n >> 16) & 0xff));
  out.push_back(static_cast<char>((n >> 8) & 0xff));
  out.push_back(static_cast<char>(n & 0xff));
}

}  // namespace

WebRequest::~WebRequest() {
  if (fd_ >= 0) ::close(fd_);
}

WebRequest::WebRequest(WebRequest&& other) noexcept
    : fastCgi_(other.fastCgi_),
      fd_(other.fd_),
      raw_(std::move(other.raw_)),
      out_(std::move(other.out_)),
      err_(std::move(other.err_)) {
  other.fd_ = -1;
}

void WebRequest::connectTo(const std::string& host, std::uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) throw std::runtime_error("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1)
    throw std::runtime_error(host + " is no address");
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    throw std::runtime_error("cannot connect to " + host + ":" + std::to_string(port));
}

void WebRequest::sendAll(const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("cannot send the request");
    sent += static_cast<std::size_t>(n);
  }
}

WebRequest WebRequest::fastCgi(std::uint16_t port, const Params& params, const std::string& body) {
  return fastCgiAt("127.0.0.1", port, params, body);
}

WebRequest WebRequest::fastCgiAt(const std::string& host, std::uint16_t port, const Params& params,
                                 const std::string& body) {
  WebRequest r(true);
  r.connectTo(host, port);
  std::string out;
  const std::string begin = {0, static_cast<char>(kResponder), 0, 0, 0, 0, 0, 0};  // role, no keep-alive
  appendRecord(out, kBeginRequest, begin);
  std::string pairs;
  for (const auto& [name, value] : params) {
    appendLength(pairs, name.size());
    appendLength(pairs, value.size());
    pairs += name;
    pairs += value;
  }
  appendRecord(out, kParams, pairs);
  appendRecord(out, kParams, "");  // end of the parameters
  if (!body.empty()) appendRecord(out, kStdin, body);
  appendRecord(out, kStdin, "");  // the end of the body
  r.sendAll(out);
  return r;
}

WebRequest WebRequest::http(std::uint16_t port, const std::string& path, const std::string& headers) {
  WebRequest r(false);
  r.connectTo("127.0.0.1", port);
  r.sendAll("GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + headers +
            "\r\n");
  return r;
}

bool WebRequest::takeRecords() {
  for (;;) {
    if (raw_.size() < kHeaderSize) return false;
    const auto* h = reinterpret_cast<const unsigned char*>(raw_.data());
    const std::size_t length = (std::size_t{h[4]} << 8) | h[5];
    const std::size_t total = kHeaderSize + length + h[6];
    if (raw_.size() < total) return false;
    const std::string content = raw_.substr(kHeaderSize, length);
    const unsigned char type = h[1];
    raw_.erase(0, total);
    if (type == kStdout) out_ += content;
    if (type == kStderr) err_ += content;
    if (type == kEndRequest) return true;
  }
}

bool WebRequest::finish(int timeoutMs) {
  const bool whole = read(timeoutMs);
  // php-fpm reads on until its client closes before it takes the next request.
  ::close(fd_);
  fd_ = -1;
  return whole;
}

bool WebRequest::read(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
    char buf[65536];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n < 0) return false;
    if (n == 0) return !fastCgi_;  // HTTP/1.0: the close ends the answer
    if (fastCgi_) {
      raw_.append(buf, static_cast<std::size_t>(n));
      if (takeRecords()) return true;
    } else {
      out_.append(buf, static_cast<std::size_t>(n));
    }
  }
}

std::string WebRequest::body() const {
  std::size_t end = out_.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : out_.substr(end + 4);
}

}  // namespace vantrel::e2e
