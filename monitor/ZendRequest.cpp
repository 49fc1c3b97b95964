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

}  // namespace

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
