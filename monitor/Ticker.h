// The poll pacer of a real run: a helper thread that raises the flag about
// once a millisecond while the script runs. It touches nothing but its own
// members; all monitor state stays on the request thread.
#pragma once

#include <condition_variable>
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

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  bool running_ = false;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace vantrel
