// The conditions the monitor decides itself: which texts take the quick
// form, and what each comparison gives.
#include "QuickCondition.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel {
namespace {

using Op = QuickCondition::Op;

// Spaces around the parts are optional and the value may carry a sign. The parsed name comes
// without its dollar sign. Loose and strict operators share one Op: == and === both give Equal, <>
// and !== both give NotEqual.
TEST(QuickCondition, TheQuickFormIsOneVariableAgainstAnIntegerLiteral) {
  const struct {
    const char* text;
    // Where this is false the columns after it are filler, because the loop moves on before
    // comparing them.
    bool quick;
    const char* variable;
    Op op;
    std::int64_t value;
  } cases[] = {
      {"$i == 500", true, "i", Op::Equal, 500},
      {"  $count>=-3 ", true, "count", Op::GreaterEqual, -3},
      {"$i===0", true, "i", Op::Equal, 0},
      {"$_x !== +7", true, "_x", Op::NotEqual, 7},
      {"$a <> 1", true, "a", Op::NotEqual, 1},
      {"$a < 9223372036854775807", true, "a", Op::Less, INT64_MAX},
      {"$a > 1", true, "a", Op::Greater, 1},
      {"$a <= 1", true, "a", Op::LessEqual, 1},
      // Anything else is evaluated by the engine.
      {"$a < 9223372036854775808", false, "", Op::Equal, 0},  // beyond an integer
      {"$i == 010", false, "", Op::Equal, 0},                 // octal to PHP
      {"$i == 1.5", false, "", Op::Equal, 0},
      {"$i == '5'", false, "", Op::Equal, 0},
      {"$i == 5 && $j", false, "", Op::Equal, 0},
      {"5 == $i", false, "", Op::Equal, 0},
      {"$this == 1", false, "", Op::Equal, 0},
      {"$a->b == 1", false, "", Op::Equal, 0},
      {"$a[0] == 1", false, "", Op::Equal, 0},
      {"$1 == 1", false, "", Op::Equal, 0},
      {"$i = 5", false, "", Op::Equal, 0},
      {"$i == ", false, "", Op::Equal, 0},
      {"", false, "", Op::Equal, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto q = parseQuickCondition(c.text);
    // A wrong verdict ends the test here, so q is dereferenced below only when a condition was
    // both expected and parsed.
    ASSERT_EQ(q.has_value(), c.quick);
    if (!q) continue;
    EXPECT_EQ(q->variable, c.variable);
    EXPECT_EQ(q->op, c.op);
    EXPECT_EQ(q->value, c.value);
  }
}

TEST(QuickCondition, ComparisonsHoldAsPhpsOnIntegers) {
  const struct {
    Op op;
    bool below, equal, above;  // for 4, 5 and 6 against 5
  } cases[] = {
      {Op::Equal, false, true, false},   {Op::NotEqual, true, false, true},
      {Op::Less, true, false, false},    {Op::LessEqual, true, true, false},
      {Op::Greater, false, false, true}, {Op::GreaterEqual, false, true, true},
  };
  for (const auto& c : cases) {
    // Built directly, without the parser, so a failure points at holds(). The neighbours of 5
    // matter as much as 5 itself: Less and LessEqual differ only at 5, LessEqual and Equal only at
    // 4.
    const QuickCondition q{"i", c.op, 5};
    EXPECT_EQ(q.holds(4), c.below);
    EXPECT_EQ(q.holds(5), c.equal);
    EXPECT_EQ(q.holds(6), c.above);
  }
}

TEST(QuickCondition, ALongNameCostsItsLength) {
  // The text has 60006 characters. Parsing that recursed once per character could run out of stack
  // on it.
  const std::string text = "$" + std::string(60000, 'a') + " == 1";
  const auto q = parseQuickCondition(text);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->variable.size(), 60000u);
}

}  // namespace
}  // namespace vantrel
