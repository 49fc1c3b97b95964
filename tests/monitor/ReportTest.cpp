// Value texts and the PHP expressions of the report lines.
#include <gtest/gtest.h>

#include "MonitorTestSupport.h"
#include "Report.h"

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
  EXPECT_EQ(field(Node{Value::Type::Array, "Array", "", {{false, "", 0, &one}}}), "Array (1 element)");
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
      ExpressionCase{elementExpression("$a[1]", false, "", 9223372036854775807),
                     "$a[1][9223372036854775807]"},
      ExpressionCase{propertyExpression("$o", "prop"), "$o->prop"},
      ExpressionCase{propertyExpression("$o", "my prop"), "$o->{\"my prop\"}"},
      ExpressionCase{propertyExpression("$o", "0"), "$o->{\"0\"}"},
      ExpressionCase{watchExpression(Watch{Watch::Kind::Property, "this", true, "p", 0}), "$this->p"},
      ExpressionCase{watchExpression(Watch{Watch::Kind::Element, "b", true, "k", 0}), "$b[\"k\"]"},
      ExpressionCase{watchExpression(Watch{Watch::Kind::Element, "b", false, "", 3}), "$b[3]"},
      ExpressionCase{watchExpression(Watch{Watch::Kind::Variable, "v", true, "", 0}), "$v"}};
  for (const ExpressionCase& c : cases) EXPECT_EQ(c.expression, c.expected);
}

// --- report blocks ------------------------------------------------------

using Lines = std::vector<std::string>;

// The line and byte bounds as given; members to any depth unless a depth
// bound is given too.
struct BlockFixture {
  explicit BlockFixture(std::size_t lineLimit = kReportLineLimit, std::size_t byteLimit = kReportByteLimit,
                        std::size_t depthLimit = std::size_t(-1))
      : block([this](std::string_view l) { lines.emplace_back(l); }, lineLimit, byteLimit, depthLimit) {}
  void send(const std::string& expression, const Node& n) {
    block.send("WTCH", expression, std::make_unique<NodeValue>(&n));
  }
  Lines lines;
  ReportBlock block;
};

// Objects each holding the next one twice, as ->a and ->b.
std::vector<Node> doubleChain(std::size_t count) {
  std::vector<Node> nodes(count, Node{Value::Type::Object, "Object", "Link", {}});
  for (std::size_t i = 0; i + 1 < count; ++i) {
    nodes[i].members = {{true, "a", 0, &nodes[i + 1]}, {true, "b", 0, &nodes[i + 1]}};
  }
  return nodes;
}

TEST(ReportBlock, AnObjectMetAgainGetsItsLineWithoutMembers) {
  std::vector<Node> chain = doubleChain(3);
  BlockFixture f;
  f.send("$l", chain[0]);
  EXPECT_EQ(f.lines, Lines({"WTCH - $l Object (Link)", "WTCH $l $l->a Object (Link)",
                            "WTCH $l->a $l->a->a Object (Link)", "WTCH $l->a $l->a->b Object (Link)",
                            "WTCH $l $l->b Object (Link)"}));
  // Nineteen of them: two lines per object instead of 2^19.
  std::vector<Node> long_ = doubleChain(19);
  BlockFixture g;
  g.send("$l", long_[0]);
  EXPECT_EQ(g.lines.size(), 37u);
}

TEST(ReportBlock, EveryValueReportedIsWalkedAnew) {
  std::vector<Node> chain = doubleChain(2);
  BlockFixture f;
  f.send("$x", chain[0]);
  f.send("$y", chain[0]);
  EXPECT_EQ(f.lines,
            Lines({"WTCH - $x Object (Link)", "WTCH $x $x->a Object (Link)", "WTCH $x $x->b Object (Link)",
                   "WTCH - $y Object (Link)", "WTCH $y $y->a Object (Link)", "WTCH $y $y->b Object (Link)"}));
}

TEST(ReportBlock, MembersBeyondTheLineBoundAreLeftOutWithALastLine) {
  Node one{Value::Type::Scalar, "1", "", {}};
  Node list{Value::Type::Array, "Array", "", {}};
  for (int i = 0; i < 10; ++i) list.members.push_back({false, "", i, &one});
  BlockFixture f(4);
  f.send("$a", list);
  f.send("$n", one);   // a full block still names every variable
  f.send("$b", list);  // ... and says that its members are left out
  const std::string note = "WTCH $a ... (more members left out: a report holds at most 4 lines)";
  EXPECT_EQ(f.lines, Lines({"WTCH - $a Array (10 elements)", "WTCH $a $a[0] 1", "WTCH $a $a[1] 1",
                            "WTCH $a $a[2] 1", note, "WTCH - $n 1", "WTCH - $b Array (10 elements)",
                            "WTCH $b ... (more members left out: a report holds at most 4 lines)"}));
  // A new block starts counting again.
  f.lines.clear();
  f.block.begin();
  f.send("$a", list);
  EXPECT_EQ(f.lines.size(), 5u);
  EXPECT_EQ(f.lines.back(), note);
}

TEST(ReportBlock, ALongChainStopsAtTheByteBound) {
  // A linked list: every member line is longer than the one before.
  std::vector<Node> nodes(2000, Node{Value::Type::Object, "Object", "Item", {}});
  for (std::size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i].members = {{true, "next", 0, &nodes[i + 1]}};
  BlockFixture f(kReportLineLimit, 64 * 1024);
  f.send("$list", nodes[0]);
  EXPECT_LE(f.block.bytes(), 64u * 1024 + 200);
  EXPECT_GT(f.lines.size(), 50u);
  EXPECT_EQ(f.lines.back(), "WTCH $list ... (more members left out: a report holds at most 64 KB)");
  // With the real line and byte bounds the whole list of a smaller size travels.
  BlockFixture g;
  g.send("$list", nodes[1700]);
  EXPECT_EQ(g.lines.size(), 300u);
  EXPECT_EQ(g.lines.back().rfind("WTCH $list", 0), 0u);
}

TEST(ReportBlock, MembersBelowTheDepthBoundGetTheirLineWithoutMembers) {
  std::vector<Node> nodes(6, Node{Value::Type::Object, "Object", "Item", {}});
  for (std::size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i].members = {{true, "next", 0, &nodes[i + 1]}};
  Node one{Value::Type::Scalar, "1", "", {}};
  BlockFixture f(kReportLineLimit, kReportByteLimit, 2);
  f.send("$list", nodes[0]);
  f.send("$n", one);  // the next variable is reported as ever
  EXPECT_EQ(f.lines, Lines({"WTCH - $list Object (Item)", "WTCH $list $list->next Object (Item)",
                            "WTCH $list->next $list->next->next Object (Item)", "WTCH - $n 1"}));
  // The real bound: three levels of members.
  BlockFixture g(kReportLineLimit, kReportByteLimit, kReportDepthLimit);
  g.send("$list", nodes[0]);
  EXPECT_EQ(g.lines.size(), 1 + kReportDepthLimit);
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// What the builders write, the path reader takes back: the IDE asks for
// members by the expression of the line that named the value.
TEST(ValuePaths, ReadBackWhatTheBuildersWrite) {
  using Step = ValuePath::Step;
  const struct {
    std::string expression;
    std::string variable;
    std::vector<Step> steps;
  } cases[] = {
      {variableExpression("cart"), "cart", {}},
      {variableExpression("a b"), "a b", {}},
      {variableExpression("\xc3\xa9t\xc3\xa9"), "\xc3\xa9t\xc3\xa9", {}},
      {elementExpression("$a", false, "", -3), "a", {{false, false, "", -3}}},
      {elementExpression("$a", true, "k\"e$y\\]", 0), "a", {{false, true, "k\"e$y\\]", 0}}},
      {propertyExpression(elementExpression("$this", true, "x y", 0), "items"),
       "this",
       {{false, true, "x y", 0}, {true, true, "items", 0}}},
      {propertyExpression("${\"0\"}", "a-b"), "0", {{true, true, "a-b", 0}}},
      {elementExpression(propertyExpression("$o", "p"), false, "", 9223372036854775807),
       "o",
       {{true, true, "p", 0}, {false, false, "", 9223372036854775807}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    ValuePath path;
    ASSERT_TRUE(readValuePath(c.expression, path));
    EXPECT_EQ(path.variable, c.variable);
    ASSERT_EQ(path.steps.size(), c.steps.size());
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      EXPECT_EQ(path.steps[i].property, c.steps[i].property);
      EXPECT_EQ(path.steps[i].stringKey, c.steps[i].stringKey);
      EXPECT_EQ(path.steps[i].key, c.steps[i].key);
      EXPECT_EQ(path.steps[i].index, c.steps[i].index);
    }
  }
  // Text no builder writes.
  for (const char* text :
       {"", "$", "cart", "$a[", "$a[1", "$a[01]", "$a[1x]", "$a[\"k]", "$a[\"\\q\"]", "$a->", "$a->1", "$a b",
        "${\"a\"", "$a->{\"p\"", "$a[99999999999999999999]", "$a]"}) {
    SCOPED_TRACE(text);
    ValuePath path;
    EXPECT_FALSE(readValuePath(text, path));
  }
}

}  // namespace
}  // namespace vantrel
