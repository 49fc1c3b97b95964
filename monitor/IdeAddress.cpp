#include "IdeAddress.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace vantrel {

namespace {

using Clock = std::chrono::steady_clock;

std::optional<unsigned short> portNumber(std::string_view text) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535)
    return std::nullopt;
  return static_cast<unsigned short>(value);
}

bool isAddressLiteral(const std::string& text) {
  unsigned char buf[sizeof(in6_addr)];
  return inet_pton(AF_INET, text.c_str(), buf) == 1 || inet_pton(AF_INET6, text.c_str(), buf) == 1;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

struct AddrInfoFree {
  void operator()(addrinfo* a) const {
    if (a) ::freeaddrinfo(a);
  }
};
using AddrList = std::unique_ptr<addrinfo, AddrInfoFree>;

// A name's addresses within the time left. The resolver may wait on a name
// server far longer, so it runs in a thread of its own; one whose answer
// comes too late finishes there, alone, and frees what it found.
AddrList resolve(const std::string& host, unsigned short port, Clock::time_point deadline,
                 std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  const std::string service = std::to_string(port);
  if (isAddressLiteral(host)) {
    hints.ai_flags |= AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
      error = ::gai_strerror(rc);
      return nullptr;
    }
    return AddrList(found);
  }
  hints.ai_flags |= AI_ADDRCONFIG;
  struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    int rc = 0;
    addrinfo* found = nullptr;
  };
  auto lookup = std::make_shared<Lookup>();
  try {
    std::thread([lookup, host, service, hints] {
      addrinfo* found = nullptr;
      const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
      std::lock_guard<std::mutex> lock(lookup->mutex);
      if (lookup->abandoned) {
        if (rc == 0) ::freeaddrinfo(found);
        return;
      }
      lookup->rc = rc;
      lookup->found = found;
      lookup->finished = true;
      lookup->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    error = "no thread for the name's lookup";
    return nullptr;
  }
  std::unique_lock<std::mutex> lock(lookup->mutex);
  if (!lookup->done.wait_until(lock, deadline, [&] { return lookup->finished; })) {
    lookup->abandoned = true;
    error = "the name " + host + " was not resolved in time";
    return nullptr;
  }
  if (lookup->rc != 0) {
    error = ::gai_strerror(lookup->rc);
    return nullptr;
  }
  return AddrList(lookup->found);
}

// Connects `fd` to `address` by `deadline`; 0 or the error number.
int connectBy(int fd, const sockaddr* address, socklen_t length, Clock::time_point deadline) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return errno;
  if (::connect(fd, address, length) < 0) {
    // An interrupted connect goes on in the background, as one in progress.
    if (errno != EINPROGRESS && errno != EINTR) return errno;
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
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) < 0) return errno;
    if (error != 0) return error;
  }
  if (::fcntl(fd, F_SETFL, flags) < 0) return errno;
  return 0;
}

}  // namespace

std::optional<IdeAddress> parseIdeAddress(std::string_view text, unsigned short defaultPort) {
  IdeAddress a;
  a.port = defaultPort;
  std::string_view host = text;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = text.substr(1, close - 1);
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      const auto port = portNumber(rest.substr(1));
      if (!port) return std::nullopt;
      a.port = *port;
    }
  } else if (std::count(text.begin(), text.end(), ':') == 1) {
    const std::size_t colon = text.find(':');
    host = text.substr(0, colon);
    const auto port = portNumber(text.substr(colon + 1));
    if (!port) return std::nullopt;
    a.port = *port;
  }
  if (host.empty()) return std::nullopt;
  if (host == kConnectBack) {
    a.connectBack = true;
  } else {
    a.host = std::string(host);
  }
  return a;
}

std::string describe(const IdeAddress& address) {
  const std::string port = ":" + std::to_string(address.port);
  if (address.connectBack) return std::string(kConnectBack) + port;
  if (address.host.find(':') != std::string::npos) return "[" + address.host + "]" + port;
  return address.host + port;
}

std::string headerVariable(std::string_view header) {
  header = trimmed(header);
  if (header.empty()) return {};
  std::string out = "HTTP_";
  for (char c : header)
    out += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::optional<std::string> requestClient(const EnvLookup& request,
                                         const std::vector<std::string>& headerVariables) {
  for (const std::string& name : headerVariables) {
    if (name.empty()) continue;
    const std::optional<std::string> value = request(name.c_str());
    if (!value) continue;
    std::string first(trimmed(std::string_view(*value).substr(0, value->find(','))));
    if (isAddressLiteral(first)) return first;
  }
  if (std::optional<std::string> remote = request("REMOTE_ADDR")) {
    std::string address(trimmed(*remote));
    if (isAddressLiteral(address)) return address;
  }
  return std::nullopt;
}

std::chrono::milliseconds connectTimeout(const std::optional<std::string>& value,
                                         std::chrono::milliseconds fallback) {
  if (!value) return fallback;
  const std::string_view text = trimmed(*value);
  long long ms = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || ms < 1) return fallback;
  return std::min(std::chrono::milliseconds(ms), kLongestConnectTimeout);
}

int connectWithin(const std::string& host, unsigned short port, std::chrono::milliseconds limit,
                  std::string& error) {
  const Clock::time_point deadline = Clock::now() + limit;
  AddrList found = resolve(host, port, deadline, error);
  if (!found) return -1;
  std::vector<const addrinfo*> candidates;
  for (const addrinfo* a = found.get(); a; a = a->ai_next) candidates.push_back(a);
  error = "no address";
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const addrinfo* a = candidates[i];
    // Each address gets its share of the time left, so one that drops the
    // connect leaves time for the next.
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      error = std::strerror(ETIMEDOUT);
      break;
    }
    const auto share = (deadline - now) / static_cast<long>(candidates.size() - i);
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      error = std::strerror(errno);
      continue;
    }
    if (const int e = connectBy(fd, a->ai_addr, a->ai_addrlen, now + share)) {
      error = std::strerror(e);
      ::close(fd);
      continue;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
  }
  return -1;
}

}  // namespace vantrel
