#include "ZendRequest.h"

extern "C" {
#include "SAPI.h"
#include "php.h"
#include "php_globals.h"
}

#include <cstdlib>
#include <cstring>

namespace vantrel::zend {

namespace {

std::optional<std::string> serverEnvironment(const char* name) {
  if (char* v = sapi_getenv(name, std::strlen(name))) {
    std::string out(v);
    efree(v);
    return out;
  }
  return std::nullopt;
}

std::optional<std::string> serverVariable(const char* name) {
  zend_is_auto_global_str(ZEND_STRL("_SERVER"));
  zval* table = &PG(http_globals)[TRACK_VARS_SERVER];
  if (Z_TYPE_P(table) != IS_ARRAY) return std::nullopt;
  zval* v = zend_hash_str_find_deref(Z_ARRVAL_P(table), name, std::strlen(name));
  if (!v || Z_TYPE_P(v) != IS_STRING) return std::nullopt;
  return std::string(Z_STRVAL_P(v), Z_STRLEN_P(v));
}

std::optional<std::string> processEnvironment(const char* name) {
  if (const char* v = std::getenv(name)) return std::string(v);
  return std::nullopt;
}

std::optional<std::string> trackedValue(int track, const char* name) {
  zval* table = &PG(http_globals)[track];
  if (Z_TYPE_P(table) != IS_ARRAY) return std::nullopt;
  zval* v = zend_hash_str_find_deref(Z_ARRVAL_P(table), name, std::strlen(name));
  if (!v || Z_TYPE_P(v) != IS_STRING) return std::nullopt;
  return std::string(Z_STRVAL_P(v), Z_STRLEN_P(v));
}

}  // namespace

PlaceLookup triggerPlaces(bool variablesRegistered) {
  return [variablesRegistered](TriggerPlace place, const char* name) -> std::optional<std::string> {
    switch (place) {
      case TriggerPlace::Environment:
        if (auto v = serverEnvironment(name)) return v;
        return processEnvironment(name);
      case TriggerPlace::Get: return variablesRegistered ? trackedValue(TRACK_VARS_GET, name) : std::nullopt;
      case TriggerPlace::Post:
        return variablesRegistered ? trackedValue(TRACK_VARS_POST, name) : std::nullopt;
      case TriggerPlace::Cookie:
        return variablesRegistered ? trackedValue(TRACK_VARS_COOKIE, name) : std::nullopt;
    }
    return std::nullopt;
  };
}

RequestSources requestSources(bool variablesRegistered) {
  RequestSources s;
  s.sapi = sapi_module.name ? sapi_module.name : "";
  if (const char* script = SG(request_info).path_translated) s.script = script;
  s.serverEnvironment = &serverEnvironment;
  if (variablesRegistered) s.serverVariables = &serverVariable;
  s.processEnvironment = &processEnvironment;
  return s;
}

}  // namespace vantrel::zend
