#include "ForkHandlers.h"

#include <pthread.h>

#include <mutex>

#include "Monitor.h"
#include "SocketWatch.h"

namespace vantrel {

namespace {

Monitor* g_forkMonitor = nullptr;
SocketWatch* g_forkWatch = nullptr;
void (*g_leftInChild)() = nullptr;

void prepare() { g_forkWatch->beforeFork(); }

void parent() { g_forkWatch->afterForkInParent(); }

void child() {
  g_forkWatch->afterForkInChild();
  g_forkMonitor->leaveSession();
  if (g_leftInChild) g_leftInChild();
  g_forkMonitor->forkedInChild();
}

}  // namespace

void installForkHandlers(Monitor& monitor, SocketWatch& watch, void (*leftInChild)()) {
  static std::once_flag once;
  std::call_once(once, [&] {
    g_forkMonitor = &monitor;
    g_forkWatch = &watch;
    g_leftInChild = leftInChild;
    pthread_atfork(&prepare, &parent, &child);
  });
}

}  // namespace vantrel
