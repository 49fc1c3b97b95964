// What a fork of the debugged process does to the debug session. The
// parent keeps the session. The child leaves it at once: it closes its copy
// of the socket without sending anything (the parent's conversation goes on
// undisturbed), forgets the command watch's thread, which does not exist in
// the child, and runs undebugged to its own end; the child of a fork made
// inside an evaluation ends at once instead (Monitor::forkedInChild).
#pragma once

namespace vantrel {

class Monitor;
class SocketWatch;

// Installs the process's fork handlers (once; later calls change nothing).
// `leftInChild` runs in the child after the monitor has left the session:
// the adapter switches its hooks off there.
void installForkHandlers(Monitor& monitor, SocketWatch& watch, void (*leftInChild)());

}  // namespace vantrel
