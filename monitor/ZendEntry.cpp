// The extension record and the request's start and end: whether the
// request is debugged, the connection to the IDE, and the hooks switched
// on and off.
//
// The decision needs the request's values (ZendRequest.h), and the built-in
// web server registers them only as the request's variables, after the
// engine has activated its extensions. So the extension registers a module
// of its own at startup and decides when the modules' request start comes,
// still before any script is compiled. Loaded with -z (the command line)
// the engine calls no extension's startup: there the monitor decides at
// activation, where the command line's values are all known.

extern "C" {
#include "SAPI.h"
#include "php.h"
#include "php_ini.h"
#include "zend_extensions.h"
}

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "Config.h"
#include "ForkHandlers.h"
#include "LineFrontEnd.h"
#include "ListenerCheck.h"
#include "Log.h"
#include "Protocol.h"
#include "SessionSecret.h"
#include "SocketWatch.h"
#include "ZendEngine.h"
#include "ZendHooks.h"
#include "ZendMarkers.h"
#include "ZendRequest.h"
#include "ZendState.h"

namespace vantrel::zend {

State state;

// Off unless the php.ini names a file (configureLog).
Log monitorLog;

namespace {
ZendEngine engine;
SocketWatch watch(monitorLog);
// The request thread's interrupt flag, raised by the watch's thread.
zend_atomic_bool* vmInterrupt = nullptr;
// The session token the process was started with (empty: none).
std::string environmentToken;
bool environmentTokenTaken = false;
// False when the token could not be wiped from the initial environment
// block (said once in the log).
bool environmentScrubbed = true;
}  // namespace

Monitor monitor(engine, watch, monitorLog);

namespace {
// The line protocol, the one protocol the monitor speaks to its peer.
LineFrontEnd lineProtocol(monitor, monitorLog);
// The log file that could not be opened, reported once.
std::string unopenedLog;
}  // namespace

void forgetFileName() {
  if (state.fileName) {
    zend_string_release(state.fileName);
    state.fileName = nullptr;
  }
}

namespace {

std::optional<std::string> iniValue(const char* key) {
  char* value = nullptr;
  if (cfg_get_string(key, &value) == SUCCESS && value) return std::string(value);
  return std::nullopt;
}

std::optional<std::string> configIni() { return iniValue(kConfigKey); }

// The log as the php.ini sets it, at every request (a pool of php-fpm may
// name another file); a file that cannot be opened is said once in PHP's
// own error log, and the monitor logs nothing.
void configureLog() {
  const std::string path = iniValue(kLogKey).value_or(std::string());
  const std::optional<std::string> levelName = iniValue(kLogLevelKey);
  const std::optional<LogLevel> level = levelName ? logLevelNamed(*levelName) : LogLevel::Info;
  std::string error;
  if (!monitorLog.open(path, level.value_or(LogLevel::Info), &error)) {
    if (path != unopenedLog) {
      unopenedLog = path;
      const std::string text = "Vantrel: the log file " + path + " cannot be opened: " + error;
      php_log_err_with_severity(text.c_str(), LOG_WARNING);
    }
    return;
  }
  if (!level) {
    monitorLog.write(LogLevel::Warning, {"unknown ", kLogLevelKey, " \"", *levelName, "\": info is used"});
  }
}

std::string phpVersion() {
  if (zval* v = zend_get_constant_str("PHP_VERSION", sizeof("PHP_VERSION") - 1)) {
    if (Z_TYPE_P(v) == IS_STRING) return std::string(Z_STRVAL_P(v), Z_STRLEN_P(v));
  }
  return PHP_VERSION;
}

// OPcache hands out scripts as an earlier request compiled them, without
// statement markers, and would keep this request's markers for
// the requests after it: a debugged request compiles its own scripts and
// caches none (the setting goes back at the request's end).
void compileUncached() {
  zend_string* key = zend_string_init(ZEND_STRL("opcache.enable"), 0);
  zend_alter_ini_entry_chars(key, ZEND_STRL("0"), ZEND_INI_USER, ZEND_INI_STAGE_RUNTIME);
  zend_string_release(key);
}

// In the child of a fork, once the monitor has left the session there.
void leftByFork() { state.active = false; }

void raiseInterrupt() { zend_atomic_bool_store(vmInterrupt, true); }

// The session token out of the environment, once per process: at the
// extension's startup, before a web server forks its workers, or else at
// the first request (an extension loaded with -z is never started up).
// That is before the request's $_SERVER and $_ENV are made and before any
// script runs, so neither the scripts nor their children see it.
void takeSessionToken() {
  if (environmentTokenTaken) return;
  environmentTokenTaken = true;
  try {
    environmentToken = takeEnvironmentToken(&environmentScrubbed).value_or(std::string());
  } catch (...) {
    monitorLog.passedOver("taking the session token");
    environmentToken.clear();
  }
}

// Once per process, at the first request (an extension loaded with -z is
// never started up): the monitor's interrupt function, chaining the one
// installed before, and the marker switch's compile hooks. They stay for
// the life of the process and do nothing for a request that is not debugged.
void installHooks() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  state.savedInterrupt = zend_interrupt_function;
  zend_interrupt_function = &onInterrupt;
  markers::startup();
}

// Decides whether the request is debugged and, when the IDE answers (and
// proves the session token, when there is one), starts its session.
void startRequest(bool variablesRegistered) {
  try {
    configureLog();
  } catch (...) {
    monitorLog.passedOver("the log's set-up");
  }
  takeSessionToken();
  if (!environmentScrubbed) {
    environmentScrubbed = true;
    monitorLog.write(LogLevel::Warning, {"the session token could not be wiped from the process's initial "
                                         "environment (/proc/self/mem): /proc/self/environ still shows it"});
  }
  std::string host;
  std::string token;
  EnvLookup request;
  bool debugged = false;
  try {
    request = requestValues(requestSources(variablesRegistered));
    debugged = readConfig(request, &configIni, host, token);
    if (debugged && !environmentToken.empty()) token = environmentToken;
  } catch (...) {
    monitorLog.passedOver("the request's configuration");
    return;
  }
  if (!debugged) {
    monitorLog.write(LogLevel::Debug,
                     {"not debugged: no line of the ", kConfigKey, " file matches the request"});
    return;
  }
  // The IDE first: with nobody listening the request runs as if the monitor
  // were not loaded (no statement markers compiled, no hooks), and the one
  // failed connect is all it costs.
  int fd = -1;
  errno = 0;
  try {
    fd = IdeConnection::connectTo(host, proto::kPort);
  } catch (...) {
    monitorLog.passedOver("the connect");
  }
  if (fd < 0) {
    const std::string port = std::to_string(proto::kPort);
    monitorLog.write(LogLevel::Info, {"no IDE at ", host, ":", port, " (",
                                      errno ? std::strerror(errno) : "not a dotted IPv4 address",
                                      "): the request runs undebugged"});
    return;
  }
  // Without a token nothing the peer says can prove who it is: the kernel
  // tells who listens before a word is sent.
  if (token.empty()) {
    ListenerVerdict verdict;
    try {
      verdict = checkListener(fd);
    } catch (...) {
      monitorLog.passedOver("the listener's check");
    }
    if (!verdict.allowed) {
      ::close(fd);
      monitorLog.write(LogLevel::Warning, {"refused: ", verdict.why, ": the request runs undebugged"});
      return;
    }
  }
  try {
    lineProtocol.reset(fd);
    lineProtocol.setSessionToken(token);
    monitor.setEvaluationLimit(evaluationLimit(iniValue(kEvalTimeoutKey), Monitor::kDefaultEvaluationLimit));
    std::string server = request("SERVER_NAME").value_or("localhost");
    lineProtocol.sendHello(server, phpVersion());
  } catch (...) {
    monitorLog.passedOver("the session's start");
    monitor.leaveSession();
  }
  // A peer that did not prove the session token was left: the request runs
  // as if nobody had listened.
  if (!monitor.connected()) return;
  state.enabled = true;
  installHooks();
  compileUncached();
  // Statement markers only: a step over takes its depth from the frames.
  CG(compiler_options) |= ZEND_COMPILE_EXTENDED_STMT;
  state.savedCallback = zend_error_cb;
  zend_error_cb = &onError;
  state.evaluating = 0;
  state.frame = nullptr;
  forgetFileName();
  try {
    vmInterrupt = &EG(vm_interrupt);
    watch.start(fd, &raiseInterrupt);
    installForkHandlers(monitor, watch, &leftByFork);
    state.active = true;
  } catch (...) {
    monitorLog.passedOver("the command watch's start");
    monitor.close();
  }
  markers::sync();
}

// The module's request start, or none: the extension was loaded with -z.
bool moduleStarted = false;

zend_result onRequestStart(int /*type*/, int /*module_number*/) {
  startRequest(true);
  return SUCCESS;
}

zend_module_entry requestModule = {
    STANDARD_MODULE_HEADER,
    proto::kMonitorName.data(),
    nullptr,  // functions
    nullptr,  // module startup
    nullptr,  // module shutdown
    onRequestStart,
    nullptr,  // request shutdown: the extension's deactivation ends the session
    nullptr,  // information
    proto::kMonitorVersion.data(),
    STANDARD_MODULE_PROPERTIES};

int onStartup(zend_extension*) {
  takeSessionToken();
  moduleStarted = zend_startup_module(&requestModule) == SUCCESS;
  return SUCCESS;
}

void onActivate() {
  state.enabled = false;
  state.active = false;
  if (!moduleStarted) startRequest(false);
}

void onDeactivate() {
  if (!state.enabled) return;
  state.active = false;
  monitor.close();
  watch.stop();
  zend_error_cb = state.savedCallback;
  forgetFileName();
  markers::clear();
  state.enabled = false;
}
}  // namespace

}  // namespace vantrel::zend

extern "C" {

ZEND_DLEXPORT zend_extension_version_info extension_version_info = {ZEND_EXTENSION_API_NO,
                                                                    ZEND_EXTENSION_BUILD_ID};

ZEND_DLEXPORT zend_extension zend_extension_entry = {proto::kMonitorName.data(),
                                                     proto::kMonitorVersion.data(),
                                                     "Kestrin",
                                                     nullptr,
                                                     "Copyright (c) Kestrin",
                                                     vantrel::zend::onStartup,
                                                     nullptr,  // shutdown
                                                     vantrel::zend::onActivate,
                                                     vantrel::zend::onDeactivate,
                                                     nullptr,  // message handler
                                                     vantrel::zend::markers::compiled,
                                                     vantrel::zend::onStatement,
                                                     nullptr,  // call begin handler
                                                     nullptr,  // call end handler
                                                     nullptr,  // op array constructor
                                                     vantrel::zend::markers::destroyed,
                                                     STANDARD_ZEND_EXTENSION_PROPERTIES};
}
