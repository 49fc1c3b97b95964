// A fork of a debugged process: the child leaves the session without a
// word and ends normally; the parent's session goes on.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "ForkHandlers.h"
#include "LineFrontEnd.h"
#include "MonitorTestSupport.h"
#include "SocketWatch.h"

namespace vantrel {
namespace {

using test::PeerSocket;
using test::TableEngine;
using Lines = std::vector<std::string>;

bool g_leftInChild = false;
void leftInChild() { g_leftInChild = true; }

// Waits up to five seconds for the child; -1 (and the child killed) after that.
int waitFor(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

TEST(ForkHandlers, ChildLeavesTheSessionAndEndsWhileTheParentGoesOn) {
  // Static, as in the extension: the child's exit destroys them.
  static TableEngine engine;
  static SocketWatch watch;
  static Monitor monitor(engine, watch);
  static LineFrontEnd protocol(monitor);
  PeerSocket peer;
  protocol.reset(peer.takeMonitorEnd());
  watch.start(protocol.connection().fd(), nullptr);
  installForkHandlers(monitor, watch, &leftInChild);
  protocol.connection().sendLine("queued");
  monitor.moveTo(StepStatus::Stopped);
  peer.send("GO\n");
  ASSERT_EQ(protocol.commandLoop(), Outcome::Continue);  // running: the watch thread waits on the socket
  std::this_thread::sleep_for(std::chrono::milliseconds(20));

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child: no session, nothing sent, hooks off, a normal exit.
    int code = 0;
    if (monitor.connected() || !protocol.connection().left()) code |= 1;
    if (!g_leftInChild) code |= 2;
    protocol.connection().sendLine("from the child");
    protocol.connection().flush();
    monitor.moveTo(StepStatus::Stopped);
    if (protocol.commandLoop() != Outcome::Continue) code |= 4;
    watch.setRunning(true);
    std::exit(code);  // runs the static destructors, the watch's among them
  }
  EXPECT_EQ(waitFor(pid), 0);
  EXPECT_FALSE(g_leftInChild);
  EXPECT_TRUE(monitor.connected());
  protocol.connection().sendLine("from the parent");
  protocol.connection().flush();
  EXPECT_EQ(peer.lines(), Lines({"queued", "from the parent"}));
  monitor.close();
  watch.stop();
}

}  // namespace
}  // namespace vantrel
