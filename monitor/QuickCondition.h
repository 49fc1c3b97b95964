// Breakpoint conditions the monitor decides without the engine's evaluator:
// a comparison of one variable with an integer literal ("$i == 500",
// "$n >= 10", "$k !== 3"), the common condition of a hot loop. When the
// variable holds an integer the comparison is PHP's; for anything else the
// caller evaluates the condition the usual way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

struct QuickCondition {
  enum class Op { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };
  std::string variable;  // without "$"
  Op op = Op::Equal;
  std::int64_t value = 0;

  // Whether `left op value` holds.
  bool holds(std::int64_t left) const;
  friend bool operator==(const QuickCondition&, const QuickCondition&) = default;
};

// The quick form of `condition`: "$name OP integer" with optional spaces,
// OP one of == === != !== <> < <= > >=, the integer decimal with an
// optional sign; nothing for any other text.
std::optional<QuickCondition> parseQuickCondition(std::string_view condition);

}  // namespace vantrel
