#include "Ticker.h"

#include <chrono>
#include <csignal>
#include <pthread.h>

namespace vantrel {

namespace {
constexpr std::chrono::microseconds kInterval{1000};
}  // namespace

void Ticker::start() {
  if (thread_) return;
  {
    std::lock_guard<std::mutex> lock(sync_->mutex);
    sync_->quit = false;
    sync_->running = false;
  }
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  try {
    Sync* sync = sync_.get();
    thread_ = std::make_unique<std::thread>([this, sync] { loop(*sync); });
  } catch (...) {
    // Without a thread the flag is never raised: a run is then not polled.
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void Ticker::stop() {
  if (!thread_) return;
  {
    std::lock_guard<std::mutex> lock(sync_->mutex);
    sync_->quit = true;
  }
  sync_->wake.notify_one();
  thread_->join();
  thread_.reset();
}

void Ticker::setRunning(bool running) {
  {
    std::lock_guard<std::mutex> lock(sync_->mutex);
    if (sync_->running == running) return;
    sync_->running = running;
  }
  if (running) sync_->wake.notify_one();
}

void Ticker::beforeFork() { sync_->mutex.lock(); }

void Ticker::afterForkInParent() { sync_->mutex.unlock(); }

void Ticker::afterForkInChild() {
  // Left as they are, never destroyed: a small leak per fork.
  (void)sync_.release();
  (void)thread_.release();
  sync_ = std::make_unique<Sync>();
}

void Ticker::loop(Sync& sync) {
  std::unique_lock<std::mutex> lock(sync.mutex);
  while (!sync.quit) {
    if (!sync.running) {
      sync.wake.wait(lock, [&sync] { return sync.quit || sync.running; });
      continue;
    }
    sync.wake.wait_for(lock, kInterval, [&sync] { return sync.quit || !sync.running; });
    if (sync.running && !sync.quit && due_) {
      raise();
      if (void (*wake)() = wake_.load(std::memory_order_relaxed)) wake();
    }
  }
}

}  // namespace vantrel
