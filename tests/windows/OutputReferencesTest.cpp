// File and line references in program output: PHP's errors and traces,
// PHPUnit's failures, tools' path:line, and what is no reference.
#include <gtest/gtest.h>

#include "OutputReferences.h"

namespace {

TEST(OutputReferences, FoundInTheOutputOfPhpAndItsTools) {
  struct Case {
    const char* Line;
    const char* Expected;  // "path:line@start+length" per reference, space apart
  };
  const Case cases[] = {
      {"PHP Warning:  Undefined variable $x in /srv/app/a.php on line 12", "/srv/app/a.php:12@39+25"},
      {"Fatal error: Uncaught Exception in lib/Cart.php on line 7", "lib/Cart.php:7@35+22"},
      {"#3 /srv/app/src/Cart.php(45): Cart->add()", "/srv/app/src/Cart.php:45@3+25"},
      {"/work/p/tests/CalcTest.php:23", "/work/p/tests/CalcTest.php:23@0+29"},
      {"src/Foo.php:7:3: error: unexpected ';'", "src/Foo.php:7@0+15"},
      {"see (tests/a_test.php:9) and b.inc:2", "tests/a_test.php:9@5+18 b.inc:2@29+7"},
      // Times, addresses, ratios and plain words are no references.
      {"at 12:30 on localhost:8080, 3:1 odds", ""},
      {"Time: 00:00.002, Memory: 4.00 MB", ""},
      {"Tests: 2, Assertions: 2, Failures: 1.", ""},
      {"/tmp/a.php:0", ""},  // lines count from 1
      {"", ""},
  };
  for (const Case& c : cases) {
    QStringList got;
    for (const TOutputReference& r : FindOutputReferences(QString::fromUtf8(c.Line)))
      got << QStringLiteral("%1:%2@%3+%4").arg(r.Path).arg(r.Line).arg(r.Start).arg(r.Length);
    EXPECT_EQ(got.join(' ').toStdString(), c.Expected) << c.Line;
  }
}

TEST(OutputReferences, RelativePathsAreTakenFromTheRunsFolder) {
  EXPECT_EQ(ResolvedReferencePath("tests/a.php", "/srv/app"), "/srv/app/tests/a.php");
  EXPECT_EQ(ResolvedReferencePath("../lib/b.php", "/srv/app"), "/srv/lib/b.php");
  EXPECT_EQ(ResolvedReferencePath("/abs/c.php", "/srv/app"), "/abs/c.php");
  EXPECT_EQ(ResolvedReferencePath("d.php", ""), "d.php");
}

}  // namespace
