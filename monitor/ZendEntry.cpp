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
#include "ext/standard/head.h"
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
#include "DbgpFrontEnd.h"
#include "ForkHandlers.h"
#include "LineFrontEnd.h"
#include "ListenerCheck.h"
#include "Log.h"
#include "Protocol.h"
#include "SessionSecret.h"
#include "SocketWatch.h"
#include "ZendDbgp.h"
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
// The two protocols the monitor speaks to its peer; one request speaks one.
LineFrontEnd lineProtocol(monitor, monitorLog);
dbgp::FrontEnd dbgpProtocol(monitor, monitorLog);
// A request whose DBGp settings let xdebug_break() open a session later.
struct DbgpRequest {
  bool armed = false;
  bool variablesRegistered = false;
  dbgp::Settings settings;
} dbgpRequest;
// Xdebug loaded beside the monitor: said once per process.
bool xdebugSaid = false;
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
  installThrowHook();
  markers::startup(&onReturn, &onInternalCall);
}

// The hooks of a debugged request, before any of its code compiles: the
// statement markers compiled in, the error callback, the interrupt.
void prepareRequest() {
  if (state.enabled) return;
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
}

// The session over the connected socket `fd` begins: commands are heard
// while the script runs.
void attachSession(int fd) {
  prepareRequest();
  try {
    vmInterrupt = &EG(vm_interrupt);
    watch.start(fd, &raiseInterrupt);
    installForkHandlers(monitor, watch, &leftByFork);
    state.active = true;
  } catch (...) {
    monitorLog.passedOver("the command watch's start");
    monitor.close();
  }
}

std::string scriptUri() {
  const char* script = SG(request_info).path_translated;
  if (!script || !*script || std::strcmp(script, "-") == 0) return "dbgp://stdin";
  return dbgp::uriOfPath(resolvePath(script));
}

// XDEBUG_SESSION_START sets the session cookie, so that the browser's
// next requests carry the trigger; XDEBUG_SESSION_STOP takes it back.
void sessionCookie(const dbgp::Decision& d) {
  if (SG(headers_sent) || (d.cookie.empty() && !d.clearCookie)) return;
  zend_string* name = zend_string_init(ZEND_STRL("XDEBUG_SESSION"), 0);
  zend_string* value = zend_string_init(d.cookie.data(), d.cookie.size(), 0);
  zend_string* path = zend_string_init(ZEND_STRL("/"), 0);
  zend_string* sameSite = zend_string_init(ZEND_STRL("Lax"), 0);
  php_setcookie(name, value, 0, path, nullptr, false, false, sameSite, true);
  zend_string_release(sameSite);
  zend_string_release(path);
  zend_string_release(value);
  zend_string_release(name);
}

// Connects to the first DBGp client of `decision` that answers and begins
// the session: the IDE's commands are obeyed before the script runs on
// (before its first statement, or where xdebug_break() was called).
bool startDbgp(const dbgp::Decision& decision, const dbgp::Settings& settings, bool whileRunning) {
  int fd = -1;
  for (const dbgp::Address& target : decision.targets) {
    std::string error;
    try {
      fd = dbgp::Connection::connectTo(target, settings.connectTimeoutMs, error);
    } catch (...) {
      monitorLog.passedOver("the DBGp connect");
    }
    if (fd >= 0) break;
    monitorLog.write(LogLevel::Info, {"no DBGp client at ", target.text(), " (", error, ")"});
  }
  if (fd < 0) {
    monitorLog.write(LogLevel::Info, {"no DBGp client answered: the request runs undebugged"});
    return false;
  }
  Outcome o = Outcome::Continue;
  try {
    dbgpProtocol.reset(fd);
    monitor.setEvaluationLimit(evaluationLimit(iniValue(kEvalTimeoutKey), Monitor::kDefaultEvaluationLimit));
    attachSession(fd);
    dbgpHooks.frontEnd = &dbgpProtocol;
    watchOutput(&dbgpProtocol);
    dbgp::FrontEnd::Init init;
    init.fileUri = scriptUri();
    init.idekey = decision.idekey;
    init.languageVersion = phpVersion();
    init.processId = getpid();
    o = dbgpProtocol.begin(init, whileRunning);
  } catch (...) {
    monitorLog.passedOver("the DBGp session's start");
    monitor.leaveSession();
  }
  state.active = o == Outcome::Continue && monitor.connected();
  markers::sync();
  return monitor.connected() || o == Outcome::EndScript;
}

bool openDbgpLater(bool atBreak) {
  if (!dbgpRequest.armed || state.active) return false;
  dbgpRequest.armed = false;  // once per request, as Xdebug tries
  try {
    const dbgp::SettingsSources sources = dbgpSources(dbgpRequest.variablesRegistered);
    dbgp::Decision d = dbgp::decideAtBreak(dbgpRequest.settings, sources);
    if (!d.connect) return false;
    monitorLog.write(LogLevel::Info, {"a DBGp session opened by ",
                                      atBreak ? "xdebug_break()" : "xdebug_connect_to_client()"});
    return startDbgp(d, dbgpRequest.settings, true);
  } catch (...) {
    monitorLog.passedOver("opening a DBGp session");
  }
  return false;
}

bool openDbgpUponError() {
  if (!dbgpRequest.armed || state.active || !dbgpRequest.settings.startUponError) return false;
  dbgpRequest.armed = false;  // once per request
  try {
    const dbgp::SettingsSources sources = dbgpSources(dbgpRequest.variablesRegistered);
    dbgp::Decision d = dbgp::decideAtBreak(dbgpRequest.settings, sources);
    if (!d.connect) return false;
    monitorLog.write(LogLevel::Info, {"a DBGp session opened upon an error"});
    return startDbgp(d, dbgpRequest.settings, true);
  } catch (...) {
    monitorLog.passedOver("opening a DBGp session");
  }
  return false;
}

// The request's DBGp settings: true when they decided the request (a
// session, or none at all), false when the line protocol decides. A run
// that Kestrin started (it carries the session token) speaks the line
// protocol whatever the settings say; otherwise a request whose settings
// name the debug mode speaks DBGp or nothing, except a web request that
// no trigger claims, which the line protocol's configuration file decides
// as before.
bool decideDbgp(bool variablesRegistered, bool webRequest) {
  dbgpRequest = DbgpRequest{};
  const dbgp::SettingsSources sources = dbgpSources(variablesRegistered);
  const dbgp::Settings settings = dbgp::readSettings(sources);
  if (!settings.debugMode || !environmentToken.empty()) return false;
  if (xdebugLoaded()) {
    if (!xdebugSaid) {
      xdebugSaid = true;
      monitorLog.write(LogLevel::Warning, {"Xdebug is loaded too: DBGp is left to Xdebug"});
      php_log_err_with_severity("Vantrel: Xdebug is loaded too: DBGp is left to Xdebug", LOG_WARNING);
    }
    return false;
  }
  for (const std::string& i : settings.ignored) {
    monitorLog.write(LogLevel::Warning, {"the DBGp setting ", i, " is not understood"});
  }
  const dbgp::Decision d = dbgp::decideAtStart(settings, sources);
  monitorLog.write(LogLevel::Debug, {"DBGp: ", d.why});
  sessionCookie(d);
  if (d.connect) {
    startDbgp(d, settings, false);
    return true;
  }
  if (d.onBreak) {
    // Not now, but xdebug_break() may ask: the markers are compiled in, all off.
    dbgpRequest.armed = true;
    dbgpRequest.variablesRegistered = variablesRegistered;
    dbgpRequest.settings = settings;
    prepareRequest();
  }
  return !webRequest;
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
  dbgpHooks.openSession = &openDbgpLater;
  dbgpHooks.openUponError = &openDbgpUponError;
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
    const bool webRequest = request("REMOTE_ADDR").has_value();
    if (decideDbgp(variablesRegistered, webRequest)) return;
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
  dbgpRequest.armed = false;  // the line protocol's session: one protocol a request
  attachSession(fd);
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
  // xdebug_break() and the others exist where the user turned DBGp on
  // (xdebug.mode or XDEBUG_MODE names debug), outside a run Kestrin started.
  if (environmentToken.empty() && dbgp::readSettings(dbgpSources(false)).debugMode) registerFunctions();
  if (!moduleStarted) startRequest(false);
}

void onDeactivate() {
  dbgpRequest.armed = false;
  if (state.enabled) {
    state.active = false;
    try {
      monitor.close();
    } catch (...) {
      monitorLog.passedOver("the session's end");
    }
    watch.stop();
    zend_error_cb = state.savedCallback;
    forgetFileName();
    markers::clear();
    state.enabled = false;
  }
  watchOutput(nullptr);
  dbgpHooks.frontEnd = nullptr;
  unregisterFunctions();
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
