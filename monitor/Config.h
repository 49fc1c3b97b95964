// Which requests are debugged, and where the IDE listens: the environment
// of the request and the file named by the php.ini key "morvane_config".
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The IDE's host when the request is not a web request.
inline constexpr const char* kLocalHost = "127.0.0.1";
// The ini key naming the configuration file.
inline constexpr const char* kConfigKey = "morvane_config";
// The ini key of the evaluations' time limit, in seconds (fractions allowed).
inline constexpr const char* kEvalTimeoutKey = "vantrel.eval_timeout";
// Only this many characters of a configured IDE host (with its port) are used.
inline constexpr std::size_t kHostLimit = 79;
// A line of the file is read up to this many characters; the rest of a
// longer line is read as a line of its own.
inline constexpr std::size_t kConfigLineLimit = 2047;

// Looks up an environment variable; nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
// Reads the ini key "morvane_config"; nullopt when it is absent.
using IniLookup = std::function<std::optional<std::string>()>;

// Whether this request is debugged. A request without REMOTE_ADDR or
// PATH_TRANSLATED (a run from the command line) always is, on 127.0.0.1,
// and the ini key is not read. A web request is debugged when a line of the
// configuration file "client,prefix,host,switch" has REMOTE_ADDR as its
// client, a prefix that PATH_TRANSLATED begins with, and the switch "Yes";
// `host` is then that line's host, and `token` its fifth field, the
// session secret of the IDE at that host (empty when the line has none;
// fields after the fifth are ignored).
// True for a web request: REMOTE_ADDR and PATH_TRANSLATED are both set.
bool isWebRequest(const EnvLookup& env);

bool readConfig(const EnvLookup& env, const IniLookup& ini, std::string& host, std::string& token);

// The evaluations' time limit that the ini key's value gives: a positive
// number of seconds, at most a day; `fallback` when the key is absent or
// its value is no such number.
std::chrono::milliseconds evaluationLimit(const std::optional<std::string>& seconds,
                                          std::chrono::milliseconds fallback);

// The fields of one configuration line: separated by commas, runs of
// commas count as one, commas at either end are ignored; a line feed or a
// carriage return and line feed at its end are not part of the last field.
std::vector<std::string> configFields(std::string_view line);

}  // namespace vantrel
