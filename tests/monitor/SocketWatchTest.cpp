// The real command watch: its thread raises the flag and the interrupt when
// bytes arrive while the script runs, once until rearmed, and when an
// evaluation's time limit has passed.
#include "SocketWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "MonitorTestSupport.h"

namespace vantrel {
namespace {

using std::chrono::milliseconds;

std::atomic<int> g_interrupts{0};
void countInterrupt() { ++g_interrupts; }

// Waits up to five seconds for `done`.
template <typename Done>
bool eventually(Done done) {
  for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(milliseconds(1));
  return done();
}

class SocketWatchTest : public ::testing::Test {
 protected:
  SocketWatchTest() {
    g_interrupts = 0;
    watch.attach(&due);
    fd = peer.takeMonitorEnd();
    watch.start(fd, &countInterrupt);
  }
  ~SocketWatchTest() override {
    watch.stop();
    ::close(fd);
  }
  // Takes what the peer sent out of the socket, as the monitor's read would.
  void drain() {
    char buf[256];
    while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
  }

  test::PeerSocket peer;
  int fd = -1;
  std::atomic<bool> due{false};
  SocketWatch watch;
};

TEST_F(SocketWatchTest, BytesWhileRunningRaiseOnceUntilRearmed) {
  peer.send("GO\n");  // while stopped: the monitor reads it itself
  std::this_thread::sleep_for(milliseconds(20));
  EXPECT_EQ(g_interrupts, 0);
  drain();

  watch.setRunning(true);
  peer.send("STOP\n");
  ASSERT_TRUE(eventually([] { return g_interrupts == 1; }));
  EXPECT_TRUE(due);
  // Not read yet: no more raising meanwhile.
  std::this_thread::sleep_for(milliseconds(20));
  EXPECT_EQ(g_interrupts, 1);
  drain();
  due = false;
  watch.rearm();
  peer.send("SETB 1 2\n");
  ASSERT_TRUE(eventually([] { return g_interrupts == 2; }));
  EXPECT_TRUE(due);
}

TEST_F(SocketWatchTest, AnEvaluationsLimitRaisesTheInterrupt) {
  watch.beginEvaluation(milliseconds(30));
  EXPECT_FALSE(watch.evaluationExpired());
  ASSERT_TRUE(eventually([] { return g_interrupts == 1; }));
  EXPECT_TRUE(watch.evaluationExpired());
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(g_interrupts, 1);  // once
  watch.endEvaluation();
  EXPECT_FALSE(watch.evaluationExpired());
  // An evaluation that ends in time raises nothing.
  watch.beginEvaluation(milliseconds(100000));
  watch.endEvaluation();
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(g_interrupts, 1);
}

// A stop after a run: the thread may still wait on the socket without a
// time limit when an evaluation begins; its limit is kept all the same.
TEST_F(SocketWatchTest, AnEvaluationAfterARunStillTimesOut) {
  watch.setRunning(true);
  std::this_thread::sleep_for(milliseconds(20));  // polling the socket now
  watch.setRunning(false);
  watch.beginEvaluation(milliseconds(30));
  ASSERT_TRUE(eventually([] { return g_interrupts == 1; }));
  EXPECT_TRUE(watch.evaluationExpired());
  watch.endEvaluation();
}

TEST_F(SocketWatchTest, AClosedConnectionRaisesOnce) {
  watch.setRunning(true);
  peer.closeIde();
  ASSERT_TRUE(eventually([] { return g_interrupts == 1; }));
  std::this_thread::sleep_for(milliseconds(20));
  EXPECT_EQ(g_interrupts, 1);  // no spinning on the closed socket
}

}  // namespace
}  // namespace vantrel
