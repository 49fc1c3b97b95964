// Who the monitor without a session token talks to: the verdict on what the
// kernel's tables say about the listener, and the check over real sockets,
// one listener made as another user.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "ListenerCheck.h"

namespace vantrel {
namespace {

using proto::PeerOwners;
using proto::SocketOwner;

TEST(ListenerCheck, OnlyAListenerOfTheScriptsUserOrRootIsTalkedTo) {
  const proto::Endpoint loopback = proto::endpointV4({127, 0, 0, 1}, 2134);
  const proto::Endpoint otherHost = proto::endpointV4({10, 1, 2, 3}, 2134);
  constexpr std::uint32_t kSelf = 3999999000;
  const struct {
    const char* name;
    PeerOwners owners;
    proto::Endpoint listener;
    std::uint32_t self;
    bool allowed;
    const char* why;  // a part of the reason
  } cases[] = {
      {"its own user's", {true, std::nullopt, SocketOwner{kSelf, 5}}, loopback, kSelf, true, ""},
      {"root's", {true, std::nullopt, SocketOwner{0, 5}}, loopback, kSelf, true, ""},
      {"another user's",
       {true, std::nullopt, SocketOwner{3999999001, 5}},
       loopback,
       kSelf,
       false,
       "the listener at 127.0.0.1:2134 belongs to uid 3999999001, neither to the script's user uid "
       "3999999000 nor to root"},
      {"accepted by another user",
       {true, SocketOwner{3999999001, 6}, SocketOwner{kSelf, 5}},
       loopback,
       kSelf,
       false,
       "belongs to uid 3999999001"},
      {"root's script and another user's listener",
       {true, std::nullopt, SocketOwner{3999999001, 5}},
       loopback,
       0,
       false,
       "not to root, the script's user"},
      {"nobody on loopback",
       {true, std::nullopt, std::nullopt},
       loopback,
       kSelf,
       false,
       "who listens at 127.0.0.1:2134 cannot be told"},
      {"no tables on loopback", {}, loopback, kSelf, false, "(/proc/net/tcp cannot be read)"},
      {"another host", {true, std::nullopt, std::nullopt}, otherHost, kSelf, true, ""},
      {"another host, no tables", {}, otherHost, kSelf, true, ""},
      {"this host's own address, another user",
       {true, std::nullopt, SocketOwner{3999999001, 5}},
       otherHost,
       kSelf,
       false,
       "belongs to uid 3999999001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ListenerVerdict verdict = judgeListener(c.owners, c.listener, c.self);
    EXPECT_EQ(verdict.allowed, c.allowed);
    EXPECT_NE(verdict.why.find(c.why), std::string::npos) << verdict.why;
  }
}

// A listener on 127.0.0.1 made as `uid`, and a connection to it.
struct Listener {
  explicit Listener(std::optional<uid_t> uid) {
    if (uid) ::setfsuid(*uid);
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (uid) ::setfsuid(::geteuid());
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(fd, 4), 0);
    EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length), 0);
    client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << std::strerror(errno);
  }
  ~Listener() {
    ::close(client);
    ::close(fd);
  }
  int fd = -1;
  int client = -1;
};

TEST(ListenerCheck, TheKernelTellsWhoListens) {
  EXPECT_TRUE(checkListener(Listener(std::nullopt).client).allowed);
  if (::geteuid() != 0) GTEST_SKIP() << "only root makes a listener as another user";
  const ListenerVerdict other = checkListener(Listener(65534).client);
  EXPECT_FALSE(other.allowed);
  EXPECT_NE(other.why.find("belongs to nobody (uid 65534)"), std::string::npos) << other.why;
}

}  // namespace
}  // namespace vantrel
