// Who holds the other end of a TCP connection on this machine, told by the
// kernel and not by the wire. Linux lists every TCP socket of the network
// namespace in /proc/net/tcp and /proc/net/tcp6 with the uid of its owner
// and its inode, so a connection whose other end is in those tables is
// local and its owner known. Both sides of the debug connection ask: the
// monitor who listens, the IDE who connected. Plain C++.
//
// What an entry says, and what it does not:
// - A socket that a process holds lists its owner (the user that made it,
//   or that accepted it) and a nonzero inode.
// - A connection still in its listener's queue (not yet accepted) and a
//   socket its process has closed list no inode, and a uid (0) that says
//   nothing: they name no owner. Before the accept, the listening socket
//   tells who will accept.
// - Half-open and TIME-WAIT entries belong to nobody and are passed over.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace proto {

// An address and port as the kernel keeps them; IPv4 as ::ffff:a.b.c.d.
struct Endpoint {
  std::array<std::uint8_t, 16> address{};
  std::uint16_t port = 0;
  bool operator==(const Endpoint&) const = default;
};

// a.b.c.d (its four bytes in network order) as an endpoint.
Endpoint endpointV4(const std::array<std::uint8_t, 4>& address, std::uint16_t port);
// 127.0.0.0/8, ::1, and ::ffff:127.0.0.0/104.
bool isLoopback(const Endpoint& e);
// "127.0.0.1:2134", "[::1]:2134".
std::string endpointText(const Endpoint& e);

// One line of /proc/net/tcp (`v6` false) or /proc/net/tcp6.
struct TcpEntry {
  Endpoint local;
  Endpoint remote;
  int state = 0;  // the kernel's TCP_* number
  std::uint32_t uid = 0;
  std::uint64_t inode = 0;
};
// nullopt for the heading and for a line that is not an entry.
std::optional<TcpEntry> parseTcpLine(std::string_view line, bool v6);

// The owner of a socket held by a process.
struct SocketOwner {
  std::uint32_t uid = 0;
  std::uint64_t inode = 0;
  bool operator==(const SocketOwner&) const = default;
};

// What the tables say about the other end of the connection from `local`
// to `remote` (as this side's socket names them).
struct PeerOwners {
  bool tablesRead = false;  // false: neither table could be read
  // The other end's own socket, when a process holds it.
  std::optional<SocketOwner> socket;
  // The socket listening at `remote` (its exact address before a wildcard).
  std::optional<SocketOwner> listener;
};

// Looks for both in `entries`.
class PeerSearch {
 public:
  PeerSearch(const Endpoint& local, const Endpoint& remote) : local_(local), remote_(remote) {}
  void add(const TcpEntry& entry);
  PeerOwners result(bool tablesRead) const;

 private:
  Endpoint local_;
  Endpoint remote_;
  std::optional<SocketOwner> socket_;
  std::optional<SocketOwner> listener_;
  int listenerRank_ = 0;
};

// The address of the connected socket `fd` (`peer` false) or of its peer;
// nullopt when it has none or is no TCP/IP socket.
std::optional<Endpoint> socketEndpoint(int fd, bool peer);

// The same from the kernel's tables, for the connected socket `fd` (the
// owners are empty and tablesRead false when it has no addresses).
PeerOwners peerOwnersOf(int fd);

// The name of the user `uid`, or "uid N" when it has none.
std::string userName(std::uint32_t uid);

}  // namespace proto
