// The line protocol's trigger: each of its places, their order, and its
// value where a session token is set.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "Protocol.h"
#include "SessionSecret.h"
#include "Trigger.h"

namespace vantrel {
namespace {

using Places = std::map<std::pair<TriggerPlace, std::string>, std::string>;

PlaceLookup lookupIn(Places places) {
  return [places = std::move(places)](TriggerPlace place, const char* name) -> std::optional<std::string> {
    auto it = places.find({place, name});
    if (it == places.end()) return std::nullopt;
    return it->second;
  };
}

struct TriggerCase {
  const char* name;
  Places places;
  std::optional<TriggerPlace> found;
  std::string value;
};

class FindTrigger : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(FindTrigger, LooksInEachPlaceInTurn) {
  const TriggerCase& c = GetParam();
  const std::optional<Trigger> t = findTrigger(lookupIn(c.places));
  ASSERT_EQ(t.has_value(), c.found.has_value());
  if (!t) return;
  EXPECT_EQ(t->place, *c.found);
  EXPECT_EQ(t->value, c.value);
}

const std::string kName = proto::kTriggerName;

INSTANTIATE_TEST_SUITE_P(
    Places, FindTrigger,
    ::testing::Values(
        TriggerCase{"none", {}, std::nullopt, ""},
        TriggerCase{"other names only",
                    {{{TriggerPlace::Cookie, "XDEBUG_SESSION"}, "1"}, {{TriggerPlace::Get, "debug"}, "1"}},
                    std::nullopt,
                    ""},
        TriggerCase{
            "environment", {{{TriggerPlace::Environment, kName}, "e"}}, TriggerPlace::Environment, "e"},
        TriggerCase{"get", {{{TriggerPlace::Get, kName}, "g"}}, TriggerPlace::Get, "g"},
        TriggerCase{"post", {{{TriggerPlace::Post, kName}, "p"}}, TriggerPlace::Post, "p"},
        TriggerCase{"cookie", {{{TriggerPlace::Cookie, kName}, "c"}}, TriggerPlace::Cookie, "c"},
        TriggerCase{
            "empty value still triggers", {{{TriggerPlace::Cookie, kName}, ""}}, TriggerPlace::Cookie, ""},
        TriggerCase{"environment before the request",
                    {{{TriggerPlace::Environment, kName}, "e"}, {{TriggerPlace::Cookie, kName}, "c"}},
                    TriggerPlace::Environment,
                    "e"},
        TriggerCase{"get before post and cookie",
                    {{{TriggerPlace::Get, kName}, "g"},
                     {{TriggerPlace::Post, kName}, "p"},
                     {{TriggerPlace::Cookie, kName}, "c"}},
                    TriggerPlace::Get,
                    "g"},
        TriggerCase{"post before cookie",
                    {{{TriggerPlace::Post, kName}, "p"}, {{TriggerPlace::Cookie, kName}, "c"}},
                    TriggerPlace::Post,
                    "p"}),
    [](const auto& param) {
      std::string n = param.param.name;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(Trigger, ValueIsTheTokensHmacOfTheName) {
  const std::string token(64, 'a');
  EXPECT_EQ(triggerValue(token), hmacSha256Hex(token, proto::kTriggerName));
  EXPECT_EQ(triggerValue(token).size(), 64u);
  EXPECT_NE(triggerValue(token), triggerValue(std::string(64, 'b')));
}

TEST(Trigger, AcceptedValues) {
  const std::string token(64, 'a');
  const std::string right = triggerValue(token);
  EXPECT_TRUE(triggerAccepted("anything", ""));
  EXPECT_TRUE(triggerAccepted("", ""));
  EXPECT_TRUE(triggerAccepted(right, token));
  EXPECT_FALSE(triggerAccepted("", token));
  EXPECT_FALSE(triggerAccepted("1", token));
  EXPECT_FALSE(triggerAccepted(token, token));  // the token itself is not the value
  EXPECT_FALSE(triggerAccepted(right.substr(0, 63), token));
  EXPECT_FALSE(triggerAccepted(right + "0", token));
}

TEST(Trigger, StartWithRequest) {
  EXPECT_EQ(webStart(std::nullopt), WebStart::Trigger);
  for (const char* v : {"trigger", "default", "", "maybe"})
    EXPECT_EQ(webStart(std::string(v)), WebStart::Trigger) << v;
  for (const char* v : {"yes", "1", "on"}) EXPECT_EQ(webStart(std::string(v)), WebStart::Always) << v;
  for (const char* v : {"no", "0", "off"}) EXPECT_EQ(webStart(std::string(v)), WebStart::Never) << v;
}

}  // namespace
}  // namespace vantrel
