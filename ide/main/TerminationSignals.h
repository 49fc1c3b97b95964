// SIGTERM and SIGINT (a logout, kill, Ctrl+C in the terminal that started
// Kestrin) close the main window as File, Exit does: the close query runs and
// the desktop and settings are saved, instead of the process ending where it
// stands. The signal handler only writes a byte to a socket pair; the
// callback runs on the event loop, so a signal that comes during start-up is
// answered once the loop runs. One object per process: the handler needs
// the socket's descriptor in a static.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

class TTerminationSignals : public QObject {
 public:
  explicit TTerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
  ~TTerminationSignals() override;
  TTerminationSignals(const TTerminationSignals&) = delete;
  TTerminationSignals& operator=(const TTerminationSignals&) = delete;

 private:
  std::function<void()> onSignal_;
  QSocketNotifier* notifier_ = nullptr;
  int fds_[2] = {-1, -1};
};
