#include "Ticker.h"

#include <chrono>
#include <csignal>
#include <pthread.h>

namespace vantrel {

namespace {
constexpr std::chrono::microseconds kInterval{1000};
}  // namespace

void Ticker::start() {
  if (thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = false;
    running_ = false;
  }
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  try {
    thread_ = std::thread([this] { loop(); });
  } catch (...) {
    // Without a thread the flag is never raised: a run is then not polled.
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void Ticker::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void Ticker::setRunning(bool running) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_ == running) return;
    running_ = running;
  }
  if (running) wake_.notify_one();
}

void Ticker::loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    if (!running_) {
      wake_.wait(lock, [this] { return quit_ || running_; });
      continue;
    }
    wake_.wait_for(lock, kInterval, [this] { return quit_ || !running_; });
    if (running_ && !quit_) due.store(true, std::memory_order_relaxed);
  }
}

}  // namespace vantrel
