#include "ZendDbgp.h"

extern "C" {
#include "SAPI.h"
#include "php.h"
#include "php_globals.h"
#include "php_ini.h"
#include "zend_extensions.h"
}

#include <cstdlib>
#include <cstring>

#include "StepStatus.h"
#include "ZendHooks.h"
#include "ZendMarkers.h"
#include "ZendState.h"
#include "ZendValue.h"

namespace vantrel::zend {

DbgpHooks dbgpHooks;

namespace {

std::optional<std::string> iniSetting(std::string_view name) {
  char* value = nullptr;
  const std::string key(name);
  if (cfg_get_string(key.c_str(), &value) == SUCCESS && value) return std::string(value);
  return std::nullopt;
}

std::optional<std::string> environment(std::string_view name) {
  const std::string key(name);
  if (const char* v = std::getenv(key.c_str())) return std::string(v);
  return std::nullopt;
}

bool variablesReadable = false;

std::optional<std::string> requestValue(std::string_view table, std::string_view name) {
  if (!variablesReadable) return std::nullopt;
  int track = TRACK_VARS_GET;
  if (table == "POST") {
    track = TRACK_VARS_POST;
  } else if (table == "COOKIE") {
    track = TRACK_VARS_COOKIE;
  } else if (table == "ENV") {
    track = TRACK_VARS_ENV;
  } else if (table == "SERVER") {
    zend_is_auto_global_str(ZEND_STRL("_SERVER"));
    track = TRACK_VARS_SERVER;
  }
  zval* t = &PG(http_globals)[track];
  if (Z_TYPE_P(t) != IS_ARRAY) return std::nullopt;
  zval* v = zend_hash_str_find_deref(Z_ARRVAL_P(t), name.data(), name.size());
  if (!v || Z_TYPE_P(v) != IS_STRING) return std::nullopt;
  return std::string(Z_STRVAL_P(v), Z_STRLEN_P(v));
}

// --- the functions ------------------------------------------------------------

// The frame of the script's code that called the function at hand.
zend_execute_data* callerFrame() {
  zend_execute_data* ex = EG(current_execute_data);
  if (ex) ex = ex->prev_execute_data;
  while (ex && (!ex->func || !ZEND_USER_CODE(ex->func->type))) ex = ex->prev_execute_data;
  return ex;
}

bool sessionActive() { return state.enabled && monitor.connected(); }

// The script stops at its next statement, as a step would.
void breakAtNextStatement() {
  if (!state.active) return;
  try {
    monitor.pause();
  } catch (...) {
    monitorLog.passedOver("xdebug_break()");
  }
  markers::sync();
}

// Opens a session from inside one of the functions: its commands before
// the script runs on are obeyed in the caller's frame.
bool openSession(bool atBreak) {
  if (!dbgpHooks.openSession) return false;
  state.frame = callerFrame();
  const bool opened = dbgpHooks.openSession(atBreak);
  state.frame = nullptr;
  forgetFileName();
  if (opened && monitor.status() == StepStatus::Ended) endScriptNow();
  return opened;
}

ZEND_FUNCTION(xdebug_break) {
  ZEND_PARSE_PARAMETERS_NONE();
  if (!sessionActive() && !openSession(true)) RETURN_FALSE;
  breakAtNextStatement();
  RETURN_TRUE;
}

ZEND_FUNCTION(xdebug_is_debugger_active) {
  ZEND_PARSE_PARAMETERS_NONE();
  RETURN_BOOL(sessionActive());
}

ZEND_FUNCTION(xdebug_connect_to_client) {
  ZEND_PARSE_PARAMETERS_NONE();
  if (sessionActive()) RETURN_TRUE;
  RETURN_BOOL(openSession(false));
}

ZEND_FUNCTION(xdebug_notify) {
  zval* data;
  ZEND_PARSE_PARAMETERS_START(1, 1)
  Z_PARAM_ZVAL(data)
  ZEND_PARSE_PARAMETERS_END();
  if (!sessionActive() || !dbgpHooks.frontEnd ||
      dbgpHooks.frontEnd->status() == dbgp::FrontEnd::Status::Detached) {
    RETURN_FALSE;
  }
  zval copy;
  ZVAL_COPY_DEREF(&copy, data);
  ZendValue value(&copy);
  // The notification names the place of the call.
  state.frame = callerFrame();
  try {
    dbgpHooks.frontEnd->notifyUser(value);
  } catch (...) {
    monitorLog.passedOver("xdebug_notify()");
  }
  state.frame = nullptr;
  RETURN_TRUE;
}

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_bool_none, 0, 0, _IS_BOOL, 0)
ZEND_END_ARG_INFO()
ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_notify, 0, 1, _IS_BOOL, 0)
ZEND_ARG_TYPE_INFO(0, data, IS_MIXED, 0)
ZEND_END_ARG_INFO()

const zend_function_entry kFunctions[] = {ZEND_FE(xdebug_break, arginfo_bool_none) ZEND_FE(
    xdebug_is_debugger_active, arginfo_bool_none) ZEND_FE(xdebug_connect_to_client, arginfo_bool_none)
                                              ZEND_FE(xdebug_notify, arginfo_notify) ZEND_FE_END};

bool functionsRegistered = false;

// --- output -------------------------------------------------------------------

dbgp::FrontEnd* outputFrontEnd = nullptr;
size_t (*savedWrite)(const char*, size_t) = nullptr;

size_t watchedWrite(const char* bytes, size_t length) {
  dbgp::FrontEnd* f = outputFrontEnd;
  const dbgp::FrontEnd::OutputMode mode = f ? f->outputMode() : dbgp::FrontEnd::OutputMode::Plain;
  if (mode != dbgp::FrontEnd::OutputMode::Plain && f->connected()) {
    try {
      f->sendOutput(std::string_view(bytes, length));
    } catch (...) {
      monitorLog.passedOver("copying the output");
    }
    if (mode == dbgp::FrontEnd::OutputMode::Redirect) return length;
  }
  return savedWrite(bytes, length);
}

}  // namespace

dbgp::SettingsSources dbgpSources(bool variablesRegistered) {
  variablesReadable = variablesRegistered;
  dbgp::SettingsSources s;
  s.ini = &iniSetting;
  s.environment = &environment;
  s.request = &requestValue;
  return s;
}

bool xdebugLoaded() {
  return zend_get_extension("Xdebug") != nullptr ||
         zend_hash_str_exists(&module_registry, ZEND_STRL("xdebug"));
}

void registerFunctions() {
  if (functionsRegistered || xdebugLoaded()) return;
  for (const zend_function_entry* f = kFunctions; f->fname; ++f) {
    if (zend_hash_str_exists(CG(function_table), f->fname, std::strlen(f->fname))) return;
  }
  functionsRegistered = zend_register_functions(nullptr, kFunctions, nullptr, MODULE_TEMPORARY) == SUCCESS;
  if (!functionsRegistered) {
    monitorLog.write(LogLevel::Error, {"the functions xdebug_break() and others could not be registered"});
  }
}

void unregisterFunctions() {
  if (!functionsRegistered) return;
  functionsRegistered = false;
  zend_unregister_functions(kFunctions, -1, nullptr);
  // They were registered while the engine activated the extensions, before
  // it counted the functions that outlive a request; the table ends before
  // that count now, and the request's end discards from its count on.
  if (EG(persistent_functions_count) > EG(function_table)->nNumUsed) {
    EG(persistent_functions_count) = EG(function_table)->nNumUsed;
  }
}

void watchOutput(dbgp::FrontEnd* frontEnd) {
  if (frontEnd && !outputFrontEnd) {
    savedWrite = sapi_module.ub_write;
    sapi_module.ub_write = &watchedWrite;
  } else if (!frontEnd && outputFrontEnd) {
    sapi_module.ub_write = savedWrite;
  }
  outputFrontEnd = frontEnd;
}

}  // namespace vantrel::zend
