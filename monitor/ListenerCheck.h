// Who the monitor talks to. A monitor that holds no session token cannot
// ask its peer for a proof, and the first thing its peer may send is an
// evaluation the script's user runs. So before the monitor says a word it
// asks the kernel who listens (PeerSocket.h): on this machine only a
// listener of the script's own user, or of root, who may debug anyone's
// scripts anyway, gets the session. A listener on another host cannot be
// told apart this way and is the one the configuration names. A monitor
// with a token needs none of this: its peer proves the token, whoever it
// runs as (an IDE debugging the pages of a web server's user).
//
// Both protocols connect through here: call checkListener() on the
// connected socket before anything is sent on it.
#pragma once

#include <cstdint>
#include <string>

#include "PeerSocket.h"

namespace vantrel {

struct ListenerVerdict {
  bool allowed = false;
  std::string why;  // when refused: the log's reason
};

// The verdict on what the tables say (`owners`) about the listener at
// `listener` for a monitor running as `self`.
ListenerVerdict judgeListener(const proto::PeerOwners& owners, const proto::Endpoint& listener,
                              std::uint32_t self);

// The same for the connected socket `fd`, for this process's effective user.
ListenerVerdict checkListener(int fd);

}  // namespace vantrel
