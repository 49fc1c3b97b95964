#include "Trigger.h"

#include <array>

#include "Protocol.h"
#include "SessionSecret.h"

namespace vantrel {

namespace {

struct PlaceName {
  TriggerPlace place;
  std::string_view name;
};
constexpr std::array<PlaceName, 4> kPlaces = {{{TriggerPlace::Environment, "environment variable"},
                                               {TriggerPlace::Get, "GET value"},
                                               {TriggerPlace::Post, "POST value"},
                                               {TriggerPlace::Cookie, "cookie"}}};

}  // namespace

WebStart webStart(const std::optional<std::string>& value) {
  if (!value) return WebStart::Trigger;
  if (*value == "yes" || *value == "1" || *value == "on") return WebStart::Always;
  if (*value == "no" || *value == "0" || *value == "off") return WebStart::Never;
  return WebStart::Trigger;
}

std::string_view placeName(TriggerPlace place) {
  for (const PlaceName& p : kPlaces) {
    if (p.place == place) return p.name;
  }
  return "?";
}

std::optional<Trigger> findTrigger(const PlaceLookup& lookup) {
  if (!lookup) return std::nullopt;
  for (const PlaceName& p : kPlaces) {
    if (std::optional<std::string> v = lookup(p.place, proto::kTriggerName)) return Trigger{p.place, *v};
  }
  return std::nullopt;
}

std::string triggerValue(std::string_view token) { return hmacSha256Hex(token, proto::kTriggerName); }

bool triggerAccepted(std::string_view value, std::string_view token) {
  if (token.empty()) return true;
  return provesToken(token, proto::kTriggerName, value);
}

}  // namespace vantrel
