// The real command watch: its thread raises the flag and the interrupt when
// bytes arrive while the script runs, once until rearmed, and when an
// evaluation's time limit has passed.
#include "SocketWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "MonitorTestSupport.h"

namespace vantrel {
namespace {

using std::chrono::milliseconds;

std::atomic<int> g_interrupts{0};
std::mutex g_interruptMutex;
std::condition_variable g_interrupted;
void countInterrupt() {
  {
    std::lock_guard<std::mutex> lock(g_interruptMutex);
    ++g_interrupts;
  }
  g_interrupted.notify_all();
}

// Waits for the interrupt count to reach `count` (the watch's event); false
// when ten seconds pass first.
bool interruptsReach(int count) {
  std::unique_lock<std::mutex> lock(g_interruptMutex);
  return g_interrupted.wait_for(lock, std::chrono::seconds(10), [count] { return g_interrupts >= count; });
}

// The write system calls this thread has made so far (the kernel's count).
long writeCalls() {
  std::ifstream io("/proc/thread-self/io");
  std::string key;
  long value = 0;
  while (io >> key >> value) {
    if (key == "syscw:") return value;
  }
  return -1;
}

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

// A breakpoint's condition tested at every pass of a running loop: only the
// first evaluation of the run wakes the thread, the rest make no system call.
TEST_F(SocketWatchTest, EvaluationsWhileRunningMakeNoSystemCall) {
  watch.setRunning(true);
  watch.beginEvaluation(milliseconds(5000));
  watch.endEvaluation();
  const long before = writeCalls();
  ASSERT_GE(before, 0) << "no /proc/thread-self/io";
  for (int i = 0; i < 10000; ++i) {
    watch.beginEvaluation(milliseconds(5000));
    EXPECT_FALSE(watch.evaluationExpired());
    watch.endEvaluation();
  }
  // None per evaluation: 10,000 of them write nothing of their own (a
  // sanitizer's runtime may write a few times on its own meanwhile).
  EXPECT_LT(writeCalls() - before, 10);
  EXPECT_EQ(g_interrupts, 0);
}

// The thread goes on timing the run's evaluations without being told of
// each: one past its limit still gets the interrupt, once.
TEST_F(SocketWatchTest, AnEvaluationPastItsLimitInARunOfThemGetsTheInterrupt) {
  watch.setRunning(true);
  for (int i = 0; i < 100; ++i) {
    watch.beginEvaluation(milliseconds(5000));
    watch.endEvaluation();
  }
  watch.beginEvaluation(milliseconds(30));
  ASSERT_TRUE(interruptsReach(1));
  EXPECT_TRUE(watch.evaluationExpired());
  EXPECT_TRUE(due);
  watch.endEvaluation();
  EXPECT_FALSE(watch.evaluationExpired());
  // The next evaluation starts with its own limit.
  watch.beginEvaluation(milliseconds(5000));
  EXPECT_FALSE(watch.evaluationExpired());
  watch.endEvaluation();
  // A stop and another run: the first evaluation wakes the thread again.
  watch.setRunning(false);
  watch.setRunning(true);
  watch.beginEvaluation(milliseconds(30));
  ASSERT_TRUE(interruptsReach(2));
  EXPECT_TRUE(watch.evaluationExpired());
  watch.endEvaluation();
  EXPECT_EQ(g_interrupts, 2);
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
