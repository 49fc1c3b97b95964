// The Zend adapter's state for the request being debugged, shared by its
// files: the hooks, the engine's answers and the guarded calls. Only the
// request thread touches it.
#pragma once

extern "C" {
#include "php.h"
#include "php_output.h"
#include "zend_extensions.h"
}

#include <cstdint>
#include <string_view>

#include "Log.h"
#include "Monitor.h"

#ifdef ZTS
#error "Vantrel needs a PHP built without thread safety (NTS): its request state is kept per process"
#endif

namespace vantrel::zend {

using ErrorCallback = void (*)(int, zend_string*, const uint32_t, zend_string*);

struct State {
  bool enabled = false;            // this request is debugged
  bool active = false;             // enabled, connected, and not inside the monitor
  int evaluating = 0;              // inside an evaluation of the monitor's own
  bool evalCompileFailed = false;  // a bailout of an evaluation came while compiling
  // The innermost frame when the monitor ends an evaluation by a bailout
  // (which forgets it): the frames out from it are the evaluation's.
  zend_execute_data* bailoutFrame = nullptr;
  // Why the running evaluation gave no value: the fatal error that ended
  // it, else the first error it raised ("Warning: message"); empty when
  // none. Plain data: it is written inside a guarded call.
  static constexpr std::size_t kEvalErrorLimit = 300;
  char evalError[kEvalErrorLimit] = {};
  ErrorCallback savedCallback = nullptr;
  zend_string* fileName = nullptr;     // held: the op arrays' name known to be the current file
  zend_execute_data* frame = nullptr;  // the frame of the statement the monitor works on
  void (*savedInterrupt)(zend_execute_data*) = nullptr;  // the engine's interrupt function before ours
  php_output_handler* guardOutput = nullptr;             // where guarded calls' output goes (ZendGuard.h)
};

extern State state;
// The monitor of this process, over the Zend engine and the real command watch.
extern Monitor monitor;

inline std::string_view view(const zend_string* s) { return std::string_view(ZSTR_VAL(s), ZSTR_LEN(s)); }

// The file key: the address at which the engine keeps the file's name, in
// the 32 bits that the IDE keeps of it.
inline std::uint32_t fileKey(const zend_string* s) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(s));
}

// Drops the cached name of the current file: the next statement compares
// names again.
void forgetFileName();

// The monitor's log (off unless the php.ini names a file). Every failure
// the adapter swallows to keep the script running is written there
// (`catch (...) { monitorLog.passedOver("..."); }`).
extern Log monitorLog;

}  // namespace vantrel::zend
