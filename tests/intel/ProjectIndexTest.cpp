// The index's tables: replacing a file's index, inheritance, prefixes and
// the usages of each kind of symbol across files.
#include <gtest/gtest.h>

#include <QSet>

#include "IntelTestSupport.h"

namespace {

using inteltest::IndexOf;

const char* const kLib =
    "<?php\nnamespace Lib;\n"
    "interface Store { public function save(): void; }\n"
    "trait Logs { public function log() {} }\n"
    "class Disk implements Store { use Logs; public function save(): void {} public static function open() "
    "{} }\n"
    "class Cloud extends Disk { public function save(): void {} }\n"
    "class Other { public function save(): void {} public function unique() {} }\n"
    "function helper() {}\nconst LEVEL = 1;\n";

const char* const kApp =
    "<?php\nnamespace App;\nuse Lib\\Disk;\nuse Lib\\Cloud;\nuse function Lib\\helper;\n"
    "function run(Disk $d, Cloud $c, $x) {\n"
    "  $d->save();\n"         // line 7: Disk
    "  $c->save();\n"         // line 8: Cloud, a descendant
    "  $x->save();\n"         // line 9: unknown receiver, Other has save too
    "  $x->unique();\n"       // line 10: unknown receiver, only Other has it
    "  Disk::open();\n"       // line 11
    "  helper();\n"           // line 12
    "  \\Lib\\helper();\n"    // line 13
    "  strlen('a');\n"        // line 14: fallback to the global function
    "  echo \\Lib\\LEVEL;\n"  // line 15
    "  $d->log();\n"          // line 16: a trait's method through its user
    "}\n";

const char* const kGlobal = "<?php\nfunction strlen($s) {}\n";

QStringList Lines(const QList<TUsage>& usages) {
  QStringList lines;
  for (const TUsage& u : usages)
    lines << u.Path.mid(u.Path.lastIndexOf(QLatin1Char('/')) + 1) + QLatin1Char(':') +
                 QString::number(u.Line + 1);
  return lines;
}

class ProjectIndexTest : public testing::Test {
 protected:
  void SetUp() override {
    index_.Put(IndexOf(QStringLiteral("/p/lib.php"), kLib));
    index_.Put(IndexOf(QStringLiteral("/p/app.php"), kApp));
    index_.Put(IndexOf(QStringLiteral("/p/global.php"), kGlobal));
  }
  TSymbolRef One(const QList<TSymbolRef>& refs) {
    EXPECT_EQ(refs.size(), 1);
    return refs.value(0);
  }
  TProjectIndex index_;
};

TEST_F(ProjectIndexTest, UsagesOfEachKind) {
  struct TCase {
    const char* What;
    TSymbolRef Symbol;
    QStringList Expected;
  };
  const TCase cases[] = {
      {"method of a class: its own, its descendant's and the unknown receiver's are left out",
       One(index_.FindMember(QStringLiteral("Lib\\Disk"), QStringLiteral("save"), TMemberKind::Method)),
       {"app.php:7", "app.php:8"}},
      {"a method only one class has: unknown receivers count",
       One(index_.FindMember(QStringLiteral("Lib\\Other"), QStringLiteral("unique"), TMemberKind::Method)),
       {"app.php:10"}},
      {"static method",
       One(index_.FindMember(QStringLiteral("Lib\\Disk"), QStringLiteral("open"), TMemberKind::Method)),
       {"app.php:11"}},
      {"class: imports, types, scopes",
       One(index_.FindClass(QStringLiteral("lib\\disk"))),
       {"app.php:3", "app.php:6", "app.php:11", "lib.php:6"}},
      {"namespaced function: its import, unqualified and qualified calls",
       One(index_.FindFunction(QStringLiteral("Lib\\helper"))),
       {"app.php:5", "app.php:12", "app.php:13"}},
      {"global function reached by a fallback",
       One(index_.FindFunction(QStringLiteral("strlen"))),
       {"app.php:14"}},
      {"constant", One(index_.FindConstant(QStringLiteral("Lib\\LEVEL"))), {"app.php:15"}},
      {"trait method",
       One(index_.FindMember(QStringLiteral("Lib\\Logs"), QStringLiteral("log"), TMemberKind::Method)),
       {"app.php:16"}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Lines(index_.Usages(c.Symbol)), c.Expected) << c.What;
}

TEST_F(ProjectIndexTest, InheritanceAndMembers) {
  EXPECT_EQ(index_.Ancestors(QStringLiteral("Lib\\Cloud")),
            QStringList({"Lib\\Disk", "Lib\\Logs", "Lib\\Store"}));
  EXPECT_EQ(index_.Descendants(QStringLiteral("Lib\\Store")), QStringList({"Lib\\Disk", "Lib\\Cloud"}));
  // The nearest declaration of each name.
  QStringList members;
  for (const TSymbolRef& m : index_.Members(QStringLiteral("lib\\CLOUD"))) members << m.Symbol().Fqn;
  EXPECT_EQ(members, QStringList({"Lib\\Cloud::save", "Lib\\Disk::open", "Lib\\Logs::log"}));
}

TEST_F(ProjectIndexTest, ACycleInABrokenHierarchyEnds) {
  index_.Put(IndexOf(QStringLiteral("/p/cycle.php"), "<?php\nclass A extends B {}\nclass B extends A {}\n"));
  EXPECT_EQ(index_.Ancestors(QStringLiteral("A")), QStringList({"B"}));
  EXPECT_TRUE(index_.FindMember(QStringLiteral("A"), QStringLiteral("none"), TMemberKind::Method).isEmpty());
}

TEST_F(ProjectIndexTest, ReplacingAFileReplacesItsSymbols) {
  index_.Put(IndexOf(QStringLiteral("/p/lib.php"), "<?php\nnamespace Lib;\nclass Renamed {}\n"));
  EXPECT_TRUE(index_.FindClass(QStringLiteral("Lib\\Disk")).isEmpty());
  EXPECT_EQ(index_.FindClass(QStringLiteral("Lib\\Renamed")).size(), 1);
  EXPECT_TRUE(index_.Descendants(QStringLiteral("Lib\\Store")).isEmpty());
  index_.Remove(QStringLiteral("/p/lib.php"));
  EXPECT_TRUE(index_.FindClass(QStringLiteral("Lib\\Renamed")).isEmpty());
  EXPECT_EQ(index_.FileCount(), 2);
}

TEST_F(ProjectIndexTest, PrefixAndSearch) {
  QStringList names;
  for (const TSymbolRef& r : index_.WithPrefix(QStringLiteral("c"), 10)) names << r.Symbol().Fqn;
  EXPECT_EQ(names, QStringList({"Lib\\Cloud"}));
  names.clear();
  for (const TSymbolRef& r : index_.Search(QStringLiteral("sav"), 10)) names << r.Symbol().Fqn;
  EXPECT_EQ(names,
            QStringList({"Lib\\Cloud::save", "Lib\\Disk::save", "Lib\\Other::save", "Lib\\Store::save"}));
  EXPECT_EQ(index_.Search(QStringLiteral("e"), 3).size(), 3);
}

}  // namespace
