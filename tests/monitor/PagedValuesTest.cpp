// Values by pages over a table engine: what each version of the fast path
// reports at a stop, the members of one value a page at a time (MEMB), and
// that a peer of version 1 or of the original protocol gets the whole
// report it always got, line for line.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "LineFrontEnd.h"
#include "Monitor.h"
#include "MonitorTestSupport.h"

namespace vantrel {
namespace {

using test::Node;
using Lines = std::vector<std::string>;
using T = Value::Type;

constexpr std::uint32_t kKey = 0x1a2b;

class PagedValuesTest : public ::testing::Test, protected test::LineSession {
 protected:
  PagedValuesTest() {
    engine.frames = {{"Cart::add", "/nowhere/cart.php", 5}, {"{main}", "/nowhere/main.php", 9}};
    // $cart->items holds 250 elements; $this is a Cart whose $items is one
    // of two properties; $flag, $none and $yes are written out from version 2.
    for (int i = 0; i < 250; ++i) elements.push_back(Node{T::Scalar, std::to_string(i * 10), "", {}});
    items.type = T::Array;
    items.text = "Array";
    for (int i = 0; i < 250; ++i) items.members.push_back({false, "", i, &elements[std::size_t(i)]});
    name = Node{T::String, "big cart", "", {}};
    cart = Node{T::Object, "Object", "Shop\\Cart", {{true, "name", 0, &name}, {true, "items", 0, &items}}};
    flag = Node{T::Scalar, "", "false", {}};
    none = Node{T::Scalar, "", "null", {}};
    yes = Node{T::Scalar, "1", "true", {}};
    engine.values = {
        {"$this", &cart}, {"$items", &items}, {"$flag", &flag}, {"$none", &none}, {"$yes", &yes}};
    engine.inFunction = true;
    engine.locals = {"items", "flag", "none", "yes"};
  }

  // The first file exchange with `offer` (empty: none) sent before SETB.
  void open(const std::string& offer) {
    peer.send(offer + (offer.empty() ? "" : "\n") + "SETB 1A2B \n");
    ASSERT_EQ(monitor.enterFile("/nowhere/main.php", kKey), Outcome::Continue);
    sent();
  }
  Lines stopAt(std::int32_t line, const std::string& commands) {
    peer.send(commands);
    monitor.moveTo(StepStatus::Stepping);
    EXPECT_EQ(monitor.statement(line), Outcome::Continue);
    return sent();
  }
  // The lines of a stop's report between BEGA and ENDA, without the stack.
  static Lines variables(const Lines& stop) {
    Lines out;
    bool in = false;
    for (const std::string& l : stop) {
      if (l == "ENDA") break;
      if (in && l.rfind("FRAM ", 0) != 0) out.push_back(l);
      in = in || l == "BEGA";
    }
    return out;
  }
  // The answer to one MEMB at a stop: MEMB ... REDY.
  Lines members(const std::string& question) {
    const Lines stop = stopAt(5, question + "\nSTEP\n");
    const auto begin = std::find(stop.begin(), stop.end(), "ENDA") + 2;  // after ENDA and REDY
    return Lines(begin, stop.end());
  }

  std::vector<Node> elements;
  Node items, name, cart, flag, none, yes;
};

TEST_F(PagedValuesTest, EachVersionGetsTheReportItAgreedTo) {
  Lines whole = {"LOCL - $items Array (250 elements)"};
  for (int i = 0; i < 250; ++i)
    whole.push_back("LOCL $items $items[" + std::to_string(i) + "] " + std::to_string(i * 10));
  for (const char* l :
       {"LOCL - $flag ", "LOCL - $none ", "LOCL - $yes 1", "THIS - $this Object (Shop\\\\Cart)",
        "THIS $this $this->name \"big cart\"", "THIS $this $this->items Array (250 elements)"})
    whole.push_back(l);
  for (int i = 0; i < 250; ++i)
    whole.push_back("THIS $this->items $this->items[" + std::to_string(i) + "] " + std::to_string(i * 10));
  const Lines topLevel = {"LOCL - $items Array (250 elements)", "LOCL - $flag false", "LOCL - $none null",
                          "LOCL - $yes true", "THIS - $this Object (Shop\\\\Cart)"};
  const struct {
    const char* offer;
    const char* answer;
    const Lines& report;
  } cases[] = {
      {"", nullptr, whole},                  // the original conversation
      {"FAST 1 -", "FAST 1 - -", whole},     // version 1, line for line
      {"FAST 2 -", "FAST 2 - -", topLevel},  // values by pages
      {"FAST 3 -", "FAST 3 - -", topLevel},  // the first stop of changed-only reports is whole
      {"FAST 9 -", "FAST 4 - -", topLevel},  // a later IDE gets this side's version
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offer);
    test::LineSession session;
    session.engine.values = engine.values;
    session.engine.inFunction = true;
    session.engine.locals = engine.locals;
    session.engine.frames = engine.frames;
    session.peer.send(std::string(c.offer) + (*c.offer ? "\n" : "") + "SETB 1A2B \n");
    ASSERT_EQ(session.monitor.enterFile("/nowhere/main.php", kKey), Outcome::Continue);
    const Lines opening = session.sent();
    if (c.answer) {
      EXPECT_EQ(opening.back(), c.answer);
    }
    session.peer.send("STEP\n");
    session.monitor.moveTo(StepStatus::Stepping);
    ASSERT_EQ(session.monitor.statement(5), Outcome::Continue);
    EXPECT_EQ(variables(session.sent()), c.report);
  }
}

TEST_F(PagedValuesTest, MembersComeAPageAtATimeByTheExpressionOfTheirLine) {
  open("FAST 2 -");
  const auto page = [](const std::string& parent, int first, int count) {
    Lines out;
    for (int i = first; i < first + count; ++i)
      out.push_back("MEMV " + parent + " " + parent + "[" + std::to_string(i) + "] " +
                    std::to_string(i * 10));
    return out;
  };
  const auto answer = [](const std::string& head, Lines lines, const std::string& end) {
    lines.insert(lines.begin(), head);
    lines.push_back(end);
    lines.push_back("REDY");
    return lines;
  };
  const struct {
    std::string question;
    Lines expected;
  } cases[] = {
      {"MEMB 0 0 $items", answer("MEMB 0 0 $items", page("$items", 0, 100), "ENDM 150")},
      {"MEMB 0 2 $items", answer("MEMB 0 2 $items", page("$items", 200, 50), "ENDM 0")},
      {"MEMB 0 3 $items", answer("MEMB 0 3 $items", {}, "ENDM 0")},  // past the end
      {"MEMB 0 1 $this->items", answer("MEMB 0 1 $this->items", page("$this->items", 100, 100), "ENDM 50")},
      {"MEMB 0 0 $this",
       answer("MEMB 0 0 $this",
              {"MEMV $this $this->name \"big cart\"", "MEMV $this $this->items Array (250 elements)"},
              "ENDM 0")},
      // What the path does not lead to has no members.
      {"MEMB 0 0 $this->nothing", answer("MEMB 0 0 $this->nothing", {}, "ENDM 0")},
      {"MEMB 0 0 $items[\"0\"]", answer("MEMB 0 0 $items[\"0\"]", {}, "ENDM 0")},  // no string key
      {"MEMB 0 0 $items[7]", answer("MEMB 0 0 $items[7]", {}, "ENDM 0")},          // a scalar
      {"MEMB 0 0 $items->x", answer("MEMB 0 0 $items->x", {}, "ENDM 0")},          // no object
      {"MEMB 0 0 items", answer("MEMB 0 0 items", {}, "ENDM 0")},                  // no expression
      {"MEMB 7 0 $items", answer("MEMB 7 0 $items", {}, "ENDM 0")},                // no such frame
      {"MEMB 0 x $items", {}},                                                     // dropped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.question);
    EXPECT_EQ(members(c.question), c.expected);
    EXPECT_EQ(engine.frameSelected, 0u);
  }
}

// The lines of a stop's block, BEGA to ENDA (both left out).
Lines block(const Lines& stop) {
  const auto begin = std::find(stop.begin(), stop.end(), "BEGA");
  const auto end = std::find(stop.begin(), stop.end(), "ENDA");
  return begin < end ? Lines(begin + 1, end) : Lines{};
}

TEST_F(PagedValuesTest, ChangedOnlyReportsSayWhatIsTheLastStopsAgain) {
  open("FAST 3 -");
  const Lines first = block(stopAt(5, "STEP\n"));
  ASSERT_EQ(first.size(), 7u);  // two frames, four locals, $this
  EXPECT_EQ(first[3], "LOCL - $flag false");
  Node other{T::Scalar, "", "true", {}};
  const struct {
    const char* what;
    std::function<void()> change;
    Lines expected;
  } stops[] = {
      {"nothing changed", [] {}, {"SAME 7"}},
      {"a value in the middle",
       [&] { engine.values["$flag"] = &other; },
       {"SAME 3", "LOCL - $flag true", "SAME 3"}},
      {"the same again", [] {}, {"SAME 7"}},
      {"variables gone",
       [&] {
         engine.locals = {"items", "flag"};
       },
       {"SAME 4", "THIS - $this Object (Shop\\\\Cart)"}},
      {"variables back",
       [&] {
         engine.locals = {"items", "flag", "none", "yes"};
       },
       {"SAME 4", "LOCL - $none null", "LOCL - $yes true", "THIS - $this Object (Shop\\\\Cart)"}},
      {"another frame", [&] { engine.frames[0].line = 6; }, {"FRAM 6 Cart::add /nowhere/cart.php", "SAME 6"}},
  };
  for (const auto& s : stops) {
    SCOPED_TRACE(s.what);
    s.change();
    EXPECT_EQ(block(stopAt(5, "STEP\n")), s.expected);
  }
  // Between stops, answers are whole: FRMV's lines are not compared.
  engine.frameLocals[1] = {"flag"};
  const Lines stop = stopAt(5, "FRMV 1\nSTEP\n");
  EXPECT_NE(std::find(stop.begin(), stop.end(), "LOCL - $flag true"), stop.end());
}

TEST_F(PagedValuesTest, MembBeforeVersionTwoIsDropped) {
  for (const char* offer : {"", "FAST 1 -"}) {
    SCOPED_TRACE(offer);
    test::LineSession session;
    session.engine.values = engine.values;
    session.engine.frames = engine.frames;
    session.peer.send(std::string(offer) + (*offer ? "\n" : "") + "SETB 1A2B \n");
    ASSERT_EQ(session.monitor.enterFile("/nowhere/main.php", kKey), Outcome::Continue);
    session.sent();
    session.peer.send("MEMB 0 0 $items\nSTEP\n");
    session.monitor.moveTo(StepStatus::Stepping);
    ASSERT_EQ(session.monitor.statement(5), Outcome::Continue);
    const Lines stop = session.sent();
    EXPECT_EQ(stop.back(), "REDY");
    EXPECT_EQ(std::count(stop.begin(), stop.end(), "REDY"), 1);  // nothing answered it
  }
}

TEST_F(PagedValuesTest, TopLevelCodeListsItsVariablesFromVersionTwoOnly) {
  engine.inFunction = false;
  engine.topLevel = {"flag", "yes"};
  open("FAST 2 -");
  EXPECT_EQ(variables(stopAt(5, "STEP\n")),
            Lines({"LOCL - $flag false", "LOCL - $yes true", "THIS - $this Object (Shop\\\\Cart)"}));

  test::LineSession one;
  one.engine.values = engine.values;
  one.engine.topLevel = engine.topLevel;
  one.peer.send("FAST 1 -\nSETB 1A2B \nSTEP\n");
  ASSERT_EQ(one.monitor.enterFile("/nowhere/main.php", kKey), Outcome::Continue);
  one.monitor.moveTo(StepStatus::Stepping);
  ASSERT_EQ(one.monitor.statement(5), Outcome::Continue);
  const Lines stop = one.sent();
  EXPECT_EQ(
      std::count_if(stop.begin(), stop.end(), [](const std::string& l) { return l.rfind("LOCL", 0) == 0; }),
      0);
}

}  // namespace
}  // namespace vantrel
