// Definitions, completion and parameter hints at a caret over a small
// shop: a table of carets and what each must find.
#include <gtest/gtest.h>

#include "CodeQueries.h"
#include "IntelTestSupport.h"

namespace {

using inteltest::IndexOf;
using inteltest::Marked;

const char* const kModel =
    "<?php\nnamespace Shop\\Model;\n\n"
    "interface Priced { public function price(): int; }\n"
    "abstract class Base {\n  protected static int $count = 0;\n  public function id(): int { return 1; }\n"
    "  public static function make(): static { return new static(); }\n}\n"
    "class Item extends Base implements Priced {\n  const TAX = 20;\n"
    "  public function __construct(public string $name, private int $cents = 0) {}\n"
    "  public function price(): int { return $this->cents; }\n}\n"
    "class Cart extends Base {\n  /** @var Item[] */\n  private array $items = [];\n  public ?Item $last = "
    "null;\n"
    "  public function add(Item $item, int $count = 1): self { return $this; }\n"
    "  /** @return Item[] */\n  public function items(): array { return $this->items; }\n"
    "  public function total(): int { return 0; }\n}\n"
    "enum Status: string { case Open = 'o'; case Paid = 'p'; public function label(): string { return ''; } "
    "}\n"
    "function cart(): Cart { return new Cart(); }\n"
    "const LIMIT = 10;\n";

class CodeQueriesTest : public testing::Test {
 protected:
  void SetUp() override { index_.Put(IndexOf(QStringLiteral("/p/Model.php"), kModel)); }

  // The labels of the definitions found at the caret of code.
  QStringList DefinitionsAt(const char* code) {
    const inteltest::TMarked m = Marked(code);
    const TPhpTree tree = parser_.Parse(m.Text);
    index_.Put(std::make_shared<TFileIndex>(ExtractFileIndex(tree, m.Text, QStringLiteral("/p/use.php"))));
    QStringList labels;
    for (const TCodeLocation& at :
         queries_.DefinitionAt(TCodeDocument{tree, m.Text, QStringLiteral("/p/use.php")}, m.Caret))
      labels << at.Label;
    return labels;
  }

  TCompletion CompletionAt(const char* code) {
    const inteltest::TMarked m = Marked(code);
    const TPhpTree tree = parser_.Parse(m.Text);
    // The editor's file is in the index as it stands.
    index_.Put(std::make_shared<TFileIndex>(ExtractFileIndex(tree, m.Text, QStringLiteral("/p/use.php"))));
    return queries_.CompleteAt(TCodeDocument{tree, m.Text, QStringLiteral("/p/use.php")}, m.Caret);
  }

  static QStringList Texts(const TCompletion& c) {
    QStringList texts;
    for (const TCompletionItem& item : c.Items) texts << item.Text;
    return texts;
  }

  TPhpParser parser_;
  TProjectIndex index_;
  TCodeQueries queries_{index_};
};

struct TDefinitionCase {
  const char* Name;
  const char* Code;
  const char* Expected;  // the first label, "" for none
};

const TDefinitionCase kDefinitions[] = {
    {"new_x", "<?php\nuse Shop\\Model\\Cart;\n$c = new Ca<caret>rt();\n", "class Shop\\Model\\Cart"},
    {"variable_from_new", "<?php\nuse Shop\\Model\\Cart;\n$c = new Cart();\n$c->ad<caret>d($i);\n",
     "Shop\\Model\\Cart::add(Item $item, int $count = 1): self"},
    {"typed_parameter", "<?php\nuse Shop\\Model\\Cart;\nfunction f(Cart $c) { $c->tot<caret>al(); }\n",
     "Shop\\Model\\Cart::total(): int"},
    {"doc_param",
     "<?php\nuse Shop\\Model as M;\n/** @param M\\Cart $c */\nfunction f($c) { $c->tot<caret>al(); }\n",
     "Shop\\Model\\Cart::total(): int"},
    {"at_var_comment",
     "<?php\nnamespace Shop\\Model;\n/** @var Cart $c */\n$c = $registry->get();\n$c->ad<caret>d();\n",
     "Shop\\Model\\Cart::add(Item $item, int $count = 1): self"},
    {"inherited_method", "<?php\nuse Shop\\Model\\Cart;\n(new Cart())->i<caret>d();\n",
     "Shop\\Model\\Base::id(): int"},
    {"return_type_chain", "<?php\nuse Shop\\Model\\Cart;\n$c = new Cart();\n$c->add($x)->tot<caret>al();\n",
     "Shop\\Model\\Cart::total(): int"},
    {"function_return_type", "<?php\nuse function Shop\\Model\\cart;\ncart()->to<caret>tal();\n",
     "Shop\\Model\\Cart::total(): int"},
    {"typed_property", "<?php\nuse Shop\\Model\\Cart;\nfunction f(Cart $c) { $c->last->pri<caret>ce(); }\n",
     "Shop\\Model\\Item::price(): int"},
    {"foreach_over_documented_array",
     "<?php\nuse Shop\\Model\\Cart;\nfunction f(Cart $c) { foreach ($c->items() as $i) { $i->pr<caret>ice(); "
     "} }\n",
     "Shop\\Model\\Item::price(): int"},
    {"instanceof_check",
     "<?php\nuse Shop\\Model\\{Item, Cart};\nif ($x instanceof Item) {\n  $x->pri<caret>ce();\n}\n",
     "Shop\\Model\\Item::price(): int"},
    {"instanceof_does_not_hold_outside",
     "<?php\nuse Shop\\Model\\{Item, Cart};\nif ($x instanceof Item) {}\n$x->pri<caret>ce();\n", ""},
    {"static_returns_the_class", "<?php\nuse Shop\\Model\\Cart;\nCart::make()->tot<caret>al();\n",
     "Shop\\Model\\Cart::total(): int"},
    {"self_and_static_property",
     "<?php\nnamespace Shop\\Model;\nclass Sub extends Cart { function f() { self::$cou<caret>nt; } }\n",
     "Shop\\Model\\Base::$count: int"},
    {"parent_call",
     "<?php\nnamespace Shop\\Model;\nclass Sub extends Cart { function id(): int { return "
     "parent::i<caret>d(); } }\n",
     "Shop\\Model\\Base::id(): int"},
    {"this_inside_class",
     "<?php\nnamespace Shop\\Model;\nclass Sub extends Cart { function f() { $this->ad<caret>d(); } }\n",
     "Shop\\Model\\Cart::add(Item $item, int $count = 1): self"},
    {"promoted_property", "<?php\nuse Shop\\Model\\Item;\n$i = new Item('a');\necho $i->na<caret>me;\n",
     "Shop\\Model\\Item::$name: string"},
    {"class_constant", "<?php\nuse Shop\\Model\\Item;\necho Item::T<caret>AX;\n",
     "Shop\\Model\\Item::TAX = 20"},
    {"enum_case_then_method", "<?php\nuse Shop\\Model\\Status;\nStatus::Open->lab<caret>el();\n",
     "Shop\\Model\\Status::label(): string"},
    {"fully_qualified_function", "<?php\n\\Shop\\Model\\ca<caret>rt();\n", "Shop\\Model\\cart(): Cart"},
    {"namespace_relative_constant", "<?php\nnamespace Shop\\Model;\necho LIM<caret>IT;\n",
     "Shop\\Model\\LIMIT = 10"},
    {"use_clause", "<?php\nuse Shop\\Model\\It<caret>em;\n", "class Shop\\Model\\Item"},
    {"type_hint", "<?php\nuse Shop\\Model\\Item;\nfunction f(It<caret>em $i) {}\n",
     "class Shop\\Model\\Item"},
    {"unknown_receiver", "<?php\n$u->ad<caret>d();\n", ""},
    {"catch_variable", "<?php\nnamespace Shop\\Model;\ntry {} catch (Item $e) { $e->pri<caret>ce(); }\n",
     "Shop\\Model\\Item::price(): int"},
    {"assert_instanceof", "<?php\nuse Shop\\Model\\Item;\nassert($v instanceof Item);\n$v->pri<caret>ce();\n",
     "Shop\\Model\\Item::price(): int"},
    {"nullsafe_chain",
     "<?php\nuse Shop\\Model\\Cart;\nfunction f(?Cart $c) { $c?->last?->pri<caret>ce(); }\n",
     "Shop\\Model\\Item::price(): int"},
    {"variable_goes_to_its_first_assignment", "<?php\n$total = 1;\n$total += 2;\necho $to<caret>tal;\n",
     "$total"},
};

class DefinitionTable : public CodeQueriesTest, public testing::WithParamInterface<TDefinitionCase> {};

TEST_P(DefinitionTable, FindsTheDeclaration) {
  const QStringList labels = DefinitionsAt(GetParam().Code);
  const QString expected = QString::fromUtf8(GetParam().Expected);
  if (expected.isEmpty()) {
    EXPECT_TRUE(labels.isEmpty()) << labels.join(QLatin1Char(',')).toStdString();
  } else {
    ASSERT_FALSE(labels.isEmpty()) << GetParam().Code;
    EXPECT_EQ(labels.first().toStdString(), expected.toStdString());
  }
}

INSTANTIATE_TEST_SUITE_P(Carets, DefinitionTable, testing::ValuesIn(kDefinitions),
                         [](const testing::TestParamInfo<TDefinitionCase>& param) {
                           return std::string(param.param.Name);
                         });

TEST_F(CodeQueriesTest, SeveralCandidatesAllCome) {
  index_.Put(IndexOf(QStringLiteral("/p/Shim1.php"), "<?php\nfunction shim() {}\n"));
  index_.Put(IndexOf(QStringLiteral("/p/Shim2.php"), "<?php\nfunction shim() {}\n"));
  EXPECT_EQ(DefinitionsAt("<?php\nshi<caret>m();\n").size(), 2);
}

TEST_F(CodeQueriesTest, CompletesMembersAfterArrow) {
  const TCompletion c = CompletionAt("<?php\nuse Shop\\Model\\Cart;\n$cart = new Cart();\n$cart-><caret>\n");
  EXPECT_EQ(c.At, TCompletion::Members);
  EXPECT_EQ(Texts(c), QStringList({"add", "id", "items", "last", "total"}));
  const TCompletion typed =
      CompletionAt("<?php\nuse Shop\\Model\\Cart;\n$cart = new Cart();\n$cart->to<caret>\n");
  EXPECT_EQ(Texts(typed), QStringList({"total"}));
  EXPECT_EQ(typed.Prefix, QStringLiteral("to"));
  // Inside the class its private members come too, in a subclass the
  // protected ones of its family.
  EXPECT_EQ(Texts(CompletionAt("<?php\nnamespace Shop\\Model;\nclass Cart2 extends Cart {\n"
                               "  function f(Item $i) { $i-><caret> }\n}\n")),
            QStringList({"id", "name", "price"}));
  EXPECT_EQ(Texts(CompletionAt("<?php\nnamespace Shop\\Model;\nclass Item2 extends Item {\n"
                               "  function f(Item $i) { $i-><caret> }\n}\n")),
            QStringList({"id", "name", "price"}));
  index_.Put(IndexOf(QStringLiteral("/p/Item3.php"),
                     "<?php\nnamespace Shop\\Model;\nclass Item3 {\n"
                     "  private $secret; protected $kept; public $open;\n"
                     "  function f(Item3 $i) { $i-> }\n}\n"));
  EXPECT_EQ(Texts(CompletionAt("<?php\nnamespace Shop\\Model;\nclass Item3b extends Item3 {\n"
                               "  function g(Item3 $i) { $i-><caret> }\n}\n")),
            QStringList({"f", "kept", "open"}));
  EXPECT_EQ(Texts(CompletionAt("<?php\n$i = new \\Shop\\Model\\Item3();\n$i-><caret>\n")),
            QStringList({"f", "open"}));
}

TEST_F(CodeQueriesTest, CompletesStaticsAfterDoubleColon) {
  const TCompletion c = CompletionAt("<?php\nuse Shop\\Model\\Item;\nItem::<caret>\n");
  EXPECT_EQ(c.At, TCompletion::Static);
  // Base's protected $count is not reached from outside.
  EXPECT_EQ(Texts(c), QStringList({"__construct", "class", "id", "make", "price", "TAX"}));
  EXPECT_EQ(Texts(CompletionAt("<?php\nuse Shop\\Model\\Status;\nStatus::<caret>")),
            QStringList({"class", "label", "Open", "Paid"}));
}

TEST_F(CodeQueriesTest, CompletesVariablesInScope) {
  const TCompletion c =
      CompletionAt("<?php\n$outer = 1;\nfunction f($a, $b) {\n  $local = 2;\n  $<caret>\n}\n$after = 3;\n");
  EXPECT_EQ(c.At, TCompletion::Variables);
  EXPECT_EQ(Texts(c), QStringList({"a", "b", "local"}));
  EXPECT_TRUE(Texts(CompletionAt("<?php\n$outer = 1;\n$o<caret>\n")).contains(QStringLiteral("outer")));
}

TEST_F(CodeQueriesTest, CompletesClassesAfterNewAndNamesWithTheirNamespace) {
  const TCompletion c = CompletionAt("<?php\nnamespace Other;\n$x = new C<caret>\n");
  EXPECT_EQ(c.At, TCompletion::NewClass);
  EXPECT_EQ(Texts(c), QStringList({"\\Shop\\Model\\Cart"}));
  const TCompletion q = CompletionAt("<?php\n$x = \\Shop\\Model\\I<caret>\n");
  EXPECT_EQ(q.At, TCompletion::Qualified);
  EXPECT_EQ(Texts(q), QStringList({"\\Shop\\Model\\Item"}));
  const TCompletion w = CompletionAt("<?php\nnamespace Shop\\Model;\nca<caret>\n");
  EXPECT_EQ(Texts(w), QStringList({"Cart", "cart"}));
}

TEST_F(CodeQueriesTest, ParameterHintsFollowTheCaret) {
  struct TCase {
    const char* Code;
    const char* Name;
    int Active;
  };
  const TCase cases[] = {
      {"<?php\nuse Shop\\Model\\Cart;\n$c = new Cart();\n$c->add(<caret>", "Cart::add", 0},
      {"<?php\nuse Shop\\Model\\Cart;\n$c = new Cart();\n$c->add($i, <caret>)", "Cart::add", 1},
      {"<?php\nuse Shop\\Model\\Cart;\n$c = new Cart();\n$c->add(f(1, 2), 'a,b', <caret>", "Cart::add", 2},
      {"<?php\nuse Shop\\Model\\Item;\nnew Item(<caret>", "Item::__construct", 0},
      {"<?php\n\\Shop\\Model\\cart(<caret>);", "cart", 0},
  };
  for (const TCase& c : cases) {
    const inteltest::TMarked m = Marked(c.Code);
    const TPhpTree tree = parser_.Parse(m.Text);
    const auto hint =
        queries_.ParamHintAt(TCodeDocument{tree, m.Text, QStringLiteral("/p/use.php")}, m.Caret);
    ASSERT_TRUE(hint.has_value()) << c.Code;
    EXPECT_EQ(hint->Name.toStdString(), c.Name) << c.Code;
    EXPECT_EQ(hint->Active, c.Active) << c.Code;
  }
  const inteltest::TMarked none = Marked("<?php\n$x = (1 + <caret>");
  const TPhpTree tree = parser_.Parse(none.Text);
  EXPECT_FALSE(queries_.ParamHintAt(TCodeDocument{tree, none.Text, QString()}, none.Caret).has_value());
}

}  // namespace
