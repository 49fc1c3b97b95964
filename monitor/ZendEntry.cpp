// The extension record and the request's start and end: whether the
// request is debugged, the connection to the IDE, and the hooks switched
// on and off.

extern "C" {
#include "php.h"
#include "php_ini.h"
#include "SAPI.h"
#include "zend_exceptions.h"
#include "zend_extensions.h"
}

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "Config.h"
#include "ForkHandlers.h"
#include "Protocol.h"
#include "SessionSecret.h"
#include "SocketWatch.h"
#include "ZendEngine.h"
#include "ZendHooks.h"
#include "ZendState.h"

namespace vantrel::zend {

State state;

namespace {
ZendEngine engine;
SocketWatch watch;
// The request thread's interrupt flag, raised by the watch's thread.
zend_atomic_bool* vmInterrupt = nullptr;
// The session token the process was started with (empty: none).
std::string environmentToken;
bool environmentTokenTaken = false;
}  // namespace

Monitor monitor(engine, watch);

void forgetFileName() {
  if (state.fileName) {
    zend_string_release(state.fileName);
    state.fileName = nullptr;
  }
}

namespace {

// The SAPI's environment first, then the process environment.
std::optional<std::string> environment(const char* name) {
  if (char* v = sapi_getenv(name, std::strlen(name))) {
    std::string out(v);
    efree(v);
    return out;
  }
  if (const char* v = std::getenv(name)) return std::string(v);
  return std::nullopt;
}

std::optional<std::string> iniValue(const char* key) {
  char* value = nullptr;
  if (cfg_get_string(key, &value) == SUCCESS && value) return std::string(value);
  return std::nullopt;
}

std::optional<std::string> configIni() { return iniValue(kConfigKey); }

std::string phpVersion() {
  if (zval* v = zend_get_constant_str("PHP_VERSION", sizeof("PHP_VERSION") - 1)) {
    if (Z_TYPE_P(v) == IS_STRING) return std::string(Z_STRVAL_P(v), Z_STRLEN_P(v));
  }
  return PHP_VERSION;
}

// In the child of a fork, once the monitor has left the session there.
void leftByFork() { state.active = false; }

void raiseInterrupt() { zend_atomic_bool_store(vmInterrupt, true); }

// The session token out of the environment, once per process, at the
// first request (an extension loaded with -z is never started up): that is
// before the request's $_SERVER and $_ENV are made and before any script
// runs, so neither the scripts nor their children see it.
void takeSessionToken() {
  if (environmentTokenTaken) return;
  environmentTokenTaken = true;
  try {
    environmentToken = takeEnvironmentToken().value_or(std::string());
  } catch (...) {
    environmentToken.clear();
  }
}

// Once per process, at the first request (an extension loaded with -z is
// never started up): the monitor's interrupt function, chaining the one
// installed before. It stays for the life of the process and does nothing
// for a request that is not debugged.
void installInterrupt() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  state.savedInterrupt = zend_interrupt_function;
  zend_interrupt_function = &onInterrupt;
}

void onActivate() {
  takeSessionToken();
  state.enabled = false;
  state.active = false;
  std::string host;
  std::string token;
  try {
    if (!readConfig(&environment, &configIni, host, token)) return;
    if (!environmentToken.empty()) token = environmentToken;
  } catch (...) {
    return;
  }
  // The IDE first: with nobody listening the request runs as if the monitor
  // were not loaded (no statement or call markers compiled, no hooks), and
  // the one failed connect is all it costs.
  int fd = -1;
  try {
    fd = IdeConnection::connectTo(host, proto::kPort);
  } catch (...) {
    fd = -1;
  }
  if (fd < 0) return;
  state.self = zend_get_extension(proto::kMonitorName.data());
  try {
    monitor.reset(fd);
    monitor.setSessionToken(token);
    monitor.setEvaluationLimit(
        evaluationLimit(iniValue(kEvalTimeoutKey), Monitor::kDefaultEvaluationLimit));
    std::string server = environment("SERVER_NAME").value_or("localhost");
    monitor.sendHello(server, phpVersion());
  } catch (...) {
    monitor.leaveSession();
  }
  // A peer that did not prove the session token was left: the request runs
  // as if nobody had listened.
  if (!monitor.connected()) return;
  state.enabled = true;
  installInterrupt();
  CG(compiler_options) |= ZEND_COMPILE_EXTENDED_STMT | ZEND_COMPILE_EXTENDED_FCALL;
  state.savedCallback = zend_error_cb;
  zend_error_cb = &onError;
  state.evaluating = 0;
  state.frame = nullptr;
  forgetFileName();
  // Activation disarmed the call hooks (Monitor::reset).
  state.savedThrowHook = zend_throw_exception_hook;
  zend_throw_exception_hook = &onThrow;
  try {
    vmInterrupt = &EG(vm_interrupt);
    watch.start(fd, &raiseInterrupt);
    installForkHandlers(monitor, watch, &leftByFork);
    state.active = true;
  } catch (...) {
    monitor.close();
  }
}

void onDeactivate() {
  if (!state.enabled) return;
  state.active = false;
  monitor.close();
  watch.stop();
  if (state.self) {  // the record as registered
    state.self->fcall_begin_handler = &onFCallBegin;
    state.self->fcall_end_handler = &onFCallEnd;
  }
  zend_error_cb = state.savedCallback;
  zend_throw_exception_hook = state.savedThrowHook;
  forgetFileName();
  state.enabled = false;
}
}  // namespace

}  // namespace vantrel::zend

extern "C" {

ZEND_DLEXPORT zend_extension_version_info extension_version_info = {ZEND_EXTENSION_API_NO,
                                                                     ZEND_EXTENSION_BUILD_ID};

ZEND_DLEXPORT zend_extension zend_extension_entry = {
    proto::kMonitorName.data(),
    proto::kMonitorVersion.data(),
    "Kestrin",
    nullptr,
    "Copyright (c) Kestrin",
    nullptr,  // startup
    nullptr,  // shutdown
    vantrel::zend::onActivate,
    vantrel::zend::onDeactivate,
    nullptr,  // message handler
    nullptr,  // op array handler
    vantrel::zend::onStatement,
    vantrel::zend::onFCallBegin,
    vantrel::zend::onFCallEnd,
    nullptr,  // op array constructor
    nullptr,  // op array destructor
    STANDARD_ZEND_EXTENSION_PROPERTIES};
}
