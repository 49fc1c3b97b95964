// The IDE's end of the debug port for the test peer and the benchmark: a
// listening socket on 127.0.0.1 at the protocol's port, and the accept of
// the monitor's connection. Plain POSIX sockets, no test framework.
#pragma once

#include <string>

namespace kestrin::testing {

// Listens on 127.0.0.1:proto::kPort (address reuse on, closed on exec).
// While another program holds the port it tries again for up to `waitMs`.
// Returns the socket, or -1 with `error` saying why.
int listenOnDebugPort(int backlog, int waitMs, std::string& error);

// Waits up to `timeoutMs` for a connection on `listenFd` and accepts it,
// with TCP_NODELAY set; -1 when none came.
int acceptMonitor(int listenFd, int timeoutMs);

}  // namespace kestrin::testing
