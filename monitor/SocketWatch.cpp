#include "SocketWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>

namespace vantrel {

namespace {

// While evaluations are timed, the one under way is looked at this often.
constexpr int kDeadlineCheckMs = 20;

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void closeIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

void SocketWatch::start(int fd, void (*interrupt)()) {
  if (thread_) return;
  interrupt_ = interrupt;
  running_ = false;
  timingRun_ = false;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    // Without a watch, commands are read only at breakpoints and stops.
    log_.write(LogLevel::Error, {"no command watch: the wake pipe failed (", std::strerror(errno),
                                 "); commands sent while the script runs wait for its next stop"});
    return;
  }
  {
    std::lock_guard<std::mutex> lock(sync_->mutex);
    sync_->quit = false;
    sync_->running = false;
    sync_->timing = false;
    sync_->armed = true;
    sync_->wakeRead = pipeFds[0];
    sync_->wakeWrite = pipeFds[1];
  }
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  try {
    Sync* sync = sync_.get();
    thread_ = std::make_unique<std::thread>([this, sync, fd] { loop(*sync, fd); });
  } catch (const std::exception& e) {
    log_.write(LogLevel::Error, {"no command watch: its thread did not start (", e.what(),
                                 "); commands sent while the script runs wait for its next stop"});
    closeIfOpen(sync_->wakeRead);
    closeIfOpen(sync_->wakeWrite);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void SocketWatch::stop() {
  if (!thread_) return;
  {
    std::lock_guard<std::mutex> lock(sync_->mutex);
    sync_->quit = true;
    const char byte = 0;
    (void)!::write(sync_->wakeWrite, &byte, 1);
  }
  sync_->wake.notify_one();
  thread_->join();
  thread_.reset();
  closeIfOpen(sync_->wakeRead);
  closeIfOpen(sync_->wakeWrite);
  running_ = false;
  timingRun_ = false;
}

void SocketWatch::setRunning(bool running) {
  if (running_ == running) return;
  running_ = running;
  timingRun_ = false;
  {
    std::lock_guard<std::mutex> lock(sync_->mutex);
    sync_->running = running;
    // No evaluation runs across a change of run: the next one asks for timing.
    sync_->timing = false;
    if (running) sync_->armed = true;
  }
  if (running) sync_->wake.notify_one();
}

void SocketWatch::rearm() {
  {
    std::lock_guard<std::mutex> lock(sync_->mutex);
    if (sync_->armed) return;
    sync_->armed = true;
  }
  sync_->wake.notify_one();
}

void SocketWatch::beginEvaluation(std::chrono::milliseconds limit) {
  limitNs_.store(std::chrono::duration_cast<std::chrono::nanoseconds>(limit).count(),
                 std::memory_order_relaxed);
  // Odd: under way. Only this thread writes the count.
  evaluations_.store(evaluations_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  if (timingRun_) return;
  startTiming();
  timingRun_ = running_;
}

void SocketWatch::startTiming() {
  {
    std::lock_guard<std::mutex> lock(sync_->mutex);
    sync_->timing = true;
    sync_->armed = true;
    // The thread may wait in a poll of the socket without a time limit (it
    // entered it while the script ran): the pipe breaks that wait, so the
    // evaluation is looked at from now on.
    if (sync_->wakeWrite >= 0) {
      const char byte = 0;
      (void)!::write(sync_->wakeWrite, &byte, 1);
    }
  }
  sync_->wake.notify_one();
}

void SocketWatch::endEvaluation() {
  evaluations_.store(evaluations_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  // While the script runs the thread goes on timing: the next evaluation of
  // the run needs no wake.
  if (timingRun_) return;
  std::lock_guard<std::mutex> lock(sync_->mutex);
  sync_->timing = false;
}

bool SocketWatch::evaluationExpired() const {
  const std::uint64_t evaluation = evaluations_.load(std::memory_order_acquire);
  return (evaluation & 1) && expired_.load(std::memory_order_acquire) == evaluation;
}

void SocketWatch::checkExpiry(Seen& seen) {
  const std::uint64_t evaluation = evaluations_.load(std::memory_order_acquire);
  if (!(evaluation & 1)) return;
  const std::int64_t now = nowNs();
  if (evaluation != seen.evaluation) {
    seen = {evaluation, now};
    return;
  }
  if (now - seen.sinceNs < limitNs_.load(std::memory_order_relaxed)) return;
  if (expired_.load(std::memory_order_relaxed) == evaluation) return;  // raised once
  expired_.store(evaluation, std::memory_order_release);
  fire();
}

void SocketWatch::fire() {
  if (due_) raise();
  if (interrupt_) interrupt_();
}

void SocketWatch::beforeFork() { sync_->mutex.lock(); }

void SocketWatch::afterForkInParent() { sync_->mutex.unlock(); }

void SocketWatch::afterForkInChild() {
  // The parent's thread uses the pipe: the child closes only its copies.
  closeIfOpen(sync_->wakeRead);
  closeIfOpen(sync_->wakeWrite);
  // Left as they are, never destroyed: a small leak per fork.
  (void)sync_.release();
  (void)thread_.release();
  sync_ = std::make_unique<Sync>();
  running_ = false;
  timingRun_ = false;
}

void SocketWatch::loop(Sync& sync, int fd) {
  Seen seen;
  std::unique_lock<std::mutex> lock(sync.mutex);
  while (!sync.quit) {
    if (!sync.running && !sync.timing) {
      sync.wake.wait(lock);
      continue;
    }
    // At once when woken for an evaluation, then at every look.
    if (sync.timing) checkExpiry(seen);
    const int timeout = sync.timing ? kDeadlineCheckMs : -1;
    if (!sync.armed) {
      if (timeout < 0) {
        sync.wake.wait(lock);
      } else {
        sync.wake.wait_for(lock, std::chrono::milliseconds(timeout));
      }
    } else {
      lock.unlock();
      pollfd p[2] = {{fd, POLLIN, 0}, {sync.wakeRead, POLLIN, 0}};
      int rc;
      do {
        rc = ::poll(p, 2, timeout);
      } while (rc < 0 && errno == EINTR);
      lock.lock();
      if (rc < 0) {
        log_.write(LogLevel::Error,
                   {"the command watch ended: its poll failed (", std::strerror(errno), ")"});
        break;  // runs are then not interrupted
      }
      if (p[1].revents) {
        char drain[16];
        while (::read(sync.wakeRead, drain, sizeof drain) > 0) {
        }
      }
      // Bytes, a closed or a failed socket: the monitor reads and sees.
      if (p[0].revents && sync.armed && (sync.running || sync.timing)) {
        sync.armed = false;
        fire();
      }
    }
  }
}

}  // namespace vantrel
