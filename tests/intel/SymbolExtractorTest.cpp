// What the index finds in one file: a table of the edge cases of PHP's
// syntax, each a snippet and the definitions expected ("kind fqn line").
#include <gtest/gtest.h>

#include <QStringList>

#include "IntelTestSupport.h"
#include "NameScope.h"

namespace {

std::vector<std::string> Definitions(const QByteArray& text) {
  std::vector<std::string> lines;
  const TFileIndexPtr index = inteltest::IndexOf(QStringLiteral("t.php"), text);
  for (const TSymbol& s : index->Symbols)
    lines.push_back(std::string(SymbolKindWord(s.Kind)) + ' ' + s.Fqn.toStdString() + ' ' +
                    std::to_string(s.Line + 1));
  return lines;
}

struct TCase {
  const char* Name;
  const char* Code;
  std::vector<std::string> Expected;
};

class DefinitionsTest : public testing::TestWithParam<TCase> {};

TEST_P(DefinitionsTest, FindsWhatPhpDeclares) {
  EXPECT_EQ(Definitions(GetParam().Code), GetParam().Expected) << GetParam().Code;
}

const TCase kCases[] = {
    {"promoted_properties",
     "<?php\nclass Cart {\n  public function __construct(\n    private readonly array $items,\n"
     "    protected ?int $limit = null, $plain = 1) {}\n}\n",
     {"class Cart 2", "method Cart::__construct 3", "property Cart::$items 4", "property Cart::$limit 5"}},
    {"function_by_reference", "<?php\nfunction &refs(array &$a) { return $a; }\n", {"function refs 2"}},
    {"use_function_and_const",
     "<?php\nnamespace App;\nuse function Lib\\helper;\nuse const Lib\\LIMIT;\nfunction run() { "
     "helper(LIMIT); }\n",
     {"function App\\run 5"}},
    {"grouped_use_and_braced_namespaces",
     "<?php\nnamespace A {\n  use B\\{C, D as E};\n  class F extends E {}\n}\nnamespace {\n  class G {}\n}\n",
     {"class A\\F 4", "class G 7"}},
    {"attributes",
     "<?php\n#[Attr]\nclass K {\n  #[Pure]\n  public function m(#[Sensitive] $p) {}\n  #[Deprecated]\n  "
     "const X = 1;\n}\n",
     {"class K 3", "method K::m 5", "classconst K::X 7"}},
    // (The grammar has no constants in enums: const Wild = ... there ends
    // the enum, a difference from PHP 8.1 that the report lists.)
    {"enums_with_methods",
     "<?php\nenum Suit: string implements HasLabel {\n  case Hearts = 'H';\n  case Spades = 'S';\n"
     "  use Labels;\n  public function label(): string { return ucfirst($this->name); }\n}\n",
     {"enum Suit 2", "case Suit::Hearts 3", "case Suit::Spades 4", "method Suit::label 6"}},
    {"anonymous_classes_are_not_declared",
     "<?php\n$o = new class(1) extends Base {\n  public $p;\n  public function m() {}\n};\nfunction after() "
     "{}\n",
     {"function after 6"}},
    {"closures_and_arrow_functions_are_not_declared",
     "<?php\n$f = function ($x) use ($y) { return $x; };\n$g = fn($x) => $x * 2;\nfunction h() {}\n",
     {"function h 4"}},
    {"heredoc_and_nowdoc",
     "<?php\n$a = <<<EOT\nclass NotAClass {}\n  {$x->y}\nEOT;\n$b = <<<'RAW'\nfunction notAFunction() "
     "{}\nRAW;\n"
     "function real() {}\n",
     {"function real 9"}},
    {"html_between_methods",
     "<?php class Page {\n  public function head() { ?>\n<title>x</title>\n<?php }\n  public function body() "
     "{}\n}\n",
     {"class Page 1", "method Page::head 2", "method Page::body 5"}},
    {"conditional_declarations",
     "<?php\nif (!function_exists('polyfill')) {\n  function polyfill() {}\n}\nif (PHP_VERSION_ID < 80000) "
     "{\n"
     "  class Shim {}\n} else {\n  class Shim {}\n}\nfunction outer() { function inner() {} }\n",
     {"function polyfill 3", "class Shim 6", "class Shim 8", "function outer 10", "function inner 10"}},
    {"constants_and_define",
     "<?php\nnamespace N;\nconst A = 1, B = 2;\ndefine('C', 3);\ndefine('\\\\D\\\\E', 4);\ndefine($dynamic, "
     "5);\n"
     "define('not valid', 6);\n",
     {"constant N\\A 3", "constant N\\B 3", "constant C 4", "constant D\\E 5"}},
    {"interfaces_traits_properties",
     "<?php\ninterface I extends J, K { public function i(); const IC = 1; }\ntrait T {\n  public static $s, "
     "$t = 2;\n"
     "  abstract protected function a(): void;\n}\n",
     {"interface I 2", "method I::i 2", "classconst I::IC 2", "trait T 3", "property T::$s 4",
      "property T::$t 4", "method T::a 5"}},
    {"unclosed_brace_above_keeps_the_rest",
     "<?php\nclass Broken {\n  public function open() {\n    if ($x) {\n}\n\nfunction later() {}\nclass Next "
     "{}\n",
     {"class Broken 2", "method Broken::open 3", "function later 7", "class Next 8"}},
    {"keywords_as_member_names",
     "<?php\nclass R {\n  public function list() {}\n  public function new() {}\n  const CLASS_ = 1;\n}\n",
     {"class R 2", "method R::list 3", "method R::new 4", "classconst R::CLASS_ 5"}},
    {"readonly_classes_and_multibyte_names",
     "<?php\nreadonly final class Größe { public function __construct(public int $wert) {} }\n",
     {"class Größe 2", "method Größe::__construct 2", "property Größe::$wert 2"}},
};

INSTANTIATE_TEST_SUITE_P(EdgeCases, DefinitionsTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TCase>& param) {
                           return std::string(param.param.Name);
                         });

TEST(SymbolExtractor, SignaturesTypesAndDocs) {
  const auto index =
      inteltest::IndexOf(QStringLiteral("t.php"),
                         "<?php\nnamespace Shop;\nuse Lib\\Money as Cash;\nclass Cart {\n"
                         "  /** @var Item[] */\n  private array $items = [];\n"
                         "  /**\n   * Adds one.\n   * @return static\n   */\n"
                         "  public function add(#[A] Item $item, int $count = 1, Cash ...$prices): self {}\n"
                         "  /** @return Cash|null */\n  public function total() {}\n}\n");
  ASSERT_EQ(index->Symbols.size(), 4u);
  const TSymbol& items = index->Symbols[1];
  EXPECT_EQ(items.Type, QStringLiteral("array"));
  const TSymbol& add = index->Symbols[2];
  EXPECT_EQ(add.Signature, QStringLiteral("(Item $item, int $count = 1, Cash ...$prices): self"));
  EXPECT_EQ(add.Params, QStringList({"Item $item", "int $count = 1", "Cash ...$prices"}));
  EXPECT_EQ(add.Type, QStringLiteral("\\Shop\\Cart"));
  EXPECT_TRUE(add.Flags & sfVariadic);
  EXPECT_TRUE(add.Doc.contains(QStringLiteral("Adds one.")));
  EXPECT_EQ(index->Symbols[3].Type, QStringLiteral("\\Lib\\Money|null"));
}

TEST(SymbolExtractor, ReferencesKnowTheirReceiver) {
  const auto index =
      inteltest::IndexOf(QStringLiteral("t.php"),
                         "<?php\nnamespace App;\nuse Shop\\Cart;\nclass C extends Base {\n"
                         "  private Cart $cart;\n"
                         "  function f(Cart $c) {\n    $c->add();\n    $n = new Cart();\n    $n->total();\n"
                         "    $this->cart->clear();\n    self::make();\n    parent::boot();\n    $u->any();\n"
                         "    strlen('x');\n  }\n}\n");
  QStringList seen;
  for (const TReference& r : index->References)
    if (r.RefKind == TReference::MethodCall) seen << r.Name + QLatin1Char('@') + r.Receiver;
  EXPECT_EQ(seen, QStringList({"add@Shop\\Cart", "total@Shop\\Cart", "clear@Shop\\Cart", "make@App\\C",
                               "boot@App\\Base", "any@"}));
  bool fallback = false;
  for (const TReference& r : index->References)
    if (r.RefKind == TReference::FunctionCall && r.Name == QLatin1String("app\\strlen"))
      fallback = r.Fallback;
  EXPECT_TRUE(fallback);
}

TEST(SymbolExtractor, SyntaxErrorsAreReportedWhereTheyAre) {
  TPhpParser parser;
  const QByteArray text = "<?php\nfunction f() {\n  $a = ;\n  return 1\n}\n";
  const TPhpTree tree = parser.Parse(text);
  const QList<TSyntaxError> errors = CollectSyntaxErrors(tree.Root(), text, 10);
  ASSERT_FALSE(errors.isEmpty());
  EXPECT_EQ(errors[0].Line, 2);
  EXPECT_EQ(errors.last().Line, 3);
  EXPECT_TRUE(errors.last().Message.startsWith(QStringLiteral("Missing")))
      << errors.last().Message.toStdString();
  EXPECT_TRUE(CollectSyntaxErrors(parser.Parse("<?php echo 1;").Root(), "<?php echo 1;", 10).isEmpty());
}

struct TNameCase {
  const char* Written;
  const char* Class;
  const char* Function;
  bool Fallback;
};

TEST(NameScope, ResolvesAsPhpDoes) {
  TNameScope scope;
  scope.Namespace = QStringLiteral("App\\Web");
  scope.Classes.insert(QStringLiteral("model"), QStringLiteral("Lib\\Model"));
  scope.Functions.insert(QStringLiteral("helper"), QStringLiteral("Lib\\helper"));
  const TNameCase cases[] = {
      {"\\Full\\Name", "Full\\Name", "Full\\Name", false},
      {"Model", "Lib\\Model", "App\\Web\\Model", true},
      {"MODEL\\Part", "Lib\\Model\\Part", "Lib\\Model\\Part", false},
      {"Other", "App\\Web\\Other", "App\\Web\\Other", true},
      {"namespace\\Local", "App\\Web\\Local", "App\\Web\\Local", false},
      {"helper", "App\\Web\\helper", "Lib\\helper", false},
      {"self", "self", "App\\Web\\self", true},
  };
  for (const TNameCase& c : cases) {
    EXPECT_EQ(scope.ResolveClass(QString::fromUtf8(c.Written)), QString::fromUtf8(c.Class)) << c.Written;
    bool fallback = false;
    EXPECT_EQ(scope.ResolveFunction(QString::fromUtf8(c.Written), &fallback), QString::fromUtf8(c.Function))
        << c.Written;
    EXPECT_EQ(fallback, c.Fallback) << c.Written;
  }
}

TEST(DocTags, TypesOfTags) {
  const QString doc = QStringLiteral(
      "/**\n * @param Foo|null $a the a\n * @param array<int, Bar> $b\n"
      " * @param ...$rest\n * @var Baz\n * @return Collection<Item>\n */");
  EXPECT_EQ(DocTagType(doc, QStringLiteral("@param"), QStringLiteral("$a")), QStringLiteral("Foo|null"));
  EXPECT_EQ(DocTagType(doc, QStringLiteral("@param"), QStringLiteral("$b")),
            QStringLiteral("array<int, Bar>"));
  EXPECT_EQ(DocTagType(doc, QStringLiteral("@param"), QStringLiteral("$rest")), QString());
  EXPECT_EQ(DocTagType(doc, QStringLiteral("@var")), QStringLiteral("Baz"));
  EXPECT_EQ(DocTagType(doc, QStringLiteral("@return")), QStringLiteral("Collection<Item>"));
  TNameScope scope;
  scope.Namespace = QStringLiteral("N");
  EXPECT_EQ(ResolveTypeText(QStringLiteral("?Foo"), scope, QString(), QString()),
            QStringLiteral("null|\\N\\Foo"));
  EXPECT_EQ(
      ResolveTypeText(QStringLiteral("static|Item[]|(A&B)|int"), scope, QStringLiteral("N\\Me"), QString()),
      QStringLiteral("static|\\N\\Item[]|\\N\\A|\\N\\B|int"));
}

}  // namespace
