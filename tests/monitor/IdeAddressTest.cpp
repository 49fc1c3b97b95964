// Where the IDE is: host fields as the configuration writes them, the
// connect-back rule, the connect's time limit, and the bounded connect
// against real sockets on loopback (a port nobody listens on, a listener
// whose queue is full and never accepts, names with several addresses).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "IdeAddress.h"

namespace vantrel {
namespace {

struct AddressCase {
  const char* text;
  std::optional<IdeAddress> expected;
};

class ParseIdeAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ParseIdeAddress, GivesHostAndPort) {
  const AddressCase& c = GetParam();
  EXPECT_EQ(parseIdeAddress(c.text, 2134), c.expected) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ParseIdeAddress,
    ::testing::Values(AddressCase{"127.0.0.1", IdeAddress{"127.0.0.1", 2134, false}},
                      AddressCase{"127.0.0.1:9100", IdeAddress{"127.0.0.1", 9100, false}},
                      AddressCase{"ide.example.test", IdeAddress{"ide.example.test", 2134, false}},
                      AddressCase{"ide.example.test:65535", IdeAddress{"ide.example.test", 65535, false}},
                      AddressCase{"::1", IdeAddress{"::1", 2134, false}},
                      AddressCase{"fd00::7", IdeAddress{"fd00::7", 2134, false}},
                      AddressCase{"[::1]", IdeAddress{"::1", 2134, false}},
                      AddressCase{"[fd00::7]:9100", IdeAddress{"fd00::7", 9100, false}},
                      AddressCase{"@client", IdeAddress{"", 2134, true}},
                      AddressCase{"@client:9100", IdeAddress{"", 9100, true}}, AddressCase{"", std::nullopt},
                      AddressCase{":9100", std::nullopt}, AddressCase{"host:", std::nullopt},
                      AddressCase{"host:0", std::nullopt}, AddressCase{"host:65536", std::nullopt},
                      AddressCase{"host:12ab", std::nullopt}, AddressCase{"host:-1", std::nullopt},
                      AddressCase{"[::1", std::nullopt}, AddressCase{"[::1]9100", std::nullopt},
                      AddressCase{"[]:9100", std::nullopt}));

TEST(IdeAddress, DescribesAsWritten) {
  EXPECT_EQ(describe({"127.0.0.1", 2134, false}), "127.0.0.1:2134");
  EXPECT_EQ(describe({"fd00::7", 9100, false}), "[fd00::7]:9100");
  EXPECT_EQ(describe({"", 2134, true}), "@client:2134");
}

EnvLookup lookupIn(std::map<std::string, std::string> table) {
  return [table = std::move(table)](const char* name) -> std::optional<std::string> {
    auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return it->second;
  };
}

struct ClientCase {
  const char* name;
  std::map<std::string, std::string> request;
  std::string header;  // the php.ini's header name, empty: none
  std::optional<std::string> expected;
};

class RequestClient : public ::testing::TestWithParam<ClientCase> {};

TEST_P(RequestClient, FollowsTheConnectBackRule) {
  const ClientCase& c = GetParam();
  EXPECT_EQ(requestClient(lookupIn(c.request), {headerVariable(c.header)}), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Rule, RequestClient,
    ::testing::Values(
        ClientCase{"remote address", {{"REMOTE_ADDR", "192.0.2.10"}}, "", "192.0.2.10"},
        ClientCase{"IPv6 remote address", {{"REMOTE_ADDR", "2001:db8::10"}}, "", "2001:db8::10"},
        ClientCase{"header ignored unless named",
                   {{"REMOTE_ADDR", "192.0.2.10"}, {"HTTP_X_FORWARDED_FOR", "198.51.100.4"}},
                   "",
                   "192.0.2.10"},
        ClientCase{"named header first",
                   {{"REMOTE_ADDR", "192.0.2.10"}, {"HTTP_X_FORWARDED_FOR", "198.51.100.4, 192.0.2.1"}},
                   "X-Forwarded-For",
                   "198.51.100.4"},
        ClientCase{"header that is no address",
                   {{"REMOTE_ADDR", "192.0.2.10"}, {"HTTP_X_FORWARDED_FOR", "evil.example; rm"}},
                   "x-forwarded-for",
                   "192.0.2.10"},
        ClientCase{"named header missing", {{"REMOTE_ADDR", "192.0.2.10"}}, "X-Real-IP", "192.0.2.10"},
        ClientCase{"no address at all", {{"REMOTE_ADDR", "unknown"}}, "", std::nullopt},
        ClientCase{"nothing", {}, "X-Forwarded-For", std::nullopt}),
    [](const auto& param) {
      std::string n = param.param.name;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(IdeAddress, HeaderVariableIsTheServerName) {
  EXPECT_EQ(headerVariable("X-Forwarded-For"), "HTTP_X_FORWARDED_FOR");
  EXPECT_EQ(headerVariable(" x-real-ip "), "HTTP_X_REAL_IP");
  EXPECT_EQ(headerVariable(""), "");
}

TEST(IdeAddress, ConnectTimeoutFromTheIni) {
  using std::chrono::milliseconds;
  EXPECT_EQ(connectTimeout(std::nullopt), kDefaultConnectTimeout);
  EXPECT_EQ(connectTimeout("50"), milliseconds(50));
  EXPECT_EQ(connectTimeout(" 750 "), milliseconds(750));
  EXPECT_EQ(connectTimeout("600000"), kLongestConnectTimeout);
  for (const char* bad : {"", "0", "-5", "0.5", "fast", "10ms"})
    EXPECT_EQ(connectTimeout(bad), kDefaultConnectTimeout) << bad;
}

// A TCP listener on loopback (IPv4 or IPv6) on a port of the system's choice.
class Listener {
 public:
  Listener(int family, int backlog) {
    fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage addr{};
    socklen_t len = 0;
    if (family == AF_INET6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
      a->sin6_family = AF_INET6;
      a->sin6_addr = in6addr_loopback;
      len = sizeof *a;
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&addr);
      a->sin_family = AF_INET;
      a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      len = sizeof *a;
    }
    ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
          ::listen(fd_, backlog) == 0 && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                                     : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
  }
  ~Listener() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return ok_; }
  unsigned short port() const { return port_; }
  // True when a connection is waiting to be accepted (then it is taken).
  bool accepted() {
    const int c = ::accept(fd_, nullptr, nullptr);
    if (c < 0) return false;
    ::close(c);
    return true;
  }
  void close() {
    ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool ok_ = false;
  unsigned short port_ = 0;
};

TEST(ConnectWithin, ReachesAListenerByAddressAndByName) {
  struct Case {
    int family;
    const char* host;
  };
  for (const Case& c : {Case{AF_INET, "127.0.0.1"}, Case{AF_INET, "localhost"}, Case{AF_INET6, "::1"}}) {
    Listener l(c.family, 4);
    if (!l.ok() && c.family == AF_INET6) {
      GTEST_SKIP() << "no IPv6 loopback here";
    }
    ASSERT_TRUE(l.ok());
    std::string error;
    const int fd = connectWithin(c.host, l.port(), std::chrono::milliseconds(2000), error);
    ASSERT_GE(fd, 0) << c.host << ": " << error;
    EXPECT_TRUE(l.accepted()) << c.host;
    ::close(fd);
  }
}

TEST(ConnectWithin, FailsWithTheReason) {
  Listener closed(AF_INET, 1);
  ASSERT_TRUE(closed.ok());
  const unsigned short port = closed.port();
  closed.close();  // nobody listens there now
  std::string error;
  EXPECT_EQ(connectWithin("127.0.0.1", port, std::chrono::milliseconds(2000), error), -1);
  EXPECT_EQ(error, std::strerror(ECONNREFUSED));
  EXPECT_EQ(connectWithin("no-such-host.invalid", port, std::chrono::milliseconds(2000), error), -1);
  EXPECT_FALSE(error.empty());
}

TEST(ConnectWithin, GivesUpOnAListenerThatNeverAccepts) {
  // A queue of one that is full: the kernel drops every further connect's
  // SYN, and without a limit the connect would wait about two minutes.
  Listener full(AF_INET, 0);
  ASSERT_TRUE(full.ok());
  std::string error;
  const int first = connectWithin("127.0.0.1", full.port(), std::chrono::milliseconds(5000), error);
  ASSERT_GE(first, 0) << error;
  const int second = connectWithin("127.0.0.1", full.port(), std::chrono::milliseconds(100), error);
  EXPECT_EQ(second, -1);
  EXPECT_EQ(error, std::strerror(ETIMEDOUT));
  ::close(first);
}

}  // namespace
}  // namespace vantrel
