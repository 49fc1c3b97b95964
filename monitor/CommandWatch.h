// How the monitor learns of commands while the script runs, without a check
// at every statement: a watch over the connection raises the monitor's flag
// (and, in the real engine, the VM's interrupt) when bytes have arrived,
// and then waits until the monitor has read them (rearm). During an
// evaluation it watches the evaluation's time limit too. The real one is
// SocketWatch; tests raise the flag by hand.
#pragma once

#include <atomic>
#include <chrono>

namespace vantrel {

class CommandWatch {
 public:
  virtual ~CommandWatch() = default;
  // On while the script runs: the first bytes to arrive raise the flag.
  virtual void setRunning(bool running) = 0;
  // The monitor has read what had arrived: the next bytes raise it again.
  virtual void rearm() = 0;
  // Raises the flag and the interrupt now: lines are held that no bytes to
  // come would announce.
  virtual void interruptNow() = 0;
  // An evaluation starts: the connection is watched while it runs, and the
  // interrupt is raised once `limit` has passed. Cheap enough for a
  // breakpoint's condition at every pass of a loop: while the script runs,
  // only the first evaluation of the run may make a system call.
  virtual void beginEvaluation(std::chrono::milliseconds limit) = 0;
  virtual void endEvaluation() = 0;
  // True once the limit of the evaluation under way was found passed (the
  // interrupt says so; asking reads no clock).
  virtual bool evaluationExpired() const = 0;

  void attach(std::atomic<bool>* due) { due_ = due; }
  void raise() { due_->store(true, std::memory_order_relaxed); }
  bool raised() const { return due_->load(std::memory_order_relaxed); }

 protected:
  std::atomic<bool>* due_ = nullptr;
};

}  // namespace vantrel
