// A fork of a debugged process: the child leaves the session without a
// word and ends normally; the parent's session goes on.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "ForkHandlers.h"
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
  PeerSocket peer;
  monitor.reset(peer.takeMonitorEnd());
  watch.start(monitor.connection().fd(), nullptr);
  installForkHandlers(monitor, watch, &leftInChild);
  monitor.connection().sendLine("queued");
  monitor.setMode(StepMode::Stopped);
  peer.send("GO\n");
  ASSERT_EQ(monitor.commandLoop(), Outcome::Continue);  // running: the watch thread waits on the socket
  std::this_thread::sleep_for(std::chrono::milliseconds(20));

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child: no session, nothing sent, hooks off, a normal exit.
    int code = 0;
    if (monitor.connected() || !monitor.connection().left()) code |= 1;
    if (!g_leftInChild) code |= 2;
    monitor.connection().sendLine("from the child");
    monitor.connection().flush();
    monitor.setMode(StepMode::Stopped);
    if (monitor.commandLoop() != Outcome::Continue) code |= 4;
    watch.setRunning(true);
    std::exit(code);  // runs the static destructors, the watch's among them
  }
  EXPECT_EQ(waitFor(pid), 0);
  EXPECT_FALSE(g_leftInChild);
  EXPECT_TRUE(monitor.connected());
  monitor.connection().sendLine("from the parent");
  monitor.connection().flush();
  EXPECT_EQ(peer.lines(), Lines({"queued", "from the parent"}));
  monitor.close();
  watch.stop();
}

}  // namespace
}  // namespace vantrel
