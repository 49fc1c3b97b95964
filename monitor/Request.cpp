#include "Request.h"

#include <string_view>
#include <utility>

namespace vantrel {

namespace {

inline constexpr std::string_view kCommandLineSapi = "cli";
inline constexpr std::string_view kScriptName = "PATH_TRANSLATED";

std::optional<std::string> ask(const EnvLookup& lookup, const char* name) {
  return lookup ? lookup(name) : std::nullopt;
}

std::optional<std::string> variable(const RequestSources& s, const char* name) {
  if (auto v = ask(s.serverEnvironment, name)) return v;
  if (s.sapi != kCommandLineSapi) {
    if (auto v = ask(s.serverVariables, name)) return v;
  }
  return ask(s.processEnvironment, name);
}

}  // namespace

EnvLookup requestValues(RequestSources sources) {
  return [s = std::move(sources)](const char* name) -> std::optional<std::string> {
    if (name != kScriptName) return variable(s, name);
    if (s.script && !s.script->empty()) return s.script;
    if (auto v = variable(s, "SCRIPT_FILENAME")) return v;
    if (auto v = variable(s, name)) return v;
    // A server's request that names no file (php-fpm's "File not found")
    // is still a web request, and no path prefix matches it.
    if (s.sapi != kCommandLineSapi) return std::string();
    return std::nullopt;
  };
}

}  // namespace vantrel
