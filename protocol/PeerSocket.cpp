#include "PeerSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace proto {

namespace {

// The kernel's TCP states (include/net/tcp_states.h).
constexpr int kTimeWait = 6;
constexpr int kListen = 10;
constexpr int kNewSynRecv = 12;

constexpr std::array<std::uint8_t, 12> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

bool isMapped(const Endpoint& e) {
  return std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), e.address.begin());
}

// The next field separated by blanks; empty at the end.
std::string_view nextField(std::string_view& line) {
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    line = {};
    return {};
  }
  line.remove_prefix(start);
  const std::size_t end = line.find_first_of(" \t");
  const std::string_view field = line.substr(0, end);
  line.remove_prefix(end == std::string_view::npos ? line.size() : end);
  return field;
}

template <typename Number>
bool hexNumber(std::string_view text, Number& out) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, 16);
  return ec == std::errc() && end == text.data() + text.size();
}

template <typename Number>
bool decimalNumber(std::string_view text, Number& out) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// "0100007F:0856": the address as the kernel prints its 32-bit words (each
// in the machine's byte order), then the port.
bool parseEndpoint(std::string_view text, bool v6, Endpoint& out) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view address = text.substr(0, colon);
  const std::size_t words = v6 ? 4 : 1;
  if (address.size() != words * 8 || !hexNumber(text.substr(colon + 1), out.port)) return false;
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < words; ++i) {
    std::uint32_t word = 0;
    if (!hexNumber(address.substr(i * 8, 8), word)) return false;
    std::memcpy(bytes.data() + i * 4, &word, 4);
  }
  if (v6) {
    out.address = bytes;
  } else {
    out = endpointV4({bytes[0], bytes[1], bytes[2], bytes[3]}, out.port);
  }
  return true;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Feeds every entry of one table to `search`; false when it cannot be read.
bool searchTable(const char* path, bool v6, PeerSearch& search) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "re"));
  if (!file) return false;
  char* line = nullptr;
  std::size_t capacity = 0;
  ssize_t length;
  while ((length = ::getline(&line, &capacity, file.get())) > 0) {
    if (const std::optional<TcpEntry> entry = parseTcpLine(std::string_view(line, std::size_t(length)), v6))
      search.add(*entry);
  }
  std::free(line);
  return true;
}

}  // namespace

Endpoint endpointV4(const std::array<std::uint8_t, 4>& address, std::uint16_t port) {
  Endpoint e;
  std::copy(kMappedPrefix.begin(), kMappedPrefix.end(), e.address.begin());
  std::copy(address.begin(), address.end(), e.address.begin() + 12);
  e.port = port;
  return e;
}

bool isLoopback(const Endpoint& e) {
  if (isMapped(e)) return e.address[12] == 127;
  static constexpr std::array<std::uint8_t, 16> kV6Loopback = {0, 0, 0, 0, 0, 0, 0, 0,
                                                               0, 0, 0, 0, 0, 0, 0, 1};
  return e.address == kV6Loopback;
}

std::string endpointText(const Endpoint& e) {
  char text[INET6_ADDRSTRLEN] = {};
  if (isMapped(e)) {
    ::inet_ntop(AF_INET, e.address.data() + 12, text, sizeof text);
    return std::string(text) + ":" + std::to_string(e.port);
  }
  ::inet_ntop(AF_INET6, e.address.data(), text, sizeof text);
  return "[" + std::string(text) + "]:" + std::to_string(e.port);
}

std::optional<TcpEntry> parseTcpLine(std::string_view line, bool v6) {
  // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...
  std::string_view fields[10];
  for (std::string_view& field : fields) {
    field = nextField(line);
    if (field.empty()) return std::nullopt;
  }
  if (fields[0].back() != ':') return std::nullopt;
  TcpEntry e;
  if (!parseEndpoint(fields[1], v6, e.local) || !parseEndpoint(fields[2], v6, e.remote) ||
      !hexNumber(fields[3], e.state) || !decimalNumber(fields[7], e.uid) ||
      !decimalNumber(fields[9], e.inode))
    return std::nullopt;
  return e;
}

void PeerSearch::add(const TcpEntry& entry) {
  if (entry.state == kListen) {
    if (entry.local.port != remote_.port) return;
    // The kernel hands a connection to the listener bound to its exact
    // address before one bound to a wildcard of its family, and that
    // before an IPv6 wildcard that takes IPv4 too.
    const bool v4 = isMapped(remote_);
    Endpoint any4 = endpointV4({0, 0, 0, 0}, remote_.port);
    Endpoint any6;
    any6.port = remote_.port;
    int rank = 0;
    if (entry.local == remote_)
      rank = 3;
    else if (entry.local == (v4 ? any4 : any6))
      rank = 2;
    else if (v4 && entry.local == any6)
      rank = 1;
    if (rank > listenerRank_) {
      listenerRank_ = rank;
      listener_ = SocketOwner{entry.uid, entry.inode};
    }
    return;
  }
  if (entry.state == kTimeWait || entry.state == kNewSynRecv || entry.inode == 0) return;
  if (entry.local == remote_ && entry.remote == local_ && !socket_)
    socket_ = SocketOwner{entry.uid, entry.inode};
}

PeerOwners PeerSearch::result(bool tablesRead) const { return PeerOwners{tablesRead, socket_, listener_}; }

std::optional<Endpoint> socketEndpoint(int fd, bool peer) {
  sockaddr_storage s{};
  socklen_t length = sizeof s;
  auto* address = reinterpret_cast<sockaddr*>(&s);
  if ((peer ? ::getpeername(fd, address, &length) : ::getsockname(fd, address, &length)) != 0)
    return std::nullopt;
  if (s.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(s);
    std::array<std::uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), &a.sin_addr, 4);
    return endpointV4(bytes, ntohs(a.sin_port));
  }
  if (s.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(s);
    Endpoint e;
    std::memcpy(e.address.data(), &a.sin6_addr, 16);
    e.port = ntohs(a.sin6_port);
    return e;
  }
  return std::nullopt;
}

PeerOwners peerOwnersOf(int fd) {
  const std::optional<Endpoint> local = socketEndpoint(fd, false);
  const std::optional<Endpoint> remote = socketEndpoint(fd, true);
  if (!local || !remote) return {};
  PeerSearch search(*local, *remote);
  const bool v4Read = searchTable("/proc/net/tcp", false, search);
  const bool v6Read = searchTable("/proc/net/tcp6", true, search);
  return search.result(v4Read || v6Read);
}

std::string userName(std::uint32_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  std::array<char, 4096> buffer{};
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return "uid " + std::to_string(uid);
}

}  // namespace proto
