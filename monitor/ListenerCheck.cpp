#include "ListenerCheck.h"

#include <unistd.h>

namespace vantrel {

namespace {

bool trusted(std::uint32_t uid, std::uint32_t self) { return uid == self || uid == 0; }

std::string owner(std::uint32_t uid) {
  const std::string name = proto::userName(uid);
  return name.rfind("uid ", 0) == 0 ? name : name + " (uid " + std::to_string(uid) + ")";
}

}  // namespace

ListenerVerdict judgeListener(const proto::PeerOwners& owners, const proto::Endpoint& listener,
                              std::uint32_t self) {
  const std::string where = proto::endpointText(listener);
  const bool loopback = proto::isLoopback(listener);
  if (!owners.tablesRead || (!owners.socket && !owners.listener)) {
    // Not in this machine's tables: another host, as configured. On
    // loopback it can only be this machine, and nobody can say whose.
    if (!loopback) return {true, {}};
    return {false, "who listens at " + where + " cannot be told" +
                       (owners.tablesRead ? std::string() : std::string(" (/proc/net/tcp cannot be read)"))};
  }
  // The listening socket says who will accept; the accepted socket, once
  // there is one, who did.
  for (const std::optional<proto::SocketOwner>& o : {owners.listener, owners.socket}) {
    if (o && !trusted(o->uid, self)) {
      return {false, "the listener at " + where + " belongs to " + owner(o->uid) +
                         (self == 0 ? ", not to root, the script's user"
                                    : ", neither to the script's user " + owner(self) + " nor to root")};
    }
  }
  return {true, {}};
}

ListenerVerdict checkListener(int fd) {
  const std::optional<proto::Endpoint> listener = proto::socketEndpoint(fd, true);
  if (!listener) return {false, "the connection has no TCP/IP peer"};
  return judgeListener(proto::peerOwnersOf(fd), *listener, static_cast<std::uint32_t>(::geteuid()));
}

}  // namespace vantrel
