#include "ForkHandlers.h"

#include <pthread.h>

#include <mutex>

#include "Monitor.h"
#include "Ticker.h"

namespace vantrel {

namespace {

Monitor* g_forkMonitor = nullptr;
Ticker* g_forkTicker = nullptr;
void (*g_leftInChild)() = nullptr;

void prepare() { g_forkTicker->beforeFork(); }

void parent() { g_forkTicker->afterForkInParent(); }

void child() {
  g_forkTicker->afterForkInChild();
  g_forkMonitor->leaveSession();
  if (g_leftInChild) g_leftInChild();
}

}  // namespace

void installForkHandlers(Monitor& monitor, Ticker& ticker, void (*leftInChild)()) {
  static std::once_flag once;
  std::call_once(once, [&] {
    g_forkMonitor = &monitor;
    g_forkTicker = &ticker;
    g_leftInChild = leftInChild;
    pthread_atfork(&prepare, &parent, &child);
  });
}

}  // namespace vantrel
