// The poll pacer of a real run: a helper thread that raises the flag about
// once a millisecond while the script runs, and then calls the wake
// function (the engine's interrupt, for a run whose statements do not reach
// the hook). It touches nothing but its own members and what the wake
// function touches; all monitor state stays on the request thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "Monitor.h"

namespace vantrel {

class Ticker final : public PollPacer {
 public:
  Ticker() = default;
  ~Ticker() override { stop(); }
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

  // Starts the thread (idle until setRunning(true)); all signals are blocked
  // in it, so they keep reaching the script's thread.
  void start();
  // Ends and joins the thread.
  void stop();
  void setRunning(bool running) override;
  // Called on the helper thread after each raise; null for none.
  void setWake(void (*wake)()) { wake_.store(wake, std::memory_order_relaxed); }

  // Around a fork of the process (see ForkHandlers.h). Before it the lock is
  // taken, so that the child's copy of the state is consistent; after it
  // the parent lets go. The child has no such thread: it forgets the
  // thread, the lock and the condition without destroying them (destroying
  // a condition that the parent's thread waited on blocks for good) and is
  // an idle pacer that stop() leaves at once.
  void beforeFork();
  void afterForkInParent();
  void afterForkInChild();

 private:
  struct Sync {
    std::mutex mutex;
    std::condition_variable wake;
    bool running = false;
    bool quit = false;
  };
  void loop(Sync& sync);

  std::atomic<void (*)()> wake_{nullptr};
  std::unique_ptr<Sync> sync_ = std::make_unique<Sync>();
  std::unique_ptr<std::thread> thread_;
};

}  // namespace vantrel
