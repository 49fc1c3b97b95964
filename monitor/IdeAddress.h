// Where the monitor finds its IDE, and the connect to it, for every
// protocol the monitor speaks:
// - an address as the configuration writes it: a host name, an IPv4 or
//   IPv6 address (bare or between brackets), each with an optional
//   ":port", or kConnectBack, the address the request came from;
// - the connect-back rule: the request's REMOTE_ADDR, or, only where the
//   user names one, the first address of a header such as X-Forwarded-For
//   (a client may write any header, so none is read unless asked for);
// - the bounded connect: the name resolved and every address it gives
//   tried in turn, all within one time limit, so a host that drops the
//   connect, a listener whose queue is full or a name server that does not
//   answer costs the request that long at most and no more.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Config.h"

namespace vantrel {

// The host text that stands for the address the request came from.
inline constexpr std::string_view kConnectBack = "@client";
// The ini key of the connect's time limit, in milliseconds, shared by both
// protocols (DBGp knows it under Xdebug's name as well).
inline constexpr const char* kConnectTimeoutKey = "vantrel.connect_timeout_ms";
inline constexpr std::chrono::milliseconds kDefaultConnectTimeout{200};
// A limit above this is taken as this: a request never waits longer.
inline constexpr std::chrono::milliseconds kLongestConnectTimeout{10000};
// The ini key naming the header whose first address connect-back uses
// before REMOTE_ADDR ("X-Forwarded-For"); unset: REMOTE_ADDR only.
inline constexpr const char* kConnectBackHeaderKey = "vantrel.connect_back_header";
// The ini key of the IDE's address for runs from the command line
// ("host", "host:port"); unset: 127.0.0.1 and the protocol's port.
inline constexpr const char* kIdeAddressKey = "vantrel.ide_address";

struct IdeAddress {
  std::string host;  // a name or an address, without brackets; empty with connectBack
  unsigned short port = 0;
  bool connectBack = false;  // the request's own address
  bool operator==(const IdeAddress&) const = default;
};

// The address a host field names, `defaultPort` when it gives none; nullopt
// for an empty host, a port that is no number from 1 to 65535, or an
// unclosed bracket. "::1" (several colons, no brackets) is an IPv6 address
// without a port.
std::optional<IdeAddress> parseIdeAddress(std::string_view text, unsigned short defaultPort);

// "host:port", "[v6]:port" or "@client:port", for messages and the log.
std::string describe(const IdeAddress& address);

// The request's variable that holds a header ("X-Forwarded-For" gives
// HTTP_X_FORWARDED_FOR); an empty name stays empty.
std::string headerVariable(std::string_view header);

// The address the request came from: the first item of each named header
// variable in turn (a comma-separated list, as proxies append) that is an
// IPv4 or IPv6 address, then REMOTE_ADDR; nullopt when none is one.
std::optional<std::string> requestClient(const EnvLookup& request,
                                         const std::vector<std::string>& headerVariables);

// The connect's time limit that the ini value gives: a whole number of
// milliseconds from 1 up (above kLongestConnectTimeout it is that);
// `fallback` for anything else.
std::chrono::milliseconds connectTimeout(const std::optional<std::string>& value,
                                         std::chrono::milliseconds fallback = kDefaultConnectTimeout);

// A TCP connection to host:port within `limit`, the name's resolution
// included; the socket (blocking, close-on-exec, TCP_NODELAY) or -1 with
// the reason in `error`.
int connectWithin(const std::string& host, unsigned short port, std::chrono::milliseconds limit,
                  std::string& error);

}  // namespace vantrel
