// Value texts and the PHP expressions of the report lines.
#include <gtest/gtest.h>

#include "Report.h"
#include "TestSupport.h"

namespace vantrel {
namespace {

using test::Node;
using test::NodeValue;

std::string field(const Node& n) {
  NodeValue v(&n);
  return valueField(&v);
}

TEST(ValueField, CutsOnlyTheValue) {
  EXPECT_EQ(valueField(nullptr), "Parse error");
  EXPECT_EQ(field(Node{Value::Type::String, std::string(300, 's'), "", {}}),
            "\"" + std::string(253, 's') + "\"");
  EXPECT_EQ(field(Node{Value::Type::String, "", "", {}}), "\"\"");
  EXPECT_EQ(field(Node{Value::Type::Scalar, std::string(300, '9'), "", {}}), std::string(255, '9'));
  EXPECT_EQ(field(Node{Value::Type::Scalar, "", "", {}}), "");
  EXPECT_EQ(field(Node{Value::Type::Object, "Object", std::string(300, 'C'), {}}),
            "Object (" + std::string(300, 'C') + ")");
}

TEST(ValueField, ArrayCountHasItsPluralEnding) {
  Node one{Value::Type::Scalar, "1", "", {}};
  EXPECT_EQ(field(Node{Value::Type::Array, "Array", "", {}}), "Array (0 elements)");
  EXPECT_EQ(field(Node{Value::Type::Array, "Array", "", {{false, "", 0, &one}}}),
            "Array (1 element)");
  EXPECT_EQ(countSuffix(2), " (2 elements)");
}

struct ExpressionCase {
  std::string expression;
  std::string expected;
};

TEST(Expressions, AreValidPhpForTheirNames) {
  const ExpressionCase cases[] = {
        ExpressionCase{variableExpression("name"), "$name"},
        ExpressionCase{variableExpression("_x9\xc3\xa9"), "$_x9\xc3\xa9"},
        ExpressionCase{variableExpression("9lives"), "${\"9lives\"}"},
        ExpressionCase{variableExpression("a b"), "${\"a b\"}"},
        ExpressionCase{elementExpression("$a", true, "key", 0), "$a[\"key\"]"},
        ExpressionCase{elementExpression("$a", true, "", 0), "$a[\"\"]"},
        ExpressionCase{elementExpression("$a", true, "q\"d$b\\", 0), "$a[\"q\\\"d\\$b\\\\\"]"},
        ExpressionCase{elementExpression("$a", false, "", -5), "$a[-5]"},
        ExpressionCase{elementExpression("$a[1]", false, "", 9223372036854775807), "$a[1][9223372036854775807]"},
        ExpressionCase{propertyExpression("$o", "prop"), "$o->prop"},
        ExpressionCase{propertyExpression("$o", "my prop"), "$o->{\"my prop\"}"},
        ExpressionCase{propertyExpression("$o", "0"), "$o->{\"0\"}"},
        ExpressionCase{watchExpression(Watch{Watch::Kind::Property, "this", true, "p", 0}), "$this->p"},
        ExpressionCase{watchExpression(Watch{Watch::Kind::Element, "b", true, "k", 0}), "$b[\"k\"]"},
        ExpressionCase{watchExpression(Watch{Watch::Kind::Element, "b", false, "", 3}), "$b[3]"},
        ExpressionCase{watchExpression(Watch{Watch::Kind::Variable, "v", true, "", 0}), "$v"}};
  for (const ExpressionCase& c : cases) EXPECT_EQ(c.expression, c.expected);
}

}  // namespace
}  // namespace vantrel
