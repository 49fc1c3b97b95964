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

// The debugged process's monitor: static, as in the extension (the child's
// exit destroys it), and one per process, as the fork handlers are.
struct Debuggee {
  TableEngine engine;
  SocketWatch watch;
  Monitor monitor{engine, watch};
  LineFrontEnd protocol{monitor};
};
Debuggee& debuggee() {
  static Debuggee d;
  installForkHandlers(d.monitor, d.watch, &leftInChild);
  return d;
}

TEST(ForkHandlers, ChildLeavesTheSessionAndEndsWhileTheParentGoesOn) {
  auto& [engine, watch, monitor, protocol] = debuggee();
  PeerSocket peer;
  protocol.reset(peer.takeMonitorEnd());
  watch.start(protocol.connection().fd(), nullptr);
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

// An evaluation whose code forks: what becomes of the child.
struct ForkInEvaluationCase {
  const char* name;
  bool statements;  // execute() rather than evaluate()
  bool childExecs;  // the child runs another program (proc_open)
  int childStatus;
};

class ForkInEvaluation : public ::testing::TestWithParam<ForkInEvaluationCase> {};

TEST_P(ForkInEvaluation, TheChildEndsAtOnceUnlessItRunsAnotherProgram) {
  auto& [engine, watch, monitor, protocol] = debuggee();
  PeerSocket peer;
  protocol.reset(peer.takeMonitorEnd());
  watch.start(protocol.connection().fd(), nullptr);
  monitor.moveTo(StepStatus::Stopped);
  pid_t child = -1;
  engine.whileEvaluating = [&, execs = GetParam().childExecs] {
    child = ::fork();
    if (child == 0 && execs) ::execl("/bin/sh", "sh", "-c", "exit 5", static_cast<char*>(nullptr));
  };
  EXPECT_FALSE(monitor.evaluating());
  if (GetParam().statements)
    monitor.execute("pcntl_fork();");
  else
    monitor.evaluate("pcntl_fork()");
  // Only the parent comes back here: a child that did would run the rest
  // of the script (here: end with 42).
  if (child == 0) ::_exit(42);
  engine.whileEvaluating = nullptr;
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), GetParam().childStatus);
  EXPECT_FALSE(monitor.evaluating());
  EXPECT_TRUE(monitor.connected());  // the parent's session goes on
  protocol.connection().sendLine("from the parent");
  protocol.connection().flush();
  EXPECT_EQ(peer.lines(), Lines({"from the parent"}));  // the child said nothing
  monitor.close();
  watch.stop();
}

INSTANTIATE_TEST_SUITE_P(Table, ForkInEvaluation,
                         ::testing::Values(ForkInEvaluationCase{"AnExpression", false, false, 0},
                                           ForkInEvaluationCase{"Statements", true, false, 0},
                                           ForkInEvaluationCase{"AChildThatRunsAProgram", false, true, 5}),
                         [](const ::testing::TestParamInfo<ForkInEvaluationCase>& param) {
                           return param.param.name;
                         });

}  // namespace
}  // namespace vantrel
