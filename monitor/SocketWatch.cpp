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

// While an evaluation runs, its deadline is looked at this often at least.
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
    sync_->evaluating = false;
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
  deadline_.store(0, std::memory_order_relaxed);
}

void SocketWatch::setRunning(bool running) {
  {
    std::lock_guard<std::mutex> lock(sync_->mutex);
    if (sync_->running == running) return;
    sync_->running = running;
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
  deadline_.store(nowNs() + std::chrono::duration_cast<std::chrono::nanoseconds>(limit).count(),
                  std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> lock(sync_->mutex);
    sync_->evaluating = true;
    sync_->expiryRaised = false;
    sync_->armed = true;
    // The thread may wait in a poll of the socket without a time limit (it
    // entered it while the script ran): the pipe breaks that wait, so the
    // deadline is looked at from now on.
    if (sync_->wakeWrite >= 0) {
      const char byte = 0;
      (void)!::write(sync_->wakeWrite, &byte, 1);
    }
  }
  sync_->wake.notify_one();
}

void SocketWatch::endEvaluation() {
  deadline_.store(0, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(sync_->mutex);
  sync_->evaluating = false;
}

bool SocketWatch::evaluationExpired() const {
  const std::int64_t deadline = deadline_.load(std::memory_order_relaxed);
  return deadline != 0 && nowNs() >= deadline;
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
  deadline_.store(0, std::memory_order_relaxed);
}

void SocketWatch::loop(Sync& sync, int fd) {
  std::unique_lock<std::mutex> lock(sync.mutex);
  while (!sync.quit) {
    if (!sync.running && !sync.evaluating) {
      sync.wake.wait(lock);
      continue;
    }
    const int timeout = sync.evaluating ? kDeadlineCheckMs : -1;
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
      if (p[0].revents && sync.armed && (sync.running || sync.evaluating)) {
        sync.armed = false;
        fire();
      }
    }
    if (sync.evaluating && !sync.expiryRaised && evaluationExpired()) {
      sync.expiryRaised = true;
      fire();
    }
  }
}

}  // namespace vantrel
