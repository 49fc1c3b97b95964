// Who holds the other end of a connection, from the kernel's tables: the
// lines of /proc/net/tcp and tcp6 as the kernel prints them, the choice of
// the peer's socket and of the listener among the entries, and the real
// tables for connections of this process, one of them made as another user.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "PeerSocket.h"

namespace proto {
namespace {

// An address word as the kernel prints it: the 32 bits in the machine's
// own byte order, in hexadecimal.
std::string word(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  const std::uint8_t bytes[4] = {a, b, c, d};
  std::uint32_t value = 0;
  std::memcpy(&value, bytes, 4);
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

std::string tcpLine(const std::string& local, const std::string& remote, const char* state, unsigned uid,
                    unsigned long inode) {
  char text[512];
  std::snprintf(
      text, sizeof text,
      "   3: %s %s %s 00000000:00000000 00:00000000 00000000 %5u        0 %lu 1 0000000000000000 100 0 0 "
      "10 0\n",
      local.c_str(), remote.c_str(), state, uid, inode);
  return text;
}

Endpoint v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint16_t port) {
  return endpointV4({a, b, c, d}, port);
}

Endpoint v6Loopback(std::uint16_t port) {
  Endpoint e;
  e.address[15] = 1;
  e.port = port;
  return e;
}

TEST(PeerSocket, TableLinesAreReadAsTheKernelPrintsThem) {
  const std::string loopback = word(127, 0, 0, 1);
  const std::string any = word(0, 0, 0, 0);
  const std::string v6one = word(0, 0, 0, 0) + word(0, 0, 0, 0) + word(0, 0, 0, 0) + word(0, 0, 0, 1);
  const std::string mapped =
      word(0, 0, 0, 0) + word(0, 0, 0, 0) + word(0, 0, 0xff, 0xff) + word(127, 0, 0, 1);
  const struct {
    const char* name;
    std::string line;
    bool v6;
    std::optional<TcpEntry> expected;
  } cases[] = {
      {"a listener", tcpLine(loopback + ":0856", any + ":0000", "0A", 0, 2983790), false,
       TcpEntry{v4(127, 0, 0, 1, 2134), v4(0, 0, 0, 0, 0), 10, 0, 2983790}},
      {"a connection of another user", tcpLine(loopback + ":D431", loopback + ":0856", "01", 1001, 77), false,
       TcpEntry{v4(127, 0, 0, 1, 54321), v4(127, 0, 0, 1, 2134), 1, 1001, 77}},
      {"IPv6 loopback", tcpLine(v6one + ":0856", v6one + ":9C40", "01", 5, 9), true,
       TcpEntry{v6Loopback(2134), v6Loopback(40000), 1, 5, 9}},
      {"IPv4 in an IPv6 socket", tcpLine(mapped + ":0856", mapped + ":9C40", "08", 0, 1), true,
       TcpEntry{v4(127, 0, 0, 1, 2134), v4(127, 0, 0, 1, 40000), 8, 0, 1}},
      {"the heading",
       "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n",
       false, std::nullopt},
      {"an IPv6 address in the IPv4 table", tcpLine(v6one + ":0856", v6one + ":9C40", "01", 5, 9), false,
       std::nullopt},
      {"a port that is no number", tcpLine(loopback + ":08G6", any + ":0000", "0A", 0, 1), false,
       std::nullopt},
      {"a uid that is no number", "   3: " + loopback + ":0856 " + any + ":0000 0A 0:0 00:0 0 x 0 1\n", false,
       std::nullopt},
      {"fields missing", "   3: " + loopback + ":0856 " + any + ":0000 0A\n", false, std::nullopt},
      {"an empty line", "\n", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<TcpEntry> entry = parseTcpLine(c.line, c.v6);
    ASSERT_EQ(entry.has_value(), c.expected.has_value());
    if (!entry) continue;
    EXPECT_EQ(entry->local, c.expected->local);
    EXPECT_EQ(entry->remote, c.expected->remote);
    EXPECT_EQ(entry->state, c.expected->state);
    EXPECT_EQ(entry->uid, c.expected->uid);
    EXPECT_EQ(entry->inode, c.expected->inode);
  }
}

TEST(PeerSocket, ThePeersSocketAndItsListenerAreTheEntriesThatNameAnOwner) {
  // This side: 127.0.0.1:40000 connected to 127.0.0.1:2134.
  const Endpoint mine = v4(127, 0, 0, 1, 40000);
  const Endpoint theirs = v4(127, 0, 0, 1, 2134);
  Endpoint any6;
  any6.port = 2134;
  const TcpEntry accepted{theirs, mine, 1, 1001, 70};
  const TcpEntry unaccepted{theirs, mine, 1, 0, 0};    // in the listener's queue
  const TcpEntry timeWait{theirs, mine, 6, 0, 0};      // nobody's
  const TcpEntry halfOpen{theirs, mine, 12, 1001, 0};  // a request, not a socket
  const TcpEntry ownSide{mine, theirs, 1, 0, 71};      // this side's own socket
  const TcpEntry exact{theirs, {}, 10, 1002, 80};
  const TcpEntry any4{v4(0, 0, 0, 0, 2134), {}, 10, 1003, 81};
  const TcpEntry anyV6{any6, {}, 10, 1004, 82};
  const TcpEntry otherPort{v4(127, 0, 0, 1, 2135), {}, 10, 1005, 83};
  const TcpEntry otherAddress{v4(127, 0, 0, 2, 2134), {}, 10, 1006, 84};
  const struct {
    const char* name;
    std::vector<TcpEntry> entries;
    std::optional<SocketOwner> socket;
    std::optional<SocketOwner> listener;
  } cases[] = {
      {"accepted", {ownSide, accepted, exact}, SocketOwner{1001, 70}, SocketOwner{1002, 80}},
      {"not accepted yet: the listener alone tells",
       {unaccepted, exact},
       std::nullopt,
       SocketOwner{1002, 80}},
      {"closed: nobody's", {timeWait, halfOpen}, std::nullopt, std::nullopt},
      {"the exact address before its wildcard", {any4, exact}, std::nullopt, SocketOwner{1002, 80}},
      {"the IPv4 wildcard before the IPv6 one", {anyV6, any4}, std::nullopt, SocketOwner{1003, 81}},
      {"an IPv6 wildcard takes IPv4 too", {anyV6}, std::nullopt, SocketOwner{1004, 82}},
      {"listeners elsewhere are not it", {otherPort, otherAddress}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PeerSearch search(mine, theirs);
    for (const TcpEntry& e : c.entries) search.add(e);
    const PeerOwners owners = search.result(true);
    EXPECT_EQ(owners.socket, c.socket);
    EXPECT_EQ(owners.listener, c.listener);
  }
}

TEST(PeerSocket, LoopbackAndTheAddressesText) {
  EXPECT_TRUE(isLoopback(v4(127, 0, 0, 1, 1)));
  EXPECT_TRUE(isLoopback(v4(127, 9, 8, 7, 1)));
  EXPECT_TRUE(isLoopback(v6Loopback(1)));
  EXPECT_FALSE(isLoopback(v4(10, 0, 0, 1, 1)));
  EXPECT_FALSE(isLoopback(Endpoint{}));
  EXPECT_EQ(endpointText(v4(127, 0, 0, 1, 2134)), "127.0.0.1:2134");
  EXPECT_EQ(endpointText(v6Loopback(2134)), "[::1]:2134");
}

// A listener and a connection to it on 127.0.0.1, ports of the system's choosing.
struct Loopback {
  int listener = -1;
  int client = -1;
  int accepted = -1;
  Loopback() {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) != 0)
      ADD_FAILURE() << std::strerror(errno);
    address = a;
  }
  // Connects a socket made by `uid` (its file-system uid while it is made).
  void connect(std::optional<uid_t> uid = std::nullopt) {
    if (uid) ::setfsuid(*uid);
    client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (uid) ::setfsuid(::geteuid());
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
  }
  void accept() { accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }
  ~Loopback() {
    for (int fd : {listener, client, accepted})
      if (fd >= 0) ::close(fd);
  }
  static std::uint64_t inode(int fd) {
    struct stat st {};
    ::fstat(fd, &st);
    return st.st_ino;
  }
  sockaddr_in address{};
};

TEST(PeerSocket, TheKernelNamesTheListenerBeforeTheAcceptAndTheSocketAfterIt) {
  const auto self = std::uint32_t(::geteuid());
  Loopback loop;
  loop.connect();
  PeerOwners before = peerOwnersOf(loop.client);
  ASSERT_TRUE(before.tablesRead);
  EXPECT_EQ(before.socket, std::nullopt);  // waits in the queue: nobody's yet
  EXPECT_EQ(before.listener, (SocketOwner{self, Loopback::inode(loop.listener)}));
  loop.accept();
  ASSERT_GE(loop.accepted, 0);
  EXPECT_EQ(peerOwnersOf(loop.client).socket, (SocketOwner{self, Loopback::inode(loop.accepted)}));
  // From the listener's side: the connecting socket.
  EXPECT_EQ(peerOwnersOf(loop.accepted).socket, (SocketOwner{self, Loopback::inode(loop.client)}));
}

TEST(PeerSocket, ASocketMadeByAnotherUserIsTheirs) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root makes a socket as another user";
  constexpr uid_t kOther = 65534;
  Loopback loop;
  loop.connect(kOther);
  loop.accept();
  const PeerOwners owners = peerOwnersOf(loop.accepted);
  ASSERT_TRUE(owners.socket);
  EXPECT_EQ(owners.socket->uid, kOther);
  EXPECT_EQ(owners.socket->inode, Loopback::inode(loop.client));
}

TEST(PeerSocket, ASocketWithoutAPeerHasNoOwners) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_EQ(socketEndpoint(fd, true), std::nullopt);
  const PeerOwners owners = peerOwnersOf(fd);
  EXPECT_FALSE(owners.tablesRead);
  EXPECT_FALSE(owners.socket);
  ::close(fd);
}

}  // namespace
}  // namespace proto
