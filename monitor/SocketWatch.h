// The command watch of a real session: a helper thread that waits for bytes
// from the IDE while the script runs or an evaluation runs, and then raises
// the monitor's flag and the engine's interrupt, once, until the monitor
// has read them (rearm). It also raises the interrupt when an evaluation's
// time limit has passed. It reads nothing from the socket and touches no
// monitor state: the monitor reads on the request thread, in the interrupt
// or at the next statement it is called for.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "CommandWatch.h"
#include "Log.h"

namespace vantrel {

class SocketWatch final : public CommandWatch {
 public:
  // `log` hears of the failures that leave a session without its watch.
  explicit SocketWatch(const Log& log = Log::none()) : log_(log) {}
  ~SocketWatch() override { stop(); }
  SocketWatch(const SocketWatch&) = delete;
  SocketWatch& operator=(const SocketWatch&) = delete;

  // Starts the thread over the connected socket `fd` (idle until the script
  // runs); `interrupt` raises the engine's interrupt and may be called from
  // the thread. All signals are blocked in it, so they keep reaching the
  // script's thread.
  void start(int fd, void (*interrupt)());
  // Ends and joins the thread.
  void stop();

  void setRunning(bool running) override;
  void rearm() override;
  void interruptNow() override { fire(); }
  void beginEvaluation(std::chrono::milliseconds limit) override;
  void endEvaluation() override;
  bool evaluationExpired() const override;

  // Around a fork of the process (see ForkHandlers.h). Before it the lock is
  // taken, so that the child's copy of the state is consistent; after it
  // the parent lets go. The child has no such thread: it forgets the
  // thread, the lock and the condition without destroying them (destroying
  // a condition that the parent's thread waited on blocks for good), closes
  // its copies of the wake pipe and is an idle watch that stop() leaves at
  // once.
  void beforeFork();
  void afterForkInParent();
  void afterForkInChild();

 private:
  struct Sync {
    std::mutex mutex;
    std::condition_variable wake;
    bool running = false;
    bool evaluating = false;
    bool armed = true;  // bytes that arrive raise the flag
    bool expiryRaised = false;
    bool quit = false;
    int wakeRead = -1;  // the pipe that breaks the thread's wait on the socket
    int wakeWrite = -1;
  };
  void loop(Sync& sync, int fd);
  void fire();

  const Log& log_;
  std::unique_ptr<Sync> sync_ = std::make_unique<Sync>();
  std::unique_ptr<std::thread> thread_;
  void (*interrupt_)() = nullptr;
  // Steady-clock nanoseconds at which the evaluation under way times out; 0: none.
  std::atomic<std::int64_t> deadline_{0};
};

}  // namespace vantrel
