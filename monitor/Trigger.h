// Which web requests the line protocol debugs: only those that carry its
// trigger (proto::kTriggerName as a cookie, a GET or POST value, or a
// variable of the request's environment), unless the php.ini asks for
// every request. The trigger is looked for in the values the server has
// already parsed, without a system call, so a request without it costs
// nothing more: the configuration file is read only for one that has it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The ini key: "yes" debugs every web request that a configuration line
// matches, "no" none; "trigger", "default" or unset those with a trigger.
inline constexpr const char* kStartWithRequestKey = "vantrel.start_with_request";

enum class WebStart { Always, Trigger, Never };
WebStart webStart(const std::optional<std::string>& value);

// The places of a trigger, in the order they are looked in.
enum class TriggerPlace { Environment, Get, Post, Cookie };
std::string_view placeName(TriggerPlace place);

struct Trigger {
  TriggerPlace place = TriggerPlace::Environment;
  std::string value;
};

// A place's value by name; nullopt where it has none (or is no text).
using PlaceLookup = std::function<std::optional<std::string>(TriggerPlace place, const char* name)>;

// The request's trigger, from the first place that has one.
std::optional<Trigger> findTrigger(const PlaceLookup& lookup);

// The value a trigger must have where the monitor holds `token`
// (proto::kTriggerName's HMAC under the token, in hexadecimal).
std::string triggerValue(std::string_view token);
// True when `value` triggers for `token`: any value without a token, else
// exactly triggerValue(token), compared in constant time.
bool triggerAccepted(std::string_view value, std::string_view token);

}  // namespace vantrel
